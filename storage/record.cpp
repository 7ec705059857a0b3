// The record of downloads: one row per account, "半道" while a download is unfinished and
// the local completion time after. Created on the first start; every statement that carries
// a name or a uid binds it.
//
// Beside the rows, per account: the media files that failed for now or are gone from the
// service (so an update fetches the first on their own and never asks for the second again),
// and where an unfinished walk got to. Their tables are created when missing, at every start,
// so a record written by an earlier version opens and keeps its rows.
#include <optional>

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

// Media files of an account that the last walks could not save: one row a file.
const char* const 文件建表语句 =
    "CREATE TABLE IF NOT EXISTS \"文件一表\" (\"用户uid列\" TEXT NOT NULL, \"mid列\" TEXT NOT NULL, \"序号列\" "
    "INTEGER NOT NULL, \"种类列\" TEXT NOT NULL, \"状态列\" TEXT NOT NULL, \"目录列\" TEXT NOT NULL, \"文件名列\" "
    "TEXT NOT NULL, \"网址列\" TEXT NOT NULL, \"原因列\" TEXT NOT NULL, \"帖时间列\" INTEGER NOT NULL, PRIMARY KEY "
    "(\"用户uid列\", \"mid列\", "
    "\"序号列\"))";
// Where the unfinished walk of an account got to: one row an account.
const char* const 续点建表语句 =
    "CREATE TABLE IF NOT EXISTS \"续点一表\" (\"用户uid列\" TEXT PRIMARY KEY, \"路线列\" TEXT NOT NULL, \"页数列\" "
    "INTEGER NOT NULL, \"续读号列\" TEXT NOT NULL, \"界mid列\" TEXT NOT NULL, \"下面已全列\" INTEGER NOT NULL)";

// The history of runs: one row a run of an account, however it ended.
const char* const 运行建表语句 =
    "CREATE TABLE IF NOT EXISTS \"运行一表\" (\"序号列\" INTEGER PRIMARY KEY AUTOINCREMENT, \"用户名列\" TEXT NOT "
    "NULL, \"用户uid列\" TEXT NOT NULL, \"开始秒列\" INTEGER NOT NULL, \"结束秒列\" INTEGER NOT NULL, \"结果列\" "
    "TEXT NOT NULL, \"说明列\" TEXT NOT NULL, \"新存帖数列\" INTEGER NOT NULL, \"新存文件数列\" INTEGER NOT NULL, "
    "\"失败文件数列\" INTEGER NOT NULL, \"不存在文件数列\" INTEGER NOT NULL)";

// The result column's words, written and read here only.
const char* 结果词(运行结果 果) {
  switch (果) {
    case 运行结果::完成:
      return "完成";
    case 运行结果::已停止:
      return "已停止";
    case 运行结果::未完成:
      break;
  }
  return "未完成";
}

运行结果 读结果词(const std::string& 词) {
  if (词 == "完成") return 运行结果::完成;
  if (词 == "已停止") return 运行结果::已停止;
  return 运行结果::未完成;
}

// The status column's word for a download under way or unfinished.
const char* const 半道 = "半道";

const char* 文件状态词(记下文件状态 状态) { return 状态 == 记下文件状态::已不存在 ? "不存在" : "失败"; }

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
  执行并记错(文件建表语句, {}, 传入内嵌一数据库连接池);
  执行并记错(续点建表语句, {}, 传入内嵌一数据库连接池);
  执行并记错(运行建表语句, {}, 传入内嵌一数据库连接池);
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
  执行并记错(文件建表语句, {}, 库.get());    // and before failed files and resume points were
  执行并记错(续点建表语句, {}, 库.get());
  执行并记错(运行建表语句, {}, 库.get());  // and before the history of runs was
  return 库;
}

std::string 模具一一开始下载一保存入已下载的数据库(const std::string& 传入用户名一文本,
                                                   const std::string& 传入用户uid一文本) {
  行组 行 = 模具一一内嵌一数据库查询("SELECT `更新时间列` FROM `已下载一表` WHERE `用户uid网址列` = ?",
                                     {传入用户uid一文本}, 记录库());
  int64_t 秒 = 当前秒时间();
  if (!行.empty()) {
    执行并记错("UPDATE `已下载一表` SET `更新时间列` = ?, `更新秒时间列` = ? WHERE `用户uid网址列` = ?",
               {半道, 秒, 传入用户uid一文本}, 记录库());
    return 行[0].empty() ? std::string() : 行[0][0];
  }
  执行并记错("INSERT INTO `已下载一表` (`用户名列`, `用户uid网址列`, `更新时间列`, `更新秒时间列`) VALUES (?, ?, ?, ?)",
             {传入用户名一文本, 传入用户uid一文本, 半道, 秒}, 记录库());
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
  // What the account's walks left behind goes with its row: a new download starts afresh.
  执行并记错("DELETE FROM `文件一表` WHERE `用户uid列` = ?", {uid}, 记录库());
  清除续点(uid);
  存通知(删除通知{true, 名});
}

下载状态 读下载状态(const std::string& 状态列) {
  if (状态列.empty()) return 下载状态::无记录;
  return 状态列 == 半道 ? 下载状态::未完成 : 下载状态::已完成;
}

bool 记下运行(const 运行记录& 运行) {
  if (记录库() == nullptr) return false;
  std::string 错误 = 模具一一内嵌一数据库执行(
      "INSERT INTO `运行一表` (`用户名列`, `用户uid列`, `开始秒列`, `结束秒列`, `结果列`, `说明列`, `新存帖数列`, "
      "`新存文件数列`, `失败文件数列`, `不存在文件数列`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {运行.名, 运行.uid, 运行.开始秒, 运行.结束秒, 结果词(运行.结果), 运行.说明, 运行.新存帖数, 运行.新存文件数,
       运行.失败文件数, 运行.不存在文件数},
      记录库());
  if (!错误.empty()) 日志("运行记录无法保存 ：", 错误);
  return 错误.empty();
}

namespace {

std::vector<运行记录> 读运行(const std::string& 条件, const std::vector<绑定值>& 绑定, int64_t 条数) {
  std::vector<运行记录> 运行们;
  std::vector<绑定值> 值 = 绑定;
  值.emplace_back(条数);
  for (const auto& 行 : 模具一一内嵌一数据库查询(
           "SELECT `用户名列`, `用户uid列`, `开始秒列`, `结束秒列`, `结果列`, `说明列`, `新存帖数列`, `新存文件数列`, "
           "`失败文件数列`, `不存在文件数列` FROM `运行一表` " +
               条件 + " ORDER BY `序号列` DESC LIMIT ?",
           值, 记录库())) {
    if (行.size() != 10) continue;
    运行记录 运行;
    运行.名 = 行[0];
    运行.uid = 行[1];
    运行.结果 = 读结果词(行[4]);
    运行.说明 = 行[5];
    if (!读十进制整数(行[2], 运行.开始秒) || !读十进制整数(行[3], 运行.结束秒) || !读十进制整数(行[6], 运行.新存帖数) ||
        !读十进制整数(行[7], 运行.新存文件数) || !读十进制整数(行[8], 运行.失败文件数) ||
        !读十进制整数(行[9], 运行.不存在文件数))
      continue;
    运行们.push_back(std::move(运行));
  }
  return 运行们;
}

}  // namespace

std::vector<运行记录> 最近运行(int64_t 条数) { return 读运行("", {}, 条数); }

std::optional<运行记录> 账号最近运行(const std::string& uid) {
  std::vector<运行记录> 运行们 = 读运行("WHERE `用户uid列` = ?", {uid}, 1);
  if (运行们.empty()) return std::nullopt;
  return std::move(运行们.front());
}

bool 记下文件(const 记下的文件& 件) {
  if (记录库() == nullptr) return false;
  std::string 错误 = 模具一一内嵌一数据库执行(
      "INSERT OR REPLACE INTO `文件一表` (`用户uid列`, `mid列`, `序号列`, `种类列`, `状态列`, `目录列`, `文件名列`, "
      "`网址列`, `原因列`, `帖时间列`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {件.uid, 件.mid, 件.序号, 件.种类, 文件状态词(件.状态), 件.目录, 件.文件名, 件.网址, 件.原因, 件.帖时间},
      记录库());
  if (!错误.empty()) 日志("文件记录无法保存 ：", 错误);
  return 错误.empty();
}

std::vector<记下的文件> 读取记下的文件(const std::string& uid, 记下文件状态 状态) {
  std::vector<记下的文件> 件们;
  for (const auto& 行 : 模具一一内嵌一数据库查询(
           "SELECT `mid列`, `序号列`, `种类列`, `目录列`, `文件名列`, `网址列`, `原因列`, `帖时间列` FROM `文件一表` "
           "WHERE "
           "`用户uid列` = ? AND `状态列` = ? ORDER BY `mid列` DESC, `序号列` ASC",
           {uid, 文件状态词(状态)}, 记录库())) {
    if (行.size() != 8) continue;
    记下的文件 件{uid, 行[0], 0, 行[2], 状态, 行[3], 行[4], 行[5], 行[6], 0};
    if (!读十进制整数(行[1], 件.序号) || !读十进制整数(行[7], 件.帖时间)) continue;
    件们.push_back(std::move(件));
  }
  return 件们;
}

bool 有记下的文件(const std::string& uid, const std::string& mid, int64_t 序号, 记下文件状态 状态) {
  return !模具一一内嵌一数据库查询(
              "SELECT 1 FROM `文件一表` WHERE `用户uid列` = ? AND `mid列` = ? AND `序号列` = ? AND `状态列` = ?",
              {uid, mid, 序号, 文件状态词(状态)}, 记录库())
              .empty();
}

void 删除记下的文件(const std::string& uid, const std::string& mid, int64_t 序号) {
  执行并记错("DELETE FROM `文件一表` WHERE `用户uid列` = ? AND `mid列` = ? AND `序号列` = ?", {uid, mid, 序号},
             记录库());
}

bool 保存续点(const std::string& uid, const 续点& 点) {
  if (记录库() == nullptr) return false;
  std::string 错误 = 模具一一内嵌一数据库执行(
      "INSERT OR REPLACE INTO `续点一表` (`用户uid列`, `路线列`, `页数列`, `续读号列`, `界mid列`, `下面已全列`) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {uid, 点.路线, 点.页数, 点.续读号, 点.界mid, int64_t{点.下面已全 ? 1 : 0}}, 记录库());
  if (!错误.empty()) 日志("续点无法保存 ：", 错误);
  return 错误.empty();
}

std::optional<续点> 读取续点(const std::string& uid) {
  行组 行 = 模具一一内嵌一数据库查询(
      "SELECT `路线列`, `页数列`, `续读号列`, `界mid列`, `下面已全列` FROM `续点一表` WHERE `用户uid列` = ?", {uid},
      记录库());
  if (行.empty() || 行[0].size() != 5) return std::nullopt;
  续点 点;
  点.路线 = 行[0][0];
  if (!读十进制整数(行[0][1], 点.页数)) return std::nullopt;
  点.续读号 = 行[0][2];
  点.界mid = 行[0][3];
  点.下面已全 = 行[0][4] == "1";
  return 点;
}

void 清除续点(const std::string& uid) { 执行并记错("DELETE FROM `续点一表` WHERE `用户uid列` = ?", {uid}, 记录库()); }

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
