// Form actions, listing pages and notices, in-process, on real encrypted databases in a
// temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <thread>

#include "core/core.h"
#include "download/download.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

// A test's folder that closes the program's databases before it is removed: Windows removes
// no file that is still open.
struct DbFolder : TempDir {
  ~DbFolder() {
    全局->内嵌一数据库连接池.reset();
    全局->内嵌一已下载一数据库连接池.reset();
  }
};

// The page template as the server sets it up.
std::string pageTemplate() {
  std::string_view t;
  多文件打包一一读取("page.html", t);
  return std::string(t);
}

// Puts the record into a known state: category, page indexes, counts, empty cache and flags.
void resetState(const std::string& category, int64_t women = 0, int64_t men = 0, int64_t done = 0) {
  全局->内容展示条一整数 = 10;
  存文本(&记录::当前Kelomi类型一文本, category);
  全局->女库页数一整数 = 0;
  全局->男库页数一整数 = 0;
  全局->已下载库页数一整数 = 0;
  全局->总女库序号一整数 = women;
  全局->总男库序号一整数 = men;
  全局->总已下载库序号一整数 = done;
  全局->上次库页数一整数 = 0;
  存文本(&记录::上次图类型一文本, "");
  存文本(&记录::当前页网页一源码文本, "");
  存文本(&记录::停止下载一文本, "");
  取走通知HTML();
}

表单数据 form(std::initializer_list<std::pair<std::string, std::string>> fields) {
  表单数据 f;
  for (const auto& [k, v] : fields) f[k].push_back(v);
  return f;
}

// The page built for a request, without the name of its submissions, which every page gets
// afresh.
std::string pageOf(const 表单数据& fields, bool act) {
  std::string page = 生成网页(fields, act);
  const std::string mark = "data-cihao=\"";
  const size_t at = page.find(mark);
  if (at != std::string::npos) page.erase(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
  return page;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string libraryKey(const std::string& path) {
  return path + "?_pragma_key=" + 设置().图库密钥一文本 + "&_pragma_cipher_page_size=4096";
}

// A library database with `rows` accounts in 微博女图一表; row i has uid i and name "acct<i>".
std::shared_ptr<数据库连接池> makeLibrary(const std::string& path, int rows, const std::string& text = "text") {
  auto pool = 模具一一内嵌一数据库登录(libraryKey(path));
  for (const char* table : {"微博女图一表", "微博男图一表"})
    模具一一内嵌一数据库执行(
        std::string("CREATE TABLE `") + table + "` (`uid` INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, d TEXT, e TEXT)",
        {}, pool.get());
  模具一一内嵌一数据库执行("BEGIN", {}, pool.get());
  for (int i = 1; i <= rows; ++i)
    模具一一内嵌一数据库执行(
        "INSERT INTO `微博女图一表` VALUES (?, ?, ?, '1.2万', ?, 'https://p/1.jpg|https://p/2.jpg|https://p/3.jpg')",
        {int64_t(i), "acct" + std::to_string(i), std::to_string(1000 + i), text}, pool.get());
  模具一一内嵌一数据库执行("COMMIT", {}, pool.get());
  return pool;
}

}  // namespace

TEST(FormActions, ChangeCategoryAndPageAsTheRulesSay) {
  struct Case {
    const char* label;
    std::string category;
    int64_t rows;  // row count of every category
    int64_t startIndex;
    表单数据 fields;
    std::string categoryAfter;
    int64_t women, men, done;  // page indexes after
  } cases[] = {
      {"WeiTu switches and keeps indexes", "男图类", 30, 1, form({{"WeiTu", ""}}), "女图类", 1, 1, 1},
      {"XiaYe in 男图类 raises only its index", "男图类", 30, 1, form({{"XiaYe", ""}}), "男图类", 1, 2, 1},
      {"ShangYe on the first page stays at 0", "女图类", 30, 0, form({{"ShangYe", ""}}), "女图类", 0, 0, 0},
      {"YiXia2Zai resets its index", "女图类", 30, 2, form({{"YiXia2Zai", ""}}), "已下载", 2, 2, 0},
      {"jump 4 of 25 rows: last page", "女图类", 25, 0, form({{"TiaoYe", "4"}}), "女图类", 2, 0, 0},
      {"jump 4 of 30 rows: one past the last page", "女图类", 30, 0, form({{"TiaoYe", "4"}}), "女图类", 3, 0, 0},
      {"jump with 0 rows", "女图类", 0, 0, form({{"TiaoYe", "7"}}), "女图类", 0, 0, 0},
      {"jump 0", "男图类", 30, 2, form({{"TiaoYe", "0"}}), "男图类", 2, 0, 2},
      {"jump -5", "男图类", 30, 2, form({{"TiaoYe", "-5"}}), "男图类", 2, 0, 2},
      {"jump +2", "男图类", 30, 0, form({{"TiaoYe", "+2"}}), "男图类", 0, 1, 0},
      {"jump overflowing 64 bits lies past the end", "女图类", 25, 0, form({{"TiaoYe", "9223372036854775807"}}),
       "女图类", 2, 0, 0},
      {"jump below the 64-bit range", "女图类", 25, 1, form({{"TiaoYe", "-9223372036854775808"}}), "女图类", 0, 1, 1},
      {"jump abc stops the other fields", "女图类", 30, 0, form({{"TiaoYe", "abc"}, {"XiaYe", ""}}), "女图类", 0, 0, 0},
      {"jump ' 3' stops the other fields", "女图类", 30, 0, form({{"TiaoYe", " 3"}, {"XiaYe", ""}}), "女图类", 0, 0, 0},
      {"KaiMuLu without & stops the other fields", "女图类", 30, 0, form({{"KaiMuLu", ""}, {"XiaYe", ""}}), "女图类", 0,
       0, 0},
      {"two fields both act", "女图类", 30, 0, form({{"NanTu", ""}, {"XiaYe", ""}}), "男图类", 0, 1, 0},
  };
  for (const Case& c : cases) {
    resetState(c.category, c.rows, c.rows, c.rows);
    全局->女库页数一整数 = c.startIndex;
    全局->男库页数一整数 = c.startIndex;
    全局->已下载库页数一整数 = c.startIndex;
    A1模具一一提取网页表单数据(c.fields);
    EXPECT_EQ(取文本(&记录::当前Kelomi类型一文本), c.categoryAfter) << c.label;
    EXPECT_EQ(全局->女库页数一整数.load(), c.women) << c.label;
    EXPECT_EQ(全局->男库页数一整数.load(), c.men) << c.label;
    EXPECT_EQ(全局->已下载库页数一整数.load(), c.done) << c.label;
  }
}

// The stop button stops a running task, and says so; with none running it says that instead.
TEST(FormActions, StopSetsFlagNoticeAndEmptiesTheCache) {
  struct Case {
    const char* slot;
    const char* flag;
    std::string notice;
  } cases[] = {
      {"占用", "停止",
       "<h4 class=\"LuZi\">&nbsp;&nbsp;已经停止下载图片.....&nbsp;&nbsp;<br />\n\t<br />"
       "重新下载图片,在'已下载'栏目选择原微博用户名，点击'更新下载图'\n\t\t</h4>"},
      {"", "", "<h4 class=\"LuZi\">&nbsp;&nbsp;没有正在进行的下载<br />\n\t\t</h4>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    resetState("已下载", 0, 0, 30);
    存文本(&记录::下载任务占用一文本, c.slot);
    全局->已下载库页数一整数 = 2;
    存文本(&记录::当前页网页一源码文本, "cached");
    A1模具一一提取网页表单数据(form({{"TingZhi", ""}}));
    EXPECT_EQ(取文本(&记录::停止下载一文本), c.flag);
    EXPECT_EQ(全局->已下载库页数一整数.load(), 0);
    EXPECT_EQ(取文本(&记录::当前页网页一源码文本), "");
    EXPECT_EQ(取走通知HTML(), c.notice);
  }
  存文本(&记录::下载任务占用一文本, "");
}

TEST(FormActions, CompoundKeysAreRoutedByTheirActionWordAlone) {
  DbFolder dir;
  全局->当前目录一路径文本 = dir.path();
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  resetState("女图类", 30, 30, 5);
  // A name holding other action words: the delete acts and nothing else (no exit, no switch).
  A1模具一一提取网页表单数据(form({{"ShanChu&TuiChu WeiTu XiaZaiTu&123", "确定"}}));
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 5) << "uid 123 has no row: the count stays";
  EXPECT_EQ(取文本(&记录::当前Kelomi类型一文本), "女图类");
  EXPECT_EQ(取走通知HTML(),
            "<h4 class=\"LuZi\">&nbsp;&nbsp;已经删除 \"TuiChu WeiTu XiaZaiTu\".....&nbsp;&nbsp;<br />\n\t\t</h4>");
}

TEST(FormActions, OpenFolderOpensOnlyFoldersBelowTheDownloadTree) {
  DbFolder dir;
  Env env = programEnv(dir, 1);
  setEnv({{"KELOMI_OPENER", env["KELOMI_OPENER"]}, {"KELOMI_TEST_OPENER_LOG", env["KELOMI_TEST_OPENER_LOG"]}});
  全局->当前目录一路径文本 = dir.path();
  resetState("女图类");
  创建目录(dir / "下载图");
  writeFile(dir / "下载图/runme", "#!/bin/sh\n");
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  模具一一下载完成一保存入已下载的数据库("***", "1669879400");  // a name that filters to nothing
  struct Case {
    const char* key;
    std::string opened;  // "" when nothing may be opened
  } cases[] = {
      {"KaiMuLu&name&more", dir / "下载图/name&more"},  // all after the first "&": a name may hold one
      {"KaiMuLu&a?b:c", dir / "下载图/abc"},
      {"KaiMuLu&../../etc", dir / "下载图/....etc"},
      {"KaiMuLu&", dir / "下载图"},                // no name and no account of it: the download folder itself
      {"KaiMuLu&..", dir / "下载图"},              // a name of dots only: never the parent
      {"KaiMuLu&***", dir / "下载图/1669879400"},  // the folder its download wrote, by its uid
      {"KaiMuLu&runme", ""},                       // a file, not a folder: never handed to the opener
  };
  size_t expected = 0;
  for (const Case& c : cases) {
    A1模具一一提取网页表单数据(form({{c.key, ""}}));
    if (!c.opened.empty()) {
      ++expected;
      EXPECT_TRUE(是目录(c.opened)) << c.key;
    }
    for (int i = 0; i < 200 && openerCalls(dir).size() < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> calls = openerCalls(dir);
    ASSERT_EQ(calls.size(), expected) << c.key;
    if (!c.opened.empty()) {
      EXPECT_EQ(calls.back(), openedPath(c.opened)) << c.key;
    }
  }
}

TEST(FormActions, ActionsOnTheDownloadedListResetItsIndexAndEmptyTheCache) {
  DbFolder dir;
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  for (auto [key, value] : {std::pair{"YiXia2Zai", ""}, {"ShanChu&name&1", "确定"}, {"TingZhi", ""}}) {
    resetState("已下载", 30, 30, 30);
    全局->已下载库页数一整数 = 2;
    存文本(&记录::当前页网页一源码文本, "a page built before");
    A1模具一一提取网页表单数据(form({{key, value}}));
    EXPECT_EQ(全局->已下载库页数一整数.load(), 0) << key;
    EXPECT_EQ(取文本(&记录::当前页网页一源码文本), "") << key;
  }
  全局->内嵌一已下载一数据库连接池.reset();
}

// Exit and delete ask in the page first, with a confirming button of the same key; only that
// button's value acts.
TEST(FormActions, DestroyingButtonsAskBeforeTheyAct) {
  DbFolder dir;
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  模具一一开始下载一保存入已下载的数据库("<b>乙</b>", "22");
  auto rowCount = [] {
    return 模具一一内嵌一数据库查询("SELECT * FROM `已下载一表`", {}, 全局->内嵌一已下载一数据库连接池.get()).size();
  };
  resetState("已下载", 30, 30, 1);
  取走通知HTML();
  for (const char* value : {"删除", "", "确 定"}) {
    A1模具一一提取网页表单数据(form({{"ShanChu&<b>乙</b>&22", value}}));
    EXPECT_EQ(rowCount(), 1u) << value;
    EXPECT_EQ(
        取走通知HTML(),
        "<h4 class=\"HongZI\">&nbsp;&nbsp;确定删除&lt;b&gt;乙&lt;/b&gt;的下载记录吗？已下载的图片会保留。<br />\n\t"
        "<form  action=\"替换本页网址\" method=\"get\">\n\t<input class=\"L-WuKuang\" type=\"submit\" "
        "name=\"ShanChu&&lt;b&gt;乙&lt;/b&gt;&22\" value=\"确定\"/>\n\t<input class=\"L-WuKuang\" "
        "type=\"submit\" value=\"取消\"/>\n\t</form></h4>")
        << value;
  }
  A1模具一一提取网页表单数据(form({{"ShanChu&<b>乙</b>&22", "确定"}}));
  EXPECT_EQ(rowCount(), 0u);
  EXPECT_NE(取走通知HTML().find("已经删除"), std::string::npos);

  for (const char* value : {"退出", ""}) {
    A1模具一一提取网页表单数据(form({{"TuiChu", value}}));
    EXPECT_FALSE(全局->退出已确认.load()) << value;
    EXPECT_NE(取走通知HTML().find("确定退出Kelomi下载吗？"), std::string::npos) << value;
  }
  A1模具一一提取网页表单数据(form({{"TuiChu", "确定"}}));
  EXPECT_TRUE(全局->退出已确认.load());
  全局->退出已确认 = false;
  全局->内嵌一已下载一数据库连接池.reset();
}

TEST(Listing, PagesButtonsAndFallback) {
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 25);
  struct Case {
    const char* label;
    int64_t rows;  // what the counter says
    int64_t index;
    std::vector<std::string> names;  // accounts shown, in order
    bool prevEnabled, nextEnabled;
    std::string jumpPlaceholder;
  } cases[] = {
      {"first page of 25",
       25,
       0,
       {"acct25", "acct24", "acct23", "acct22", "acct21", "acct20", "acct19", "acct18", "acct17", "acct16"},
       false,
       true,
       "1页"},
      {"last page of 25", 25, 2, {"acct5", "acct4", "acct3", "acct2", "acct1"}, true, false, "3页"},
      {"past the end falls back to the top rows",
       20,
       3,
       {"acct25", "acct24", "acct23", "acct22", "acct21", "acct20", "acct19", "acct18", "acct17", "acct16"},
       true,
       false,
       "4页"},
  };
  for (const Case& c : cases) {
    resetState("女图类", c.rows);
    全局->女库页数一整数 = c.index;
    std::string page = A1模具一一数据库目录路径生成首页网页源码(pageTemplate());
    size_t at = 0;
    for (const std::string& name : c.names) {
      size_t found = page.find("name=\"XiaZaiTu&" + name + "&", at);
      ASSERT_NE(found, std::string::npos) << c.label << " " << name;
      at = found;
    }
    EXPECT_EQ(count(page, "name=\"XiaZaiTu&"), c.names.size()) << c.label;
    EXPECT_EQ(count(page, "<hr class=\"L-FenGeTiao\" />"), c.names.size())
        << c.label << ": bars between rows plus the template's";
    EXPECT_EQ(page.find("name=\"ShangYe\"") != std::string::npos, c.prevEnabled) << c.label;
    EXPECT_EQ(page.find("name=\"XiaYe\"") != std::string::npos, c.nextEnabled) << c.label;
    EXPECT_NE(page.find("placeholder=\"" + c.jumpPlaceholder + "\""), std::string::npos) << c.label;
    EXPECT_NE(page.find("<input  class=\"L-AnNiu-NO\" name=\"\" value=\"&nbsp;"), std::string::npos) << c.label;
    EXPECT_EQ(count(page, "<input  class=\"L-AnNiu\" name=\""), 2u) << c.label << ": the other two categories";
  }
}

TEST(Listing, EmptyCategoryDisablesBothButtonsAndLeavesTheJumpField) {
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 0);
  resetState("女图类", 0);
  全局->上部A通知一文本 = "<p>update</p>";
  std::string page = A1模具一一数据库目录路径生成首页网页源码(pageTemplate());
  EXPECT_EQ(page.find("name=\"ShangYe\""), std::string::npos);
  EXPECT_EQ(page.find("name=\"XiaYe\""), std::string::npos);
  EXPECT_NE(page.find("placeholder=\"页\""), std::string::npos);
  EXPECT_EQ(page.find("<p>update</p>"), std::string::npos);
  EXPECT_EQ(page.find("|多行页面内容|"), std::string::npos);
  EXPECT_EQ(page.find("|替换上部A通知|"), std::string::npos);
}

TEST(Listing, UpdateNoticeOnEveryFourthPageOnly) {
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 95);
  for (int64_t index = 0; index <= 9; ++index) {
    resetState("女图类", 95);
    全局->上部A通知一文本 = "<p>update</p>";
    全局->女库页数一整数 = index;
    std::string page = A1模具一一数据库目录路径生成首页网页源码(pageTemplate());
    EXPECT_EQ(page.find("<p>update</p>") != std::string::npos, index % 4 == 0) << index;
  }
}

TEST(Listing, PageCacheAnswersRepeatsUntilAnActionEmptiesIt) {
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 12);
  resetState("女图类", 12);
  std::string first = A1模具一一数据库目录路径生成首页网页源码(pageTemplate());
  模具一一内嵌一数据库执行("UPDATE `微博女图一表` SET a = 'renamed' WHERE uid = 12", {},
                           全局->内嵌一数据库连接池.get());
  EXPECT_EQ(A1模具一一数据库目录路径生成首页网页源码(pageTemplate()), first)
      << "same page again: served from the cache";
  A1模具一一提取网页表单数据(form({{"TingZhi", ""}}));
  存文本(&记录::当前Kelomi类型一文本, "女图类");
  std::string rebuilt = A1模具一一数据库目录路径生成首页网页源码(pageTemplate());
  EXPECT_NE(rebuilt.find("XiaZaiTu&renamed&"), std::string::npos) << "TingZhi forces a rebuild";
}

// Requests paging back and forth while others build pages: whatever is kept in the cache must
// be the page of the key it is kept under.
TEST(Listing, PageCacheNeverHoldsAPageUnderAnotherPagesKey) {
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 30);
  resetState("女图类", 30);
  const std::string tpl = pageTemplate();
  std::atomic<bool> done{false};
  std::thread builder([&] {
    while (!done) A1模具一一数据库目录路径生成首页网页源码(tpl);
  });
  int wrong = 0;
  for (int i = 0; i < 300; ++i) {
    全局->女库页数一整数 = i % 2;
    A1模具一一数据库目录路径生成首页网页源码(tpl);
    std::lock_guard<std::mutex> lock(全局->锁);
    const std::string& kept = 全局->当前页网页一源码文本;
    int64_t key = 全局->上次库页数一整数.load();
    // Page 0 lists acct30 to acct21, page 1 acct20 to acct11.
    if (!kept.empty() && kept.find(key == 0 ? "XiaZaiTu&acct30&" : "XiaZaiTu&acct20&") == std::string::npos) ++wrong;
  }
  done = true;
  builder.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Listing, DamagedDatabaseSaysSoAndShowsNoOtherRows) {
  DbFolder dir;
  makeLibrary(dir / "lib.db", 200);  // released at once: the file is closed
  std::string bytes = readFile(dir / "lib.db");
  for (size_t page = 1; page * 4096 < bytes.size(); ++page) bytes[page * 4096 + 100] ^= 0x40;  // all but the first
  writeFile(dir / "lib.db", bytes);
  全局->内嵌一数据库连接池 = 模具一一内嵌一数据库登录(libraryKey(dir / "lib.db"));
  for (int64_t index : {0, 1, 30}) {  // 30 lies past the end, where the first page used to stand in
    SCOPED_TRACE(index);
    resetState("女图类", 200);
    全局->女库页数一整数 = index;
    std::string page = A1模具一一数据库目录路径生成首页网页源码(pageTemplate());
    EXPECT_EQ(page.find("XiaZaiTu&"), std::string::npos);
    EXPECT_NE(取走通知HTML().find("<h4 class=\"HongZI\">&nbsp;&nbsp;读取数据库错误：Kelomi库.db 文件已损坏"),
              std::string::npos);
  }
}

TEST(Listing, LibraryRowFormatAndCodePointCutting) {
  EXPECT_EQ(模具一一Kelomi一返回总展示内容源码({{"1", "", "", "", "", "."}}).size(), 342u - 20 + 1 + 10)
      << "342-byte format with ten empty values and the one-character picture text, served through \"/tupian?u=\"";
  struct Case {
    const char* label;
    std::string text;
    std::string shown;
  } cases[] = {
      {"120 code points", std::string(120, 'a'),
       std::string(50, 'a') + "<br />" + std::string(50, 'a') + "<br />" + std::string(20, 'a')},
      {"exactly 50", std::string(50, 'x'), std::string(50, 'x')},
      {"empty", "", ""},
      {"Chinese counts characters",
       [] {
         std::string s;
         for (int i = 0; i < 51; ++i) s += "中";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "中";
         return s + "<br />中";
       }()},
      {"invalid byte is one code point", std::string(49, 'a') + "\xff" + "b", std::string(49, 'a') + "\uFFFD<br />b"},
      {"line break replacement counts", std::string(48, 'a') + "\nb",
       std::string(48, 'a') + "\u200b\u200b<br />\u200b<br />b"},
  };
  for (const Case& c : cases) {
    std::string row = 模具一一Kelomi一返回总展示内容源码({{"1", "n", "9", "f", c.text, "x.jpg|y.jpg|z.jpg"}});
    EXPECT_EQ(row.substr(0, row.find("<form")), c.shown) << c.label;
  }
}

TEST(Listing, LibraryRowsLeaveOutShortRowsAndRemovePhrases) {
  行组 rows = {
      {"1", "传送门丨甲", "1", "2万", "文传送门本", "a.jpg|b.jpg|c.jpg|d.jpg"},
      {"2", "short"},
      {"3", "no dot", "3", "4", "t", "nodot|x|y"},
      {"4", "乙", "4", "5", "%s and 100%", "e.jpg|f.jpg|g.jpg"},
  };
  std::string listing = 模具一一Kelomi一返回总展示内容源码(rows);
  EXPECT_EQ(count(listing, "<form"), 2u);
  EXPECT_EQ(count(listing, "<hr class=\"L-FenGeTiao\" />"), 1u);
  EXPECT_EQ(listing.find("传送门"), std::string::npos);
  EXPECT_NE(listing.find("name=\"XiaZaiTu&甲&1\""), std::string::npos);
  EXPECT_EQ(count(listing, "alt=\"甲\""), 3u) << "each picture is named after its account";
  EXPECT_NE(listing.find("%s and 100%"), std::string::npos);
  EXPECT_EQ(listing.find("d.jpg"), std::string::npos) << "only the first three pictures";
}

// Serving the cached page reads no database: the switches (videos, originals only, data files,
// comments, video quality) come from the state record, filled at start-up and written through on change, so the page
// still shows them, and a button still changes its switch in memory only as the record does,
// with both databases gone. The button, clicked as the page showed it, sets the other value.
TEST(Listing, ServingTheCachedPageReadsNoDatabase) {
  const struct {
    const char* field;    // the button's name
    const char* setting;  // its name in the record's settings
    const char* label;    // what the page shows before the value
    bool (*set)(bool);
    bool (*get)();
    const char* onText = "开";  // the value kept and shown when it is on
    const char* offText = "关";
  } switches[] = {
      {"ShiPin", "下载视频", "下载视频：", 设置下载视频, 下载视频已开},
      {"YuanChuang", "只下原创", "只下原创：", 设置只下原创, 只下原创已开},
      {"ZiLiao", "保存资料", "保存资料：", 设置保存资料, 保存资料已开},
      {"PingLun", "保存评论", "保存评论：", 设置保存评论, 保存评论已开},
      {"HuaZhi", "视频画质", "视频画质：", 设置视频限720p, 视频限720p已开, "720p", "最高"},
  };
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 12);
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  const std::string templateBefore = 全局->初始一界面网页一源码文本;
  全局->初始一界面网页一源码文本 = pageTemplate();
  for (const auto& sw : switches) {
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(sw.field) + (on ? " on" : " off"));
      const std::string value = on ? sw.onText : sw.offText, other = on ? sw.offText : sw.onText;
      const std::string shown = std::string(sw.label) + value;
      resetState("女图类", 12);
      ASSERT_TRUE(保存记录设置(sw.setting, value));
      载入下载设置();  // as at start-up
      const std::string first = pageOf({}, false);
      EXPECT_NE(first.find(shown), std::string::npos);
      EXPECT_NE(first.find(std::string("name=\"") + sw.field + "\" value=\"" + value + "\""), std::string::npos);
      auto library = std::move(全局->内嵌一数据库连接池);
      auto record = std::move(全局->内嵌一已下载一数据库连接池);
      EXPECT_EQ(pageOf({}, false), first) << "the same page, with no database to read";
      EXPECT_FALSE(sw.set(!on)) << "a setting the record cannot keep";
      EXPECT_EQ(sw.get(), on) << "is not changed in memory either";
      全局->内嵌一数据库连接池 = std::move(library);
      全局->内嵌一已下载一数据库连接池 = std::move(record);
      const std::string clicked = pageOf({{sw.field, {value}}}, true);
      EXPECT_NE(clicked.find(std::string(sw.label) + other), std::string::npos);
      EXPECT_EQ(读取记录设置(sw.setting), other);
      EXPECT_EQ(sw.get(), !on);
    }
    ASSERT_TRUE(sw.set(false));
  }
  全局->初始一界面网页一源码文本 = templateBefore;
}

// The date form: a range is kept and shown in its fields; one that is no range leaves a red
// notice and the range kept before.
TEST(FormActions, DateRangeFormKeepsARangeAndRefusesOneThatIsNone) {
  struct Case {
    const char* label;
    const char* from;
    const char* until;
    const char* notice;  // after "&nbsp;&nbsp;"
    bool saved;
  };
  const Case cases[] = {
      {"both ends", "2022-12-03", "2023-01-31", "日期范围：从 2022-12-03 到 2023-01-31", true},
      {"from only, blanks around", " 2022-12-03 ", "", "日期范围：从 2022-12-03 到 今天", true},
      {"until only", "", "2024-02-29", "日期范围：从 最早 到 2024-02-29", true},
      {"no limit", "", "", "日期范围：不限", true},
      {"malformed", "2022-1-3", "", "日期范围没有保存：日期要写成 YYYY-MM-DD，并且是日历上有的一天；空着表示不限",
       false},
      {"Feb 30", "", "2023-02-30", "日期范围没有保存：日期要写成 YYYY-MM-DD，并且是日历上有的一天；空着表示不限",
       false},
      {"reversed", "2023-01-31", "2022-12-03", "日期范围没有保存：开始的日期晚于结束的日期", false},
  };
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 12);
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  const std::string templateBefore = 全局->初始一界面网页一源码文本;
  全局->初始一界面网页一源码文本 = pageTemplate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    resetState("女图类", 12);
    ASSERT_EQ(设置日期范围("2020-01-01", "2020-12-31"), 日期范围结果::已保存);
    const std::string page =
        pageOf(form({{"QiShiRiQi", c.from}, {"JieZhiRiQi", c.until}, {"BaoCunRiQi", "保存日期范围"}}), true);
    // A refused range keeps what was typed, for the page's script to put back and mark.
    const std::string opening = c.saved ? std::string("<h4 class=\"LuZi\">")
                                        : "<h4 class=\"HongZI\" data-qishi=\"" + 页面文本(去空白(c.from)) +
                                              "\" data-jiezhi=\"" + 页面文本(去空白(c.until)) + "\">";
    EXPECT_NE(page.find(opening + "&nbsp;&nbsp;" + c.notice + "<br />"), std::string::npos);
    const 日期范围 kept = 取日期范围();
    载入下载设置();  // as at the next start
    EXPECT_EQ(取日期范围().起, kept.起);
    EXPECT_EQ(取日期范围().止, kept.止);
    EXPECT_EQ(kept.起, c.saved ? 去空白(c.from) : "2020-01-01");
    EXPECT_EQ(kept.止, c.saved ? 去空白(c.until) : "2020-12-31");
    EXPECT_NE(page.find("name=\"QiShiRiQi\" placeholder=\"YYYY-MM-DD\" size=\"10\" maxlength=\"10\" value=\"" +
                        kept.起 + "\""),
              std::string::npos);
    EXPECT_NE(page.find("name=\"JieZhiRiQi\" placeholder=\"YYYY-MM-DD\" size=\"10\" maxlength=\"10\" value=\"" +
                        kept.止 + "\""),
              std::string::npos);
  }
  ASSERT_EQ(设置日期范围("", ""), 日期范围结果::已保存);
  全局->初始一界面网页一源码文本 = templateBefore;
}

// The whole page is kept once it was served without a notice, and served again only while the
// listing it was filled from and every fill's value hold: a notice, a switch, a changed
// library page and the downloaded list (read each time) each show at once.
TEST(Listing, FilledPageIsServedAgainOnlyWhileWhatFilledItHolds) {
  DbFolder dir;
  全局->内嵌一数据库连接池 = makeLibrary(dir / "lib.db", 12);
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  const std::string templateBefore = 全局->初始一界面网页一源码文本;
  全局->初始一界面网页一源码文本 = pageTemplate();
  resetState("女图类", 12);
  全局->下载视频一开关 = false;
  const std::string first = pageOf({}, false);
  EXPECT_EQ(pageOf({}, false), first);

  存通知(查询失败通知{失败通知::未找到用户, "@某人", "某人"});
  EXPECT_EQ(pageOf({}, false), first) << "a request refused its actions takes no waiting notice";
  const std::string withNotice = pageOf({}, true);
  EXPECT_NE(withNotice.find("没有找到微博用户：某人"), std::string::npos);
  EXPECT_NE(withNotice.find("value=\"@某人\""), std::string::npos) << "the field keeps what was typed";
  EXPECT_EQ(pageOf({}, false), first) << "a notice is shown once";
  // What was typed may hold the page's markers: it is shown as typed, never filled in.
  const std::string typed = "某|替换起始日期|替换视频设置|替换登录状态||替换搜索文本|";
  存通知(查询失败通知{失败通知::未找到用户, typed, typed});
  EXPECT_NE(htmlUnescape(pageOf({}, true)).find("没有找到微博用户：" + typed), std::string::npos);

  全局->下载视频一开关 = true;
  EXPECT_NE(pageOf({}, false).find("下载视频：开"), std::string::npos);
  全局->下载视频一开关 = false;
  EXPECT_EQ(pageOf({}, false), first);

  模具一一内嵌一数据库执行("UPDATE `微博女图一表` SET a = 'renamed' WHERE uid = 12", {},
                           全局->内嵌一数据库连接池.get());
  EXPECT_EQ(pageOf({}, false), first) << "the library is read when its page is built, not on every request";
  存文本(&记录::当前页网页一源码文本, "");  // as every action that changes what is listed does
  EXPECT_NE(pageOf({}, false).find("XiaZaiTu&renamed&"), std::string::npos);
  全局->女库页数一整数 = 1;
  EXPECT_EQ(pageOf({}, false).find("XiaZaiTu&renamed&"), std::string::npos) << "another page of the library";

  resetState("已下载", 12, 0, 1);
  模具一一内嵌一数据库执行("INSERT INTO `已下载一表` VALUES (1, 'first', '77', '半道', 1)", {},
                           全局->内嵌一已下载一数据库连接池.get());
  EXPECT_NE(pageOf({}, false).find("first"), std::string::npos);
  模具一一内嵌一数据库执行("UPDATE `已下载一表` SET `用户名列` = 'second' WHERE uid = 1", {},
                           全局->内嵌一已下载一数据库连接池.get());
  EXPECT_NE(pageOf({}, false).find("second"), std::string::npos) << "the downloaded list is read each time";
  全局->初始一界面网页一源码文本 = templateBefore;
}

TEST(Listing, DownloadedRowsAreEscapedAndUnfinishedShownRed) {
  行组 rows = {
      {"1", "<script>\"&", "123", "半道", "1"},
      {"2", "done", "456", "2026-12-15 10:46", "2"},
  };
  std::string listing = 模具一一已下载一返回总展示内容源码(rows);
  EXPECT_EQ(listing.find("<script>"), std::string::npos);
  EXPECT_NE(listing.find("&lt;script&gt;&#34;&amp;<br />"), std::string::npos);
  EXPECT_NE(listing.find("更新：<span class=\"HongZI\">&nbsp;半道</span>"), std::string::npos);
  EXPECT_EQ(count(listing, "半道：没有下载完，点'更新下载图'继续"), 1u);
  EXPECT_EQ(count(模具一一已下载一返回总展示内容源码({rows[1]}), "半道"), 0u) << "explained only where it shows";
  EXPECT_NE(listing.find("更新：2026-12-15 10:46<br />"), std::string::npos);
  EXPECT_NE(listing.find("href=\"https://" + 设置().站点主机一文本 + "/u/456\">查看微博</a>"), std::string::npos);
  EXPECT_NE(listing.find("name=\"ShanChu&done&456\""), std::string::npos);
  EXPECT_NE(listing.find("name=\"KaiMuLu&done\""), std::string::npos);
  EXPECT_EQ(count(listing, "<hr class=\"L-FenGeTiao\" />"), 1u);
  EXPECT_EQ(count(模具一一已下载一返回总展示内容源码({rows[1]}), "L-FenGeTiao"), 0u) << "one row, no bar";
}

// A name may hold every marker the page is filled through: it shows as it is, its buttons keep
// their own keys, and its delete button deletes it, with any notice waiting.
TEST(Listing, NamesHoldingThePagesMarkersKeepTheirOwnKeys) {
  DbFolder dir;
  全局->内嵌一已下载一登录数据库一路径文本 = dir / "下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  const std::string templateBefore = 全局->初始一界面网页一源码文本;
  // The template as the server prepares it: the version and the site's host filled once.
  全局->初始一界面网页一源码文本 = 全部替换(全部替换(pageTemplate(), "替换版本号", "V"), "替换站点主机", "h");
  const std::string name =
      "甲|替换上部B通知||替换本页网址|替换搜索文本||替换登录状态||替换起始日期||多行页面内容|替换视频设置"
      "|替换上部A通知|替换Kelomi搜索按钮";
  模具一一开始下载一保存入已下载的数据库(name, "31");
  resetState("已下载", 0, 0, 1);
  存通知(删除通知{true, "别的"});
  const std::string page = 生成网页({}, true);
  EXPECT_NE(page.find("已经删除 \"别的\""), std::string::npos) << "the notice is shown";
  const std::string shown = htmlUnescape(page);
  for (const std::string& key : {"XiaZaiTu&" + name + "&31", "ShanChu&" + name + "&31", "KaiMuLu&" + name})
    EXPECT_NE(shown.find("name=\"" + key + "\""), std::string::npos) << key;
  EXPECT_EQ(count(page, "替换"), 0u);
  存通知(确认通知{false, name, "31"});
  const std::string asked = 生成网页({}, true);
  EXPECT_NE(htmlUnescape(asked).find("name=\"ShanChu&" + name + "&31\" value=\"确定\""), std::string::npos);
  A1模具一一提取网页表单数据(form({{"ShanChu&" + name + "&31", "确定"}}));
  EXPECT_TRUE(
      模具一一内嵌一数据库查询("SELECT * FROM `已下载一表`", {}, 全局->内嵌一已下载一数据库连接池.get()).empty());
  全局->初始一界面网页一源码文本 = templateBefore;
}

TEST(Notices, DownloadNoticeFormat) {
  EXPECT_EQ(模具一一返回下载图一上部通知源码("成功", "", "").size(), 319u - 8 + 4) << "319-byte format, class LuZi";
  std::string warn = 模具一一返回下载图一上部通知源码("失败", "msg", "名字");
  EXPECT_EQ(warn.rfind("  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;msg<br />", 0), 0u);
  EXPECT_NE(warn.find("图片保存在程序目录下：‘下载图’/名字 \n"), std::string::npos);
  EXPECT_NE(warn.find("name=\"KaiMuLu&名字\" type=\"submit\"  />"), std::string::npos);
  // A name from the service is text, in the line and in the button's key.
  std::string hostile = 模具一一返回下载图一上部通知源码("成功", "msg", "<img src=x onerror=\"alert(1)\">&");
  EXPECT_EQ(hostile.find("<img"), std::string::npos);
  EXPECT_NE(hostile.find("’/&lt;img src=x onerror=&#34;alert(1)&#34;&gt;&amp; \n"), std::string::npos);
  EXPECT_NE(hostile.find("name=\"KaiMuLu&&lt;img src=x onerror=&#34;alert(1)&#34;&gt;&amp;\""), std::string::npos);
  // The words may quote the service's error message: text too.
  std::string words = 模具一一返回下载图一上部通知源码("失败", "出错（<img src=x onerror=alert(1)>）", "名字");
  EXPECT_EQ(words.find("<img"), std::string::npos);
  EXPECT_NE(words.find("出错（&lt;img src=x onerror=alert(1)&gt;）<br />"), std::string::npos);
}

TEST(Notices, LinkCountGrowsWithTheLibraryAge) {
  DbFolder dir;
  全局->当前目录一路径文本 = dir.path();
  全局->全天秒数一整数 = 86400;
  全局->禁绝秒时间一整数 = 1701020822;
  writeFile(dir / "Kelomi库.db", "x");
  const int64_t day = 86400;
  struct Case {
    const char* label;
    int64_t age;
    const char* path;
    int64_t links;
  } cases[] = {
      {"4 days 23 hours", 5 * day - 3600, "/opt/k/kelomi", 0},
      {"exactly 5 days", 5 * day, "/opt/k/kelomi", 1},
      {"exactly 15 days", 15 * day, "/opt/k/kelomi", 2},
      {"exactly 25 days", 25 * day, "/opt/k/kelomi", 3},
      {"exactly 35 days", 35 * day, "/opt/k/kelomi", 20},
      {"a year", 365 * day, "/opt/k/kelomi", 20},
      {"吾爱 path after the cutoff, 6 days", 6 * day, "/opt/吾爱/kelomi", 1},
      {"吾爱 path after the cutoff, 4 days", 4 * day, "/opt/吾爱/kelomi", 0},
  };
  for (const Case& c : cases) {
    // A few seconds of slack keep "exactly" on its side of the boundary while the test runs.
    int64_t stamp = 当前秒时间() - c.age - (c.links > 0 ? 2 : -2);
    setModified(dir / "Kelomi库.db", stamp);
    EXPECT_EQ(A2模具一一检测程序文件的修改时间(c.path), c.links) << c.label;
  }
  int64_t yearAgo = 当前秒时间() - 365 * day;
  setModified(dir / "Kelomi库.db", yearAgo);
  全局->禁绝秒时间一整数 = 当前秒时间() + 3600;  // the cutoff still ahead
  EXPECT_EQ(A2模具一一检测程序文件的修改时间("/opt/吾爱/kelomi"), 0) << "before the cutoff";
  EXPECT_EQ(A2模具一一检测程序文件的修改时间("/opt/k/kelomi"), 20);
  std::remove((dir / "Kelomi库.db").c_str());
  EXPECT_EQ(A2模具一一检测程序文件的修改时间("/opt/k/kelomi"), 0) << "missing file";
}

TEST(Notices, UpdateLinksFromTheList) {
  const std::string frame0 = "<p>收录最新美女校草的[Kelomi库]：<br />\n\t", frame1 = "</p>";
  auto link = [](const std::string& a, const std::string& code) {
    return "<a target=\"_blank\" href=\"" + a + "\">更新下载" + code + "</a>&nbsp;";
  };
  struct Case {
    const char* label;
    std::string list;
    int64_t n;
    std::string links;
  } cases[] = {
      {"two entries, one link", " https://a.example/x 密码:ab12|https://b.example/y", 1,
       link("https://a.example/x", "(密码:ab12)")},
      {"two entries, twenty links", "https://a.example/x密码:ab12|\t\thttps://b.example/y", 20,
       link("https://a.example/x", "(密码:ab12)") + link("https://b.example/y", "")},
      {"a leading | takes position 0", "|https://a.example/x", 1, ""},
      {"short entries keep their position", "ab|https://a.example/x|https://b.example/y", 2,
       link("https://a.example/x", "")},
      {"full-width colon is not split", "https://a.example/x 密码：ab12", 1,
       link("https://a.example/x 密码：ab12", "")},
  };
  for (const Case& c : cases) EXPECT_EQ(组装更新网址(c.list, c.n), frame0 + c.links + frame1) << c.label;
}

namespace {

// Writes a file of the test's tree, with the folders it needs.
void put(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(路径对象(path).parent_path());
  writeFile(path, content);
}

// A download tree with one account: two post folders, a text-only post, the record beside them
// and a picture outside the tree; the record knows the account.
struct SavedAccount : DbFolder {
  const std::string uid = "1669879401", name = "图号";
  std::string tree() const { return *this / "下载图"; }
  std::string account() const { return tree() + "/" + name; }
  SavedAccount() {
    全局->当前目录一路径文本 = path();
    全局->内嵌一已下载一登录数据库一路径文本 = tree() + "/已下载库.db";
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
    模具一一开始下载一保存入已下载的数据库(name, uid);
    put(account() + "/2022-12-06 前一条/1.jpg", std::string(10, 'a'));
    put(account() + "/2022-12-06 前一条/2.mp4", std::string(20, 'b'));
    put(account() + "/2022-12-06 前一条/前一条.txt", "\n<b>第一行</b>\n第二行\n");
    put(account() + "/2023-01-02 后一条/1.png", std::string(5, 'c'));
    put(account() + "/2023-01-02 后一条/后一条.txt", "后一条的字");
    put(account() + "/无图/2022-01-01 纯文字.txt", "纯文字");
    put(*this / "secret.jpg", "outside");
  }
};

}  // namespace

// A row of 已下载 counts what the account's folder holds: posts (post folders and the texts of
// 无图), media files and their bytes.
TEST(Gallery, CountsMatchTheTree) {
  SavedAccount s;
  const 账号存量 held = 清点账号(s.name, s.uid);
  EXPECT_EQ(held.帖数, 3);
  EXPECT_EQ(held.文件数, 3);
  EXPECT_EQ(held.字节, 35);
  EXPECT_EQ(清点账号("没有的号", "42").帖数, 0);
  const std::string listing = 模具一一已下载一返回总展示内容源码(
      模具一一内嵌一数据库查询("SELECT * FROM `已下载一表`", {}, 全局->内嵌一已下载一数据库连接池.get()));
  EXPECT_NE(listing.find("已存：3条微博，3个文件（35字节）"), std::string::npos);
  EXPECT_NE(listing.find("name=\"KanTu&图号&1669879401\" value=\"看图\""), std::string::npos);
}

// The page serves only media files of the download's types below 下载图, by a path it checks:
// no "..", no absolute path, no link that leads out of the tree or to another type, no text or
// database.
TEST(Gallery, ServesOnlyMediaFilesBelowTheDownloadTree) {
  SavedAccount s;
  std::error_code error;
  std::filesystem::create_symlink(路径对象(s / "secret.jpg"), 路径对象(s.account() + "/2022-12-06 前一条/3.jpg"),
                                  error);
  const bool links = !error;
  std::filesystem::create_symlink(路径对象(s.tree() + "/已下载库.db"),
                                  路径对象(s.account() + "/2022-12-06 前一条/4.jpg"), error);
  std::filesystem::create_symlink(路径对象(s.account() + "/2022-12-06 前一条/1.jpg"),
                                  路径对象(s.account() + "/2023-01-02 后一条/5.jpg"), error);
  struct Case {
    std::string path;
    const char* type;  // null: refused
  } cases[] = {
      {"图号/2022-12-06 前一条/1.jpg", "image/jpeg"},
      {"图号/2022-12-06 前一条/2.mp4", "video/mp4"},
      {"图号/2023-01-02 后一条/1.png", "image/png"},
      {"../secret.jpg", nullptr},
      {"图号/../../secret.jpg", nullptr},
      {"图号/./2022-12-06 前一条/1.jpg", nullptr},
      {s / "secret.jpg", nullptr},
      {"/图号/2022-12-06 前一条/1.jpg", nullptr},
      {"图号\\..\\..\\secret.jpg", nullptr},
      {"C:/secret.jpg", nullptr},
      {"图号/2022-12-06 前一条/前一条.txt", nullptr},
      {"已下载库.db", nullptr},
      {"图号/2022-12-06 前一条/9.jpg", nullptr},
      {"图号/2022-12-06 前一条", nullptr},
      {"图号//2022-12-06 前一条/1.jpg", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* type = nullptr;
    const std::string served = 可送文件(c.path, type);
    EXPECT_EQ(served.empty(), c.type == nullptr);
    if (c.type != nullptr) {
      EXPECT_STREQ(type, c.type);
    }
  }
  if (!links) GTEST_SKIP() << "no symbolic links here";
  const char* type = nullptr;
  EXPECT_EQ(可送文件("图号/2022-12-06 前一条/3.jpg", type), "") << "a link out of the tree";
  EXPECT_EQ(可送文件("图号/2022-12-06 前一条/4.jpg", type), "") << "a link to the record";
  EXPECT_NE(可送文件("图号/2023-01-02 后一条/5.jpg", type), "") << "a link within the tree to a picture";
}

// The gallery of an account: its posts newest first, each with its date, its text's first line
// and its pictures and clips, each a link to the file; 20 posts a page.
TEST(Gallery, ShowsThePostsNewestFirstTwentyAPage) {
  SavedAccount s;
  const std::string page = 看图网页(s.uid, 1);
  const size_t later = page.find("<h2>2023-01-02</h2>"), earlier = page.find("<h2>2022-12-06</h2>");
  ASSERT_NE(later, std::string::npos);
  ASSERT_NE(earlier, std::string::npos);
  EXPECT_LT(later, earlier);
  EXPECT_NE(page.find("<p>&lt;b&gt;第一行&lt;/b&gt;</p>"), std::string::npos) << "the first line, as text";
  const std::string file = "/wenjian?f=" + 百分号编码("图号/2022-12-06 前一条/1.jpg");
  EXPECT_NE(page.find("<a href=\"" + file + "\" target=\"_blank\"><img src=\"" + file + "\" loading=\"lazy\""),
            std::string::npos);
  EXPECT_NE(page.find("<video src=\"/wenjian?f=" + 百分号编码("图号/2022-12-06 前一条/2.mp4") + "\" preload"),
            std::string::npos);
  EXPECT_NE(page.find("name=\"DaKaiTie&1669879401&2022-12-06 前一条\""), std::string::npos);
  EXPECT_EQ(count(page, "无图"), 1u) << "the text-only posts are not a post folder, only named";
  EXPECT_NE(看图网页("42", 1).find("没有这个账号的下载记录"), std::string::npos);
  EXPECT_NE(看图网页("../1", 1).find("没有这个账号的下载记录"), std::string::npos);

  for (int day = 1; day <= 21; ++day) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "/2020-01-%02d 第%d条/1.jpg", day, day);
    put(s.account() + folder, "x");
  }
  const std::string first = 看图网页(s.uid, 1), second = 看图网页(s.uid, 2);
  EXPECT_EQ(count(first, "<section class=\"Tie\">"), 20u);
  EXPECT_EQ(count(second, "<section class=\"Tie\">"), 3u);
  EXPECT_NE(second.find("<h2>2020-01-01</h2>"), std::string::npos) << "the oldest on the last page";
  EXPECT_NE(first.find("p=2\">下一页</a>"), std::string::npos);
  EXPECT_EQ(看图网页(s.uid, 99), second) << "a page past the end shows the last";
}

// What the page says between downloads, as a table: the exit question names the download it
// would stop (as text), and says nothing of one when none runs.
TEST(Notices, ExitQuestionNamesTheRunningDownload) {
  struct Case {
    std::string running, says, never;
  } cases[] = {
      {"", "确定退出Kelomi下载吗？", "正在下载"},
      {"某号", "正在下载：某号，退出会停止下载。确定退出Kelomi下载吗？", "&lt;"},
      {"<b>号", "正在下载：&lt;b&gt;号，退出会停止下载。", "<b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    const std::string html = 通知HTML(确认通知{true, c.running, ""});
    EXPECT_NE(html.find(c.says), std::string::npos) << html;
    EXPECT_EQ(html.find(c.never), std::string::npos) << html;
    EXPECT_NE(html.find("name=\"TuiChu\" value=\"确定\""), std::string::npos);
  }
}
