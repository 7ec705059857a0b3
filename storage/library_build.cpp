// Building a picture library file: both categories of accounts and the update-link list, in one
// transaction of a new file that is renamed over the old one only once it is whole.
#include "core/core.h"
#include "storage/db.h"
#include "storage/storage.h"

namespace {

// Creates one category's table and fills it in the accounts' order; the error, or "".
std::string 写表(数据库连接池* 库, const char* 表, const std::vector<图库账号>& 账号表) {
  std::string 错 = 模具一一内嵌一数据库执行(std::string("CREATE TABLE `") + 表 +
                                                "` (`uid` INTEGER PRIMARY KEY, `用户名列` TEXT, `用户uid列` TEXT, "
                                                "`粉丝数列` TEXT, `微博文列` TEXT, `图片网址列` TEXT)",
                                            {}, 库);
  for (size_t i = 0; 错.empty() && i < 账号表.size(); ++i) {
    const 图库账号& 号 = 账号表[i];
    错 = 模具一一内嵌一数据库执行(std::string("INSERT INTO `") + 表 + "` VALUES (?, ?, ?, ?, ?, ?)",
                                  {static_cast<int64_t>(i + 1), 号.名, 号.uid, 号.粉丝, 号.文, 号.图}, 库);
  }
  return 错;
}

// Writes every table into the file behind the pool, in one transaction; the error, or "".
std::string 写全部(数据库连接池* 库, const std::vector<图库账号>& 女, const std::vector<图库账号>& 男,
                   const std::string& 更新网址) {
  std::string 错 = 模具一一内嵌一数据库执行("BEGIN", {}, 库);
  if (错.empty()) 错 = 写表(库, "微博女图一表", 女);
  if (错.empty()) 错 = 写表(库, "微博男图一表", 男);
  if (错.empty()) 错 = 模具一一内嵌一数据库执行("CREATE TABLE `文档一表` (`类型列` TEXT, `内容列` TEXT)", {}, 库);
  if (错.empty())
    错 = 模具一一内嵌一数据库执行("INSERT INTO `文档一表` (`类型列`, `内容列`) VALUES ('总更新网址', ?)", {更新网址},
                                  库);
  if (错.empty()) 错 = 模具一一内嵌一数据库执行("COMMIT", {}, 库);
  return 错;
}

}  // namespace

std::string 构建图库(const std::string& 输出, const std::string& 口令, const std::vector<图库账号>& 女,
                     const std::vector<图库账号>& 男, const std::string& 更新网址) {
  const std::string 临时 = 输出 + ".part";
  for (const std::string& 旧 : {临时, 临时 + "-journal"}) 删除文件(旧);
  std::string 错;
  {
    std::shared_ptr<数据库连接池> 库 = 模具一一内嵌一数据库登录(连接文本(临时, 口令));
    错 = 写全部(库.get(), 女, 男, 更新网址);
  }  // the pool closes its connections here, before the rename
  if (错.empty() && !改名替换(临时, 输出)) 错 = "cannot rename " + 临时 + " to " + 输出;
  if (!错.empty())
    for (const std::string& 半成品 : {临时, 临时 + "-journal"}) 删除文件(半成品);
  return 错;
}
