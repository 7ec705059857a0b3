// A write or a sync that fails in the middle of a change to the record or of a library build.
// For each change of the table, every write and every sync it makes is failed in turn, once:
// the change must say that it failed, and the file must stay readable, through the program's
// own connections and after a restart, with what it last committed.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/core.h"
#include "page/internal.h"
#include "storage/db.h"
#include "storage/storage.h"
#include "tests/storage/failing_vfs.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

// Before any database opens: the cipher VFS writes through whatever is the default then.
const bool kInstalled = failingvfs::install();

const char* const kLibraryKey = "library-test-key";

std::vector<图库账号> accounts(const std::string& name) {
  return {
      {name, "1001", "10万", "文", "https://wx1.example/a.jpg|https://wx1.example/b.jpg|https://wx1.example/c.jpg"}};
}

数据库连接池* record() { return 全局->内嵌一已下载一数据库连接池.get(); }

struct WriteFailureTest;

// One change: what it does (false when it says it failed) and what its file holds, as the
// program reads it, before and after it.
struct Change {
  const char* name;
  std::function<bool(WriteFailureTest&)> apply;
  std::function<std::string(WriteFailureTest&)> read;
  std::string before, after;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

struct WriteFailureTest : ::testing::TestWithParam<Change> {
  TempDir dir;
  std::string recordBytes, libraryBytes;

  std::string recordPath() const { return dir / "下载图/已下载库.db"; }
  std::string libraryPath() const { return dir / "图库.db"; }

  void openRecord() { 全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否(); }
  void closeRecord() { 全局->内嵌一已下载一数据库连接池.reset(); }

  // The first names of the library's women category, or "" when it cannot be read.
  std::string libraryNames() {
    auto pool = 模具一一内嵌一数据库登录(连接文本(libraryPath(), kLibraryKey));
    行组 rows = 模具一一内嵌一数据库查询("SELECT `用户名列` FROM `微博女图一表`", {}, pool.get());
    return rows.empty() ? "" : rows[0][0];
  }

  bool intact(const std::string& path, const std::string& key) {
    auto pool = 模具一一内嵌一数据库登录(连接文本(path, key));
    return 模具一一内嵌一数据库查询("PRAGMA integrity_check", {}, pool.get()) == 行组{{"ok"}};
  }

  // Both files as every case begins: a record with a setting, a cookie and a finished
  // account, and a library; kept as bytes to put back before each try.
  void SetUp() override {
    ASSERT_TRUE(kInstalled);
    全局->当前目录一路径文本 = dir.path();
    全局->内嵌一已下载一登录数据库一路径文本 = recordPath();
    全局->总已下载库序号一整数 = 0;
    openRecord();
    ASSERT_TRUE(保存记录设置("下载视频", "关"));
    ASSERT_TRUE(保存Cookie到数据库("登录", "SUB=old"));
    模具一一开始下载一保存入已下载的数据库("甲", "111");
    模具一一下载完成一保存入已下载的数据库("甲", "111");
    closeRecord();
    ASSERT_EQ(构建图库(libraryPath(), kLibraryKey, accounts("旧"), accounts("男"), "links"), "");
    recordBytes = readFile(recordPath());
    libraryBytes = readFile(libraryPath());
  }

  void TearDown() override { closeRecord(); }

  void restore() {
    closeRecord();
    for (const std::string& path : {recordPath(), libraryPath()}) 删除文件(path + "-journal");
    writeFile(recordPath(), recordBytes);
    writeFile(libraryPath(), libraryBytes);
    openRecord();
  }
};

TEST_P(WriteFailureTest, EachFailedWriteOrSyncIsSaidAndLeavesTheLastCommittedContent) {
  const Change& change = GetParam();
  for (failingvfs::Kind kind : {failingvfs::Kind::write, failingvfs::Kind::sync}) {
    const char* kindName = kind == failingvfs::Kind::write ? "write" : "sync";
    int n = 1;
    for (;; ++n) {
      ASSERT_LT(n, 200) << "the change never completed";
      restore();
      failingvfs::arm(kind, n);
      const bool said = change.apply(*this);
      const bool failed = failingvfs::disarm();
      SCOPED_TRACE(std::string(change.name) + ", failed " + kindName + " " + std::to_string(n));
      if (!failed) {  // the change made fewer than n calls of this kind: it ran whole
        EXPECT_TRUE(said);
        EXPECT_EQ(change.read(*this), change.after);
        break;
      }
      EXPECT_FALSE(said) << "the failure is said";
      EXPECT_EQ(change.read(*this), change.before) << "through the program's connections";
      closeRecord();
      openRecord();  // a restart: a journal left behind is rolled back here
      EXPECT_EQ(change.read(*this), change.before) << "after a restart";
      EXPECT_TRUE(intact(recordPath(), 设置().记录密钥一文本));
      EXPECT_TRUE(intact(libraryPath(), kLibraryKey));
    }
    EXPECT_GT(n, 1) << change.name << " makes no " << kindName << " at all: nothing was tried";
  }
}

bool deleted(const std::string& notice) { return notice.find("已经删除") != std::string::npos; }

INSTANTIATE_TEST_SUITE_P(
    Changes, WriteFailureTest,
    ::testing::Values(
        Change{"setting", [](WriteFailureTest&) { return 保存记录设置("下载视频", "开"); },
               [](WriteFailureTest&) { return 读取记录设置("下载视频"); }, "关", "开"},
        Change{"login cookie", [](WriteFailureTest&) { return 保存Cookie到数据库("登录", "SUB=new"); },
               [](WriteFailureTest&) { return 读取保存的Cookie("登录"); }, "SUB=old", "SUB=new"},
        Change{"account deleted",
               [](WriteFailureTest&) {
                 模具一一删除已下载的数据库条目("甲", "111");
                 return deleted(取走通知HTML());
               },
               [](WriteFailureTest&) {
                 return std::to_string(模具一一查询库的条目总数("已下载一表", record())) + " rows, counted " +
                        std::to_string(全局->总已下载库序号一整数.load());
               },
               "1 rows, counted 1", "0 rows, counted 0"},
        Change{"library build",
               [](WriteFailureTest& t) {
                 return 构建图库(t.libraryPath(), kLibraryKey, accounts("新"), accounts("男"), "links").empty();
               },
               [](WriteFailureTest& t) { return t.libraryNames(); }, "旧", "新"}),
    [](const ::testing::TestParamInfo<Change>& info) {
      std::string name;
      for (char c : std::string(info.param.name)) name += c == ' ' ? '_' : c;
      return name;
    });

}  // namespace
