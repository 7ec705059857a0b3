// Program core: the one program state record, start-up, settings, the logger, the
// embedded files, the platform layer and the helpers that write files and reach the desktop.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <spdlog/spdlog.h>

struct 数据库连接池;  // storage/storage.h

// --- the notice at the top of the page ---
// What a subsystem has to tell the user, as data: the page alone writes it out as HTML (and
// builds the form keys of its buttons). One notice waits at a time.
enum class 失败通知 {
  输入错误,        // the lookup's input names no account
  输入为空,        // the lookup's input is the bare profile address
  读取错误,        // the account's profile could not be read
  拒绝查询,        // the service refused the lookup
  查询超时,        // the service did not answer the lookup in time
  只允许一个任务,  // the account clicked is running or queued already
  未找到用户,      // the service knows no account by the name looked up
};
// A lookup that showed no account: why, what was typed (the search field gets it back) and,
// for 未找到用户, the name the service did not know.
struct 查询失败通知 {
  失败通知 种类 = 失败通知::输入错误;
  std::string 输入, 名;
};
// A looked-up account: the card with its download button.
struct 用户卡片通知 {
  std::string 头像, 名, uid, 粉丝, 关注;  // 头像 is the service's address of the picture
};
// What the task of an account is doing (starting, waiting, finished or not); 成功 is false for
// a warning.
struct 下载通知 {
  bool 成功 = true;
  std::string 文本, 名;
};
// An account queued behind the running task, at place 第几.
struct 排队通知 {
  std::string 名;
  size_t 第几 = 0;
};
// A post of the account saved, into the folder 目录名.
struct 完成目录通知 {
  std::string 名, 目录名;
};
// A row of the record deleted, or one that could not be.
struct 删除通知 {
  bool 成功 = true;
  std::string 名;
};
// The library cannot be read: where to get it again, and the code the link asks for.
struct 图库错误通知 {
  std::string 网址, 密码;
};
// A button that destroys was pressed: the page asks first. 退出 ends the program (名 is then the
// account being downloaded, which the question names, or ""); otherwise the record row of the
// account 名 (uid) is to be deleted.
struct 确认通知 {
  bool 退出 = false;
  std::string 名, uid;
};
// A notice the page itself wrote.
struct 页面自写通知 {
  std::string HTML;
};
using 页面通知 = std::variant<std::monostate, 失败通知, 查询失败通知, 用户卡片通知, 下载通知, 排队通知, 完成目录通知,
                              删除通知, 图库错误通知, 确认通知, 页面自写通知>;

// The program state record. Exactly one exists, reached through 全局 for the whole run. Its
// fields come in three groups: set once at start-up before any other thread exists, guarded by
// 锁 (texts read and written whole through 取文本 / 存文本), and atomic counters.
struct 初始化全局变量一一变量结构体 {
  // --- set once at start-up ---
  std::shared_ptr<数据库连接池> 内嵌一数据库连接池;          // the library database
  std::string 内嵌一登录数据库一路径文本;                    // "<cwd>/Kelomi库.db"
  std::shared_ptr<数据库连接池> 内嵌一已下载一数据库连接池;  // the download record database
  std::string 内嵌一已下载一登录数据库一路径文本;            // "<cwd>/下载图/已下载库.db"
  std::string 当前目录一路径文本;                            // working directory, base of every path
  std::string 版本号一文本;                                  // "V1.01", shown in the title
  std::string 本地网页网址一文本;                            // "http://localhost:<port>", set before the server starts
  std::string 初始一界面网页一源码文本;                      // page template with the version filled in
  std::string 原一界面网页一源码文本;                        // kept copy; shorter than 5 bytes = not set up
  int64_t 文件等待时间速度一整数 = 0;                        // pacing rate, bytes per second of pause
  std::string 上部A通知一文本;                               // library-update notice, possibly empty
  int64_t 禁绝秒时间一整数 = 0;                              // notice cutoff instant, Unix seconds
  int64_t 全天秒数一整数 = 0;                                // seconds in one day
  std::string 程序下载网址一文本;                            // program-download link: address, " 密码:" and code
  int64_t 内容展示条一整数 = 0;                              // rows per page

  // --- guarded by 锁 ---
  std::string 当前页网页一源码文本;  // page cache: the last page built; empty forces a rebuild
  std::string 停止下载一文本;        // stop flag: "停止" asks the running download to stop
  std::string 下载任务占用一文本;    // task slot: "占用" while a download task runs
  页面通知 网页上部通知;             // status notice, shown once on the next page served
  std::string 当前Kelomi类型一文本;  // current category: "女图类", "男图类" or "已下载"
  std::string 上次图类型一文本;      // page cache key: category of the last page built
  std::string 起始日期一文本;        // date range setting: first post day "YYYY-MM-DD", "" for none
  std::string 截止日期一文本;        // date range setting: last post day "YYYY-MM-DD", "" for none
  // The lock of every text field above.
  mutable std::mutex 锁;

  // --- atomic ---
  std::atomic<int64_t> 女库页数一整数{0};        // page index of "女图类"
  std::atomic<int64_t> 男库页数一整数{0};        // page index of "男图类"
  std::atomic<int64_t> 已下载库页数一整数{0};    // page index of "已下载"
  std::atomic<int64_t> 总女库序号一整数{0};      // rows of 微博女图一表
  std::atomic<int64_t> 总男库序号一整数{0};      // rows of 微博男图一表
  std::atomic<int64_t> 总已下载库序号一整数{0};  // rows of 已下载一表, as the program counts them
  std::atomic<int64_t> 上次库页数一整数{0};      // page cache key: page index of the last page built
  std::atomic<bool> 退出已确认{false};           // the user confirmed 退出: the page answers, then the program ends
  // The user's settings kept in the record, read from it at start-up and written through on
  // change, so that serving the page reads no database.
  std::atomic<bool> 下载视频一开关{false};   // plain videos are saved
  std::atomic<bool> 只下原创一开关{false};   // reposts are skipped whole
  std::atomic<bool> 保存资料一开关{false};   // each saved post gets a data file (.json)
  std::atomic<bool> 视频限720一开关{false};  // videos are saved at 720p at most (else at their best)
  std::atomic<bool> 保存评论一开关{false};   // each saved post gets its comments
};
using 记录 = 初始化全局变量一一变量结构体;

// The one program state record.
extern 记录* const 全局;

// Reads a guarded text field whole.
std::string 取文本(std::string 记录::*字段);
// Replaces a guarded text field whole.
void 存文本(std::string 记录::*字段, std::string 值);
// A page request's own notice. While one lives on a thread (the page server makes one per
// request), the notices left on that thread, by the request's actions, are the request's own
// and go back in its answer only: another tab or a foreign page never takes them. Notices left
// on other threads (the download task's) wait in the state record for the next page of a
// request that may see them.
class 请求通知范围 {
 public:
  请求通知范围();
  ~请求通知范围();
  请求通知范围(const 请求通知范围&) = delete;
  请求通知范围& operator=(const 请求通知范围&) = delete;

 private:
  friend 页面通知 取通知(bool);
  friend void 存通知(页面通知);
  friend 页面通知 取走状态通知(bool);
  // True when this thread serves a request that has left a notice of its own.
  static bool 有通知();
  页面通知 通知_;
  请求通知范围* 外层_;
};
// Reads the notice: this request's own, else (含等待通知) the one waiting in the state record.
页面通知 取通知(bool 含等待通知 = true);
// Replaces the notice (this request's own inside a request); an empty 页面通知{} clears it.
void 存通知(页面通知 通知);
// Takes the notice and empties it in one step, so that it is shown exactly once: this
// request's own, else (含等待通知) the one waiting in the state record.
页面通知 取走状态通知(bool 含等待通知 = true);
// Takes the task slot if it is free, in one step; false when a task already holds it.
bool 占用下载任务();

// --- settings (core/settings.cpp) ---
struct 程序设置 {
  std::string 站点主机一文本;               // desktop site host, may carry ":port"
  std::string 移动主机一文本;               // mobile site host
  std::string 图片主机一文本;               // domain of the picture servers
  std::string 视频主机一文本;               // domain of the video servers
  std::string 访客主机一文本;               // host of the service's visitor-cookie handshake
  std::string 通行证主机一文本;             // host of the desktop site's sign-in and visitor pages
  std::string 登录主机一文本;               // host that hands a login on between the service's domains
  std::string 用户代理一文本;               // the one browser User-Agent of every request to the service
  int64_t 退避秒数一整数;                   // first wait after the service refuses a timeline page
  int64_t 评论上限一整数;                   // comments saved a post at most, replies not counted
  int64_t 登录复查秒数一整数;               // how often an open page has the login cookie checked again
  int64_t 端口一整数;                       // local page port
  std::string 打开程序一文本;               // program that opens files and folders
  std::string 证书文件一路径文本;           // extra CA bundle for the HTTP client, or empty
  int64_t 图片缓存字节一整数;               // the most the cache of library pictures may hold
  std::string 图库密钥一文本;               // library database key
  std::string 记录密钥一文本;               // record database connection key
  std::string 程序下载网址一文本;           // program-download link
  std::string 默认更新网址一文本;           // default update-link list
  std::vector<std::string> 删除词组一列表;  // further phrases removed from library listings
  std::string 代理一网址;                   // KELOMI_PROXY as given (with its password), or empty
  std::string 代理名称一文本;               // the proxy as notices name it: no user, no password
  bool 代理有误一布尔 = false;              // KELOMI_PROXY is set but names no usable proxy
};
// The settings, read from their defaults and the environment on first use.
const 程序设置& 设置();
// A proxy address taken apart: a scheme of http, https, socks4, socks4a, socks5 or socks5h,
// an optional "user[:password]@", a host (a name, IPv4 or "[IPv6]") and a port 1-65535,
// nothing after it but "/". False when the text is anything else.
bool 读代理地址(std::string_view 值, std::string& 名称);
// A proxy setting as the log may show it, whatever its shape: everything between "//" (or the
// start) and the last "@" (or a full-width "＠"/"﹫") is "***", and so is anything after its
// host and port that may hold credentials (a path, or a "user:password:" before the host).
std::string 遮住代理密码(std::string_view 值);

// --- the log (one line per call, values separated by single blanks) ---
template <typename... T>
std::string 日志拼接(const T&... 值) {
  std::ostringstream 流;
  bool 首 = true;
  ((流 << (首 ? "" : " ") << 值, 首 = false), ...);
  return 流.str();
}
#define 日志(...) SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), spdlog::level::info, "{}", 日志拼接(__VA_ARGS__))
#define 日志致命(...)                                                                                       \
  do {                                                                                                      \
    SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), spdlog::level::critical, "{}", 日志拼接(__VA_ARGS__)); \
    结束进程(1);                                                                                            \
  } while (0)

// --- embedded files (core/embed.cpp) ---
// The bytes of a file compiled into the program, by its name ("app/82.png"); false when absent.
bool 多文件打包一一读取(std::string_view 名称, std::string_view& 返回内容);

// --- time, sleeping, process exit (core/platform.cpp) ---
// Unix seconds now.
int64_t 当前秒时间();
// A Unix second as local time, formatted by strftime ("%Y-%m-%d %H:%M").
std::string 本地时间文本(int64_t 秒, const char* 格式);
// Nanoseconds since 1970-01-01 UTC now.
int64_t 当前纳秒时间();
// Sleeps, through the seam that tests may replace.
void 睡眠毫秒(int64_t 毫秒);
// Sleeps like 睡眠毫秒, but ends within a tenth of a second once 停() holds (tested before and
// during the sleep); false when it ended so. The seam, when set, is called once with the
// whole length.
bool 可停止睡眠毫秒(int64_t 毫秒, const std::function<bool()>& 停);
// Replaces the sleep seam (tests); an empty function restores real sleeping.
void 设置睡眠接缝(std::function<void(int64_t)> 接缝);
// Flushes the log and ends the process at once with the status.
[[noreturn]] void 结束进程(int 状态);
// One argument quoted for a Windows command line, so the program's argument parser reads it
// back unchanged (backslashes before a quote doubled, quotes escaped).
std::string Windows命令行参数(const std::string& 参数);

// --- what differs by system (core/platform_posix.cpp or core/platform_windows.cpp, as built) ---
// A Unix second as local calendar time.
std::tm 本地时刻(int64_t 秒);
// The full path of the running executable, or empty.
std::string 当前程序路径();
// The working directory, or empty.
std::string 当前工作目录();
// The program's arguments after its name, as UTF-8 (on Windows from the wide command line:
// the narrow one is in the ANSI code page, which cannot hold every name).
std::vector<std::string> 命令行参数(int argc, char** argv);
// Opens a file by its UTF-8 path, as std::fopen does (the wide call on Windows); null on failure.
std::FILE* 打开文件(const std::string& 路径, const char* 模式);
// Sets a file's modification time to a Unix second (its access time to now); false on failure.
bool 设置修改时间(const std::string& 路径, int64_t 秒);
// Starts a program with its arguments, without a shell and without waiting; failures are silent.
void 启动进程(const std::string& 程序, const std::string& 参数);
// The program that shows a folder: the desktop's opener, or the Windows file manager.
std::string 默认打开程序();
// A path in the form the opener takes: the file manager's form on Windows, unchanged elsewhere.
std::string 打开程序路径形式(const std::string& 路径);
// UTF-8 to UTF-16 and back, for the wide calls of Windows (defined on Windows only).
std::wstring UTF8转宽(const std::string& 文本);
std::string 宽转UTF8(const std::wstring& 宽);

// --- files (core/files.cpp) ---
// A UTF-8 path text as a path object, and a path object as UTF-8 text with forward slashes:
// the standard library reads narrow texts in the ANSI code page on Windows.
std::filesystem::path 路径对象(const std::string& 路径);
std::string 路径文本(const std::filesystem::path& 路径);
// True when the path exists (file or folder).
bool 路径存在(const std::string& 路径);
// True when the path is a folder.
bool 是目录(const std::string& 路径);
// The size of a file, or -1 when it cannot be read.
int64_t 文件大小(const std::string& 路径);
// Creates a folder with all missing parents (0777); failures are silent.
void 创建目录(const std::string& 路径);
// The last 最多字节 bytes of a file (all of a shorter one), or "" when it cannot be read.
std::string 读取文件尾(const std::string& 路径, int64_t 最多字节);
// The first 最多字节 bytes of a file (all of a shorter one), or "" when it cannot be read.
std::string 读取文件头(const std::string& 路径, int64_t 最多字节);
// The last-modification time of a file in Unix seconds; false when it cannot be read.
bool 修改秒时间(const std::string& 路径, int64_t& 秒);
// Moves a file to a new name, replacing what is there; false on failure.
bool 改名替换(const std::string& 原路径, const std::string& 新路径);
// Removes a file; failures are silent.
void 删除文件(const std::string& 路径);
// The names of the files (not folders) in a folder; empty when it cannot be read.
std::vector<std::string> 目录中的文件(const std::string& 目录);
// The names of the folders in a folder; empty when it cannot be read.
std::vector<std::string> 目录中的子目录(const std::string& 目录);

// --- desktop and file helpers (core/desktop.cpp) ---
// Saves a text file whole, creating the folders it needs: written under a temporary name in
// the same folder, checked, then renamed, so a torn text never stands under the name. False on
// failure (callers go on; the file, or the one before it, is left as it was). A 修改秒 above 0
// is the file's modification time (a Unix second), set before the rename.
bool 模具一一文件保存(const std::string& 传入文件路径一文本, const std::string& 传入写入内容一文本, int64_t 修改秒 = 0);
// Shows a file or folder through the file manager; failures are silent.
void 模具一一资源管理器打开文件(const std::string& 传入打开的文件一文本);
// Writes "err.txt" in the working directory, opens it and pauses one second.
void 模具一一保存错误报告并弹出打开(const std::string& 传入错误内容一文本);
// Returns memory no longer in use to the system.
void 模具一一回收内存();

// --- text helpers shared by every subsystem (core/text.cpp) ---
// Replaces every occurrence of 旧 in 文本 with 新.
std::string 全部替换(std::string 文本, std::string_view 旧, std::string_view 新);
// Cuts a text at every occurrence of 分隔 (an empty text gives one empty piece).
std::vector<std::string> 切分(std::string_view 文本, std::string_view 分隔);
// Removes ASCII white space at both ends.
std::string 去空白(std::string_view 文本);
// Decodes the UTF-8 character at 位置 and moves past it; -1 (moving one byte) for a byte that
// does not begin a valid one (overlong forms, surrogates and values above U+10FFFF included).
int32_t 读UTF8字符(std::string_view 文本, size_t& 位置);
// Escapes &, <, >, the double and the single quote for HTML (texts and attribute values).
std::string HTML转义(std::string_view 文本);
// Reads a whole text as a decimal integer with an optional sign; false when it is anything else.
bool 读十进制整数(std::string_view 文本, int64_t& 值);
// Fills the "%s" of a format with the values in order; a value goes in as it is, so a "%s"
// inside it stays.
std::string 填充格式(std::string 格式, std::initializer_list<std::string_view> 值);
// Decodes one name or value of a query: "+" is a blank, "%XX" a byte; false on any other "%".
bool 查询解码(std::string_view 文本, std::string& 结果);
// Percent-encodes every byte but the unreserved characters of an address (A-Z a-z 0-9 - . _ ~).
std::string 百分号编码(std::string_view 文本);
// A JSON string literal of a text: quotes, backslashes and control characters escaped, and for
// the page (网页用) "<", ">" and "&" too; a data file that a person reads keeps them as they are.
// A byte that begins no UTF-8 character becomes U+FFFD.
std::string JSON文本(std::string_view 文本, bool 网页用 = true);
// The first 数 Unicode characters of a UTF-8 text (the whole text if shorter).
std::string 前几个字符(std::string_view 文本, size_t 数);
// Turns a path into the file manager's form: "/" to "\", pairs of "\" collapsed.
std::string 规范资源管理器路径(const std::string& 路径);
