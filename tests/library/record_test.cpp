// The download record as a scenario: starts, completions and deletions of accounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "core/core.h"
#include "page/internal.h"
#include "storage/db.h"
#include "storage/storage.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

// Gives every test its own folder and a newly created record. The program's state is global and
// outlives a test, so SetUp points its paths at the new folder and clears the count before it
// opens the record.
struct RecordFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    全局->当前目录一路径文本 = dir.path();
    全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
    全局->总已下载库序号一整数 = 0;
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  }
  // Columns by index: 0 name, 1 account uid, 2 update time or "半道", 3 start second. The "uid" in
  // ORDER BY is the table's own row number, so rows come in the order they were inserted.
  行组 rows() {
    return 模具一一内嵌一数据库查询(
        "SELECT `用户名列`, `用户uid网址列`, `更新时间列`, `更新秒时间列` FROM `已下载一表` ORDER BY uid", {},
        全局->内嵌一已下载一数据库连接池.get());
  }
};

// regex_match needs the whole text to fit: "2022-12-06 10:05" passes, "半道" and a time with seconds
// do not.
bool isFinishTime(const std::string& text) {
  return std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})"));
}

}  // namespace

TEST_F(RecordFixture, FirstStartCreatesAnEncryptedFileWithTheTable) {
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 0);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(模具一一查询库的条目总数("已下载一表", 全局->内嵌一已下载一数据库连接池.get()), 0);
  std::string file = readFile(dir / "下载图/已下载库.db");
  ASSERT_GE(file.size(), 16u);
  EXPECT_NE(file.substr(0, 16), std::string("SQLite format 3\0", 16));
  // The passphrase is the key's text before its "&".
  std::string key = 设置().记录密钥一文本;
  // "abc&x=1" would give "abc"; without an "&", find() returns npos and substr() keeps the whole
  // key. If the program had used another passphrase, the query below could not find the table.
  auto plain = 模具一一内嵌一数据库登录(dir / "下载图/已下载库.db?_pragma_key=" + key.substr(0, key.find('&')));
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '已下载一表'", {},
                                     plain.get())
                .size(),
            1u);
}

TEST_F(RecordFixture, StartFinishAndRestartOfDownloads) {
  // Taken before the start, so the stored second can be equal or later but not earlier.
  int64_t before = 当前秒时间();
  // The return value is the update text found before this start: "" for an account without a row,
  // later the finish time, and "半道" after a download that did not finish. The quotes in the name
  // check that it is stored as data and not as SQL.
  EXPECT_EQ(模具一一开始下载一保存入已下载的数据库("O'Brien \"quoted\"", "123"), "");
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
  行组 r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0], "O'Brien \"quoted\"");
  EXPECT_EQ(r[0][2], "半道");
  EXPECT_GE(std::stoll(r[0][3]), before);

  模具一一下载完成一保存入已下载的数据库("O'Brien \"quoted\"", "123");
  r = rows();
  EXPECT_TRUE(isFinishTime(r[0][2])) << r[0][2];
  EXPECT_FALSE(r[0][3].empty()) << "the start second stays";

  std::string finished = r[0][2];
  // The same uid under another name finds the existing row: its old time is returned, its state
  // goes back to "半道", and neither the count nor the name changes.
  EXPECT_EQ(模具一一开始下载一保存入已下载的数据库("renamed", "123"), finished) << "second download";
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0], "O'Brien \"quoted\"") << "the name is never updated";
  EXPECT_EQ(r[0][2], "半道");
  EXPECT_EQ(模具一一开始下载一保存入已下载的数据库("x", "123"), "半道") << "after a stopped download";
}

// The count goes 1 at the start, 0 at the deletion and stays 0 at the completion, although the
// completion inserts a row again. That row has no start second, because only a start knows it.
TEST_F(RecordFixture, RowDeletedWhileItsDownloadRunsComesBackWithoutStartSecond) {
  模具一一开始下载一保存入已下载的数据库("name", "777");
  模具一一删除已下载的数据库条目("name", "777");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(取走通知HTML(), "<h4 class=\"LuZi\">&nbsp;&nbsp;已经删除 \"name\".....&nbsp;&nbsp;<br />\n\t\t</h4>");
  模具一一下载完成一保存入已下载的数据库("name", "777");
  行组 r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(isFinishTime(r[0][2]));
  EXPECT_EQ(r[0][3], "");
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 0) << "a completion does not count";
}

TEST_F(RecordFixture, DeleteKeysWithoutUidOrWithoutRow) {
  模具一一开始下载一保存入已下载的数据库("a", "1");
  // Throws away any notice left so far, so the empty result below speaks for the next action
  // alone.
  取走通知HTML();
  A1模具一一提取网页表单数据({{"ShanChu&a", {""}}});
  EXPECT_EQ(rows().size(), 1u) << "a key with one & does nothing";
  EXPECT_EQ(取走通知HTML(), "");
  // Confirmed, but no row has uid 999: the notice still appears, with the name escaped, and the
  // count follows the rows really removed.
  A1模具一一提取网页表单数据({{"ShanChu&<b>ghost</b>&999", {"确定"}}});
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(取走通知HTML(),
            "<h4 class=\"LuZi\">&nbsp;&nbsp;已经删除 \"&lt;b&gt;ghost&lt;/b&gt;\".....&nbsp;&nbsp;<br />\n\t\t</h4>");
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1) << "no row went: the count stays";
  模具一一删除已下载的数据库条目("a", "1");
  // The second deletion finds no row, so the count ends at 0 and not at -1.
  模具一一删除已下载的数据库条目("a", "1");  // a reload of the delete page
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 0);
}

// Twenty starts add 20 while another thread takes 20 away. The sum is 0 in any interleaving only
// if each start adds in one atomic step; a separate read and write could overwrite a subtraction.
// The second thread touches just the counter, so all 20 rows remain.
TEST_F(RecordFixture, ConcurrentStartsAndDeletesLoseNoCount) {
  std::thread starter([] {
    for (int i = 0; i < 20; ++i) 模具一一开始下载一保存入已下载的数据库("n" + std::to_string(i), std::to_string(i));
  });
  std::thread deleter([] {
    for (int i = 0; i < 20; ++i) 全局->总已下载库序号一整数.fetch_sub(1);
  });
  starter.join();
  deleter.join();
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 0);
  EXPECT_EQ(rows().size(), 20u);
}

// A record written by a version that kept neither failed files nor resume points opens with
// its rows, and from then on keeps both.
TEST(RecordUpgrade, RecordOfAnEarlierVersionOpensKeepsItsRowsAndGainsTheNewTables) {
  TempDir dir;
  const std::string path = dir / "下载图/已下载库.db";
  std::filesystem::create_directories(路径对象(dir / "下载图"));
  {
    // The old pool lives only in this block, so the file is released before the program's own
    // opening code meets it.
    auto old = 模具一一内嵌一数据库登录(连接文本(path, 设置().记录密钥一文本));
    for (const char* sql :
         {"\n\tCREATE TABLE IF NOT EXISTS \"已下载一表\" (\n\t\"uid\" INTEGER PRIMARY KEY "
          "AUTOINCREMENT,\n\t\"用户名列\" "
          "VARCHAR(64) NULL,\n\t\"用户uid网址列\" VARCHAR(64) NULL,\n\t\"更新时间列\" VARCHAR(64) "
          "NULL,\n\t\"更新秒时间列\" "
          "INTEGER(64) NULL\n\t);\n   ",
          "CREATE TABLE \"Cookie一表\" (\"种类列\" VARCHAR(16) PRIMARY KEY, \"内容列\" TEXT NOT NULL)",
          "CREATE TABLE \"设置一表\" (\"名称列\" VARCHAR(32) PRIMARY KEY, \"值列\" TEXT NOT NULL)",
          "INSERT INTO `已下载一表` (`用户名列`, `用户uid网址列`, `更新时间列`, `更新秒时间列`) VALUES ('旧号', '55', "
          "'半道', 1)"})
      ASSERT_EQ(模具一一内嵌一数据库执行(sql, {}, old.get()), "") << sql;
  }
  全局->当前目录一路径文本 = dir.path();
  全局->内嵌一已下载一登录数据库一路径文本 = path;
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  // The count is taken from the rows found at opening: the one old account.
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
  EXPECT_EQ(模具一一开始下载一保存入已下载的数据库("旧号", "55"), "半道");
  EXPECT_EQ(读下载状态("半道"), 下载状态::未完成);
  EXPECT_FALSE(读取续点("55")) << "a resume of an earlier version's walk starts from the top";

  // The first of two entries for one post, which differ in number and state. The reads after the
  // restart must keep them apart: number 2 failed, number 3 is gone from the service.
  ASSERT_TRUE(记下文件({"55", "4851234567890123", 2, "picture", 记下文件状态::失败, "2022-12-06 标题", "2.jpg",
                        "https://wx1.sinaimg.cn/large/a.jpg", "超时", 1670298000}));
  ASSERT_TRUE(记下文件({"55", "4851234567890123", 3, "video", 记下文件状态::已不存在, "2022-12-06 标题", "3.mp4",
                        "https://f.video.weibocdn.com/o0/b.mp4", "微博上已不存在", 1670298000}));
  ASSERT_TRUE(保存续点("55", {"图片墙", 7, "5056837555978965_4744462905118730|1034:x_-1", "4744462905118730", true}));
  // Kept across a restart.
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  // Filtered by state, so the entry with number 3 is not among them.
  const std::vector<记下的文件> failed = 读取记下的文件("55", 记下文件状态::失败);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].序号, 2);
  EXPECT_EQ(failed[0].文件名, "2.jpg");
  EXPECT_EQ(failed[0].帖时间, 1670298000);
  // Asking for the same file under two states shows that the state is part of the question, not
  // just the file's number.
  EXPECT_TRUE(有记下的文件("55", "4851234567890123", 3, 记下文件状态::已不存在));
  EXPECT_FALSE(有记下的文件("55", "4851234567890123", 3, 记下文件状态::失败));
  std::optional<续点> point = 读取续点("55");
  ASSERT_TRUE(point);
  EXPECT_EQ(point->路线, "图片墙");
  EXPECT_EQ(point->页数, 7);
  EXPECT_EQ(point->续读号, "5056837555978965_4744462905118730|1034:x_-1");
  EXPECT_TRUE(point->下面已全);

  // Deleting the account's row takes what its walks left with it.
  模具一一删除已下载的数据库条目("旧号", "55");
  EXPECT_TRUE(读取记下的文件("55", 记下文件状态::失败).empty());
  EXPECT_FALSE(读取续点("55"));
  // The global pool would outlive this test's folder, so it is released while the folder still
  // exists.
  全局->内嵌一已下载一数据库连接池.reset();
}

// A record of the version before the history of runs opens in place: its rows stay, and from
// then on it keeps every run, newest first, across a restart.
TEST(RecordUpgrade, RecordWithoutTheHistoryOpensAndKeepsRunsFromThenOn) {
  TempDir dir;
  const std::string path = dir / "下载图/已下载库.db";
  std::filesystem::create_directories(路径对象(dir / "下载图"));
  全局->当前目录一路径文本 = dir.path();
  全局->内嵌一已下载一登录数据库一路径文本 = path;
  {
    // Every table the previous version made, then its table of runs taken away again.
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
    // Dropping the one table turns a current record into one without a history, so the next
    // opening has to create it again.
    ASSERT_EQ(模具一一内嵌一数据库执行("DROP TABLE `运行一表`", {}, 全局->内嵌一已下载一数据库连接池.get()), "");
    模具一一开始下载一保存入已下载的数据库("旧号", "55");
    // Closes the record; the opening that follows then starts from the file, as a new run of the
    // program would.
    全局->内嵌一已下载一数据库连接池.reset();
  }
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
  EXPECT_TRUE(最近运行(50).empty());
  EXPECT_FALSE(账号最近运行("55"));
  // Three runs are stored oldest first, with start seconds 100, 200 and 300, the middle one for
  // another account. In this one the 7 is the number of newly saved files and the last 2 the files
  // that no longer exist.
  ASSERT_TRUE(记下运行({"旧号", "55", 100, 160, 运行结果::未完成, "下载未完成：1页无法读取。稍后……", 3, 7, 1, 2}));
  ASSERT_TRUE(记下运行({"别号", "56", 200, 230, 运行结果::已停止, "已经停止下载", 0, 0, 0, 0}));
  ASSERT_TRUE(记下运行({"旧号", "55", 300, 360, 运行结果::完成, "图片已经下载完成.", 1, 2, 0, 0}));

  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();  // a restart
  const std::vector<运行记录> runs = 最近运行(50);
  ASSERT_EQ(runs.size(), 3u);
  // Newest first reverses the order of storing: index 0 started at 300, index 2 at 100.
  EXPECT_EQ(runs[0].开始秒, 300);
  EXPECT_EQ(runs[1].结果, 运行结果::已停止);
  EXPECT_EQ(runs[2].名, "旧号");
  EXPECT_EQ(runs[2].结束秒, 160);
  EXPECT_EQ(runs[2].新存文件数, 7);
  EXPECT_EQ(runs[2].不存在文件数, 2);
  // The text for an unfinished run is its message up to the first "。", so the advice after it is
  // left out. A stopped or completed run shows a fixed word instead of its message.
  EXPECT_EQ(运行结果文本(runs[2]), "下载未完成：1页无法读取");
  EXPECT_EQ(运行结果文本(runs[1]), "已停止");
  EXPECT_EQ(最近运行(2).size(), 2u);
  // Account 55 has runs at 100 and 300; the later, completed one is returned, and the run of
  // account 56 between them plays no part.
  std::optional<运行记录> last = 账号最近运行("55");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->结果, 运行结果::完成);
  EXPECT_EQ(运行结果文本(*last), "完成");
  全局->内嵌一已下载一数据库连接池.reset();
}
