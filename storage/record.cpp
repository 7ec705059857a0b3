// The record of downloads: one row per account, "半道" while a download is unfinished and
// the local completion time after. Created on the first start; every statement that carries
// a name or a uid binds it.
#include "core/core.h"
#include "storage/db.h"
#include "storage/storage.h"

namespace {

const char* const 建表语句 =
    "\n\tCREATE TABLE IF NOT EXISTS \"已下载一表\" (\n\t\"uid\" INTEGER PRIMARY KEY AUTOINCREMENT,\n\t\"用户名列\" "
    "VARCHAR(64) NULL,"
    "\n\t\"用户uid网址列\" VARCHAR(64) NULL,\n\t\"更新时间列\" VARCHAR(64) NULL,\n\t\"更新秒时间列\" INTEGER(64) "
    "NULL\n\t);\n   ";

// Cookies live beside the records, in the same encrypted file: one row per kind.
const char* const Cookie建表语句 =
    "CREATE TABLE IF NOT EXISTS \"Cookie一表\" (\"种类列\" VARCHAR(16) PRIMARY KEY, \"内容列\" TEXT NOT NULL)";
// The user's choices on the page (the video setting): one row per name.
const char* const 设置建表语句 =
    "CREATE TABLE IF NOT EXISTS \"设置一表\" (\"名称列\" VARCHAR(32) PRIMARY KEY, \"值列\" TEXT NOT NULL)";

数据库连接池* 记录库() { return 全局->内嵌一已下载一数据库连接池.get(); }

// Runs a statement of the record and logs its error (the error text only: never a value).
void 执行并记错(const std::string& 语句, const std::vector<绑定值>& 绑定, 数据库连接池* 库) {
  std::string 错误 = 模具一一内嵌一数据库执行(语句, 绑定, 库);
  if (!错误.empty()) 日志("已下载数据库语句失败 ：", 错误);
}

// The local time as "2026-12-15 10:46".
std::string 本地分钟时间() { return 本地时间文本(当前秒时间(), "%Y-%m-%d %H:%M"); }

// Makes a new record under a temporary name and renames it into place once it holds its
// tables, so that the record file is either absent or whole, whenever the program is killed.
bool 新建记录文件(const std::string& 路径) {
  const std::string 临时路径 = 路径 + ".new";
  for (const std::string& 旧 : {路径, 临时路径, 临时路径 + "-journal"}) 删除文件(旧);
  bool 有表 = false;
  {
    std::shared_ptr<数据库连接池> 新库 = 模具一一内嵌一数据库登录(连接文本(临时路径, 设置().记录密钥一文本));
    模具一一创建一已下载数据库(新库.get());
    有表 = !模具一一内嵌一数据库查询("SELECT 1 FROM sqlite_master WHERE name = '已下载一表'", {}, 新库.get()).empty();
  }  // the pool closes its connections here
  return 有表 && 改名替换(临时路径, 路径);
}

}  // namespace

void 模具一一创建一已下载数据库(数据库连接池* 传入内嵌一数据库连接池) {
  执行并记错(建表语句, {}, 传入内嵌一数据库连接池);
  执行并记错(Cookie建表语句, {}, 传入内嵌一数据库连接池);
  执行并记错(设置建表语句, {}, 传入内嵌一数据库连接池);
}

std::shared_ptr<数据库连接池> 模具一一检测已下载数据库存否() {
  const std::string& 路径 = 全局->内嵌一已下载一登录数据库一路径文本;
  std::string 文本 = 连接文本(路径, 设置().记录密钥一文本);
  size_t 斜杠 = 路径.find_last_of('/');
  if (斜杠 != std::string::npos && !路径存在(路径.substr(0, 斜杠))) 创建目录(路径.substr(0, 斜杠));
  // A file of 0 bytes is what a start killed before the first write leaves behind: absent.
  if (!路径存在(路径) || 文件大小(路径) == 0) {
    if (!新建记录文件(路径)) 数据库错误退出("退出程序  ：已下载数据库无法新建 " + 路径);
    return 模具一一内嵌一数据库登录(文本);
  }
  std::shared_ptr<数据库连接池> 库 = 模具一一内嵌一数据库登录(文本);
  加密检查结果 检查 = 模具一一检测数据库加密(路径);
  if (!检查.错误.empty()) 数据库错误退出(检查.错误);
  if (!检查.已加密) 数据库错误退出("退出程序  ：之前有 选择弹出窗口，须强制退出 ");
  全局->总已下载库序号一整数 = 模具一一查询库的条目总数("已下载一表", 库.get());
  执行并记错(Cookie建表语句, {}, 库.get());  // records made before cookies were kept
  执行并记错(设置建表语句, {}, 库.get());    // and before settings were
  return 库;
}

std::string 模具一一开始下载一保存入已下载的数据库(const std::string& 传入用户名一文本,
                                                   const std::string& 传入用户uid一文本) {
  行组 行 = 模具一一内嵌一数据库查询("SELECT `更新时间列` FROM `已下载一表` WHERE `用户uid网址列` = ?",
                                     {传入用户uid一文本}, 记录库());
  int64_t 秒 = 当前秒时间();
  if (!行.empty()) {
    执行并记错("UPDATE `已下载一表` SET `更新时间列` = '半道', `更新秒时间列` = ? WHERE `用户uid网址列` = ?",
               {秒, 传入用户uid一文本}, 记录库());
    return 行[0].empty() ? std::string() : 行[0][0];
  }
  执行并记错(
      "INSERT INTO `已下载一表` (`用户名列`, `用户uid网址列`, `更新时间列`, `更新秒时间列`) VALUES (?, ?, '半道', ?)",
      {传入用户名一文本, 传入用户uid一文本, 秒}, 记录库());
  全局->总已下载库序号一整数.fetch_add(1);
  return "";
}

void 模具一一下载完成一保存入已下载的数据库(const std::string& 传入用户名一文本, const std::string& 传入用户uid一文本) {
  行组 行 = 模具一一内嵌一数据库查询("SELECT `uid` FROM `已下载一表` WHERE `用户uid网址列` = ? LIMIT 1",
                                     {传入用户uid一文本}, 记录库());
  std::string 完成时间 = 本地分钟时间();
  if (!行.empty()) {
    执行并记错("UPDATE `已下载一表` SET `更新时间列` = ? WHERE `用户uid网址列` = ?", {完成时间, 传入用户uid一文本},
               记录库());
    return;
  }
  执行并记错("INSERT INTO `已下载一表` (`用户名列`, `用户uid网址列`, `更新时间列`) VALUES (?, ?, ?)",
             {传入用户名一文本, 传入用户uid一文本, 完成时间}, 记录库());
}

std::vector<std::pair<std::string, std::string>> 已下载账号按更新先后() {
  std::vector<std::pair<std::string, std::string>> 账号;
  for (const auto& 行 : 模具一一内嵌一数据库查询(
           "SELECT `用户名列`, `用户uid网址列` FROM `已下载一表` ORDER BY `更新秒时间列` ASC, `uid` ASC", {}, 记录库()))
    if (行.size() == 2 && !行[1].empty()) 账号.emplace_back(行[0], 行[1]);
  return 账号;
}

void 模具一一删除已下载的数据库条目(const std::string& 名, const std::string& uid) {
  // The count goes down only for a row that was there: a reload of the delete page, or a uid
  // without a record, must not leave rows unreachable behind a disabled "下页".
  bool 有行 = !模具一一内嵌一数据库查询("SELECT 1 FROM `已下载一表` WHERE `用户uid网址列` = ? LIMIT 1", {uid}, 记录库())
                   .empty();
  std::string 错误 = 模具一一内嵌一数据库执行("DELETE FROM `已下载一表` WHERE `用户uid网址列` = ?", {uid}, 记录库());
  存文本(&记录::当前页网页一源码文本, "");
  if (!错误.empty()) {  // the row stays, and the page says so rather than that it went
    日志("已下载记录无法删除 ：", 错误);
    存通知(删除通知{false, 名});
    return;
  }
  if (有行) 全局->总已下载库序号一整数.fetch_sub(1);
  存通知(删除通知{true, 名});
}

std::string 读取保存的Cookie(const std::string& 传入种类一文本) {
  行组 行 =
      模具一一内嵌一数据库查询("SELECT `内容列` FROM `Cookie一表` WHERE `种类列` = ?", {传入种类一文本}, 记录库());
  return 行.empty() || 行[0].empty() ? std::string() : 行[0][0];
}

bool 保存Cookie到数据库(const std::string& 传入种类一文本, const std::string& 传入内容一文本) {
  if (记录库() == nullptr) return false;
  std::string 错误 =
      传入内容一文本.empty()
          ? 模具一一内嵌一数据库执行("DELETE FROM `Cookie一表` WHERE `种类列` = ?", {传入种类一文本}, 记录库())
          : 模具一一内嵌一数据库执行("INSERT OR REPLACE INTO `Cookie一表` (`种类列`, `内容列`) VALUES (?, ?)",
                                     {传入种类一文本, 传入内容一文本}, 记录库());
  // The statement's text and error only: the cookie itself is never logged.
  if (!错误.empty()) 日志("Cookie无法保存 ：", 错误);
  return 错误.empty();
}

std::string 读取记录设置(const std::string& 传入名称一文本) {
  行组 行 = 模具一一内嵌一数据库查询("SELECT `值列` FROM `设置一表` WHERE `名称列` = ?", {传入名称一文本}, 记录库());
  return 行.empty() || 行[0].empty() ? std::string() : 行[0][0];
}

bool 保存记录设置(const std::string& 传入名称一文本, const std::string& 传入值一文本) {
  if (记录库() == nullptr) return false;
  std::string 错误 = 模具一一内嵌一数据库执行("INSERT OR REPLACE INTO `设置一表` (`名称列`, `值列`) VALUES (?, ?)",
                                              {传入名称一文本, 传入值一文本}, 记录库());
  if (!错误.empty()) 日志("设置无法保存 ：", 错误);
  return 错误.empty();
}
