// The picture library: an encrypted database shipped inside the program and written out
// into the working directory on a first start. Start-up refuses a plain SQLite file in its
// place, counts the accounts of both categories and leaves a notice when the file is missing.
#include "core/core.h"
#include "storage/db.h"
#include "storage/storage.h"

namespace {

const char* const 退出日志 = "退出程序  ：之前有 选择弹出窗口，须强制退出 ";

}  // namespace

void 数据库错误退出(const std::string& 日志文本) {
  模具一一保存错误报告并弹出打开("读取数据库错误，程序退出运行");
  日志致命(日志文本);
}

void 模具一一下载保存打包文件内容(const std::string& 传入打包文件路径一文本,
                                  const std::string& 传入保存文件路径一文本) {
  if (文件大小(传入保存文件路径一文本) > 2) return;
  std::string_view 内容;
  多文件打包一一读取(传入打包文件路径一文本, 内容);  // a failed read writes an empty file
  // The save creates the missing folders, creates or empties the file and writes it whole.
  模具一一文件保存(传入保存文件路径一文本, std::string(内容));
}

void 模具一一再次检测图库的下载状况() {
  std::vector<std::string> 片 = 切分(全局->程序下载网址一文本 + "密码", "密码");
  std::string 网址 = 去空白(片[0]), 密码 = 片.size() > 1 ? 片[1] : "";
  存通知(图库错误通知{网址, 密码});
  if (文件大小(全局->内嵌一登录数据库一路径文本) >= 2) 存通知({});
}

std::shared_ptr<数据库连接池> 模具一一检测数据库存否() {
  const std::string& 路径 = 全局->内嵌一登录数据库一路径文本;
  std::string 文本 = 连接文本(路径, 设置().图库密钥一文本);
  int64_t 大小 = 文件大小(路径);
  std::shared_ptr<数据库连接池> 返回内嵌一数据库连接池 = 模具一一内嵌一数据库登录(文本);
  if (大小 < 2) {
    size_t 斜杠 = 路径.find_last_of('/');
    模具一一下载保存打包文件内容(路径.substr(斜杠 == std::string::npos ? 0 : 斜杠 + 1), 路径);
  } else {
    加密检查结果 检查 = 模具一一检测数据库加密(路径);
    if (!检查.错误.empty() || !检查.已加密) 数据库错误退出(退出日志);
  }
  全局->总女库序号一整数 = 模具一一查询库的条目总数("微博女图一表", 返回内嵌一数据库连接池.get());
  全局->总男库序号一整数 = 模具一一查询库的条目总数("微博男图一表", 返回内嵌一数据库连接池.get());
  模具一一再次检测图库的下载状况();
  return 返回内嵌一数据库连接池;
}

std::string A2模具一一查询数据库的总更新网址() {
  数据库连接池* 库 = 全局->内嵌一数据库连接池.get();
  行组 行 = 模具一一内嵌一数据库查询("SELECT `内容列` FROM `文档一表` WHERE `类型列`='总更新网址'", {}, 库);
  std::string 列表;
  if (!行.empty() && !行[0].empty()) {
    列表 = 行[0][0];
  } else {
    列表 = 设置().默认更新网址一文本;
    模具一一内嵌一数据库执行("INSERT INTO `文档一表` (`类型列`, `内容列`) VALUES ('总更新网址', ?)", {列表}, 库);
  }
  列表 = 全部替换(std::move(列表), "\r", "");
  return 全部替换(std::move(列表), "\n", "");
}
