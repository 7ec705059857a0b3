// compat_tool: makes, checks and half-writes encrypted database files through the storage layer,
// for the compatibility test against SQLCipher 4 (compat.js) and the crash tests of tests/storage.
//
//   compat_tool create <connection text> <rows>   table t with <rows> rows in one statement
//   compat_tool verify <connection text> <rows>   exit 0 when t holds exactly those rows and the
//                                                 file passes integrity_check, 1 when it differs,
//                                                 2 when it cannot be read at all
//   compat_tool crash <connection text> <rows>    opens a large transaction that changes every
//                                                 row and adds <rows> more, with a small page
//                                                 cache so that it spills into the file; prints
//                                                 "ready" and waits to be killed
//
// Row x (from 1) holds v = "row <x> " followed by x % 97 + 100 zeros, and r = x * 0.25.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "storage/storage.h"

namespace {

constexpr const char* 建表 =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL, r REAL NOT NULL); CREATE INDEX t_v ON t(v);";
constexpr const char* 插入 =
    "WITH RECURSIVE c(x) AS (SELECT ?1 UNION ALL SELECT x + 1 FROM c WHERE x < ?2) "
    "INSERT INTO t(id, v, r) SELECT x, 'row ' || x || ' ' || substr(hex(zeroblob(200)), 1, x % 97 + 100), x * 0.25 "
    "FROM c;";

std::string 期望文本(int64_t x) { return "row " + std::to_string(x) + " " + std::string(x % 97 + 100, '0'); }

bool 读数(std::string_view 文本, double& 出) {
  auto [尾, 错] = std::from_chars(文本.data(), 文本.data() + 文本.size(), 出);
  return 错 == std::errc() && 尾 == 文本.data() + 文本.size();
}

int 创建(数据库连接池* 池, int64_t 行数) {
  for (const std::string& sql : {std::string(建表), std::string(插入)}) {
    const std::vector<绑定值> 值 = sql == 插入 ? std::vector<绑定值>{int64_t{1}, 行数} : std::vector<绑定值>{};
    const std::string 错 = 模具一一内嵌一数据库执行(sql, 值, 池);
    if (!错.empty()) {
      std::fprintf(stderr, "create: %s\n", 错.c_str());
      return 1;
    }
  }
  return 0;
}

int 校验(数据库连接池* 池, int64_t 行数) {
  const 行组 行 = 模具一一内嵌一数据库查询("SELECT id, v, r FROM t ORDER BY id", {}, 池);
  if (行.empty()) {
    std::fprintf(stderr, "verify: no rows could be read\n");
    return 2;
  }
  if (static_cast<int64_t>(行.size()) != 行数) {
    std::fprintf(stderr, "verify: %zu rows, expected %lld\n", 行.size(), static_cast<long long>(行数));
    return 1;
  }
  for (int64_t x = 1; x <= 行数; ++x) {
    const auto& 列 = 行[x - 1];
    double r = 0;
    if (列.size() != 3 || 列[0] != std::to_string(x) || 列[1] != 期望文本(x) || !读数(列[2], r) || r != x * 0.25) {
      std::fprintf(stderr, "verify: row %lld differs\n", static_cast<long long>(x));
      return 1;
    }
  }
  const 行组 检查 = 模具一一内嵌一数据库查询("PRAGMA integrity_check", {}, 池);
  if (检查.size() != 1 || 检查[0].size() != 1 || 检查[0][0] != "ok") {
    std::fprintf(stderr, "verify: integrity_check failed\n");
    return 1;
  }
  return 0;
}

int 崩溃写(数据库连接池* 池, int64_t 行数) {
  // One pool used from one thread hands the same connection to each call, so these run as
  // one transaction on one connection.
  const std::vector<std::pair<std::string, std::vector<绑定值>>> 步骤 = {
      {"PRAGMA cache_size = 5", {}},
      {"BEGIN", {}},
      {"UPDATE t SET v = 'changed ' || v, r = -r", {}},
      {插入, {行数 + 1, 2 * 行数}},
  };
  for (const auto& [sql, 值] : 步骤) {
    const std::string 错 = 模具一一内嵌一数据库执行(sql, 值, 池);
    if (!错.empty()) {
      std::fprintf(stderr, "crash: %s\n", 错.c_str());
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: compat_tool create|verify|crash <connection text> <rows>\n");
    return 64;
  }
  const std::string_view 命令 = argv[1];
  int64_t 行数 = 0;
  const std::string_view 数 = argv[3];
  if (std::from_chars(数.data(), 数.data() + 数.size(), 行数).ec != std::errc() || 行数 <= 0) return 64;
  auto 池 = 模具一一内嵌一数据库登录(argv[2]);
  if (命令 == "create") return 创建(池.get(), 行数);
  if (命令 == "verify") return 校验(池.get(), 行数);
  if (命令 == "crash") return 崩溃写(池.get(), 行数);
  return 64;
}
