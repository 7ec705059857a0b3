// Encrypted database access: pools of keyed connections over the cipher VFS, and the query,
// statement, count and encryption-check operations that every other subsystem uses.
//
// A pool holds its connection text and the connections it has opened; a query or statement
// borrows an idle connection (or opens one: the costly step, one key derivation) and gives it
// back at its end; a background thread of the pool closes connections idle for 60 seconds.
// Failures are silent here: a query gives no rows, a count 0, a statement its error text.
// Neither the key nor the connection text is ever logged.
#include <openssl/crypto.h>
#include <sqlite3.h>

#include <cassert>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/core.h"
#include "storage/cipher_vfs.h"
#include "storage/db.h"
#include "storage/storage.h"

namespace {

using 时钟 = std::chrono::steady_clock;
constexpr int 忙等毫秒 = 5000;
constexpr std::chrono::milliseconds 默认空闲时限{60000};

struct 关连接 {
  void operator()(sqlite3* c) const { sqlite3_close_v2(c); }
};
using 连接句柄 = std::unique_ptr<sqlite3, 关连接>;
struct 终结语句 {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using 语句句柄 = std::unique_ptr<sqlite3_stmt, 终结语句>;
struct 关文件 {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void 擦除(std::string& 文本) {
  OPENSSL_cleanse(文本.data(), 文本.size());
  文本.clear();
}

// --- the connection text ---

// A decimal integer with an optional sign that fits an int.
bool 读整数(std::string_view 文本, int& 出) {
  int64_t 值 = 0;
  if (!读十进制整数(文本, 值) || 值 < INT32_MIN || 值 > INT32_MAX) return false;
  出 = static_cast<int>(值);
  return true;
}

// Takes one decoded pair: the first key and the first page size count, the rest are ignored.
bool 采用参数(const std::string& 名, const std::string& 值, bool& 有口令, 连接参数& 参数) {
  if (名 == "_pragma_key" && !有口令) {
    参数.口令 = 值;
    有口令 = true;
  } else if (名 == "_pragma_cipher_page_size" && !参数.有页大小) {
    if (!读整数(值, 参数.页大小)) return false;
    参数.有页大小 = true;
  }
  return true;
}

// --- opening a connection ---

// Runs one statement to its end; true when it ran.
bool 执行一句(sqlite3* 连接, const std::string& sql) {
  sqlite3_stmt* 原 = nullptr;
  if (sqlite3_prepare_v2(连接, sql.c_str(), static_cast<int>(sql.size()), &原, nullptr) != SQLITE_OK) return false;
  语句句柄 语句(原);
  if (!原) return false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(原)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// "PRAGMA key = \"...\";" with the passphrase between double quotes. A double quote inside the
// passphrase is doubled, so that the whole passphrase reaches the key and nothing else runs.
bool 设置口令(sqlite3* 连接, const std::string& 口令) {
  std::string 语句;
  语句.reserve(2 * 口令.size() + 20);
  语句 += "PRAGMA key = \"";
  for (char c : 口令) 语句 += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
  语句 += "\";";
  const bool 成 = 执行一句(连接, 语句);
  擦除(语句);
  return 成;
}

// Opening steps 4 to 8: open through the cipher VFS, busy timeout, key, page size, modes.
sqlite3* 按步骤打开(const 连接参数& 参数) {
  const char* 文件系统 = 加密文件系统名称();
  if (!文件系统) return nullptr;
  sqlite3* 原 = nullptr;
  const int rc = sqlite3_open_v2(参数.路径.c_str(), &原,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, 文件系统);
  连接句柄 连接(原);
  if (rc != SQLITE_OK || sqlite3_busy_timeout(原, 忙等毫秒) != SQLITE_OK) return nullptr;
  if (!参数.口令.empty() && !设置口令(原, 参数.口令)) return nullptr;
  if (参数.有页大小 && !执行一句(原, "PRAGMA cipher_page_size = " + std::to_string(参数.页大小) + ";")) return nullptr;
  if (!执行一句(原, "PRAGMA locking_mode = NORMAL;") || !执行一句(原, "PRAGMA synchronous = NORMAL;")) return nullptr;
  return 连接.release();
}

sqlite3* 打开连接(const std::string& 连接文本) {
  连接参数 参数;
  sqlite3* 连接 = 解析连接文本(连接文本, 参数) ? 按步骤打开(参数) : nullptr;
  擦除(参数.口令);
  return 连接;
}

}  // namespace

// --- the pool ---

struct 空闲连接 {
  sqlite3* 连接;
  时钟::time_point 归还时刻;
};

struct 数据库连接池 {
  explicit 数据库连接池(std::string 文本) : 连接文本(std::move(文本)) {}
  ~数据库连接池();
  数据库连接池(const 数据库连接池&) = delete;
  数据库连接池& operator=(const 数据库连接池&) = delete;

  // --- constant after construction ---
  std::string 连接文本;  // path, key and page size; never logged

  // --- guarded by 锁 ---
  std::mutex 锁;
  std::condition_variable 变化;  // a connection came back, the limit changed, or 停止
  std::vector<空闲连接> 空闲;    // oldest first; the newest is reused first
  size_t 借出 = 0;               // connections in use
  std::chrono::milliseconds 空闲时限 = 默认空闲时限;
  bool 停止 = false;     // the pool is going away
  std::thread 清理线程;  // closes idle connections; started with the first one
};

namespace {

// Takes the idle connections whose time is up out of the pool, under the pool's lock.
std::vector<sqlite3*> 取出到期(数据库连接池* 池, const std::unique_lock<std::mutex>& 持锁, 时钟::time_point 现在) {
  assert(持锁.owns_lock() && 持锁.mutex() == &池->锁);
  (void)持锁;
  std::vector<sqlite3*> 到期;
  size_t n = 0;
  while (n < 池->空闲.size() && 池->空闲[n].归还时刻 + 池->空闲时限 <= 现在) 到期.push_back(池->空闲[n++].连接);
  池->空闲.erase(池->空闲.begin(), 池->空闲.begin() + static_cast<std::ptrdiff_t>(n));
  return 到期;
}

// The pool's background thread: waits for the oldest idle connection's time, then closes it.
void 清理循环(数据库连接池* 池) {
  std::unique_lock 锁(池->锁);
  while (!池->停止) {
    if (池->空闲.empty()) {
      池->变化.wait(锁);
      continue;
    }
    const auto 期限 = 池->空闲.front().归还时刻 + 池->空闲时限;
    if (时钟::now() < 期限) {
      池->变化.wait_until(锁, 期限);
      continue;
    }
    std::vector<sqlite3*> 到期 = 取出到期(池, 锁, 时钟::now());
    锁.unlock();
    for (sqlite3* c : 到期) sqlite3_close_v2(c);
    锁.lock();
  }
}

sqlite3* 借出连接(数据库连接池* 池) {
  {
    std::lock_guard 锁(池->锁);
    ++池->借出;
    if (!池->空闲.empty()) {
      sqlite3* c = 池->空闲.back().连接;
      池->空闲.pop_back();
      return c;
    }
  }
  sqlite3* c = 打开连接(池->连接文本);
  if (!c) {
    std::lock_guard 锁(池->锁);
    --池->借出;
  }
  return c;
}

void 归还连接(数据库连接池* 池, sqlite3* c) {
  std::lock_guard 锁(池->锁);
  --池->借出;
  池->空闲.push_back({c, 时钟::now()});
  if (!池->清理线程.joinable()) 池->清理线程 = std::thread(清理循环, 池);
  池->变化.notify_all();
}

// A connection borrowed from a pool for one operation, given back when it ends.
struct 借用 {
  explicit 借用(数据库连接池* p) : 池(p), 连接(p ? 借出连接(p) : nullptr) {}
  ~借用() {
    if (连接) 归还连接(池, 连接);
  }
  借用(const 借用&) = delete;
  借用& operator=(const 借用&) = delete;
  数据库连接池* 池;
  sqlite3* 连接;
};

// --- statements ---

// Binds 数 values from 起 to the statement's parameters 1..数; false when one does not bind.
bool 绑定全部(sqlite3_stmt* 语句, const std::vector<绑定值>& 绑定, size_t 起, size_t 数) {
  for (size_t i = 0; i < 数; ++i) {
    const int 位 = static_cast<int>(i) + 1;
    const 绑定值& 值 = 绑定[起 + i];
    const int rc = std::holds_alternative<int64_t>(值)
                       ? sqlite3_bind_int64(语句, 位, std::get<int64_t>(值))
                       : sqlite3_bind_text64(语句, 位, std::get<std::string>(值).data(),
                                             std::get<std::string>(值).size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

// A column's text form: NULL empty, integers in decimal, reals in their shortest round-trip
// form, texts and blobs as their bytes.
std::string 列文本(sqlite3_stmt* 语句, int 列) {
  char 缓冲[32];
  switch (sqlite3_column_type(语句, 列)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return {缓冲, std::to_chars(缓冲, 缓冲 + sizeof 缓冲, int64_t{sqlite3_column_int64(语句, 列)}).ptr};
    case SQLITE_FLOAT:
      return {缓冲, std::to_chars(缓冲, 缓冲 + sizeof 缓冲, sqlite3_column_double(语句, 列)).ptr};
    default: {
      const auto* 字节 = static_cast<const char*>(sqlite3_column_blob(语句, 列));
      return 字节 ? std::string(字节, static_cast<size_t>(sqlite3_column_bytes(语句, 列))) : std::string();
    }
  }
}

std::string 错误文本(sqlite3* 连接) { return sqlite3_errmsg(连接); }

// True when only blanks, semicolons and comments remain of a statement text.
bool 只剩空白(const char* p, const char* 末) {
  while (p < 末) {
    if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
      ++p;
    } else if (末 - p >= 2 && p[0] == '-' && p[1] == '-') {
      while (p < 末 && *p != '\n') ++p;
    } else if (末 - p >= 2 && p[0] == '/' && p[1] == '*') {
      const std::string_view 余(p + 2, static_cast<size_t>(末 - p - 2));
      const size_t 尾 = 余.find("*/");
      p = 尾 == std::string_view::npos ? 末 : p + 2 + 尾 + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

数据库连接池::~数据库连接池() {
  {
    std::lock_guard 锁(this->锁);
    停止 = true;
  }
  变化.notify_all();
  if (清理线程.joinable()) 清理线程.join();
  for (const 空闲连接& c : 空闲) sqlite3_close_v2(c.连接);
  擦除(连接文本);
}

std::string 连接文本(const std::string& 路径, const std::string& 密钥) {
  return 路径 + "?_pragma_key=" + 密钥 + "&_pragma_cipher_page_size=4096";
}

bool 解析连接文本(const std::string& 传入连接文本, 连接参数& 返回参数) {
  返回参数 = 连接参数{};
  const size_t 问 = 传入连接文本.find('?');
  if (问 == std::string::npos || 问 == 0) {
    返回参数.路径 = 传入连接文本;
    return true;
  }
  返回参数.路径 = 传入连接文本.substr(0, 问);
  std::string_view 余 = std::string_view(传入连接文本).substr(问 + 1);
  bool 有口令 = false;
  bool 成 = true;
  std::string 名, 值;
  while (成) {
    const size_t 与 = 余.find('&');
    const std::string_view 对 = 余.substr(0, 与);
    if (!对.empty()) {
      const size_t 等 = 对.find('=');
      const std::string_view 值段 = 等 == std::string_view::npos ? std::string_view() : 对.substr(等 + 1);
      成 = 对.find(';') == std::string_view::npos && 查询解码(对.substr(0, 等), 名) && 查询解码(值段, 值) &&
           采用参数(名, 值, 有口令, 返回参数);
    }
    if (与 == std::string_view::npos) break;
    余.remove_prefix(与 + 1);
  }
  擦除(值);
  if (!成) 擦除(返回参数.口令);
  return 成;
}

连接池状态 查看连接池(数据库连接池* 传入连接池) {
  if (!传入连接池) return {};
  std::lock_guard 锁(传入连接池->锁);
  return {传入连接池->空闲.size(), 传入连接池->借出};
}

void 设置空闲时限(数据库连接池* 传入连接池, std::chrono::milliseconds 时限) {
  if (!传入连接池) return;
  std::lock_guard 锁(传入连接池->锁);
  传入连接池->空闲时限 = 时限;
  传入连接池->变化.notify_all();
}

std::shared_ptr<数据库连接池> 模具一一内嵌一数据库登录(const std::string& 传入创建数据库语句一文本) {
  return std::make_shared<数据库连接池>(传入创建数据库语句一文本);
}

行组 查询并告知失败(const std::string& sql语句一文本, const std::vector<绑定值>& 绑定,
                    数据库连接池* 传入内嵌一数据库连接池, bool& 失败) {
  失败 = true;
  借用 用(传入内嵌一数据库连接池);
  if (!用.连接) return {};
  sqlite3_stmt* 原 = nullptr;
  if (sqlite3_prepare_v2(用.连接, sql语句一文本.c_str(), static_cast<int>(sql语句一文本.size()), &原, nullptr) !=
      SQLITE_OK) {
    return {};
  }
  语句句柄 语句(原);
  if (!原 || sqlite3_bind_parameter_count(原) != static_cast<int>(绑定.size()) || !绑定全部(原, 绑定, 0, 绑定.size())) {
    return {};
  }
  const int 列数 = sqlite3_column_count(原);
  行组 返回全行值一组列表;
  int 结果 = SQLITE_ROW;
  while ((结果 = sqlite3_step(原)) == SQLITE_ROW) {
    std::vector<std::string> 行;
    行.reserve(static_cast<size_t>(列数));
    for (int i = 0; i < 列数; ++i) 行.push_back(列文本(原, i));
    返回全行值一组列表.push_back(std::move(行));
  }
  失败 = 结果 != SQLITE_DONE;
  return 返回全行值一组列表;
}

行组 模具一一内嵌一数据库查询(const std::string& sql语句一文本, const std::vector<绑定值>& 绑定,
                              数据库连接池* 传入内嵌一数据库连接池) {
  bool 失败 = false;
  行组 行 = 查询并告知失败(sql语句一文本, 绑定, 传入内嵌一数据库连接池, 失败);
  // An error while stepping ends the rows like their end; any other failure gives no rows.
  return 行;
}

std::string 模具一一内嵌一数据库执行(const std::string& sql语句一文本, const std::vector<绑定值>& 绑定,
                                     数据库连接池* 传入内嵌一数据库连接池) {
  if (!传入内嵌一数据库连接池) return "no database pool";
  借用 用(传入内嵌一数据库连接池);
  if (!用.连接) return "cannot open the database";
  const char* 余 = sql语句一文本.c_str();
  const char* const 末 = 余 + sql语句一文本.size();
  size_t 已用 = 0;
  while (余 < 末) {  // each statement of the text in turn, each taking its own number of values
    sqlite3_stmt* 原 = nullptr;
    if (sqlite3_prepare_v2(用.连接, 余, static_cast<int>(末 - 余), &原, &余) != SQLITE_OK) return 错误文本(用.连接);
    语句句柄 语句(原);
    if (!原) continue;  // blanks or a comment
    const auto 个数 = static_cast<size_t>(sqlite3_bind_parameter_count(原));
    if (已用 + 个数 > 绑定.size()) return "fewer values than parameters";
    if (已用 + 个数 < 绑定.size() && 只剩空白(余, 末)) return "more values than parameters";
    if (!绑定全部(原, 绑定, 已用, 个数)) return 错误文本(用.连接);
    已用 += 个数;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(原)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return 错误文本(用.连接);
  }
  if (已用 != 绑定.size()) return "more values than parameters";
  return {};
}

int64_t 模具一一查询库的条目总数(const std::string& 传入表名一文本, 数据库连接池* 传入内嵌一数据库连接池) {
  std::string 名;
  for (char c : 传入表名一文本) 名 += c == '`' ? std::string_view("``") : std::string_view(&c, 1);
  const 行组 行 = 模具一一内嵌一数据库查询("SELECT COUNT(*) FROM `" + 名 + "`", {}, 传入内嵌一数据库连接池);
  if (行.empty() || 行[0].empty()) return 0;
  int64_t 数 = 0;
  return 读十进制整数(行[0][0], 数) ? 数 : 0;
}

加密检查结果 模具一一检测数据库加密(const std::string& 路径) {
  static constexpr char 明文头[16] = "SQLite format 3";
  std::unique_ptr<std::FILE, 关文件> 文(打开文件(路径, "rb"));
  if (!文) return {false, "cannot open " + 路径 + ": " + std::generic_category().message(errno)};
  char 头[16];
  const size_t 读到 = std::fread(头, 1, sizeof 头, 文.get());
  if (std::ferror(文.get())) return {false, "cannot read " + 路径};
  if (读到 < sizeof 头) return {false, 路径 + " is shorter than 16 bytes"};
  return {std::memcmp(头, 明文头, sizeof 头) != 0, ""};
}
