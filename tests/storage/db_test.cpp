// Encrypted database access: connection-text decoding, keys as the engine receives them, text
// forms of values, failures that give no rows, the pool, the count, the encryption check and
// several threads sharing one pool.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <thread>

#include "storage/db.h"
#include "storage/storage.h"
#include "tests/storage/storage_util.h"
#include "tests/support/support.h"

using namespace storagetest;
using testsupport::TempDir;

// Each row gives a text and the parts it must decode to. The rows fix an order: the text divides
// at its first question mark, the rest splits at &, each pair splits at its first =, and only then
// are + and percent escapes decoded. So %26 can put an & inside a key while a bare & ends it:
// "_pragma_key=ab&cd" is the key "ab" and an ignored pair "cd".
TEST(ConnectionText, DecodesPathKeyAndPageSize) {
  // Rows with hasSize false carry 0 as a filler for size, which is not compared.
  struct Case {
    const char* label;
    std::string text;
    std::string path;
    std::string key;
    bool hasSize;
    int size;
  } cases[] = {
      {"the callers' form", "a.db?_pragma_key=abc&_pragma_cipher_page_size=4096", "a.db", "abc", true, 4096},
      {"no question mark: all path", "dir/a b.db", "dir/a b.db", "", false, 0},
      {"a leading question mark: all path", "?_pragma_key=k", "?_pragma_key=k", "", false, 0},
      {"only the first question mark divides", "a.db?x=1?y&_pragma_key=k", "a.db", "k", false, 0},
      {"the path is not decoded", "a%20b+c.db?_pragma_key=k", "a%20b+c.db", "k", false, 0},
      {"a key with & keeps its text before it", "a.db?_pragma_key=ab&cd&_pragma_cipher_page_size=4096", "a.db", "ab",
       true, 4096},
      {"a key with = keeps it", "a.db?_pragma_key=k=v=w", "a.db", "k=v=w", false, 0},
      {"a key with + gets a space", "a.db?_pragma_key=a+b", "a.db", "a b", false, 0},
      {"percent escapes become bytes", "a.db?_pragma_key=%41%62%2b%26", "a.db", "Ab+&", false, 0},
      {"escaped parameter names count", "a.db?%5Fpragma%5Fkey=k", "a.db", "k", false, 0},
      {"the first key wins", "a.db?_pragma_key=first&_pragma_key=second", "a.db", "first", false, 0},
      {"the first page size wins", "a.db?_pragma_cipher_page_size=4096&_pragma_cipher_page_size=x", "a.db", "", true,
       4096},
      {"empty pairs are skipped", "a.db?&&_pragma_key=k&", "a.db", "k", false, 0},
      {"a pair without = has an empty value", "a.db?_pragma_key", "a.db", "", false, 0},
      {"an empty key is no key", "a.db?_pragma_key=&_pragma_cipher_page_size=4096", "a.db", "", true, 4096},
      {"other pairs are ignored", "a.db?cache=shared&_pragma_key=k", "a.db", "k", false, 0},
      {"a signed page size (the sign escaped)", "a.db?_pragma_cipher_page_size=%2B4096", "a.db", "", true, 4096},
      {"a negative page size is still an integer", "a.db?_pragma_cipher_page_size=-1", "a.db", "", true, -1},
      {"UTF-8 bytes pass", "库.db?_pragma_key=密钥", "库.db", "密钥", false, 0},
  };
  for (const Case& c : cases) {
    // A fresh result for each row, so nothing decoded from the row before can make this one pass.
    连接参数 got;
    // ASSERT stops the test here, because the fields of a refused text say nothing about decoding.
    ASSERT_TRUE(解析连接文本(c.text, got)) << c.label;
    EXPECT_EQ(got.路径, c.path) << c.label;
    EXPECT_EQ(got.口令, c.key) << c.label;
    EXPECT_EQ(got.有页大小, c.hasSize) << c.label;
    if (c.hasSize) {
      EXPECT_EQ(got.页大小, c.size) << c.label;
    }
  }
}

// A single bad pair refuses the whole text, even when its name would otherwise be ignored. The
// page size is checked after decoding: "+4096" becomes " 4096" and fails, while "%2B4096" in the
// test above becomes "+4096" and passes. 99999999999 fails because it exceeds 2147483647, the
// largest 32-bit int.
TEST(ConnectionText, RejectsMalformedParameterLists) {
  struct Case {
    const char* label;
    const char* text;
  } cases[] = {
      {"a pair holding ;", "a.db?_pragma_key=a;b"},
      {"; in a pair that is otherwise ignored", "a.db?x=1;y=2&_pragma_key=k"},
      {"% with no hex digits", "a.db?_pragma_key=%zz"},
      {"% with one hex digit at the end", "a.db?_pragma_key=%4"},
      {"% at the end", "a.db?_pragma_key=abc%"},
      {"a bad escape in an ignored pair", "a.db?_pragma_key=k&other=%G0"},
      {"a bad escape in a name", "a.db?%=1"},
      {"a page size that is a word", "a.db?_pragma_cipher_page_size=abc"},
      {"an empty page size", "a.db?_pragma_cipher_page_size="},
      {"a page size with a tail", "a.db?_pragma_cipher_page_size=4096x"},
      {"a page size with a blank", "a.db?_pragma_cipher_page_size= 4096"},
      {"a page size after + (a space)", "a.db?_pragma_cipher_page_size=+4096"},
      {"a page size with two signs", "a.db?_pragma_cipher_page_size=%2B-4096"},
      {"a page size beyond int", "a.db?_pragma_cipher_page_size=99999999999"},
  };
  for (const Case& c : cases) {
    连接参数 got;
    EXPECT_FALSE(解析连接文本(c.text, got)) << c.label;
    // The key must stay empty even when it was well formed and came before the bad pair, as in
    // "_pragma_key=k&other=%G0". A caller that overlooks the false result then holds no
    // half-decoded key.
    EXPECT_EQ(got.口令, "") << c.label;
  }
}

// The pool pointer itself is not checked, since a null pool gives the same two results. What
// counts is that a query gives no rows, a statement gives an error and no file appears.
TEST(ConnectionText, AMalformedTextOpensNothing) {
  TempDir dir;
  auto pool = 模具一一内嵌一数据库登录(dir / "never.db" + "?_pragma_key=a;b&_pragma_cipher_page_size=4096");
  EXPECT_TRUE(模具一一内嵌一数据库查询("SELECT 1", {}, pool.get()).empty());
  EXPECT_NE(模具一一内嵌一数据库执行("CREATE TABLE t(x)", {}, pool.get()), "");
  // CREATE TABLE would have made the file had the statement reached the engine, with or without a
  // key.
  EXPECT_FALSE(std::filesystem::exists(dir / "never.db"));
}

// Writes through the pool, then opens the same file directly with a passphrase, which shows what
// key the engine really got. For "ab+cd" the file must open with "ab cd" and must refuse "ab+cd".
// The double quote row refuses "ab", the key that would result if the quote ended the value early.
TEST(Keys, AConnectionTextKeyReachesTheEngineAsDecoded) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string key;      // as it stands in the connection text
    std::string opens;    // the passphrase that must open the file
    std::string doesNot;  // a passphrase that must not
  } cases[] = {
      {"a key with &", "Ab3@Cd8!&Ef2*", "Ab3@Cd8!", "Ab3@Cd8!&Ef2*"},
      {"a key with =", "ab=cd", "ab=cd", "ab"},
      {"a key with +", "ab+cd", "ab cd", "ab+cd"},
      {"a key with a double quote", "ab\"cd", "ab\"cd", "ab"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each row gets its own file, key1.db, key2.db and so on, as a file made under one key could
    // not be written under the next.
    const std::string path = dir / ("key" + std::to_string(++n) + ".db");
    {
      // The pool lives only in this block, so the direct opens below do not run beside it.
      auto pool = 模具一一内嵌一数据库登录(连接文本(path, c.key));
      ASSERT_EQ(模具一一内嵌一数据库执行("CREATE TABLE t(x); INSERT INTO t VALUES('seen');", {}, pool.get()), "")
          << c.label;
      EXPECT_EQ(模具一一内嵌一数据库查询("SELECT x FROM t", {}, pool.get()), (行组{{"seen"}})) << c.label;
    }
    EXPECT_TRUE(模具一一检测数据库加密(path).已加密) << c.label;
    Db right = openKeyed(path, c.opens);
    EXPECT_EQ(stepAll(right.get(), "SELECT x FROM t").rows, (std::vector<std::vector<std::string>>{{"seen"}}))
        << c.label;
    Db wrong = openKeyed(path, c.doesNot);
    // The wrong passphrase is detected when the statement first reads the file, so the result code
    // of stepping is what gets compared.
    EXPECT_EQ(stepAll(wrong.get(), "SELECT x FROM t").rc, SQLITE_NOTADB) << c.label;
  }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder,
// an encrypted file and an empty table t.
class OpenPool : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = 模具一一内嵌一数据库登录(连接文本(dir_ / "values.db", "values key"));
    // Column v has no declared type, so SQLite stores values as given, without converting them. An
    // omitted id is filled in counting up from 1 in the empty table, which lets the tests use
    // ORDER BY id as insertion order.
    ASSERT_EQ(模具一一内嵌一数据库执行("CREATE TABLE t(id INTEGER PRIMARY KEY, v)", {}, pool()), "");
  }
  数据库连接池* pool() { return pool_.get(); }
  TempDir dir_;
  // Declared after dir_ and therefore destroyed before it, so the pool is let go before the folder
  // that holds its file.
  std::shared_ptr<数据库连接池> pool_;
};

// NULL and the empty text both read as "", and 7.0 reads like the integer 7, so a caller cannot
// tell these apart from the text alone.
TEST_F(OpenPool, ValuesReadAsTheirTextForms) {
  // Texts with a zero byte are built with an explicit length, because std::string would otherwise
  // stop at the zero. The blob's literal is split after \xff since a following A would be taken as
  // another hex digit.
  struct Case {
    const char* label;
    const char* expr;
    std::string text;
  } cases[] = {
      {"NULL", "NULL", ""},
      {"a small integer", "7", "7"},
      {"a negative integer", "-3", "-3"},
      {"the largest integer", "9223372036854775807", "9223372036854775807"},
      {"the smallest integer", "-9223372036854775807 - 1", "-9223372036854775808"},
      {"a real", "0.1", "0.1"},
      {"a real of no short form", "1.0 / 3", "0.3333333333333333"},
      {"a whole real", "7.0", "7"},
      {"a large real", "1e300", "1e+300"},
      {"a tiny negative real", "-2.5e-10", "-2.5e-10"},
      {"a text", "'文本 text'", "文本 text"},
      {"an empty text", "''", ""},
      {"a blob keeps its bytes", "x'00ff41'",
       std::string("\0\xff"
                   "A",
                   3)},
      {"a text with a zero byte", "CAST(x'610062' AS TEXT)", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(模具一一内嵌一数据库查询(std::string("SELECT ") + c.expr, {}, pool()), (行组{{c.text}})) << c.label;
  }
  // Reals read back to the same value.
  for (const char* expr : {"0.1", "1.0 / 3", "1e300", "2.0 / 7e100", "-123456.789e-5"}) {
    // The text form of the real is bound back as a parameter, and SQLite compares its REAL value
    // with the same expression. "1" means that no precision was lost on the way through text.
    const 行组 rows = 模具一一内嵌一数据库查询(std::string("SELECT ") + expr, {}, pool());
    // The row count must hold before rows[0][0] is read.
    ASSERT_EQ(rows.size(), 1u) << expr;
    const 行组 same =
        模具一一内嵌一数据库查询(std::string("SELECT (") + expr + ") = CAST(? AS REAL)", {rows[0][0]}, pool());
    EXPECT_EQ(same, (行组{{"1"}})) << expr << " read as " << rows[0][0];
  }
}

// Rows go in as 2, 1, 3 so that the expected order can come only from ORDER BY. The NULL of row 1
// keeps its place as an empty string, so column positions stay fixed.
TEST_F(OpenPool, RowsComeInOrderWithEveryColumn) {
  ASSERT_EQ(模具一一内嵌一数据库执行("INSERT INTO t(id, v) VALUES(2, 'b'), (1, NULL), (3, 3.5)", {}, pool()), "");
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT id, v FROM t ORDER BY id", {}, pool()),
            (行组{{"1", ""}, {"2", "b"}, {"3", "3.5"}}));
}

// The caller sees the same empty result for no match and for each failure. The stored 'x' makes
// the rows with a wrong number of values telling: SQLite treats an unbound parameter as NULL, so
// "v = ? OR v = ?" with only "x" bound would find the row if it were run.
TEST_F(OpenPool, NoMatchAndFailureBothGiveNoRows) {
  ASSERT_EQ(模具一一内嵌一数据库执行("INSERT INTO t(v) VALUES('x')", {}, pool()), "");
  struct Case {
    const char* label;
    std::string sql;
    std::vector<绑定值> values;
  } cases[] = {
      {"a query that matches nothing", "SELECT v FROM t WHERE v = 'none'", {}},
      {"a missing table", "SELECT * FROM missing", {}},
      {"a faulty query", "SELEC v FROM t", {}},
      {"more values than parameters", "SELECT v FROM t WHERE v = ?", {std::string("x"), int64_t{1}}},
      {"fewer values than parameters", "SELECT v FROM t WHERE v = ? OR v = ?", {std::string("x")}},
      {"an empty query", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一内嵌一数据库查询(c.sql, c.values, pool()), 行组{}) << c.label;
  // A null pool is one more failure that ends in no rows, not in a crash.
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT 1", {}, nullptr), 行组{});
}

// The query has no sorting step, so SQLite yields rows one at a time: x = 1 and x = 2 are
// delivered before x = 3 fails. A caller therefore cannot take a result with rows in it as proof
// that the query ran to its end.
TEST_F(OpenPool, AnErrorWhileSteppingKeepsTheRowsReadBeforeIt) {
  // abs() of the smallest integer overflows when the third row is computed.
  const 行组 rows = 模具一一内嵌一数据库查询(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) "
      "SELECT x, CASE WHEN x = 3 THEN abs(-9223372036854775807 - 1) ELSE x END FROM c",
      {}, pool());
  EXPECT_EQ(rows, (行组{{"1", "1"}, {"2", "2"}}));
}

TEST_F(OpenPool, BoundValuesAreNeverPartOfTheStatementText) {
  // Pasted between quotes in the INSERT, this text would close the literal and drop t. Bound, it
  // must come back unchanged.
  const std::string hostile = "x'); DROP TABLE t; --";
  const std::vector<绑定值> values = {hostile, int64_t{INT64_MIN}, int64_t{INT64_MAX}, std::string("文本")};
  // The values fill the question marks from left to right, giving ids 1 to 4. The query below
  // picks ids 1 and 3, and the final count of 4 shows that t survived with all its rows.
  ASSERT_EQ(模具一一内嵌一数据库执行("INSERT INTO t(v) VALUES(?), (?), (?), (?)", values, pool()), "");
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT v FROM t WHERE v = ? OR v = ? ORDER BY id", {hostile, int64_t{INT64_MAX}},
                                     pool()),
            (行组{{hostile}, {"9223372036854775807"}}));
  EXPECT_EQ(模具一一查询库的条目总数("t", pool()), 4);
}

// The row stored first gets id 1, which is what makes the insert with id 1 break the primary key.
// Too few values must be refused rather than stored as NULL, and too many must not leave an "a"
// behind.
TEST_F(OpenPool, AStatementThatFailsReturnsItsErrorAndChangesNothing) {
  ASSERT_EQ(模具一一内嵌一数据库执行("INSERT INTO t(v) VALUES(?)", {std::string("kept")}, pool()), "");
  struct Case {
    const char* label;
    std::string sql;
    std::vector<绑定值> values;
  } cases[] = {
      {"a missing table", "INSERT INTO missing VALUES(1)", {}},
      {"a faulty statement", "INSRT INTO t(v) VALUES(1)", {}},
      {"a constraint", "INSERT INTO t(id, v) VALUES(1, 'again')", {}},
      {"fewer values than parameters", "INSERT INTO t(v) VALUES(?)", {}},
      {"more values than parameters", "INSERT INTO t(v) VALUES(?)", {std::string("a"), std::string("b")}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(模具一一内嵌一数据库执行(c.sql, c.values, pool()), "") << c.label;
    // Comparing the whole table also catches a row that was written before the error was noticed.
    EXPECT_EQ(模具一一内嵌一数据库查询("SELECT v FROM t", {}, pool()), (行组{{"kept"}})) << c.label;
  }
  EXPECT_NE(模具一一内嵌一数据库执行("DELETE FROM t", {}, nullptr), "");
}

// The values form one list shared by all statements in the text: the first INSERT uses up "first"
// and the second goes on with 2.
TEST_F(OpenPool, StatementsOfOneTextRunInTurnEachTakingItsValues) {
  ASSERT_EQ(模具一一内嵌一数据库执行("INSERT INTO t(v) VALUES(?); INSERT INTO t(v) VALUES(?);",
                                     {std::string("first"), int64_t{2}}, pool()),
            "");
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT v FROM t ORDER BY id", {}, pool()), (行组{{"first"}, {"2"}}));
}

// The name is passed as it is, not as SQL: the table written `a``b` in the statement is counted as
// "a`b". A missing table and a null pool both count 0, the same as an empty table.
TEST_F(OpenPool, CountsRowsOfATable) {
  ASSERT_EQ(模具一一内嵌一数据库执行("INSERT INTO t(v) VALUES(1), (2), (3); CREATE TABLE `a``b`(x);"
                                     "INSERT INTO `a``b` VALUES(1);",
                                     {}, pool()),
            "");
  EXPECT_EQ(模具一一查询库的条目总数("t", pool()), 3);
  EXPECT_EQ(模具一一查询库的条目总数("a`b", pool()), 1);
  EXPECT_EQ(模具一一查询库的条目总数("missing", pool()), 0);
  EXPECT_EQ(模具一一查询库的条目总数("t", nullptr), 0);
}

TEST_F(OpenPool, ReusesOneConnectionAndClosesItWhenIdle) {
  // Calls made one after another must leave a single idle connection, not three, which shows that
  // each call gives its connection back for the next.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(模具一一内嵌一数据库查询("SELECT 1", {}, pool()), (行组{{"1"}}));
  连接池状态 state = 查看连接池(pool());
  EXPECT_EQ(state.空闲, 1u);
  EXPECT_EQ(state.借出, 0u);

  设置空闲时限(pool(), std::chrono::milliseconds(50));
  // Polls for up to about 10 seconds and stops as soon as the idle count is 0, so a slow machine
  // only takes longer.
  for (int i = 0; i < 1000 && 查看连接池(pool()).空闲 > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(查看连接池(pool()).空闲, 0u) << "the idle connection must be closed";
  EXPECT_EQ(模具一一查询库的条目总数("t", pool()), 0) << "a closed connection is opened again";
  // A failed count is also 0, so this row is what shows that a working connection was opened
  // again.
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT 2", {}, pool()), (行组{{"2"}}));
}

// SQLite creates the file when it first needs to read it but writes pages only on a change. The
// first query therefore fails for want of the table yet leaves a file of 0 bytes, and CREATE TABLE
// then gives it encrypted content.
TEST(Pool, AMissingFileIsCreatedEmptyByTheFirstQueryAndEncryptedByTheFirstWrite) {
  TempDir dir;
  const std::string path = dir / "new.db";
  auto pool = 模具一一内嵌一数据库登录(连接文本(path, "new key"));
  EXPECT_FALSE(std::filesystem::exists(path)) << "making a pool touches no file";
  EXPECT_TRUE(模具一一内嵌一数据库查询("SELECT * FROM t", {}, pool.get()).empty());
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  ASSERT_EQ(模具一一内嵌一数据库执行("CREATE TABLE t(x)", {}, pool.get()), "");
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(模具一一检测数据库加密(path).已加密, true);
}

TEST(Pool, AWrongPassphraseGivesNoRowsNoCountAnErrorAndKeepsNoConnection) {
  TempDir dir;
  const std::string path = dir / "secret.db";
  {
    auto pool = 模具一一内嵌一数据库登录(连接文本(path, "right"));
    ASSERT_EQ(模具一一内嵌一数据库执行("CREATE TABLE t(x); INSERT INTO t VALUES(1);", {}, pool.get()), "");
  }
  // Taken once the first pool is out of scope, so the comparison at the end covers only what the
  // wrong passphrase did.
  const std::string before = fileBytes(path);
  auto pool = 模具一一内嵌一数据库登录(连接文本(path, "wrong"));
  EXPECT_TRUE(模具一一内嵌一数据库查询("SELECT x FROM t", {}, pool.get()).empty());
  EXPECT_EQ(模具一一查询库的条目总数("t", pool.get()), 0);
  EXPECT_NE(模具一一内嵌一数据库执行("INSERT INTO t VALUES(2)", {}, pool.get()), "");
  const 连接池状态 state = 查看连接池(pool.get());
  // A connection that could not read the file must be dropped rather than returned to the pool,
  // where later calls would pick it up.
  EXPECT_EQ(state.空闲 + state.借出, 0u);
  EXPECT_EQ(fileBytes(path), before);
}

// The decision rests on the first 16 bytes: equal to SQLite's plain header means not encrypted,
// anything else means encrypted. With fewer than 16 bytes to read there is an error, and the
// encrypted flag stays false, so a caller must look at the error before taking false to mean
// plain.
TEST(EncryptionCheck, TellsPlainFromEncryptedAndReportsShortFiles) {
  TempDir dir;
  const std::string plain = dir / "plain.db", encrypted = dir / "encrypted.db";
  {
    sqlite3* raw = nullptr;
    sqlite3_open(plain.c_str(), &raw);
    Db db(raw);
    ASSERT_EQ(execSql(raw, "CREATE TABLE t(x)"), SQLITE_OK);
    auto pool = 模具一一内嵌一数据库登录(连接文本(encrypted, "check key"));
    ASSERT_EQ(模具一一内嵌一数据库执行("CREATE TABLE t(x)", {}, pool.get()), "");
  }
  writeBytes(dir / "empty", "");
  writeBytes(dir / "fifteen", std::string("SQLite format 3", 15));
  // The header's sixteenth byte is a zero, and the explicit length keeps it in the string.
  // "fifteen" lacks that byte, and "other" has an x in its place.
  writeBytes(dir / "header", std::string("SQLite format 3\0", 16));
  writeBytes(dir / "other", std::string("SQLite format 3\0", 15) + "x");
  struct Case {
    const char* label;
    std::string path;
    bool encrypted;
    bool error;
  } cases[] = {
      {"a plain SQLite file", plain, false, false},
      {"an encrypted file", encrypted, true, false},
      {"exactly the 16-byte header", dir / "header", false, false},
      {"16 bytes that differ in the last", dir / "other", true, false},
      {"an empty file", dir / "empty", false, true},
      {"15 bytes", dir / "fifteen", false, true},
      {"a missing file", dir / "missing", false, true},
      {"a folder", dir.path(), false, true},
  };
  for (const Case& c : cases) {
    const 加密检查结果 got = 模具一一检测数据库加密(c.path);
    EXPECT_EQ(got.已加密, c.encrypted) << c.label;
    EXPECT_EQ(!got.错误.empty(), c.error) << c.label << ": " << got.错误;
  }
}

namespace {

// A folder in memory when the machine has one: commits there cost no disk flush, so the
// threads below contend for SQLite's locks rather than for the disk of a busy machine.
struct MemoryDir {
  // On Windows, or when mkdtemp fails, path stays empty and the test falls back to a folder on
  // disk. mkdtemp replaces the X characters in place, which is why name is a writable array.
  MemoryDir() {
#ifndef _WIN32
    char name[] = "/dev/shm/kelomi-storage-XXXXXX";
    if (mkdtemp(name)) path = name;
#endif
  }
  // Uses the form of remove_all that reports through an error code, as an exception leaving a
  // destructor would end the program.
  ~MemoryDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

// Four threads make 25 inserts each under their own number, and after each insert count their own
// rows. The threads only tally results in atomics, and the main thread judges them after joining.
// The folders are declared before the pool and so outlive it.
TEST(Concurrency, ThreadsSharingOnePoolLoseNoWrite) {
  MemoryDir memory;
  TempDir disk;
  const std::string folder = memory.path.empty() ? disk.path() : memory.path;
  auto pool = 模具一一内嵌一数据库登录(连接文本(folder + "/shared.db", "shared key"));
  ASSERT_EQ(模具一一内嵌一数据库执行("CREATE TABLE t(id INTEGER PRIMARY KEY, who INTEGER, n INTEGER)", {}, pool.get()),
            "");
  constexpr int kThreads = 4, kWrites = 25;
  std::atomic<int> written{0}, failedWrites{0}, wrongReads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kThreads; ++w) {
    // w is copied because the loop changes it while threads run. The rest is captured by
    // reference, which holds because all threads are joined before those variables go away.
    threads.emplace_back([&, w] {
      int mine = 0;
      for (int n = 0; n < kWrites; ++n) {
        if (模具一一内嵌一数据库执行("INSERT INTO t(who, n) VALUES(?, ?)", {int64_t{w}, int64_t{n}}, pool.get())
                .empty()) {
          // Only successful inserts count, so a refused write shows up in failedWrites without
          // also making the next read look wrong.
          ++mine;
          ++written;
        } else {
          ++failedWrites;
        }
        const 行组 count = 模具一一内嵌一数据库查询("SELECT count(*) FROM t WHERE who = ?", {int64_t{w}}, pool.get());
        // A failed query gives no rows and so differs from the expected single row, which counts
        // it here too.
        if (count != 行组{{std::to_string(mine)}}) ++wrongReads;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(模具一一查询库的条目总数("t", pool.get()), written.load()) << "every write that succeeded is there";
  EXPECT_EQ(failedWrites.load(), 0) << "writes refused after the busy timeout";
  EXPECT_EQ(wrongReads.load(), 0) << "reads that missed a thread's own writes or failed";
  const 连接池状态 state = 查看连接池(pool.get());
  EXPECT_EQ(state.借出, 0u);
  EXPECT_GE(state.空闲, 1u);
  // A thread uses one connection at a time, so four threads never need more than four.
  EXPECT_LE(state.空闲, static_cast<size_t>(kThreads));
}
