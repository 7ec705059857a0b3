// Helpers of the storage tests: raw connections through the cipher VFS, the rows the tests write,
// file bytes, and a writer process killed in the middle of a transaction.
#pragma once

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "storage/cipher_vfs.h"
#include "storage/db.h"
#include "storage/storage.h"
#include "tests/support/support.h"

namespace storagetest {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// A connection through the cipher VFS keyed with the passphrase exactly as given; no key when empty.
inline Db openKeyed(const std::string& path, const std::string& passphrase) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                  加密文件系统名称());
  Db db(raw);
  if (!passphrase.empty()) {
    std::string quoted;
    for (char c : passphrase) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    sqlite3_exec(raw, ("PRAGMA key = '" + quoted + "'").c_str(), nullptr, nullptr, nullptr);
  }
  return db;
}

// Runs SQL through sqlite3_exec; the result code, with the message in *error.
inline int execSql(sqlite3* db, const std::string& sql, std::string* error = nullptr) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (error) *error = message ? message : "";
  sqlite3_free(message);
  return rc;
}

// Steps a query to its end; the rows as text and the final result code.
struct Stepped {
  std::vector<std::vector<std::string>> rows;
  int rc = SQLITE_OK;
};
inline Stepped stepAll(sqlite3* db, const std::string& sql) {
  Stepped out;
  sqlite3_stmt* stmt = nullptr;
  out.rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (out.rc != SQLITE_OK) return out;
  while ((out.rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      row.emplace_back(text ? text : "");
    }
    out.rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return out;
}

// The rows that compat_tool writes: row x holds "row <x> " and x % 97 + 100 zeros, and x * 0.25.
constexpr const char* kCreateRows =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL, r REAL NOT NULL); CREATE INDEX t_v ON t(v);"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) "
    "INSERT INTO t(id, v, r) SELECT x, 'row ' || x || ' ' || substr(hex(zeroblob(200)), 1, x % 97 + 100), x * 0.25 "
    "FROM c;";
inline std::string expectedV(int64_t x) { return "row " + std::to_string(x) + " " + std::string(x % 97 + 100, '0'); }

// True when a row read by "SELECT id, v, r FROM t" is row x as written.
inline bool isRow(const std::vector<std::string>& row, int64_t x) {
  double r = 0;
  return row.size() == 3 && row[0] == std::to_string(x) && row[1] == expectedV(x) &&
         std::from_chars(row[2].data(), row[2].data() + row[2].size(), r).ec == std::errc() && r == x * 0.25;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs "compat_tool crash" on the file and kills it once its large transaction has spilled
// into the file; true when it got that far.
inline bool killWriterMidTransaction(const std::string& connection, int rows) {
  return testsupport::killWhenPrinted(KELOMI_COMPAT_TOOL, {"crash", connection, std::to_string(rows)}, "ready");
}

}  // namespace storagetest
