// storage_bench: what the cipher VFS costs. Runs the same steps on our storage layer, on the
// reference SQLCipher 4 (through Node, bench/storage/reference.js) and on plain SQLite, and
// prints the medians and the ratios:
// - opening a connection with its first read (for the encrypted two, one key derivation);
// - single large statements: 200,000 rows inserted from a recursive CTE in one transaction,
//   an index over them, a full scan with aggregates, 10,000 indexed point lookups.
//
//   storage_bench [runs]        (default 5; each run does ours, the reference and plain in turn)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/db.h"
#include "storage/storage.h"

namespace {

constexpr const char* 口令 = "bench passphrase";

struct 工作量 {
  // Made outside the timers; `id` is the rowid, so `INSERT` leaves it out and it counts up from 1.
  std::string 建表 = "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER NOT NULL, v TEXT NOT NULL);";
  std::string 首读 = "SELECT count(*) FROM sqlite_master;";
  // 7919 shares no factor with 200000, so `k` takes each value from 0 to 199999 once, in scattered
  // order: x = 1 gives 7919, x = 26 gives 205894 % 200000 = 5894. The `substr` start runs from 1
  // to 26, so the tail of `v` is 26 down to 1 letters long.
  std::string 插入 =
      "BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
      "INSERT INTO t(k, v) SELECT x * 7919 % 200000, printf('value %d %08x %s', x, x * 2654435761 % 4294967296, "
      "substr('abcdefghijklmnopqrstuvwxyz', 1 + x % 26)) FROM c; COMMIT;";
  std::string 建索引 = "CREATE INDEX t_k ON t(k);";
  std::string 扫描 = "SELECT count(*), sum(length(v)), max(k), avg(id) FROM t;";
  // Needs the rows and the index of the earlier steps. 104729 shares no factor with 200000 either,
  // so the 10,000 keys differ and each finds exactly one row: x = 1 asks for 104729, x = 2 for
  // 209458 % 200000 = 9458.
  std::string 查找 =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000) "
      "SELECT sum((SELECT length(v) FROM t WHERE k = x * 104729 % 200000)) FROM c;";
};
const 工作量 W;
// The first text is the key under which each side files its times, the second the label printed. A
// key changed here must change at every `push_back` and in what reference.js prints, or its column
// shows 0.
const std::vector<std::pair<std::string, std::string>> 步骤名 = {{"open", "open + first read"},
                                                                 {"insert", "insert 200k rows"},
                                                                 {"index", "create index"},
                                                                 {"scan", "full scan, aggregates"},
                                                                 {"lookups", "10k point lookups"}};

using 结果 = std::map<std::string, std::vector<double>>;

// Milliseconds with their fraction, on a clock that never steps back.
double 计时(const std::function<void()>& 工作) {
  const auto 始 = std::chrono::steady_clock::now();
  工作();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - 始).count();
}

// Ends the whole benchmark at the first failed step, so no table is printed from partial figures.
void 必须(bool 成, const char* 何) {
  if (!成) {
    std::fprintf(stderr, "storage_bench: %s failed\n", 何);
    std::exit(1);
  }
}

// --- ours: the storage layer over the cipher VFS ---

// One run: opening a connection to an existing file, then the workload on a fresh file.
void 测我们(const std::string& 目录, int 第, 结果& 出) {
  const std::string 开文件 = 目录 + "/ours-open.db";
  // Only run 0 creates this file; later runs reopen it, so the first read meets an existing table.
  // An empty answer from the executing call counts as success, while an empty answer from a query
  // counts as failure.
  if (第 == 0)
    必须(模具一一内嵌一数据库执行(W.建表, {}, 模具一一内嵌一数据库登录(连接文本(开文件, 口令)).get()).empty(),
         "ours setup");
  {
    auto 池 = 模具一一内嵌一数据库登录(连接文本(开文件, 口令));
    出["open"].push_back(计时([&] { 必须(!模具一一内嵌一数据库查询(W.首读, {}, 池.get()).empty(), "ours open"); }));
  }
  // A new file for each run, so that every insert starts from an empty table. The steps below
  // share this pool and must keep their order, each using what the earlier ones left.
  auto 池 = 模具一一内嵌一数据库登录(连接文本(目录 + "/ours-" + std::to_string(第) + ".db", 口令));
  必须(模具一一内嵌一数据库执行(W.建表, {}, 池.get()).empty(), "ours setup");
  出["insert"].push_back(计时([&] { 必须(模具一一内嵌一数据库执行(W.插入, {}, 池.get()).empty(), "ours insert"); }));
  出["index"].push_back(计时([&] { 必须(模具一一内嵌一数据库执行(W.建索引, {}, 池.get()).empty(), "ours index"); }));
  出["scan"].push_back(计时([&] { 必须(!模具一一内嵌一数据库查询(W.扫描, {}, 池.get()).empty(), "ours scan"); }));
  出["lookups"].push_back(计时([&] { 必须(!模具一一内嵌一数据库查询(W.查找, {}, 池.get()).empty(), "ours lookups"); }));
}

// --- plain SQLite: the same steps unencrypted ---

struct 关连接 {
  void operator()(sqlite3* c) const { sqlite3_close_v2(c); }
};
using 连接句柄 = std::unique_ptr<sqlite3, 关连接>;

连接句柄 打开明文(const std::string& 路径) {
  sqlite3* 原 = nullptr;
  sqlite3_open_v2(路径.c_str(), &原, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  连接句柄 连接(原);
  // The result of the open is not looked at: on an unusable handle this call fails and ends the
  // benchmark. `synchronous` belongs to the connection and is not stored in the file, so it is set
  // at every open.
  必须(sqlite3_exec(原, "PRAGMA locking_mode = NORMAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr) ==
           SQLITE_OK,
       "plain open");
  return 连接;
}

void 执行明文(sqlite3* 连接, const std::string& sql) {
  // Rows are stepped through and dropped. The callback must return 0, since any other value makes
  // SQLite abort the statement.
  必须(sqlite3_exec(
           连接, sql.c_str(), [](void*, int, char**, char**) { return 0; }, nullptr, nullptr) == SQLITE_OK,
       "plain statement");
}

void 测明文(const std::string& 目录, int 第, 结果& 出) {
  const std::string 开文件 = 目录 + "/plain-open.db";
  if (第 == 0) 执行明文(打开明文(开文件).get(), W.建表);
  {
    // Declared outside the timed work so that closing the connection is not counted.
    连接句柄 连接;
    出["open"].push_back(计时([&] {
      连接 = 打开明文(开文件);
      执行明文(连接.get(), W.首读);
    }));
  }
  连接句柄 连接 = 打开明文(目录 + "/plain-" + std::to_string(第) + ".db");
  执行明文(连接.get(), W.建表);
  出["insert"].push_back(计时([&] { 执行明文(连接.get(), W.插入); }));
  出["index"].push_back(计时([&] { 执行明文(连接.get(), W.建索引); }));
  出["scan"].push_back(计时([&] { 执行明文(连接.get(), W.扫描); }));
  出["lookups"].push_back(计时([&] { 执行明文(连接.get(), W.查找); }));
}

// --- the reference SQLCipher 4, through Node ---

std::string JSON文本(const std::string& 文本) {
  std::string 出 = "\"";
  // Escapes only quotes and backslashes, so the passphrase and statements must hold no raw newline
  // or other control character, which JSON forbids inside a string.
  for (char c : 文本) 出 += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return 出 + "\"";
}

void 写工作量(const std::string& 目录) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first Node process starts.
  std::ofstream(目录 + "/workload.json") << "{\"passphrase\": " << JSON文本(口令) << ", \"setup\": " << JSON文本(W.建表)
                                         << ", \"firstRead\": " << JSON文本(W.首读)
                                         << ", \"insert\": " << JSON文本(W.插入)
                                         << ", \"index\": " << JSON文本(W.建索引) << ", \"scan\": " << JSON文本(W.扫描)
                                         << ", \"lookups\": " << JSON文本(W.查找) << "}\n";
}

// One run of reference.js, keyed and without a key; returns the version it reports, or "".
std::string 测参照(const std::string& 目录, int 第, 结果& 出) {
  // The macros must be string literals, as they are joined at compile time. The single quotes keep
  // a path with spaces in one piece.
  const std::string 命令 = "NODE_PATH='" KELOMI_NODE_MODULES "' '" KELOMI_NODE "' '" KELOMI_REFERENCE_SCRIPT "' '" +
                           目录 + "' " + std::to_string(第);
  // `pclose` waits for the child on leaving; its exit status is not used, and only a version line
  // tells that the script ran.
  std::unique_ptr<FILE, int (*)(FILE*)> 管道(popen(命令.c_str(), "r"), pclose);
  if (!管道) return "";
  std::string 版本;
  char 行[256];
  while (std::fgets(行, sizeof 行, 管道.get())) {
    std::string 文本(行);
    if (!文本.empty() && 文本.back() == '\n') 文本.pop_back();
    const size_t 空 = 文本.find(' ');
    if (空 == std::string::npos) continue;
    if (文本.compare(0, 空, "version") == 0) {
      版本 = 文本.substr(空 + 1);
    } else {
      // A line "engine-scan 41.5" adds 41.5 under "engine-scan", the prefix that 打印 looks for in
      // the keyless figures.
      出[文本.substr(0, 空)].push_back(std::strtod(文本.c_str() + 空 + 1, nullptr));
    }
  }
  return 版本;
}

// Takes a copy because it sorts. 9, 3, 5 gives 5; 8, 2, 6, 4 gives (4 + 6) / 2 = 5; no values give
// 0.
double 中位数(std::vector<double> 值) {
  if (值.empty()) return 0;
  std::sort(值.begin(), 值.end());
  return 值.size() % 2 ? 值[值.size() / 2] : (值[值.size() / 2 - 1] + 值[值.size() / 2]) / 2;
}

double 中位数于(const 结果& 表, const std::string& 键) { return 表.count(键) ? 中位数(表.at(键)) : 0; }
// A side without figures has median 0, so its ratio prints as 0.00 instead of infinity.
double 比(double a, double b) { return b > 0 ? a / b : 0; }

void 打印(const 结果& 我们, const 结果& 参照, const 结果& 明文, const std::string& 版本, int 次数) {
  std::printf("storage_bench: medians in ms of %d runs\n", 次数);
  std::printf("  ours      = our cipher VFS on Debian's SQLite %s\n", sqlite3_libversion());
  std::printf("  plain     = Debian's SQLite %s, no encryption\n", sqlite3_libversion());
  std::printf("  reference = %s\n", 版本.empty() ? "(did not run)" : 版本.c_str());
  std::printf("  ref. engine = the reference build without a key\n");
  std::printf("%-22s %8s %10s %8s %12s %11s %11s %13s\n", "step", "ours", "reference", "plain", "ref. engine",
              "ours/ref.", "ours/plain", "ref./engine");
  for (const auto& [键, 名] : 步骤名) {
    // Ours over plain and reference over its own engine each compare encrypted with unencrypted.
    // With medians of 120, 100, 80 and 50 ms the ratios are 1.20, 1.50 and 2.00.
    const double a = 中位数于(我们, 键), b = 中位数于(参照, 键), c = 中位数于(明文, 键),
                 d = 中位数于(参照, "engine-" + 键);
    std::printf("%-22s %8.1f %10.1f %8.1f %12.1f %11.2f %11.2f %13.2f\n", 名.c_str(), a, b, c, d, 比(a, b), 比(a, c),
                比(b, d));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // `atoi` gives 0 for text that is no number, which is raised to one run, as are negative counts.
  const int 次数 = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A writable array, because `mkdtemp` puts the real name over the X's in place.
  char 模板[] = "/tmp/kelomi-bench-XXXXXX";
  必须(mkdtemp(模板) != nullptr, "making a temporary folder");
  const std::string 目录 = 模板;
  写工作量(目录);
  结果 我们, 参照, 明文;
  std::string 版本;
  for (int 第 = 0; 第 < 次数; ++第) {  // the three in turn, so that the machine's load falls on each alike
    测我们(目录, 第, 我们);
    // Overwritten each run, so the last run decides both the version printed and the exit status.
    版本 = 测参照(目录, 第, 参照);
    测明文(目录, 第, 明文);
  }
  std::error_code 错;
  // With an error code, a folder that cannot be removed does not throw and lose the figures still
  // to be printed.
  std::filesystem::remove_all(目录, 错);
  打印(我们, 参照, 明文, 版本, 次数);
  return 版本.empty() ? 1 : 0;
}
