// The picture library and the download record at start-up, through the real program, and the
// library builder and checker.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "core/core.h"
#include "storage/storage.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

// Searched for in the log byte for byte, so the spaces within and at the end count.
const char* const kExitLog = "退出程序  ：之前有 选择弹出窗口，须强制退出 ";
// The length is given because the text holds a NUL: without it the string would end at 15 bytes
// and no comparison with 16 bytes of a file could match.
const std::string kSqliteHeader("SQLite format 3\0", 16);

// Prepares and ends (run mode "3") in the folder; the run's outcome.
RunResult prepare(const TempDir& dir) { return runProgram({"3"}, dir.path(), programEnv(dir, freePort())); }

// Starts the program in the folder, fetches "/" and ends it; the page.
std::string firstPage(const TempDir& dir) {
  int port = freePort();
  Background program({}, dir.path(), programEnv(dir, port));
  // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_TRUE(waitForPort(port)) << program.log();
  std::string page = get(port, "/").body;
  get(port, "/?TuiChu=%E7%A1%AE%E5%AE%9A");
  // Waits for the program to end, so callers look at its files only after its run.
  program.wait();
  return page;
}

// Makes a valid database without encryption, for the cases where the file is sound SQLite but not
// what the program accepts.
void makePlainSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

int runTool(const std::vector<std::string>& args, const Env& env, std::string* output) {
  // The qualifier names the helper of testsupport that also takes the tool's path; this wrapper
  // has the same name. The log is copied only when the caller passed a place for it.
  RunResult run = testsupport::runTool(KELOMI_LIBRARY_TOOL, args, "", env);
  if (output) *output = run.log;
  return run.status;
}

}  // namespace

TEST(LibraryStartup, FirstStartWritesBothFilesAndListsTheLibrary) {
  TempDir dir;
  std::string page = firstPage(dir);
  // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
  EXPECT_TRUE(readFile(dir / "Kelomi库.db") == readFile(KELOMI_BUILT_LIBRARY)) << "the embedded library, written whole";
  std::string record = readFile(dir / "下载图/已下载库.db");
  ASSERT_GE(record.size(), 4096u);
  // An unencrypted file would begin with the SQLite header, so a different start shows that the
  // record was not written in plain form.
  EXPECT_NE(record.substr(0, 16), kSqliteHeader);
  EXPECT_EQ(page.find("Kelomi库错误"), std::string::npos);
  size_t rows = 0;
  // Each listed account has one such button, so counting them counts rows: a full first page has
  // 10.
  for (size_t at = page.find("value=\"下载图\""); at != std::string::npos; at = page.find("value=\"下载图\"", at + 1))
    ++rows;
  EXPECT_EQ(rows, 10u);
  EXPECT_NE(page.find("placeholder=\"1页\""), std::string::npos);
}

// Each case plants one unusable file and expects the same end: status 1, the message in err.txt,
// that file opened exactly once, and the planted file unchanged byte for byte.
TEST(LibraryStartup, FilesThatAreNotEncryptedDatabasesEndTheProgram) {
  struct Case {
    const char* label;
    const char* path;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"library of 2 bytes", "Kelomi库.db", [](const std::string& p) { writeFile(p, "ab"); }},
      {"library of 15 bytes", "Kelomi库.db", [](const std::string& p) { writeFile(p, std::string(15, 'x')); }},
      {"plain SQLite library", "Kelomi库.db", makePlainSqlite},
      {"plain SQLite record", "下载图/已下载库.db", makePlainSqlite},
      {"record of 5 bytes", "下载图/已下载库.db", [](const std::string& p) { writeFile(p, "12345"); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Needed before the record cases can write their file; the library cases get the folder too.
    创建目录(dir / "下载图");
    c.make(dir / c.path);
    std::string before = readFile(dir / c.path);
    RunResult r = prepare(dir);
    EXPECT_EQ(r.status, 1) << c.label << "\n" << r.log;
    EXPECT_EQ(readFile(dir / "err.txt"), "读取数据库错误，程序退出运行") << c.label;
    EXPECT_EQ(openerCalls(dir), std::vector<std::string>{openedPath(dir / "err.txt")}) << c.label;
    EXPECT_EQ(readFile(dir / c.path), before) << c.label << ": the file is left alone";
    if (std::string(c.label) != "record of 5 bytes") {  // that one logs why its header is unreadable
      EXPECT_NE(r.log.find(kExitLog), std::string::npos) << c.label << "\n" << r.log;
    }
  }
}

// A first start killed while it derived the record's key left a file of 0 bytes; the record
// is made whole under another name and renamed into place, so only 0 bytes can be left.
TEST(LibraryStartup, EmptyRecordLeftByAKilledFirstStartIsMadeAfresh) {
  TempDir dir;
  创建目录(dir / "下载图");
  writeFile(dir / "下载图/已下载库.db", "");
  RunResult r = prepare(dir);
  EXPECT_EQ(r.status, 0) << r.log;
  // More than 4096 bytes means that the record holds more than a single page of that size, not
  // just a fresh header.
  EXPECT_GT(readFile(dir / "下载图/已下载库.db").size(), 4096u);
  EXPECT_FALSE(exists(dir / "下载图/已下载库.db.new"));
  EXPECT_FALSE(exists(dir / "err.txt"));
  EXPECT_EQ(prepare(dir).status, 0) << "and the next start opens it";
}

// Libraries of 0 and 1 byte count as absent and are replaced, while the table above shows that 2
// bytes already end the program. The boundary lies between these two tests.
TEST(LibraryStartup, TinyLibraryIsReplacedByTheEmbeddedOne) {
  for (const std::string content : {"", "x"}) {
    TempDir dir;
    writeFile(dir / "Kelomi库.db", content);
    RunResult r = prepare(dir);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(readFile(dir / "Kelomi库.db") == readFile(KELOMI_BUILT_LIBRARY)) << content.size() << " bytes";
  }
}

TEST(LibraryStartup, LibraryWithAnotherKeyListsNothingAndSaysNothing) {
  TempDir dir;
  {
    // The inner block releases the pool, and with it this test's hold on the file, before the
    // program starts on it.
    auto pool = 模具一一内嵌一数据库登录(dir / "Kelomi库.db?_pragma_key=another-key&_pragma_cipher_page_size=4096");
    模具一一内嵌一数据库执行("CREATE TABLE `微博女图一表` (uid INTEGER PRIMARY KEY, a, b, c, d, e)", {}, pool.get());
  }
  std::string page = firstPage(dir);
  EXPECT_EQ(page.find("value=\"下载图\""), std::string::npos);
  EXPECT_EQ(page.find("Kelomi库错误"), std::string::npos);
}

TEST(LibraryStartup, LibraryThatCannotBeWrittenLeavesTheErrorNoticeOnce) {
  TempDir dir;
  创建目录(dir / "Kelomi库.db");  // a folder where the file must go: it cannot be written
  int port = freePort();
  Background program({}, dir.path(), programEnv(dir, port));
  ASSERT_TRUE(waitForPort(port)) << program.log();
  // The two declarators are evaluated in order, so first is the earlier request. The notice
  // belongs to that one alone.
  std::string first = get(port, "/").body, second = get(port, "/").body;
  get(port, "/?TuiChu=%E7%A1%AE%E5%AE%9A");
  // The expected link is built from the setting, split at "密码": the trimmed part before it is the
  // address, the part after it the code shown in brackets.
  EXPECT_NE(
      first.find(
          "  <h4 class=\"HongZI\">&nbsp;&nbsp;Kelomi库错误，无法读取数据<br />\n\t请重新<a target=\"_blank\" href=\"" +
          去空白(切分(设置().程序下载网址一文本, "密码")[0]) + "\">下载Kelomi库(密码" +
          切分(设置().程序下载网址一文本, "密码")[1] + "）</a> \n\t\t</h4>"),
      std::string::npos)
      << first.substr(0, 2000);
  EXPECT_EQ(second.find("Kelomi库错误"), std::string::npos);
}

TEST(UpdateLinks, DefaultInsertedOnceThenTheStoredRowIsRead) {
  TempDir dir;
  // The function under test takes its database from the global state, so the pool is put there and
  // not passed.
  全局->内嵌一数据库连接池 = 模具一一内嵌一数据库登录(dir / "lib.db?_pragma_key=k&_pragma_cipher_page_size=4096");
  数据库连接池* pool = 全局->内嵌一数据库连接池.get();
  // The third column makes an insert fail unless it names its columns, since two values would not
  // fill three.
  模具一一内嵌一数据库执行("CREATE TABLE `文档一表` (`类型列` TEXT, `内容列` TEXT, extra TEXT DEFAULT 'd')", {}, pool);
  std::string expected = 全部替换(设置().默认更新网址一文本, "\n", "");
  EXPECT_EQ(A2模具一一查询数据库的总更新网址(), expected);
  EXPECT_NE(expected.find("\t\t"), std::string::npos) << "tabs are kept";
  EXPECT_EQ(模具一一查询库的条目总数("文档一表", pool), 1);
  // No WHERE is needed, as the table holds one row. The CR and both LFs go, the tab and the "|"
  // stay: "a\r\n\tb|c\n" is read as "a\tb|c".
  模具一一内嵌一数据库执行("UPDATE `文档一表` SET `内容列` = ?", {std::string("a\r\n\tb|c\n")}, pool);
  EXPECT_EQ(A2模具一一查询数据库的总更新网址(), "a\tb|c");
  // Still one row: the second call read the stored text and did not insert the default again.
  EXPECT_EQ(模具一一查询库的条目总数("文档一表", pool), 1);
}

TEST(LibraryTool, BuildsFromDataAndRefusesMalformedRows) {
  TempDir dir;
  std::string women = dir / "w.tsv", men = dir / "m.tsv", links = dir / "links.txt", out = dir / "out.db";
  // The doubled backslash puts a backslash and an "n" into the file, not a line break, which would
  // split the row. The query below shows that the tool turns the pair into a real one.
  writeFile(women, "# comment\n甲\t123\t1.2万\tline one\\nline two\thttps://p/1.jpg|https://p/2.jpg|https://p/3.jpg\n");
  writeFile(men, "乙\t456\t3\tt\thttps://p/4.jpg|https://p/5.jpg|https://p/6.jpg\n");
  writeFile(links, "https://u.example/1密码:abcd");
  std::string output;
  ASSERT_EQ(runTool({"build", out, women, men, links}, {}, &output), 0) << output;
  auto pool =
      模具一一内嵌一数据库登录(out + "?_pragma_key=" + 设置().图库密钥一文本 + "&_pragma_cipher_page_size=4096");
  EXPECT_EQ(
      模具一一内嵌一数据库查询("SELECT * FROM `微博女图一表`", {}, pool.get()),
      (行组{{"1", "甲", "123", "1.2万", "line one\nline two", "https://p/1.jpg|https://p/2.jpg|https://p/3.jpg"}}));
  EXPECT_EQ(模具一一查询库的条目总数("微博男图一表", pool.get()), 1);
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT `内容列` FROM `文档一表` WHERE `类型列`='总更新网址'", {}, pool.get()),
            (行组{{"https://u.example/1密码:abcd"}}));

  struct Bad {
    const char* label;
    std::string line;
  } bad[] = {
      {"non-numeric uid", "名\t12a\t1\tt\thttps://p/1.jpg|https://p/2.jpg|https://p/3.jpg"},
      {"two pictures", "名\t12\t1\tt\thttps://p/1.jpg|https://p/2.jpg"},
      {"missing column", "名\t12\t1\thttps://p/1.jpg|https://p/2.jpg|https://p/3.jpg"},
  };
  for (const Bad& b : bad) {
    writeFile(women, "# header\n甲\t1\t1\tt\ta.jpg|b.jpg|c.jpg\n" + b.line + "\n");
    EXPECT_NE(runTool({"build", dir / "bad.db", women, men, links}, {}, &output), 0) << b.label;
    EXPECT_NE(output.find(women + ":3:"), std::string::npos) << b.label << ": " << output;
    EXPECT_FALSE(exists(dir / "bad.db")) << b.label;
  }
}

TEST(LibraryTool, CheckReportsGoodWrongKeyAndDamagedFiles) {
  TempDir dir;
  std::string output;
  std::string good = dir / "good.db";
  writeFile(good, readFile(KELOMI_BUILT_LIBRARY));
  EXPECT_EQ(runTool({"check", good}, {}, &output), 0) << output;
  EXPECT_NE(output.find("integrity_check: ok"), std::string::npos) << output;
  EXPECT_NE(output.find("微博女图一表: "), std::string::npos) << output;
  EXPECT_NE(runTool({"check", good}, {{"KELOMI_DB_KEY", "wrong"}}, &output), 0);
  EXPECT_NE(output.find("cannot be read"), std::string::npos) << output;
  std::string damaged = readFile(good);
  // Byte 8292 lies 100 bytes into the third page of 4096. XOR with a non-zero mask changes the
  // byte whatever its value, so the damage cannot be a no-op.
  damaged[4096 * 2 + 100] ^= 0x40;
  writeFile(dir / "damaged.db", damaged);
  EXPECT_NE(runTool({"check", dir / "damaged.db"}, {}, &output), 0) << output;
  EXPECT_NE(runTool({"check", dir / "missing.db"}, {}, &output), 0);
  writeFile(dir / "empty.db", "");
  EXPECT_EQ(runTool({"check", dir / "empty.db"}, {}, &output), 1) << "an empty file is no database: " << output;
}
