// Storage: the SQLCipher 4 encrypted databases (the embedded picture library and the record
// of downloads), and the few operations through which every other subsystem reaches them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// --- encrypted database access (storage/db.cpp, storage/cipher_vfs.cpp) ---

// The handle of one encrypted database file for the whole run: it opens, keys and reuses
// connections on demand and closes those idle for 60 seconds.
struct 数据库连接池;
// Rows of text: each row the column values as text in column order; NULL as "".
using 行组 = std::vector<std::vector<std::string>>;
// A value bound to a statement parameter: a text or a 64-bit integer.
using 绑定值 = std::variant<std::string, int64_t>;

// Makes a pool from a connection text "path?_pragma_key=...&_pragma_cipher_page_size=4096"; opens nothing yet.
std::shared_ptr<数据库连接池> 模具一一内嵌一数据库登录(const std::string& 传入创建数据库语句一文本);
// Runs a query with bound values; its rows, or an empty list on any failure.
行组 模具一一内嵌一数据库查询(const std::string& sql语句一文本, const std::vector<绑定值>& 绑定,
                              数据库连接池* 传入内嵌一数据库连接池);
// The same query, telling also whether it failed (no connection, a statement that cannot be
// prepared or bound, or an error while stepping) as opposed to finding no rows.
行组 查询并告知失败(const std::string& sql语句一文本, const std::vector<绑定值>& 绑定,
                    数据库连接池* 传入内嵌一数据库连接池, bool& 失败);
// Runs a statement once with bound values; the error text, or "" when it ran.
std::string 模具一一内嵌一数据库执行(const std::string& sql语句一文本, const std::vector<绑定值>& 绑定,
                                     数据库连接池* 传入内嵌一数据库连接池);
// The row count of one of the program's own tables, 0 on any failure.
int64_t 模具一一查询库的条目总数(const std::string& 传入表名一文本, 数据库连接池* 传入内嵌一数据库连接池);
// The outcome of the encryption check of a file's first 16 bytes.
struct 加密检查结果 {
  bool 已加密 = false;  // the file does not begin with the plain SQLite header
  std::string 错误;     // why the check could not be made, or ""
};
// Tells from its first 16 bytes whether a file is not a plain SQLite file.
加密检查结果 模具一一检测数据库加密(const std::string& 路径);

// --- the picture library (storage/library.cpp, storage/library_build.cpp) ---

// One account of a library category, its columns in table order.
struct 图库账号 {
  std::string 名, uid, 粉丝, 文, 图;
};
// Writes a library file with both categories and the update-link list, built under
// "<输出>.part" and renamed over 输出 only when whole, so that 输出 keeps what it held when
// anything fails; the error, or "".
std::string 构建图库(const std::string& 输出, const std::string& 口令, const std::vector<图库账号>& 女,
                     const std::vector<图库账号>& 男, const std::string& 更新网址);

// Writes the library out on a first start, refuses a plain file, counts both categories.
std::shared_ptr<数据库连接池> 模具一一检测数据库存否();
// The update-link list, inserting the default list once when none is stored.
std::string A2模具一一查询数据库的总更新网址();

// --- the download record (storage/record.cpp) ---

// Creates or checks the record file at start-up and counts its rows.
std::shared_ptr<数据库连接池> 模具一一检测已下载数据库存否();
// Records the start of a download; returns the status the row held before, or "".
std::string 模具一一开始下载一保存入已下载的数据库(const std::string& 传入用户名一文本,
                                                   const std::string& 传入用户uid一文本);
// Records a completed download with the local time.
void 模具一一下载完成一保存入已下载的数据库(const std::string& 传入用户名一文本, const std::string& 传入用户uid一文本);
// The stored cookie text of one kind ("访客" for the service's visitor cookies, "登录" for
// the login cookie the user pasted), or "" when none is stored.
std::string 读取保存的Cookie(const std::string& 传入种类一文本);
// Stores the cookie text of one kind, replacing the one before; "" removes it. False on failure.
bool 保存Cookie到数据库(const std::string& 传入种类一文本, const std::string& 传入内容一文本);
// A setting the user chose on the page, or "" when none is stored.
std::string 读取记录设置(const std::string& 传入名称一文本);
// Stores a setting the user chose, replacing the one before. False on failure.
bool 保存记录设置(const std::string& 传入名称一文本, const std::string& 传入值一文本);
// The name and uid of every account of the record, the least recently updated first.
std::vector<std::pair<std::string, std::string>> 已下载账号按更新先后();
// Deletes the record row of the uid and leaves the deletion notice, which names the account.
void 模具一一删除已下载的数据库条目(const std::string& 传入用户名一文本, const std::string& 传入用户uid一文本);
// What the status column of an account's row says: no row or no status (never downloaded), a
// download under way or left unfinished ("半道"), or the time of the last finished one.
enum class 下载状态 { 无记录, 未完成, 已完成 };
下载状态 读下载状态(const std::string& 状态列);

// How a run of the download of one account ended: everything saved, something left undone, or
// stopped by the user.
enum class 运行结果 { 完成, 未完成, 已停止 };
// One run of the download of an account, as the history keeps it.
struct 运行记录 {
  std::string 名, uid;
  int64_t 开始秒 = 0, 结束秒 = 0;  // Unix seconds
  运行结果 结果 = 运行结果::未完成;
  std::string 说明;  // the end notice's words
  int64_t 新存帖数 = 0, 新存文件数 = 0, 失败文件数 = 0, 不存在文件数 = 0;
};
// Adds a run to the history; false on failure.
bool 记下运行(const 运行记录& 运行);
// The last 条数 runs of every account, the newest first.
std::vector<运行记录> 最近运行(int64_t 条数);
// The last run of an account, if the history has one.
std::optional<运行记录> 账号最近运行(const std::string& uid);

// A media file of a post that a walk could not save: failed for now (fetched again on its own
// by the next download) or gone from the service (never asked for again).
enum class 记下文件状态 { 失败, 已不存在 };
struct 记下的文件 {
  std::string uid, mid;
  int64_t 序号 = 0;  // its running number in the post
  std::string 种类;  // "picture", "live" or "video"
  记下文件状态 状态 = 记下文件状态::失败;
  std::string 目录;    // the post's folder, below the account's
  std::string 文件名;  // "3.jpg"
  std::string 网址;    // the address it was asked at
  std::string 原因;    // why it failed, in the panel's words
  int64_t 帖时间 = 0;  // the post's Unix second, the file's modification time (0: unknown)
};
// Keeps a file, replacing what was kept of the same post and number; false on failure.
bool 记下文件(const 记下的文件& 件);
// The files of an account in that state, the newest post first, each post's in their order.
std::vector<记下的文件> 读取记下的文件(const std::string& uid, 记下文件状态 状态);
bool 有记下的文件(const std::string& uid, const std::string& mid, int64_t 序号, 记下文件状态 状态);
void 删除记下的文件(const std::string& uid, const std::string& mid, int64_t 序号);

// Where the unfinished walk of an account got to: the list (路线: "时间线", "图片墙",
// "视频墙"; "完" when the walk read to the end and only files are left), the page number and
// continuation the next page is asked with, the oldest post reached (its mid), and whether
// everything older was saved before (the walk was an update of a finished account).
struct 续点 {
  std::string 路线;
  int64_t 页数 = 0;
  std::string 续读号, 界mid;
  bool 下面已全 = false;
};
bool 保存续点(const std::string& uid, const 续点& 点);
std::optional<续点> 读取续点(const std::string& uid);
void 清除续点(const std::string& uid);
