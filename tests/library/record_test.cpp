// The download record as a scenario: starts, completions and deletions of accounts.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/core.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

struct RecordFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    全局->当前目录一路径文本 = dir.path();
    全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
    全局->总已下载库序号一整数 = 0;
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  }
  行组 rows() {
    return 模具一一内嵌一数据库查询(
        "SELECT `用户名列`, `用户uid网址列`, `更新时间列`, `更新秒时间列` FROM `已下载一表` ORDER BY uid", {},
        全局->内嵌一已下载一数据库连接池.get());
  }
};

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
  auto plain = 模具一一内嵌一数据库登录(dir / "下载图/已下载库.db?_pragma_key=" + key.substr(0, key.find('&')));
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '已下载一表'", {},
                                     plain.get())
                .size(),
            1u);
}

TEST_F(RecordFixture, StartFinishAndRestartOfDownloads) {
  int64_t before = 当前秒时间();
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
  EXPECT_EQ(模具一一开始下载一保存入已下载的数据库("renamed", "123"), finished) << "second download";
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
  r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0], "O'Brien \"quoted\"") << "the name is never updated";
  EXPECT_EQ(r[0][2], "半道");
  EXPECT_EQ(模具一一开始下载一保存入已下载的数据库("x", "123"), "半道") << "after a stopped download";
}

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
  取走通知HTML();
  A1模具一一提取网页表单数据({{"ShanChu&a", {""}}});
  EXPECT_EQ(rows().size(), 1u) << "a key with one & does nothing";
  EXPECT_EQ(取走通知HTML(), "");
  A1模具一一提取网页表单数据({{"ShanChu&<b>ghost</b>&999", {"确定"}}});
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(取走通知HTML(),
            "<h4 class=\"LuZi\">&nbsp;&nbsp;已经删除 \"&lt;b&gt;ghost&lt;/b&gt;\".....&nbsp;&nbsp;<br />\n\t\t</h4>");
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1) << "no row went: the count stays";
  模具一一删除已下载的数据库条目("a", "1");
  模具一一删除已下载的数据库条目("a", "1");  // a reload of the delete page
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 0);
}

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
