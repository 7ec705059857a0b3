// The download task: the task slot, the start and finish notices and records, the page loop
// with its pauses and its 200-page cap, the timeline answers, refresh and resume, faults from
// the service, and the stop flag. Pauses are recorded through the sleep seam, never slept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#define SIMDJSON_EXCEPTIONS 0
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "core/core.h"
#include "download/internal.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "tests/download/fixture_account.h"
#include "tests/download/harness.h"
#include "weibo/internal.h"

using namespace dltest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::exists;
using testsupport::readFile;

namespace {

const std::string kRefusal =
    "  <h4 class=\"HongZI\">&nbsp;&nbsp;下载失败，为了不过度下载Kelomi，只允许一个下载任务运行<br />\n"
    "       点击'停止下载'后，才能下载本次任务的图片.\n\t\t</h4>";

std::string startNotice(const std::string& name = fake::kName) {
  return 模具一一返回下载图一上部通知源码("成功", "正在下载图片....", name);
}
std::string finishNotice(const std::string& name = fake::kName) {
  return 模具一一返回下载图一上部通知源码("成功", "图片已经下载完成.", name);
}
// The end of an update: what it brought.
std::string updateNotice(int posts, int files, const std::string& name = fake::kName) {
  return 模具一一返回下载图一上部通知源码(
      "成功", "更新完成：" + std::to_string(posts) + "条新微博，" + std::to_string(files) + "个文件", name);
}
// The end of a walk that did not save everything; the advice to log in only where a login
// would help (the service refused, or showed its login wall).
std::string unfinishedNotice(const std::string& why, const std::string& name = fake::kName, bool loginHelps = false) {
  return 模具一一返回下载图一上部通知源码("警告",
                                          "下载未完成：" + why + "。稍后点击'已下载'里的'更新下载图'，会继续下载" +
                                              (loginHelps ? "（粘贴登录Cookie或扫码登录可能有帮助）." : "."),
                                          name);
}

std::string pageTarget(int page, const std::string& uid = fake::kUid) {
  return "/api/container/getIndex?page=" + std::to_string(page) + "&containerid=107603" + uid;
}

class DownloadTask : public DownloadTest {
 protected:
  // The wall account behind the login wall, with no folder and no record row yet.
  void wallAccountAfresh() {
    svc().reset();
    svc().serveWallAccount();
    svc().setGate(fake::Gate::loginWall, 1000);
    std::filesystem::remove_all(路径对象(userDir(fake::kWallName)));
    模具一一删除已下载的数据库条目(fake::kWallName, fake::kWallUid);
  }
  // Every file below the account's folder with its content.
  std::map<std::string, std::string> accountTree() const {
    std::map<std::string, std::string> out;
    for (const std::string& f : tree(userDir())) out[f] = readFile(userDir() + "/" + f);
    return out;
  }
  // The timeline requests in order of arrival, as targets.
  std::vector<std::string> pagesRequested() const {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requestsTo("/api/container/getIndex")) out.push_back(r.target);
    return out;
  }
  std::vector<std::string> mediaRequested() const {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requests())
      if (r.path.rfind("/large/", 0) == 0 || r.path.rfind("/media/", 0) == 0 || r.path.rfind("/mw2000/", 0) == 0 ||
          r.path.rfind("/o0/", 0) == 0)
        out.push_back(r.path);
    return out;
  }
  static std::string slot() { return 取文本(&记录::下载任务占用一文本); }
  // Serves the fixture account; the task that downloads it waits at its first pause until the
  // gate opens.
  void serveFixtureAccountHeldAtFirstPause(Gate& gate) {
    svc().serveFixtureAccount();
    pauses_.onPause([&gate](size_t index, int64_t) {
      if (index == 0) gate.waitOpen();
    });
  }
  static std::string notice() { return 通知HTML(取通知()); }
  void servePage(int page, const std::string& body, int status = 200) {
    fake::Answer a = answerOf(body, status);
    a.contentType = "application/json; charset=utf-8";
    svc().answer(pageTarget(page), a);
  }
  // A text-only post; its text file lands in 无图.
  static std::string textPost(const std::string& mid, const std::string& text) {
    return timelinePost("Tue Dec 06 11:39:02 +0800 2022", mid, text, "B" + mid, {});
  }
};

// ---------------------------------------------------------------- the whole account

TEST_F(DownloadTask, FixtureAccountFillsTheTreeAndRecordsTheFinish) {
  svc().serveFixtureAccount();
  std::vector<std::string> noticesAtPostPauses;
  std::string noticeAtFirstPause, statusDuringDownload;
  pauses_.onPause([&](size_t index, int64_t ms) {
    if (index == 0) {
      noticeAtFirstPause = notice();
      statusDuringDownload = recordRow().at(2);
    }
    if (ms == 500) noticesAtPostPauses.push_back(notice());
  });
  downloadAndWait();

  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_EQ(noticeAtFirstPause, startNotice());
  EXPECT_EQ(noticesAtPostPauses, fixtureProgressNotices());
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_EQ(statusDuringDownload, "半道");
  std::vector<std::string> row = recordRow();
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0], fake::kName);
  EXPECT_TRUE(isFinishTime(row[2])) << row[2];
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
  EXPECT_EQ(slot(), "");
  EXPECT_EQ(pauses_.pauses(), fixturePauses());
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(2))) << "page 2 holds \"visible_type\":";
}

TEST_F(DownloadTask, EveryPageAndEveryMediaRequestCarriesTheOneUserAgent) {
  svc().serveFixtureAccount();
  downloadAndWait();
  size_t pages = 0, media = 0;
  for (const fake::Request& r : svc().requests()) {
    bool isPage =
        r.path == "/api/container/getIndex" || r.path.rfind("/detail/", 0) == 0 || r.path.rfind("/statuses/", 0) == 0;
    ++(isPage ? pages : media);
    EXPECT_EQ(r.headers.count("User-Agent"), 1u) << r.target;
    EXPECT_EQ(r.header("User-Agent"), 设置().用户代理一文本) << r.target;
  }
  EXPECT_EQ(pages, 4u);
  EXPECT_EQ(media, 18u);
}

// ---------------------------------------------------------------- refresh and resume

TEST_F(DownloadTask, UpdateStopsAtTwoPostsSavedBefore) {
  svc().serveFixtureAccount();
  downloadAndWait();
  svc().clearRequests();
  pauses_.clear();
  取走通知HTML();

  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1)));
  EXPECT_THAT(mediaRequested(), IsEmpty());
  EXPECT_THAT(pauses_.pauses(), ElementsAre(500)) << "the first post (media present) still gets its half second";
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_EQ(取走通知HTML(), updateNotice(0, 0));
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1) << "a second download adds no row";
}

TEST_F(DownloadTask, StoppedDownloadResumedWalksEveryPageAndFetchesOnlyWhatIsMissing) {
  svc().serveFixtureAccount();
  // Stop during the pause after the live photo's first picture (the fourth pause).
  pauses_.onPause([](size_t index, int64_t) {
    if (index == 3) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait();
  EXPECT_EQ(recordRow().at(2), "半道");
  EXPECT_EQ(slot(), "");
  EXPECT_EQ(notice(), progressNotice(fixturePosts()[0].folder)) << "a stopped task leaves no finish notice";
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1)));
  std::vector<std::string> before = mediaRequested();
  EXPECT_THAT(before,
              ElementsAre("/large/006abc1ly1h8u0a1.jpg", "/large/006abc1ly1h8u0a2.jpg", "/large/006abc1ly1h8u0c1.jpg"));

  svc().clearRequests();
  pauses_.onPause({});
  downloadAndWait();
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(2)));
  std::vector<std::string> after = mediaRequested();
  EXPECT_EQ(after.size(), 15u) << "2.mov, the repost's picture, twelve from the detail page, the last post's picture";
  for (const std::string& path : before) EXPECT_EQ(std::count(after.begin(), after.end(), path), 0) << path;
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

// An update that was stopped leaves the record unfinished, but what it has to do is still an
// update: the next click walks down to the refresh point, not the account's history.
TEST_F(DownloadTask, StoppedUpdateResumesAsAnUpdate) {
  svc().serveFixtureAccount();
  downloadAndWait();
  pauses_.onPause([](size_t, int64_t ms) {
    if (ms == 500) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait();
  ASSERT_EQ(recordRow().at(2), "半道");
  pauses_.onPause({});
  svc().clearRequests();
  pauses_.clear();
  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1)));
  EXPECT_THAT(mediaRequested(), IsEmpty());
  EXPECT_EQ(svc().requestsTo("/statuses/show").size(), 0u);
  EXPECT_THAT(pauses_.pauses(), ElementsAre(500));
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

// ---------------------------------------------------------------- faults from the service

// A file that failed for now (a file the service no longer has is told apart: see
// update_test.cpp).
TEST_F(DownloadTask, MediaErrorLeavesNoFileAndTheNextUpdateFetchesIt) {
  for (int status : {500, 429}) {
    SCOPED_TRACE(status);
    svc().reset();
    std::filesystem::remove_all(路径对象(userDir()));
    svc().serveFixtureAccount();
    const std::string path = "/large/006abc1ly1h8u0a2.jpg";
    fake::Answer ok = answerOf(fake::mediaBody(path));
    svc().answerSequence(path, {answerOf("<html>error</html>", status), ok});
    downloadAndWait();
    std::string post = userDir() + "/" + fixturePosts()[0].folder;
    EXPECT_TRUE(exists(post + "/1.jpg"));
    EXPECT_FALSE(exists(post + "/2.jpg"));
    EXPECT_THAT(tree(post), ElementsAre("1.jpg", fixturePosts()[0].text + ".txt")) << "no temporary file stays";
    EXPECT_EQ(recordRow().at(2), "半道") << "a failed file leaves the download unfinished";
    EXPECT_EQ(取走通知HTML(), unfinishedNotice("1条微博没有下载全（1个文件下载失败）"));

    downloadAndWait();  // the next click fetches what is missing and finishes
    EXPECT_EQ(readFile(post + "/2.jpg"), fake::mediaBody(path));
    EXPECT_EQ(svc().requestsTo(path).size(), 2u);
    EXPECT_TRUE(isFinishTime(recordRow().at(2)));
    EXPECT_EQ(取走通知HTML(), 模具一一返回下载图一上部通知源码("成功", "补下了1个文件", fake::kName));
    模具一一删除已下载的数据库条目(fake::kName, fake::kUid);
  }
}

// Each failed file is listed with its post folder, the host it was asked of and why; the end
// notice counts the posts it left short, with their files, and the pages not read.
TEST_F(DownloadTask, FailedFilesAreListedWithTheirHostAndReason) {
  设置客户端时限({.媒体低速秒 = 1, .媒体低速字节 = 100000});
  fake::Answer stalled = answerOf(bodyOf(20000));
  stalled.chunkBytes = 10;
  stalled.chunkPauseMs = 300;
  fake::Answer moved = answerOf("", 302);
  moved.headers = {{"Location", "https://elsewhere.localhost/large/x.jpg"}};
  网址各部 图址;
  ASSERT_TRUE(拆分网址(imageUrl("/large/a.jpg"), 图址));
  struct Case {
    std::string label, text, url;
    std::optional<fake::Answer> answer;  // none: not asked for
    bool unwritable;                     // the file's temporary name is taken by a folder
    std::string host, reason;
  };
  const std::vector<Case> cases = {
      {"error answer", "甲错误答复", imageUrl("/large/f500.jpg"), answerOf("<html>busy</html>", 500), false, 图址.主机,
       "HTTP 500"},
      {"stalled body", "乙停顿", imageUrl("/large/fslow.jpg"), stalled, false, 图址.主机, "超时"},
      {"host not the service's", "丙外站", "https://elsewhere.localhost/large/f.jpg", std::nullopt, false,
       "elsewhere.localhost", "网址不在允许的主机"},
      {"redirect elsewhere", "丁跳转", imageUrl("/large/fmoved.jpg"), moved, false, 图址.主机, "跳转到不允许的主机"},
      {"file not writable", "戊写入", imageUrl("/large/fdisk.jpg"), answerOf(bodyOf(5000)), true, 图址.主机,
       "写入失败"},
  };
  std::vector<std::string> posts;
  int64_t mid = 4851234567891000;
  for (const Case& c : cases) {
    const std::string id = std::to_string(++mid);
    posts.push_back(timelinePost("Tue Dec 06 11:39:02 +0800 2022", id, c.text, "F" + id, {c.url}));
    网址各部 址;
    if (c.answer && 拆分网址(c.url, 址)) svc().answer(址.路径, *c.answer);
    if (c.unwritable)
      std::filesystem::create_directories(路径对象(userDir() + "/2022-12-06 " + c.text + "/.1.jpg.part"));
  }
  servePage(1, timelinePage(posts));
  servePage(2, "unreadable", 500);
  servePage(3, endAnswer());
  downloadAndWait();
  设置客户端时限({});

  const std::vector<失败文件> listed = 进度失败列表();
  ASSERT_EQ(listed.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(listed[i].位置, "2022-12-06 " + cases[i].text + "/1.jpg");
    EXPECT_EQ(listed[i].主机, cases[i].host);
    EXPECT_EQ(listed[i].原因, cases[i].reason);
  }
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("5条微博没有下载全（5个文件下载失败），1页无法读取"));
  const std::string json = 进度JSON();
  EXPECT_NE(json.find(R"({"file":"2022-12-06 甲错误答复/1.jpg","host":")" + 图址.主机 + R"(","reason":"HTTP 500"})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("ok":false)"), std::string::npos) << json;
}

// The panel lists the latest failures only; the count keeps them all, and the next task starts
// with none.
TEST_F(DownloadTask, FailureListKeepsTheLastFiftyAndANewTaskEmptiesIt) {
  std::vector<std::string> urls;
  for (int i = 0; i < 55; ++i) urls.push_back("https://elsewhere.localhost/large/" + std::to_string(i) + ".jpg");
  servePage(1, timelinePage({timelinePost("Tue Dec 06 11:39:02 +0800 2022", "4851234567892000", "多图", "G1", urls)}));
  servePage(2, endAnswer());
  downloadAndWait();
  const std::vector<失败文件> listed = 进度失败列表();
  ASSERT_EQ(listed.size(), 最多列出失败);
  EXPECT_EQ(listed.front().位置, "2022-12-06 多图/6.jpg");
  EXPECT_EQ(listed.back().位置, "2022-12-06 多图/55.jpg");
  EXPECT_EQ(进度失败文件数(), 55);
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("1条微博没有下载全（55个文件下载失败）"));

  servePage(1, endAnswer());
  downloadAndWait();
  EXPECT_THAT(进度失败列表(), IsEmpty());
  EXPECT_NE(进度JSON().find(R"("failures":[],)"), std::string::npos);
}

// How far a walk is: the account's post count in pages of ten (of the timeline only), and the
// time left at the pace of the pages read, once two are.
TEST(DownloadHorizon, PagesFromThePostCountAndTheTimeLeftFromThePace) {
  struct Case {
    const char* label;
    int64_t elapsed, page, posts;
    const char* route;
    bool running;
    int64_t pages, eta, seen = 0;
  } cases[] = {
      {"post count unknown", 30, 4, -1, "时间线", true, 0, -1},
      {"rounded up", 5, 1, 95, "时间线", true, 10, -1},
      {"one page read: no estimate yet", 10, 2, 95, "时间线", true, 10, -1},
      {"two pages read in 20 s, eight left", 20, 3, 95, "时间线", true, 10, 80},
      {"the pages of the count read", 100, 11, 95, "时间线", true, 10, -1},
      {"ended", 20, 3, 95, "时间线", false, 10, -1},
      {"the walk's cap", 20, 3, 5000, "时间线", true, 200, 1980},
      {"the picture wall has pages of its own", 20, 3, 95, "图片墙", true, 0, -1},
      {"the wall: the time left by the posts seen", 30, 3, 95, "图片墙", true, 0, 65, 30},
      {"the wall: one page read, no estimate yet", 10, 2, 95, "图片墙", true, 0, -1, 10},
      {"the wall: more seen than the count says", 30, 4, 23, "图片墙", true, 0, -1, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    时程 程 = 算时程(c.elapsed, c.page, c.posts, c.route, c.running, c.seen);
    EXPECT_EQ(程.已用秒, c.elapsed);
    EXPECT_EQ(程.总页数, c.pages);
    EXPECT_EQ(程.预计秒, c.eta);
  }
}

TEST_F(DownloadTask, PanelKnowsThePostCountFromTheFirstAnswer) {
  servePage(1, R"({"ok":1,"data":{"cardlistInfo":{"total":95,"page":2},"cards":[]}})");
  servePage(2, endAnswer());
  downloadAndWait();
  const std::string json = 进度JSON();
  EXPECT_NE(json.find(R"("totalPosts":95,"totalPages":10,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("ok":true)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("result":"done")"), std::string::npos) << json;
  EXPECT_EQ(正在下载的账号(), "") << "none runs";

  // The panel's last download goes with the account's record row, and only with its own.
  忘记上次下载("42");
  EXPECT_NE(进度JSON().find("\"name\":\"" + fake::kName + "\""), std::string::npos);
  忘记上次下载(fake::kUid);
  EXPECT_NE(进度JSON().find(R"("name":"")"), std::string::npos) << 进度JSON();
}

TEST_F(DownloadTask, BodyCutOffLeavesNoFileUnderItsName) {
  svc().serveFixtureAccount();
  const std::string path = "/large/006zzz1ly1h8u0r1.jpg";
  fake::Answer cut = answerOf(fake::mediaBody(path) + std::string(2000000, 'x'));
  cut.cutAfter = 1000;
  svc().answer(path, cut);
  downloadAndWait();
  std::map<std::string, std::string> expected = fixtureTree(svc());
  expected.erase(fixturePosts()[4].folder + "/1.jpg");
  EXPECT_EQ(accountTree(), expected);
}

TEST_F(DownloadTask, FailingPageIsAskedAgainOnceAfterThePagePause) {
  servePage(1, timelinePage({textPost("1001", "第一页")}));
  servePage(2, timelinePage({textPost("1002", "第二页")}));
  servePage(3, timelinePage({textPost("1003", "第三页")}));
  servePage(4, timelinePage({textPost("1004", "第四页")}, true));
  // Page 3's client is the only one that connects after the pause that follows page 2.
  pauses_.onPause([](size_t index, int64_t) {
    if (index == 1) fake::shared().failConnections(1);
  });
  downloadAndWait();
  EXPECT_EQ(svc().refusedConnections(), 1);
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(2), pageTarget(3), pageTarget(4)));
  EXPECT_THAT(pauses_.pauses(), ElementsAre(1000, 1000, 1000, 1000)) << "the page pause before asking again";
  EXPECT_THAT(tree(userDir()), ElementsAre("无图/2022-12-06 第一页.txt", "无图/2022-12-06 第三页.txt",
                                           "无图/2022-12-06 第二页.txt", "无图/2022-12-06 第四页.txt"));
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

TEST_F(DownloadTask, PageFailingTwiceIsPassedOverAndTheDownloadIsUnfinished) {
  servePage(1, timelinePage({textPost("1001", "第一页")}));
  servePage(2, timelinePage({textPost("1002", "第二页")}, true));
  servePage(3, endAnswer());
  pauses_.onPause([](size_t index, int64_t) {
    if (index == 0) fake::shared().failConnections(2);  // page 2 and its second try
  });
  const int refusedBefore = svc().refusedConnections();
  downloadAndWait();
  EXPECT_EQ(svc().refusedConnections() - refusedBefore, 2);
  EXPECT_THAT(tree(userDir()), ElementsAre("无图/2022-12-06 第一页.txt"));
  EXPECT_THAT(pauses_.pauses(), ElementsAre(1000, 1000, 1000)) << "a page 3 follows the page passed over";
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("1页无法读取"));
  EXPECT_EQ(recordRow().at(2), "半道") << "the next click walks every page again";
}

TEST_F(DownloadTask, AnswersOfAnyOtherKindAreAskedAgainThenPassedOver) {
  struct Row {
    const char* label;
    std::string body;
    int status;
  };
  const Row rows[] = {
      {"ok 0 without the end text", "{\"ok\":0,\"msg\":\"\\u8bf7\\u7a0d\\u540e\"}", 200},
      {"end text without ok 0", "{\"ok\":2,\"msg\":\"\\u8fd9\\u91cc\"}", 200},
      {"the service's error page", "<html><body>出错了</body></html>", 200},
      {"an empty answer", "", 200},
      {"a server error page", "<html>Service Unavailable</html>", 503},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    pauses_.clear();
    std::filesystem::remove_all(路径对象(userDir()));
    servePage(1, r.body, r.status);
    servePage(2, timelinePage({textPost("2001", "后一页")}, true));
    downloadAndWait();
    EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(1), pageTarget(2)));
    EXPECT_THAT(pauses_.pauses(), ElementsAre(1000, 1000));
    EXPECT_TRUE(exists(userDir() + "/无图/2022-12-06 后一页.txt"));
    EXPECT_EQ(取走通知HTML(), unfinishedNotice("1页无法读取"));
    EXPECT_EQ(recordRow().at(2), "半道");
  }
}

// A service that keeps failing, whatever the way, is not walked for ever: three pages in a
// row, each asked twice, then the walk ends with the reason.
TEST_F(DownloadTask, ServiceThatKeepsFailingEndsTheWalkAfterThreePagesWithItsReason) {
  struct Row {
    const char* label;
    fake::Answer answer;
    bool unreachable;
    std::string why;
  };
  const Row rows[] = {
      {"unreachable", answerOf(""), true, "无法连接微博服务，3页无法读取"},
      {"an error answer", answerOf(R"({"ok":0,"msg":"参数错误"})"), false, "微博回答：参数错误，3页无法读取"},
      {"an error answer in markup", answerOf(R"({"ok":0,"msg":"<img src=x onerror=alert(1)>"})"), false,
       "微博回答：<img src=x onerror=alert(1)>，3页无法读取"},
      {"HTML where JSON was asked", answerOf("<html><body>出错了</body></html>", 500), false,
       "微博服务的回答无法读取，3页无法读取"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    pauses_.clear();
    svc().answer("/api/container/getIndex", r.answer);
    const int refusedBefore = svc().refusedConnections();
    if (r.unreachable) svc().failConnections(1000);
    downloadAndWait();
    if (r.unreachable) {
      EXPECT_EQ(svc().refusedConnections() - refusedBefore, 6);
      svc().failConnections(0);
    } else {
      EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(1), pageTarget(2), pageTarget(2),
                                                pageTarget(3), pageTarget(3)));
    }
    const std::string shown = 取走通知HTML();
    EXPECT_EQ(shown, unfinishedNotice(r.why));
    EXPECT_EQ(shown.find("<img"), std::string::npos) << "the service's words are text in the page";
    EXPECT_EQ(recordRow().at(2), "半道");
    EXPECT_EQ(slot(), "");
  }
}

TEST_F(DownloadTask, AccountThatKeepsFailingDoesNotHoldUpTheQueue) {
  Gate gate;
  svc().answer("/api/container/getIndex", answerOf(R"({"ok":0,"msg":"参数错误"})"));
  svc().answer("/api/container/getIndex?page=1&containerid=10760342",
               answerOf(timelinePage({textPost("4201", "别的账号的一条")}, true)));
  pauses_.onPause([&gate](size_t index, int64_t) {
    if (index == 0) gate.waitOpen();
  });
  模具一一响应点击的下载图(fake::kName, "1669879401");
  ASSERT_TRUE(gate.waitReached());
  模具一一响应点击的下载图("别的账号", "42");
  gate.open();
  等待下载任务结束();
  EXPECT_EQ(recordRow("1669879401").at(2), "半道");
  EXPECT_TRUE(isFinishTime(recordRow("42").at(2)));
  EXPECT_TRUE(exists(userDir("别的账号") + "/无图/2022-12-06 别的账号的一条.txt"));
  EXPECT_EQ(取走通知HTML(), finishNotice("别的账号"));
}

// Every account of a queue leaves its run in the history, however it ended; one taken out of
// the queue before its turn never runs and leaves none. The running one cannot be taken out.
TEST_F(DownloadTask, QueueRunsEachLeaveAHistoryRowAndOneTakenOutLeavesNone) {
  Gate gate;
  svc().answer("/api/container/getIndex", answerOf(R"({"ok":0,"msg":"参数错误"})"));
  for (const char* uid : {"42", "43", "44"})
    svc().answer(std::string("/api/container/getIndex?page=1&containerid=107603") + uid,
                 answerOf(timelinePage({textPost(std::string(uid) + "01", "一条")}, true)));
  pauses_.onPause([&gate](size_t index, int64_t) {
    if (index == 0) gate.waitOpen();
  });
  const size_t before = 最近运行(100).size();
  模具一一响应点击的下载图(fake::kName, "1669879401");
  ASSERT_TRUE(gate.waitReached());
  for (const char* uid : {"42", "43", "44"}) 模具一一响应点击的下载图(std::string("号") + uid, uid);
  EXPECT_FALSE(移出队列("1669879401")) << "the running account stays";
  EXPECT_TRUE(移出队列("43"));
  EXPECT_FALSE(移出队列("43")) << "taken out once";
  EXPECT_EQ(查账号任务状态("43"), 账号任务状态::无);
  EXPECT_EQ(查账号任务状态("44"), 账号任务状态::排队中);
  gate.open();
  等待下载任务结束();
  const std::vector<运行记录> runs = 最近运行(100);
  ASSERT_EQ(runs.size() - before, 3u);
  EXPECT_EQ(runs[0].uid, "44");
  EXPECT_EQ(runs[0].结果, 运行结果::完成);
  EXPECT_EQ(runs[0].新存帖数, 1);
  EXPECT_EQ(runs[1].uid, "42");
  EXPECT_EQ(runs[2].uid, "1669879401");
  EXPECT_EQ(runs[2].结果, 运行结果::未完成);
  EXPECT_EQ(runs[2].说明.rfind("下载未完成：微博回答：参数错误", 0), 0u) << runs[2].说明;
  EXPECT_LE(runs[2].开始秒, runs[2].结束秒);
  for (const std::string& target : pagesRequested()) EXPECT_EQ(target.find("10760343"), std::string::npos);
}

// When the answers give the account's post count, the walk never goes far past its last page.
TEST_F(DownloadTask, PagesStopNearTheAccountsPostCount) {
  std::string page = R"({"ok":1,"data":{"cardlistInfo":{"total":25,"page":2},"cards":[)" +
                     timelinePost("Tue Dec 06 11:39:02 +0800 2022", "1001", "每页一样", "B1001", {}) + "]}}";
  svc().answer("/api/container/getIndex", answerOf(page));
  downloadAndWait();
  EXPECT_EQ(pagesRequested().size(), 5u) << "three pages of ten, a quarter more, and two";
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

// A post that has more pictures than any of its answers lists is saved with those it lists,
// and the download ends unfinished so that the next one tries again.
TEST_F(DownloadTask, PostSavedShortEndsTheDownloadUnfinished) {
  svc().answerPrefix("/large/", [] {
    fake::Answer a;
    a.mediaBody = true;
    a.contentType = "image/jpeg";
    return a;
  }());
  std::string pics, show;
  for (int i = 0; i < 9; ++i) {
    const std::string url = R"(https:\/\/wx1.)" + svc().imageHost() + R"(\/large\/p)" + std::to_string(i) + ".jpg";
    pics += std::string(i ? "," : "") + R"({"pid":"p)" + std::to_string(i) + R"(","large":{"url":")" + url + R"("}})";
  }
  servePage(1, R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"created_at":"Tue Dec 06 11:39:02 +0800 2022",)"
               R"("mid":"4851234567890999","bid":"Short1","text":"十三张图","pic_num":13,"pics":[)" +
                   pics + "]}}]}}");
  servePage(2, endAnswer());
  svc().answer("/statuses/show", answerOf(R"({"ok":1,"data":{"mid":"4851234567890999","pics":[)" + pics + "]}}"));
  downloadAndWait();
  EXPECT_EQ(tree(userDir()).size(), 10u) << "the nine listed pictures and the text";
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("1条微博没有下载全"));
  EXPECT_EQ(recordRow().at(2), "半道");
}

// Videos of 2019 answers are addressed in clear on the service's video hosts, which serve
// https too: they are fetched, over https.
TEST_F(DownloadTask, VideoAddressedInClearIsFetchedOverHttps) {
  ASSERT_TRUE(设置下载视频(true));
  fake::Answer video;
  video.mediaBody = true;
  video.contentType = "video/mp4";
  svc().answerPrefix("/o0/", video);
  const std::string clear = R"(http:\/\/f.video.)" + svc().videoHost() + R"(\/o0\/old.mp4?Expires=1)";
  servePage(1, R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"created_at":"06-14",)"
               R"("mid":"4381234567890123","bid":"Old2019","text":"2019年的视频",)"
               R"("page_info":{"type":"video","media_info":{"stream_url":")" +
                   clear + R"("}}}}]}})");
  servePage(2, endAnswer());
  downloadAndWait();
  EXPECT_EQ(readFile(userDir() + "/2019-06-09 2019年的视频/1.mp4"), fake::mediaBody("/o0/old.mp4"));
  ASSERT_EQ(requestsUnder("/o0/").size(), 1u);
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(设置下载视频(false));
}

TEST_F(DownloadTask, EndAnswerOnPageOneFinishesWithNoFiles) {
  servePage(1, endAnswer());
  servePage(2, timelinePage({textPost("3001", "不该读到")}, true));
  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1)));
  EXPECT_FALSE(exists(userDir()));
  EXPECT_THAT(pauses_.pauses(), IsEmpty());
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

TEST_F(DownloadTask, StatusCodeOfATimelineAnswerIsNotExamined) {
  servePage(1, timelinePage({textPost("4001", "错误码也读")}), 500);
  servePage(2, endAnswer(), 404);
  downloadAndWait();
  EXPECT_TRUE(exists(userDir() + "/无图/2022-12-06 错误码也读.txt"));
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(2)));
  EXPECT_EQ(取走通知HTML(), finishNotice());
}

TEST_F(DownloadTask, AccountNamesThatMakeNoFolderGetASafeOne) {
  std::string longName = "a";
  for (int i = 0; i < 100; ++i) longName += "长";  // 301 bytes; byte 255 falls inside a character
  const struct {
    const char* label;
    std::string name, folder;
  } rows[] = {
      {"a name that filters to nothing: the uid", "<>|?", fake::kUid},
      {"a name too long for a file system: cut at a character", longName, longName.substr(0, 253)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    模具一一删除已下载的数据库条目(r.name, fake::kUid);  // each a first download
    servePage(1, timelinePage({textPost("6001", "一条")}, true));
    downloadAndWait(r.name);
    EXPECT_TRUE(exists(cwd() + "/下载图/" + r.folder + "/无图/2022-12-06 一条.txt"));
    EXPECT_EQ(取走通知HTML(), finishNotice(r.name));
  }
}

// A timeline page in GBK goes through the body decoding: names and texts arrive as UTF-8.
TEST_F(DownloadTask, TimelinePageInGbkIsDecoded) {
  std::string utf8 = timelinePage({textPost("7001", "中文标题")}, true);
  std::string gbk = testsupport::gbkOf(utf8);
  ASSERT_EQ(gbk.find("中文"), std::string::npos) << "the body really is GBK";
  servePage(1, gbk);
  downloadAndWait();
  EXPECT_THAT(tree(userDir()), ElementsAre("无图/2022-12-06 中文标题.txt"));
  EXPECT_EQ(readFile(userDir() + "/无图/2022-12-06 中文标题.txt").rfind("中文标题\r\n", 0), 0u);
}

// An answer cut off mid-way is no JSON: it is asked again once, then passed over, and the walk
// does not count as whole.
TEST_F(DownloadTask, CutTimelinePageIsAskedAgainThenPassedOverAndLeftUnfinished) {
  std::string body = timelinePage({textPost("7101", "第一条"), textPost("7102", "第二条")}, true);
  fake::Answer cut = answerOf(body);
  cut.contentType = "application/json; charset=utf-8";
  cut.cutAfter = static_cast<long long>(body.find("第二条"));
  svc().answer(pageTarget(1), cut);
  servePage(2, endAnswer());
  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(1), pageTarget(2)));
  EXPECT_THAT(tree(userDir()), IsEmpty()) << "nothing of a page that cannot be read";
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("1页无法读取"));
  EXPECT_EQ(recordRow().at(2), "半道");
}

// ---------------------------------------------------------------- refusals by the service
// The suite's first wait for a refused page is 2 seconds (harness.cpp); each second of a wait
// is one 1000 ms pause of the sleep seam.

TEST_F(DownloadTask, RefusedPageIsAskedAgainAfterWaitsThatDouble) {
  servePage(1, timelinePage({textPost("5001", "第一页")}));
  fake::Answer page2 = answerOf(timelinePage({textPost("5002", "第二页")}, true));
  svc().answerSequence(pageTarget(2), {answerOf("", 418), answerOf("", 418), page2});
  std::string noticeDuringWait;
  pauses_.onPause([&](size_t index, int64_t) {
    if (index == 1) noticeDuringWait = notice();
  });
  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1), pageTarget(2), pageTarget(2), pageTarget(2)));
  EXPECT_EQ(pauses_.pauses(), std::vector<int64_t>(1 + 2 + 4, 1000)) << "the page pause, then waits of 2 and 4 seconds";
  EXPECT_NE(noticeDuringWait.find("class=\"HongZI\""), std::string::npos) << noticeDuringWait;
  EXPECT_NE(noticeDuringWait.find("微博服务正在限制访问"), std::string::npos) << noticeDuringWait;
  EXPECT_NE(noticeDuringWait.find("第1次等待"), std::string::npos) << noticeDuringWait;
  EXPECT_TRUE(std::regex_search(noticeDuringWait, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] 再试")))
      << noticeDuringWait;
  EXPECT_THAT(tree(userDir()), ElementsAre("无图/2022-12-06 第一页.txt", "无图/2022-12-06 第二页.txt"));
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

TEST_F(DownloadTask, PageStillRefusedAfterFourWaitsEndsTheWalkUnfinished) {
  servePage(1, "", 418);
  servePage(2, timelinePage({textPost("5101", "不该读到")}, true));
  downloadAndWait();
  EXPECT_EQ(pagesRequested(), std::vector<std::string>(5, pageTarget(1))) << "asked once and after each of four waits";
  EXPECT_EQ(pauses_.pauses(), std::vector<int64_t>(2 + 4 + 8 + 16, 1000));
  EXPECT_FALSE(exists(userDir()));
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("微博服务拒绝了访问", fake::kName, true));
  EXPECT_EQ(recordRow().at(2), "半道") << "the next click walks every page again";
  EXPECT_EQ(slot(), "");
}

TEST_F(DownloadTask, StopDuringAWaitEndsTheTaskWithinASecond) {
  servePage(1, "", 418);
  pauses_.onPause([](size_t index, int64_t) {
    if (index == 2) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait();
  EXPECT_EQ(pauses_.pauses(), std::vector<int64_t>(3, 1000)) << "the flag is tested before each second";
  EXPECT_EQ(pagesRequested(), std::vector<std::string>(2, pageTarget(1))) << "asked once more after the first wait";
  EXPECT_EQ(notice().find("下载未完成"), std::string::npos) << "a stop shows no unfinished notice";
  EXPECT_EQ(recordRow().at(2), "半道");
  EXPECT_EQ(slot(), "");
}

TEST_F(DownloadTask, SinceIdOfAPageGoesWithTheNextAndAPageNotReadDropsIt) {
  std::string page1 = timelinePage({textPost("5201", "第一页")});
  page1.replace(page1.find("\"v_p\":42"), 9, "\"v_p\":42,\"since_id\":4851234567890120,");
  servePage(1, page1);
  servePage(2, "", 503);
  servePage(3, timelinePage({textPost("5203", "第三页")}, true));
  downloadAndWait();
  std::vector<fake::Request> pages = svc().requestsTo("/api/container/getIndex");
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].query, "page=1&containerid=107603" + fake::kUid);
  EXPECT_EQ(pages[1].query, "page=2&containerid=107603" + fake::kUid + "&since_id=4851234567890120");
  EXPECT_EQ(pages[2].query, pages[1].query) << "asked again as it was";
  EXPECT_EQ(pages[3].query, "page=3&containerid=107603" + fake::kUid);
}

TEST_F(DownloadTask, GatedServiceGetsVisitorCookiesAndTheSameTree) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 2);
  svc().tooManyOnce(pageTarget(2));
  downloadAndWait();
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  EXPECT_GE(svc().visitorCookiesIssued(), 2) << "the first visitor cookie wore out and was renewed";
  const std::string mobileSite = "https://" + svc().mobileHost() + "/";
  for (const fake::Request& r : svc().requests()) {
    bool media = r.path.rfind("/large/", 0) == 0 || r.path.rfind("/media/", 0) == 0;
    if (media) {
      EXPECT_EQ(r.header("Referer"), mobileSite) << r.target;
      EXPECT_EQ(r.header("Cookie"), "") << r.target << " goes to the picture host: no cookie";
    }
    if (r.path == "/api/container/getIndex") {
      EXPECT_EQ(r.header("Referer"), mobileSite + "u/" + fake::kUid) << r.target;
      EXPECT_EQ(r.header("X-Requested-With"), "XMLHttpRequest");
      EXPECT_EQ(r.header("MWeibo-Pwa"), "1");
    }
  }
  // What the walk asked for, by endpoint.
  std::map<std::string, int> perEndpoint;
  for (const fake::Request& r : svc().requests()) {
    std::string path = r.path;
    for (const char* prefix : {"/large/", "/media/", "/detail/"})
      if (path.rfind(prefix, 0) == 0) path = prefix;
    ++perEndpoint[r.method + " " + path];
  }
  for (const auto& [endpoint, count] : perEndpoint) std::cout << "  " << endpoint << ": " << count << "\n";
  EXPECT_EQ(perEndpoint["POST /visitor/genvisitor"], perEndpoint["GET /visitor/visitor"]);
}

// ---------------------------------------------------------------- the slot and the stop flag

// A click while a task runs: the running account again, or one queued already, is refused;
// another account is queued and runs when the first has finished.
TEST_F(DownloadTask, SecondClickQueuesAnotherAccountAndRefusesTheSameOne) {
  Gate gate;
  serveFixtureAccountHeldAtFirstPause(gate);
  fake::Answer empty = answerOf("{\"ok\":0,\"msg\":\"这里还没有内容\",\"data\":{\"cards\":[]}}");
  svc().answer("/api/container/getIndex?page=1&containerid=10760342", empty);
  模具一一响应点击的下载图(fake::kName, fake::kUid);
  ASSERT_TRUE(gate.waitReached());
  模具一一响应点击的下载图(fake::kName, fake::kUid);
  EXPECT_EQ(notice(), kRefusal) << "the running account";
  模具一一响应点击的下载图("别的账号", "42");
  EXPECT_EQ(notice(), "<h4 class=\"LuZi\">&nbsp;&nbsp;已加入下载队列（第1个）：别的账号<br />\n\t\t</h4>");
  EXPECT_NE(进度JSON().find("\"queue\":[\"别的账号\"]"), std::string::npos) << 进度JSON();
  模具一一响应点击的下载图("别的账号", "42");
  EXPECT_EQ(notice(), kRefusal) << "an account queued already";
  EXPECT_EQ(slot(), "占用");
  gate.open();
  等待下载任务结束();
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_EQ(取走通知HTML(), finishNotice("别的账号")) << "the queued account ran last";
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  EXPECT_TRUE(isFinishTime(recordRow("42").at(2)));
  EXPECT_EQ(svc().requestsTo("/api/container/getIndex").size(), 3u);
  EXPECT_EQ(slot(), "");
  EXPECT_NE(进度JSON().find("\"running\":false,\"name\":\"别的账号\""), std::string::npos) << 进度JSON();
}

TEST_F(DownloadTask, ClicksArrivingTogetherStartOneTask) {
  Gate gate;
  serveFixtureAccountHeldAtFirstPause(gate);
  std::atomic<bool> go{false};
  std::vector<std::thread> clicks;
  for (int i = 0; i < 8; ++i)
    clicks.emplace_back([&go] {
      while (!go.load()) std::this_thread::yield();
      模具一一响应点击的下载图(fake::kName, fake::kUid);
    });
  go = true;
  for (std::thread& t : clicks) t.join();
  ASSERT_TRUE(gate.waitReached());
  EXPECT_EQ(notice(), kRefusal) << "the clicks after the first were refused";
  gate.open();
  等待下载任务结束();
  EXPECT_EQ(svc().requestsTo("/api/container/getIndex").size(), 2u);
  EXPECT_EQ(全局->总已下载库序号一整数.load(), 1);
}

TEST_F(DownloadTask, StopDuringAFileEndsItsTransferAndKeepsNothingOfIt) {
  svc().serveFixtureAccount();
  const std::string path = "/large/006abc1ly1h8u0a1.jpg";
  // About a minute of body at 20 KB a second: only the stop can end it early.
  fake::Answer slow = answerOf(fake::mediaBody(path) + std::string(1200000, 'z'));
  slow.chunkBytes = 20000;
  slow.chunkPauseMs = 1000;
  svc().answer(path, slow);
  std::thread stopper([&] {
    for (int i = 0; i < 6000 && svc().requestsTo(path).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // part of the body has arrived
    存文本(&记录::停止下载一文本, "停止");                        // what the stop action does
  });
  downloadAndWait();
  stopper.join();
  std::string post = userDir() + "/" + fixturePosts()[0].folder;
  EXPECT_FALSE(exists(post + "/1.jpg")) << "nothing of the cut file under its name";
  EXPECT_THAT(tree(post), ElementsAre(fixturePosts()[0].text + ".txt")) << "nor a temporary file";
  EXPECT_THAT(pauses_.pauses(), IsEmpty()) << "no pause after a stopped transfer";
  EXPECT_THAT(mediaRequested(), ElementsAre(path)) << "nothing further is fetched";
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1)));
  EXPECT_EQ(recordRow().at(2), "半道");
  EXPECT_EQ(slot(), "");
  EXPECT_EQ(notice(), startNotice()) << "no progress or finish notice after a stop";
  EXPECT_EQ(取文本(&记录::停止下载一文本), "停止") << "the flag stays until the next task starts";
}

TEST_F(DownloadTask, ClickBeforeTheOldTaskNoticedTheStopIsRefused) {
  Gate gate;
  serveFixtureAccountHeldAtFirstPause(gate);
  模具一一响应点击的下载图(fake::kName, fake::kUid);
  ASSERT_TRUE(gate.waitReached());
  存文本(&记录::停止下载一文本, "停止");
  模具一一响应点击的下载图(fake::kName, fake::kUid);
  EXPECT_EQ(notice(), kRefusal);
  gate.open();
  等待下载任务结束();
  EXPECT_EQ(slot(), "");
  EXPECT_EQ(recordRow().at(2), "半道");
  EXPECT_EQ(mediaRequested().size(), 1u);

  pauses_.onPause({});
  模具一一响应点击的下载图(fake::kName, fake::kUid);
  EXPECT_EQ(notice(), startNotice());
  等待下载任务结束();
  EXPECT_EQ(取文本(&记录::停止下载一文本), "") << "the new task's page loop emptied the flag";
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

// A stop that comes right after the click, before the task's thread has begun its walk,
// holds: the start empties the flag before the click returns, not when the walk begins.
TEST_F(DownloadTask, StopRightAfterTheStartHolds) {
  svc().serveFixtureAccount();
  模具一一响应点击的下载图(fake::kName, fake::kUid);
  存文本(&记录::停止下载一文本, "停止");
  等待下载任务结束();
  EXPECT_THAT(mediaRequested(), IsEmpty());
  EXPECT_LE(pagesRequested().size(), 1u);
  EXPECT_EQ(recordRow().at(2), "半道");
  EXPECT_EQ(slot(), "");
}

TEST_F(DownloadTask, StopAfterTheLastPageBeforeTheEndStepCountsAsAStop) {
  svc().serveFixtureAccount();
  size_t last = fixturePauses().size() - 1;
  pauses_.onPause([last](size_t index, int64_t) {
    if (index == last) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait();
  EXPECT_EQ(accountTree(), fixtureTree(svc())) << "every post was handled";
  EXPECT_EQ(recordRow().at(2), "半道");
  EXPECT_EQ(notice(), fixtureProgressNotices().back());
  EXPECT_EQ(slot(), "");
}

// The cap may leave pages unread: the download ends unfinished and the record stays "半道", so
// that a later one walks on rather than stopping at the posts it saved.
TEST_F(DownloadTask, TwoHundredPagesAtMostAndTheCapEndsUnfinished) {
  fake::Answer empty = answerOf(timelinePage({}));
  svc().answer("/api/container/getIndex", empty);  // every page: ok, no posts, never the last
  downloadAndWait();
  std::vector<std::string> expected;
  for (int page = 1; page <= 200; ++page) expected.push_back(pageTarget(page));
  EXPECT_EQ(pagesRequested(), expected);
  EXPECT_EQ(pauses_.pauses(), std::vector<int64_t>(199, 1000)) << "one second between pages, none after the last";
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("页数超过上限"));
  EXPECT_EQ(recordRow().at(2), "半道");
}

TEST_F(DownloadTask, PageAddressCarriesPageNumberAndContainer) {
  svc().answer(pageTarget(1, "123"), answerOf(timelinePage({})));
  svc().answer(pageTarget(2, "123"), answerOf(endAnswer()));
  模具一一遍历微博用户的页数("某人", "123", "");
  std::vector<fake::Request> pages = svc().requestsTo("/api/container/getIndex");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].target, "/api/container/getIndex?page=2&containerid=107603123");
  EXPECT_EQ(pages[1].host, svc().mobileHost());
}

TEST_F(DownloadTask, PageLoopEmptiesTheStopFlagWhenItStarts) {
  servePage(1, endAnswer());
  存文本(&记录::停止下载一文本, "停止");
  模具一一遍历微博用户的页数(fake::kName, fake::kUid, "");
  EXPECT_EQ(取文本(&记录::停止下载一文本), "");
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1)));
}

TEST_F(DownloadTask, KeyWithoutNameAndUidDoesNothing) {
  for (const char* key : {"XiaZaiTu", "XiaZaiTu&only-a-name"}) {
    A1模具一一提取网页表单数据({{key, {""}}});
    等待下载任务结束();
    EXPECT_EQ(slot(), "") << key;
    EXPECT_EQ(notice(), "") << key;
  }
  EXPECT_TRUE(svc().requests().empty());
}

// Page requests run beside the task: they take the notice and read the slot while the task
// writes them; each value seen is one whole text (ThreadSanitizer watches the accesses).
TEST_F(DownloadTask, PageRequestsDuringADownloadSeeWholeNotices) {
  svc().serveFixtureAccount();
  std::set<std::string> allowed = {startNotice(), finishNotice()};
  for (const std::string& n : fixtureProgressNotices()) allowed.insert(n);
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  std::thread pages([&] {
    while (!done.load()) {
      std::string n = 取走通知HTML();
      if (!n.empty()) seen.push_back(n);
      if (slot() != "占用" && slot() != "") seen.push_back("bad slot");
      std::this_thread::yield();
    }
  });
  downloadAndWait();
  done = true;
  pages.join();
  std::string rest = 取走通知HTML();
  if (!rest.empty()) seen.push_back(rest);
  ASSERT_FALSE(seen.empty());
  for (const std::string& n : seen) EXPECT_TRUE(allowed.count(n)) << n;
  EXPECT_EQ(seen.back(), finishNotice());
}

}  // namespace

// ---------------------------------------------------------------- today's answers

namespace {

// The tree a download of the 2026 account leaves, as "path below the account's folder"; with
// videos, the two video posts get folders of their own instead of texts in 无图.
std::vector<std::string> tree2026(bool videos) {
  std::vector<std::string> t = {
      "2026-01-30 原作者的一张图/1.jpg",
      "2026-01-30 原作者的一张图/2026-01-30 原作者的一张图.txt",
      "2026-02-06 只写了昨天的日期/1.jpg",
      "2026-02-06 只写了昨天的日期/2026-02-06 只写了昨天的日期.txt",
      "2026-02-07 同一天同样开头的两条微博，这是 Pa2026L12/1.jpg",
      "2026-02-07 同一天同样开头的两条微博，这是 Pa2026L12/2026-02-07 同一天同样开头的 Pa2026L12.txt",
      "2026-02-07 同一天同样开头的两条微博，这是/1.jpg",
      "2026-02-07 同一天同样开头的两条微博，这是/2026-02-07 同一天同样开头的.txt",
      "2026-02-11 图片写成对象/1.jpg",
      "2026-02-11 图片写成对象/2.jpg",
      "2026-02-11 图片写成对象/2026-02-11 图片写成对象.txt",
      "2026-02-12 一段很长的文字开头 ...全文/1.jpg",
      "2026-02-12 一段很长的文字开头 ...全文/2026-02-12 一段很长的文字开.txt",
      "2026-02-14 旧式的实况照片/1.jpg",
      "2026-02-14 旧式的实况照片/2.mov",
      "2026-02-14 旧式的实况照片/2026-02-14 旧式的实况照片.txt",
      "2026-02-14 旧式的实况照片/3.jpg",
      "2026-02-14 旧式的实况照片/4.jpg",
      "2026-02-14 旧式的实况照片/5.mov",
      "2026-02-14 旧式的实况照片/6.mov",
      "2026-02-15 会动的照片 第二行/1.jpg",
      "2026-02-15 会动的照片 第二行/2.mov",
      "2026-02-15 会动的照片 第二行/2026-02-15 会动的照片 第二.txt",
      "2026-02-15 会动的照片 第二行/3.jpg",
      "2026-02-16 二月的第一组照片，海边的早晨/1.jpg",
      "2026-02-16 二月的第一组照片，海边的早晨/2.jpg",
      "2026-02-16 二月的第一组照片，海边的早晨/2026-02-16 二月的第一组照片.txt",
      "无图/2026-02-10 转发一下 @.txt",
  };
  for (int i = 1; i <= 12; ++i) t.push_back("2026-02-13 十二张图，时间线只列九张/" + std::to_string(i) + ".jpg");
  t.push_back("2026-02-13 十二张图，时间线只列九张/2026-02-13 十二张图，时间线.txt");
  if (videos) {
    t.insert(t.end(),
             {"2026-02-08 两段视频/1.mp4", "2026-02-08 两段视频/2.mp4", "2026-02-08 两段视频/2026-02-08 两段视频.txt",
              "2026-02-09 一段视频/1.mp4", "2026-02-09 一段视频/2026-02-09 一段视频.txt"});
  } else {
    t.insert(t.end(), {"无图/2026-02-08 两段视频.txt", "无图/2026-02-09 一段视频.txt"});
  }
  std::sort(t.begin(), t.end());
  return t;
}

}  // namespace

TEST_F(DownloadTask, AccountOf2026WithoutVideos) {
  svc().serve2026Account();
  downloadAndWait(fake::k2026Name, fake::k2026Uid);
  const std::string dir = userDir(fake::k2026Name);
  EXPECT_EQ(tree(dir), tree2026(false));
  EXPECT_EQ(取走通知HTML(), finishNotice(fake::k2026Name));
  EXPECT_TRUE(isFinishTime(recordRow(fake::k2026Uid).at(2)));
  const std::string site = "https://" + svc().siteHost() + "/";
  EXPECT_EQ(readFile(dir + "/2026-02-16 二月的第一组照片，海边的早晨/1.jpg"),
            fake::mediaBody("/large/008aaa1ly1i00a01.jpg"))
      << "a width address is asked for at the original size";
  EXPECT_EQ(readFile(dir + "/2026-02-16 二月的第一组照片，海边的早晨/2.jpg"),
            fake::mediaBody("/mw2000/008aaa1ly1i00a02.jpg"))
      << "and as listed when the original size is refused";
  EXPECT_TRUE(svc().requestsTo("/large/007cover0topic1.jpg").empty()) << "a topic cover is no picture";
  EXPECT_EQ(readFile(dir + "/2026-02-13 十二张图，时间线只列九张/12.jpg"),
            fake::mediaBody("/large/008aaa1ly1i00d11.jpg"));
  EXPECT_TRUE(svc().requestsTo("/detail/" + fake::k2026TwelveMid).empty()) << "statuses/show listed all twelve";
  EXPECT_EQ(readFile(dir + "/2026-02-12 一段很长的文字开头 ...全文/2026-02-12 一段很长的文字开.txt"),
            "一段很长的文字开头，后面还有很多很多字。\n第二段也在这里 😀 完\r\n" + site + fake::k2026Uid + "/Pa2026E5");
  EXPECT_EQ(readFile(dir + "/2026-01-30 原作者的一张图/2026-01-30 原作者的一张图.txt"),
            "原作者的一张图\r\n" + site + "5550001/Pb2026G7")
      << "the original of a repost is linked under its author";
  EXPECT_EQ(readFile(dir + "/无图/2026-02-10 转发一下 @.txt"),
            "转发一下 //@原作者:看看\r\n" + site + fake::k2026Uid + "/Pa2026H8");
  EXPECT_EQ(readFile(dir + "/2026-02-14 旧式的实况照片/2.mov"), fake::mediaBody("/media/play"));
  EXPECT_TRUE(requestsUnder("/o0/").empty()) << "no video unless asked for";
}

TEST_F(DownloadTask, AccountOf2026WithVideos) {
  ASSERT_TRUE(设置下载视频(true));
  EXPECT_TRUE(下载视频已开());
  svc().serve2026Account();
  downloadAndWait(fake::k2026Name, fake::k2026Uid);
  const std::string dir = userDir(fake::k2026Name);
  EXPECT_EQ(tree(dir), tree2026(true));
  EXPECT_EQ(readFile(dir + "/2026-02-09 一段视频/1.mp4"), fake::mediaBody("/o0/004vvv01best.mp4")) << "the largest MP4";
  EXPECT_EQ(readFile(dir + "/2026-02-08 两段视频/2.mp4"), fake::mediaBody("/o0/004vvv02two.mp4"));
  for (const fake::Request& r : requestsUnder("/o0/")) EXPECT_NE(r.header("Referer"), "") << r.target;
  EXPECT_TRUE(设置下载视频(false));
  EXPECT_FALSE(下载视频已开());
}

TEST_F(DownloadTask, RefreshOf2026StopsAtTwoSavedPostsAFirstDownloadDoesNot) {
  svc().serve2026Account();
  downloadAndWait(fake::k2026Name, fake::k2026Uid);
  svc().clearRequests();
  downloadAndWait(fake::k2026Name, fake::k2026Uid);
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1, fake::k2026Uid))) << "a refresh ends at two saved posts";
  EXPECT_THAT(mediaRequested(), IsEmpty());
  // Without a record (a tree kept when its record was deleted) every page is walked.
  模具一一删除已下载的数据库条目(fake::k2026Name, fake::k2026Uid);
  svc().clearRequests();
  downloadAndWait(fake::k2026Name, fake::k2026Uid);
  EXPECT_EQ(pagesRequested().size(), 2u) << "the second page is the last";
  EXPECT_EQ(tree(userDir(fake::k2026Name)), tree2026(false)) << "nothing saved twice";
}

// With videos on, an update of an account whose last complete walk had them off (or whose
// record is older than the per-account video setting) walks every page once, as a resume does,
// and fetches only the videos; the update after that stops at two saved posts again.
TEST_F(DownloadTask, UpdateAfterVideosWereSwitchedOnFillsInTheVideos) {
  struct Row {
    const char* label;
    bool videosBefore;     // the setting of the first download
    bool forgetSetting;    // the record holds no video setting for the account (an older version's)
    bool walksEveryPage;   // the update after switching videos on
    size_t videosFetched;  // by that update
  };
  const Row rows[] = {
      {"downloaded with videos off", false, false, true, 3},
      {"a record that does not say: walked once, nothing fetched", true, true, true, 0},
      {"downloaded with videos on", true, false, false, 0},
  };
  const std::string name = fake::k2026Name, uid = fake::k2026Uid;
  const std::string fillIn = "（补下视频：每页都走了一遍，只下载了缺的）";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    pauses_.clear();
    std::filesystem::remove_all(路径对象(userDir(name)));
    模具一一删除已下载的数据库条目(name, uid);
    取走通知HTML();
    svc().serve2026Account();
    ASSERT_TRUE(设置下载视频(r.videosBefore));
    downloadAndWait(name, uid);
    ASSERT_TRUE(isFinishTime(recordRow(uid).at(2)));
    if (r.forgetSetting)
      模具一一内嵌一数据库执行("DELETE FROM `设置一表` WHERE `名称列` = ?", {"视频:" + uid},
                               全局->内嵌一已下载一数据库连接池.get());

    ASSERT_TRUE(设置下载视频(true));
    svc().clearRequests();
    downloadAndWait(name, uid);
    const std::vector<fake::Request> videos = requestsUnder("/o0/");
    EXPECT_EQ(videos.size(), r.videosFetched);
    EXPECT_EQ(mediaRequested().size(), videos.size()) << "no picture fetched again";
    if (r.walksEveryPage) {
      EXPECT_EQ(pagesRequested().size(), 2u) << "every page, as the first download";
      EXPECT_EQ(取走通知HTML(), 模具一一返回下载图一上部通知源码("成功", "图片已经下载完成." + fillIn, name));
    } else {
      EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1, uid)));
      EXPECT_EQ(取走通知HTML(), updateNotice(0, 0, name));
    }
    EXPECT_EQ(tree(userDir(name)), tree2026(true)) << "the texts of the video posts moved out of 无图";

    svc().clearRequests();
    downloadAndWait(name, uid);
    EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1, uid))) << "the next update stops early again";
    EXPECT_THAT(mediaRequested(), IsEmpty());
    EXPECT_EQ(取走通知HTML(), updateNotice(0, 0, name));
  }
  EXPECT_TRUE(设置下载视频(false));
}

namespace {

// A post's data file read back with simdjson.
class DataFile {
 public:
  explicit DataFile(const std::string& path) : text_(readFile(path)) {
    parsed_ = parser_.parse(text_).get(root_) == simdjson::SUCCESS;
  }
  bool parsed() const { return parsed_; }
  // The value at a JSON pointer ("/user/id") as simdjson writes it minified, or "absent".
  std::string operator[](const char* pointer) const {
    simdjson::dom::element e;
    if (!parsed_ || root_.at_pointer(pointer).get(e) != simdjson::SUCCESS) return "absent";
    return simdjson::minify(e);
  }
  // The text at a JSON pointer, or "absent" when there is no text there.
  std::string text(const char* pointer) const {
    std::string_view v;
    if (!parsed_ || root_.at_pointer(pointer).get_string().get(v) != simdjson::SUCCESS) return "absent";
    return std::string(v);
  }
  // The names of the top-level members, in the file's order.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    simdjson::dom::object o;
    if (parsed_ && root_.get_object().get(o) == simdjson::SUCCESS)
      for (auto field : o) out.emplace_back(field.key);
    return out;
  }

 private:
  std::string text_;
  simdjson::dom::parser parser_;
  simdjson::dom::element root_;
  bool parsed_ = false;
};

// A time of the service's answers (China's time, UTC+8) as a Unix second.
int64_t chinaTime(int y, unsigned m, unsigned d, int h, int mi, int sec) {
  using namespace std::chrono;
  const sys_seconds t = sys_days{year{y} / month{m} / day{d}} + hours{h - 8} + minutes{mi} + seconds{sec};
  return t.time_since_epoch().count();
}

}  // namespace

// The data files of the fixture account's picture post, live photo, repost and reposted
// original, and of a post whose text holds what JSON must escape, parsed back and compared
// with what the answers said. A post whose data file went missing gets it again.
TEST_F(DownloadTask, DataFilesSayWhatThePostSaid) {
  ASSERT_TRUE(设置保存资料(true));
  svc().serveFixtureAccount();
  downloadAndWait();
  const std::string site = "https://" + svc().siteHost() + "/";
  const std::string img = "https://wx1." + svc().imageHost();
  const std::string author = R"({"id":"1669879400","screen_name":"示例摄影师"})";
  const std::string counts = R"(3|5|42)";
  const struct {
    const char* label;
    std::string file;  // below the account's folder
    std::vector<std::pair<const char*, std::string>> members;
  } rows[] = {
      {"a picture post",
       "2022-12-06 今天天气不错，去海边走了走 #/2022-12-06 今天天气不错，去.json",
       {{"/id", R"("4851234567890123")"},
        {"/mid", R"("4851234567890123")"},
        {"/bid", R"("Mabcde1")"},
        {"/url", "\"" + site + "1669879400/Mabcde1\""},
        {"/created_at", R"("2022-12-06T11:39:02+08:00")"},
        {"/text", R"("今天天气不错，去海边走了走 #旅行# ")"},
        {"/source", R"("iPhone 13")"},
        {"/region_name", "absent"},
        {"/user", author},
        {"/retweeted", "absent"},
        {"/media", "[{\"file\":\"1.jpg\",\"kind\":\"picture\",\"pid\":\"006abc1ly1h8u0a1\",\"url\":\"" + img +
                       "/large/006abc1ly1h8u0a1.jpg\",\"width\":1080,\"height\":1440},"
                       "{\"file\":\"2.jpg\",\"kind\":\"picture\",\"pid\":\"006abc1ly1h8u0a2\",\"url\":\"" +
                       img + "/large/006abc1ly1h8u0a2.jpg\",\"width\":1080,\"height\":1440}]"}}},
      {"a live photo: its picture, then its clip",
       "2022-12-04 实况照片 第二行/2022-12-04 实况照片 第二行.json",
       {{"/text", R"("实况照片\n第二行")"},
        {"/created_at", R"("2022-12-04T09:00:00+08:00")"},
        {"/media/0/kind", R"("picture")"},
        {"/media/0/pid", R"("006abc1ly1h8u0c1")"},
        {"/media/1", "{\"file\":\"2.mov\",\"kind\":\"live\",\"url\":\"https://video." + svc().siteHost() +
                         "/media/play?livephoto=https%3A%2F%2Flivephoto.us." + svc().imageHost() +
                         "%2F000abc1lgx08u0c1.mov\"}"},
        {"/media/2", "absent"}}},
      {"a repost: its own text, the post it passes on",
       "无图/2022-12-03 转发微博.json",
       {{"/bid", R"("Mabcde4")"},
        {"/url", "\"" + site + "1669879400/Mabcde4\""},
        {"/retweeted",
         R"({"mid":"4851234567890001","bid":"Mzzzzz1","user":{"id":"2803301701","screen_name":"原作者"}})"},
        {"/media", "[]"}}},
      {"the reposted original, linked under its author",
       "2022-12-03 被转发的原微博/2022-12-03 被转发的原微博.json",
       {{"/url", "\"" + site + "2803301701/Mzzzzz1\""},
        {"/user", R"({"id":"2803301701","screen_name":"原作者"})"},
        {"/retweeted", "absent"},
        {"/media/0/file", R"("1.jpg")"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    DataFile data(userDir() + "/" + r.file);
    ASSERT_TRUE(data.parsed()) << readFile(userDir() + "/" + r.file);
    for (const auto& [pointer, value] : r.members) EXPECT_EQ(data[pointer], value) << pointer;
    EXPECT_EQ(data["/reposts_count"] + "|" + data["/comments_count"] + "|" + data["/attitudes_count"], counts);
  }
  EXPECT_THAT(DataFile(userDir() + "/" + rows[0].file).keys(),
              ElementsAre("id", "mid", "bid", "url", "created_at", "text", "source", "reposts_count", "comments_count",
                          "attitudes_count", "user", "media"))
      << "in this order, a member the answer lacks left out";
  EXPECT_EQ(DataFile(userDir() + "/2022-12-02 十二张图的一条微博/2022-12-02 十二张图的一条微.json")["/media/11/file"],
            R"("12.jpg")");

  // A post resumed without its data file gets it again, the same.
  const std::string first = userDir() + "/" + rows[0].file;
  const std::string before = readFile(first);
  删除文件(first);
  downloadAndWait();
  EXPECT_EQ(readFile(first), before);

  // A text with quotes, backslashes, an emoji, an entity, a tab and a line break.
  const std::string uid = "1234567001", name = "转义测试";
  fake::Answer page =
      answerOf(R"({"ok":1,"data":{"cardlistInfo":{"visible_type":0},"cards":[{"card_type":9,"mblog":{)"
               R"("created_at":"Fri Dec 02 18:00:00 +0800 2022","id":4851234567899999,"mid":"4851234567899999",)"
               R"("bid":"Esc0001","source":"<a>网页</a>","region_name":"发布于 上海","reposts_count":"100万+",)"
               R"("comments_count":0,"user":{"id":1234567001,"screen_name":"转义\"测试\""},)"
               R"("text":"转义测试一二三四：他说\"你好\"，C:\\temp\\x，\ud83d\ude00 A&amp;B<br \/>第二行\t制表"}}]}})");
  page.contentType = "application/json; charset=utf-8";
  svc().answer(pageTarget(1, uid), page);
  downloadAndWait(name, uid);
  DataFile escaped(userDir(name) + "/无图/2022-12-02 转义测试一二三四.json");
  ASSERT_TRUE(escaped.parsed()) << readFile(userDir(name) + "/无图/2022-12-02 转义测试一二三四.json");
  EXPECT_EQ(escaped.text("/text"), "转义测试一二三四：他说\"你好\"，C:\\temp\\x，😀 A&B\n第二行\t制表");
  EXPECT_NE(readFile(userDir(name) + "/无图/2022-12-02 转义测试一二三四.json").find(R"(😀 A&B\n第二行\t制表")"),
            std::string::npos)
      << "written as a person reads it: the emoji, \"&\" and the short escapes as they are";
  EXPECT_EQ(escaped.text("/text") + "\r\n" + site + uid + "/Esc0001",
            readFile(userDir(name) + "/无图/2022-12-02 转义测试一二三四.txt"))
      << "the text as the text file holds it";
  EXPECT_EQ(escaped["/id"], R"("4851234567899999")");
  EXPECT_EQ(escaped["/created_at"], R"("2022-12-02T18:00:00+08:00")");
  EXPECT_EQ(escaped.text("/source"), "<a>网页</a>");
  EXPECT_EQ(escaped.text("/region_name"), "发布于 上海");
  EXPECT_EQ(escaped["/reposts_count"], R"("100万+")") << "a count the service writes as a text stays one";
  EXPECT_EQ(escaped["/comments_count"], "0");
  EXPECT_EQ(escaped["/attitudes_count"], "absent");
  EXPECT_EQ(escaped.text("/user/screen_name"), "转义\"测试\"");
  EXPECT_TRUE(设置保存资料(false));
}

// Every file a download writes carries its post's time; a file that was there keeps its own.
TEST_F(DownloadTask, NewFilesGetThePostsTimeAndFilesThereKeepTheirs) {
  ASSERT_TRUE(设置保存资料(true));
  svc().serveFixtureAccount();
  const std::map<std::string, int64_t> posted = {
      {"Mabcde1", chinaTime(2022, 12, 6, 11, 39, 2)}, {"Mabcde2", chinaTime(2022, 12, 5, 20, 15, 0)},
      {"Mabcde3", chinaTime(2022, 12, 4, 9, 0, 0)},   {"Mabcde4", chinaTime(2022, 12, 3, 10, 30, 0)},
      {"Mzzzzz1", chinaTime(2022, 12, 3, 8, 0, 0)},   {"Mabcde5", chinaTime(2022, 12, 2, 18, 0, 0)},
      {"Mabcde6", chinaTime(2022, 12, 1, 7, 45, 0)},
  };
  const std::string there = "2022-12-06 今天天气不错，去海边走了走 #/1.jpg";
  创建目录(userDir() + "/2022-12-06 今天天气不错，去海边走了走 #");
  testsupport::writeFile(userDir() + "/" + there, "a picture from before");
  testsupport::setModified(userDir() + "/" + there, 1600000000);
  downloadAndWait();

  std::map<std::string, int64_t> expected;
  for (const FixturePost& p : fixturePosts()) {
    const int64_t t = posted.at(p.bid);
    expected[p.folder + "/" + p.text + ".txt"] = expected[p.folder + "/" + p.text + ".json"] = t;
    for (const auto& [file, path] : p.media) expected[p.folder + "/" + file] = t;
  }
  expected[there] = 1600000000;
  std::map<std::string, int64_t> found;
  for (const std::string& f : tree(userDir())) {
    int64_t modified = 0;
    EXPECT_TRUE(修改秒时间(userDir() + "/" + f, modified)) << f;
    found[f] = modified;
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(readFile(userDir() + "/" + there), "a picture from before");
  EXPECT_TRUE(设置保存资料(false));
}

// A post's folder, its data file's created_at and its files' times tell one time, read once:
// a time that never was gives the mid's (its date and created_at agree), one far ahead is not
// set on files (they keep the time they were written), and a number too big for any field
// costs that field only, not its page.
TEST_F(DownloadTask, FolderDateCreatedAtAndFileTimesAgree) {
  ASSERT_TRUE(设置保存资料(true));
  svc().answerPrefix("/large/", [] {
    fake::Answer a;
    a.mediaBody = true;
    a.contentType = "image/jpeg";
    return a;
  }());
  const int64_t midSecond = chinaTime(2023, 3, 1, 10, 0, 0);
  const int64_t written = -1;  // the file keeps the time it was written
  const struct {
    const char* createdAt;
    const char* text;
    const char* date;       // of the folder and its files' names
    const char* createdIn;  // created_at in the data file
    int64_t modified;
  } rows[] = {
      {"Fri Dec 02 18:00:00 +0800 2022", "平常一天", "2022-12-02", R"("2022-12-02T18:00:00+08:00")",
       chinaTime(2022, 12, 2, 18, 0, 0)},
      {"Wed Jan 01 00:00:00 +0800 2200", "将来一天", "2200-01-01", R"("2200-01-01T00:00:00+08:00")", written},
      {"Mon Jan 01 00:00:00 +0000 0001", "元年一天", "0001-01-01", R"("0001-01-01T00:00:00+00:00")", written},
      {"Sat Jan 01 00:00:00 +0000 0000", "零年一天", "2023-03-01", R"("2023-03-01T10:00:00+08:00")", midSecond},
      {"Thu Feb 30 10:00:00 +0800 2023", "二月三十", "2023-03-01", R"("2023-03-01T10:00:00+08:00")", midSecond},
      {"Sat Dec 31 23:59:60 +0800 2022", "六十秒钟", "2023-03-01", R"("2023-03-01T10:00:00+08:00")", midSecond},
      {"Fri Dec 02 24:00:00 +0800 2022", "二十四时", "2023-03-01", R"("2023-03-01T10:00:00+08:00")", midSecond},
      {"Fri Dec 02 18:00:00 +2400 2022", "偏移过大", "2023-03-01", R"("2023-03-01T10:00:00+08:00")", midSecond},
  };
  std::vector<std::string> posts;
  int n = 0;
  for (const auto& r : rows) {
    const std::string mid = std::to_string(((midSecond - 515483463) << 22) + ++n);
    posts.push_back(timelinePost(r.createdAt, mid, r.text, "Bd" + std::to_string(n),
                                 {imageUrl("/large/d" + std::to_string(n) + ".jpg")}));
  }
  // Its neighbours are the posts above: one number beyond 64 bits must not cost them.
  std::string big = timelinePost("Fri Dec 02 19:00:00 +0800 2022", "4851234567890999", "大数一条", "BdBig",
                                 {imageUrl("/large/big.jpg")});
  big = 全部替换(big, R"("source":"x")", R"("source":"x","attitudes_count":18446744073709551616)");
  posts.insert(posts.begin() + 1, big);
  servePage(1, timelinePage(posts, true));
  const int64_t before = 当前秒时间();
  downloadAndWait();
  const int64_t after = 当前秒时间();

  for (const auto& r : rows) {
    SCOPED_TRACE(r.createdAt);
    const std::string name = std::string(r.date) + " " + r.text;
    const std::string folder = userDir() + "/" + name;
    DataFile data(folder + "/" + name + ".json");
    ASSERT_TRUE(data.parsed()) << testing::PrintToString(tree(userDir()));
    EXPECT_EQ(data["/created_at"], r.createdIn);
    for (const std::string& file : {name + ".txt", name + ".json", std::string("1.jpg")}) {
      int64_t modified = 0;
      ASSERT_TRUE(修改秒时间(folder + "/" + file, modified)) << file;
      if (r.modified == written) {
        EXPECT_GE(modified, before - 2) << file;
        EXPECT_LE(modified, after + 2) << file;
      } else {
        EXPECT_EQ(modified, r.modified) << file;
      }
    }
  }
  DataFile bigData(userDir() + "/2022-12-02 大数一条/2022-12-02 大数一条.json");
  ASSERT_TRUE(bigData.parsed()) << testing::PrintToString(tree(userDir()));
  EXPECT_EQ(bigData["/attitudes_count"], "absent");
  EXPECT_EQ(bigData["/bid"], R"("BdBig")");
  EXPECT_TRUE(设置保存资料(false));
}

// A tree the first post walk wrote (tests/fixtures/old-tree: the fixture account downloaded by
// it, with other dates and the halves of an emoji as U+FFFD) is completed in place.
TEST_F(DownloadTask, TreeOfTheFirstWalkIsResumedWithoutASecondCopy) {
  svc().serveFixtureAccount();
  const std::string dir = userDir();
  const std::filesystem::path from = 路径对象(std::string(KELOMI_TEST_DATA) + "/fixtures/old-tree/" + fake::kName);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = 路径文本(std::filesystem::relative(entry.path(), from));
    std::string content = readFile(路径文本(entry.path()));
    创建目录((dir + "/" + relative).substr(0, (dir + "/" + relative).rfind('/')));
    testsupport::writeFile(dir + "/" + relative, 全部替换(content, "@PORT@", std::to_string(svc().port())));
  }
  const std::vector<std::string> before = tree(dir);
  ASSERT_EQ(before.size(), 25u);
  const std::vector<std::string> missing = {"2022-12-01 十二张图的一条微博/5.jpg", "2022-12-03 实况照片第二行/2.mov",
                                            "2022-12 最后一页的最后一条  带表/1.jpg"};
  std::map<std::string, std::string> kept;
  for (const std::string& f : before) {
    if (std::find(missing.begin(), missing.end(), f) != missing.end()) {
      删除文件(dir + "/" + f);
    } else {
      kept[f] = readFile(dir + "/" + f);
      testsupport::setModified(dir + "/" + f, 1600000000);
    }
  }
  downloadAndWait();
  EXPECT_EQ(tree(dir), before) << "no new folder, no new file but the missing ones";
  for (const auto& [f, content] : kept) {
    int64_t modified = 0;
    EXPECT_TRUE(修改秒时间(dir + "/" + f, modified));
    EXPECT_EQ(modified, 1600000000) << f << " was written again";
  }
  EXPECT_THAT(mediaRequested(), ::testing::UnorderedElementsAre("/large/006abc1ly1h8u104.jpg", "/media/play",
                                                                "/large/006abc1ly1h8u2f1.jpg"));
  EXPECT_EQ(readFile(dir + "/2022-12-01 十二张图的一条微博/5.jpg"), fake::mediaBody("/large/006abc1ly1h8u104.jpg"));
  EXPECT_EQ(取走通知HTML(), finishNotice());
}

// Post names hold no control character or direction mark (each is a blank); a tree written by
// the earlier rule, which kept such characters, is still found and not downloaded again.
TEST_F(DownloadTask, PostNamesWithoutControlCharactersAndTreesOfTheEarlierRule) {
  svc().answerPrefix("/large/", [] {
    fake::Answer a;
    a.mediaBody = true;
    a.contentType = "image/jpeg";
    return a;
  }());
  servePage(1, timelinePage({timelinePost("Tue Dec 06 11:39:02 +0800 2022", "5002", "左\\u0085右\\u202e侧\\u2028底",
                                          "B5002", {imageUrl("/large/n2.jpg")})},
                            true));
  downloadAndWait();
  EXPECT_THAT(tree(userDir()),
              ElementsAre("2022-12-06 左 右 侧 底/1.jpg", "2022-12-06 左 右 侧 底/2022-12-06 左 右 侧 底.txt"));
  const std::string link = "https://" + svc().siteHost() + "/" + fake::kUid + "/";

  // The same post in a tree of the earlier rule: found, nothing fetched again. (A C1 control,
  // not a tab: Windows takes that in a name, so such trees exist there too.)
  std::filesystem::remove_all(路径对象(userDir() + "/2022-12-06 左 右 侧 底"));
  const std::string old = userDir() + "/2022-12-06 左\u0085右\u202E侧\u2028底";
  创建目录(old);
  testsupport::writeFile(old + "/2022-12-06 左\u0085右\u202E侧\u2028底.txt",
                         "左\u0085右\u202E侧\u2028底\r\n" + link + "B5002");
  testsupport::writeFile(old + "/1.jpg", "old picture");
  svc().clearRequests();
  模具一一删除已下载的数据库条目(fake::kName, fake::kUid);  // a first download again: every post walked
  downloadAndWait();
  EXPECT_THAT(mediaRequested(), IsEmpty());
  EXPECT_FALSE(exists(userDir() + "/2022-12-06 左 右 侧 底")) << "no second copy";
}

// ---------------------------------------------------------------- the login wall

namespace {

// The files of an account's post folders (not its 无图), with their contents.
std::map<std::string, std::string> pictureTree(const std::vector<std::string>& files, const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& f : files)
    if (f.rfind("无图/", 0) != 0) out[f] = readFile(dir + "/" + f);
  return out;
}

size_t countUnder(const std::vector<std::string>& files, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(files.begin(), files.end(), [&](const std::string& f) { return f.rfind(prefix, 0) == 0; }));
}

}  // namespace

// A visitor sees the first timeline page only: the walk goes on through the picture wall (and
// with videos on, the video wall) and saves every picture (and video) post as a logged-in walk
// of the timeline does, each post read once, without a back-off or a second handshake.
TEST_F(DownloadTask, VisitorGetsEveryPicturePostThroughThePictureWall) {
  struct Row {
    const char* label;
    bool videos;
    size_t postsRead;       // statuses/show: the media posts past page 1
    size_t videoWallPages;  // getWaterFallContent
    size_t savedFiles;      // texts and media of the posts with media
  };
  const Row rows[] = {{"videos off", false, 7, 0, 15 + 24 + 1},
                      {"videos on: the video wall adds the two video posts", true, 9, 2, 17 + 24 + 1 + 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    svc().serveWallAccount();
    svc().setGate(fake::Gate::loginWall, 1000);
    ASSERT_TRUE(设置下载视频(r.videos));
    downloadAndWait(fake::kWallName, fake::kWallUid);
    const std::string dir = userDir(fake::kWallName);
    const std::vector<std::string> visitorFiles = tree(dir);
    EXPECT_EQ(
        取走通知HTML(),
        模具一一返回下载图一上部通知源码(
            "成功", "已下载全部带图微博（游客只能看到第一页的纯文字微博；粘贴登录Cookie可补全文字）", fake::kWallName));
    EXPECT_TRUE(isFinishTime(recordRow(fake::kWallUid).at(2)));
    EXPECT_EQ(countUnder(visitorFiles, "无图/"), 2u) << "the text posts of the first page";
    EXPECT_EQ(svc().requestsTo("/visitor/visitor").size(), 1u) << "one handshake: the sign-in redirect is no refusal";
    std::vector<std::string> pages = pagesRequested();
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(),
                            [](const std::string& p) { return p.find("page=2") != std::string::npos; }),
              1)
        << "the login wall is asked once, never again after a wait";
    const auto wall = svc().requestsTo("/ajax/profile/getImageWall");
    ASSERT_EQ(wall.size(), 5u);
    auto videoWall = svc().requestsTo("/ajax/profile/getWaterFallContent");
    ASSERT_EQ(videoWall.size(), r.videoWallPages);
    videoWall.insert(videoWall.end(), wall.begin(), wall.end());
    for (const fake::Request& req : videoWall) {
      EXPECT_NE(req.header("Cookie").find("SUB=_2A25Visitor"), std::string::npos) << "visitor cookies reach the site";
      EXPECT_EQ(req.header("Referer"), "https://" + svc().siteHost() + "/u/" + fake::kWallUid);
      EXPECT_EQ(req.header("X-Requested-With"), "XMLHttpRequest");
    }
    std::set<std::string> postsRead;
    for (const fake::Request& req : svc().requestsTo("/statuses/show")) postsRead.insert(req.target);
    EXPECT_EQ(postsRead.size(), svc().requestsTo("/statuses/show").size()) << "no post read twice";
    EXPECT_EQ(postsRead.size(), r.postsRead);
    EXPECT_NE(进度JSON().find(r.videos ? "\"route\":\"视频墙\"" : "\"route\":\"图片墙\""), std::string::npos)
        << 进度JSON();

    // The same account downloaded anew with a login cookie: the same media posts, byte for byte.
    const std::map<std::string, std::string> visitorPictures = pictureTree(visitorFiles, dir);
    std::filesystem::remove_all(路径对象(dir));
    模具一一删除已下载的数据库条目(fake::kWallName, fake::kWallUid);
    std::vector<std::string> names;
    ASSERT_EQ(保存登录Cookie(fake::kLoginCookie, names), 登录Cookie结果::已保存);
    svc().clearRequests();
    downloadAndWait(fake::kWallName, fake::kWallUid);
    EXPECT_EQ(pictureTree(tree(dir), dir), visitorPictures);
    EXPECT_EQ(visitorPictures.size(), r.savedFiles) << "the posts' texts, 24 pictures, a clip and the videos";
    EXPECT_TRUE(svc().requestsTo("/ajax/profile/getImageWall").empty());
    EXPECT_TRUE(清除Cookie());
    std::filesystem::remove_all(路径对象(dir));
    模具一一删除已下载的数据库条目(fake::kWallName, fake::kWallUid);
  }
}

// After a visitor's download, an update with a login cookie walks every timeline page once:
// the text posts are filled in, and no media is fetched again.
TEST_F(DownloadTask, UpdateWithALoginCookieFillsInTheTextPostsAndFetchesNoMediaAgain) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  downloadAndWait(fake::kWallName, fake::kWallUid);
  std::vector<std::string> names;
  ASSERT_EQ(保存登录Cookie(fake::kLoginCookie, names), 登录Cookie结果::已保存);
  svc().clearRequests();
  取走通知HTML();
  downloadAndWait(fake::kWallName, fake::kWallUid);
  EXPECT_EQ(countUnder(tree(userDir(fake::kWallName)), "无图/"), 5u);
  EXPECT_THAT(mediaRequested(), IsEmpty());
  EXPECT_EQ(pagesRequested().size(), 3u) << "every page once, as a resume";
  EXPECT_EQ(取走通知HTML(), finishNotice(fake::kWallName));
  EXPECT_TRUE(清除Cookie());
}

// However the wall's last page ends (its since_id 0, empty or one seen before, or a further
// page with an empty list), the walk ends there with every picture post saved.
TEST_F(DownloadTask, EachEndOfThePictureWallEndsTheWalk) {
  struct Row {
    const char* label;
    fake::WallEnd end;
    size_t wallPages;
  };
  const Row rows[] = {{"since_id 0", fake::WallEnd::zero, 5},
                      {"empty since_id", fake::WallEnd::empty, 5},
                      {"a since_id seen before", fake::WallEnd::repeated, 5},
                      {"a page with an empty list", fake::WallEnd::emptyList, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    svc().serveWallAccount(r.end);
    svc().setGate(fake::Gate::loginWall, 1000);
    std::filesystem::remove_all(路径对象(userDir(fake::kWallName)));
    模具一一删除已下载的数据库条目(fake::kWallName, fake::kWallUid);
    downloadAndWait(fake::kWallName, fake::kWallUid);
    EXPECT_EQ(svc().requestsTo("/ajax/profile/getImageWall").size(), r.wallPages);
    EXPECT_EQ(tree(userDir(fake::kWallName)).size(), 2u + 15u + 24u + 1u);
    EXPECT_TRUE(isFinishTime(recordRow(fake::kWallUid).at(2)));
  }
}

// A post that the service will not give on its own is saved from the wall's entries, and the
// download ends unfinished so that a later one tries again.
TEST_F(DownloadTask, PostTheServiceWillNotGiveIsSavedFromTheWallAndCountedShort) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  const std::string mid = std::to_string(5266000000000000LL - 13 * 4194304LL * 3600);  // the 14th post
  svc().answer("/statuses/show?id=" + mid, answerOf("", 404));
  downloadAndWait(fake::kWallName, fake::kWallUid);
  const std::vector<std::string> files = tree(userDir(fake::kWallName));
  const std::string folder = mid推算日期(mid) + " 这条微博的文字无法读取";
  EXPECT_TRUE(exists(userDir(fake::kWallName) + "/" + folder + "/1.jpg")) << testing::PrintToString(files);
  EXPECT_TRUE(exists(userDir(fake::kWallName) + "/" + folder + "/2.jpg"));
  EXPECT_EQ(取走通知HTML(), unfinishedNotice("1条微博没有下载全", fake::kWallName));
}

namespace {

// The mid of the wall account's post number i (0 the newest; a negative i is newer still, and
// on no wall).
std::string wallMid(int i) { return std::to_string(5266000000000000LL - i * 4194304LL * 3600); }

// A picture wall entry, and a wall page in the site's shape around entries.
std::string wallEntry(const std::string& mid, const std::string& pid) {
  return "{\"pid\":\"" + pid + "\",\"mid\":\"" + mid + "\",\"type\":\"pic\"}";
}
fake::Answer wallPage(const std::vector<std::string>& entries, const std::string& sinceId) {
  std::string list;
  for (const std::string& e : entries) list += (list.empty() ? "" : ",") + e;
  fake::Answer a = answerOf("{\"data\":{\"since_id\":" + sinceId + ",\"list\":[" + list + "]},\"ok\":1}");
  a.contentType = "application/json; charset=utf-8";
  return a;
}

// The files of a tree whose path holds both parts.
size_t countWith(const std::vector<std::string>& files, const std::string& part, const std::string& end) {
  return static_cast<size_t>(std::count_if(files.begin(), files.end(), [&](const std::string& f) {
    return f.find(part) != std::string::npos && f.ends_with(end);
  }));
}

const std::string kWallFirstPage = "/ajax/profile/getImageWall?uid=" + fake::kWallUid;

}  // namespace

// A wall that gives a new since_id (or cursor) on every page is walked to the cap of pages and
// no further; the download then ends unfinished, the record at "半道".
TEST_F(DownloadTask, WallStoppedAtThePageCapEndsUnfinished) {
  struct Row {
    const char* label;
    bool videos;
    std::string path;       // the wall that never ends
    std::string firstPage;  // its first page's target
    std::string list;       // a list of one entry (one met before on every further page)
  };
  const Row rows[] = {
      {"picture wall", false, "/ajax/profile/getImageWall", kWallFirstPage, wallEntry(wallMid(0), "00wall0x0")},
      {"video wall", true, "/ajax/profile/getWaterFallContent",
       "/ajax/profile/getWaterFallContent?uid=" + fake::kWallUid + "&cursor=0", "{\"mid\":\"" + wallMid(0) + "\"}"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    wallAccountAfresh();
    ASSERT_TRUE(设置下载视频(r.videos));
    auto page = [&](int next) {
      const std::string cursor = "\"cap" + std::to_string(next) + "\"";
      fake::Answer a =
          answerOf(r.videos ? "{\"ok\":1,\"data\":{\"list\":[" + r.list + "],\"next_cursor\":" + cursor + "}}"
                            : "{\"data\":{\"since_id\":" + cursor + ",\"list\":[" + r.list + "]},\"ok\":1}");
      a.contentType = "application/json; charset=utf-8";
      return a;
    };
    svc().answer(r.firstPage, page(1));
    std::vector<fake::Answer> further;
    for (int next = 2; next <= 205; ++next) further.push_back(page(next));
    svc().answerSequence(r.path, further);
    downloadAndWait(fake::kWallName, fake::kWallUid);
    EXPECT_EQ(svc().requestsTo(r.path).size(), 200u);
    EXPECT_EQ(取走通知HTML(), unfinishedNotice("页数超过上限", fake::kWallName));
    EXPECT_EQ(recordRow(fake::kWallUid).at(2), "半道");
  }
}

// The wall may list posts of other accounts, and an answer may be of another post than the one
// asked: such an answer counts as none. The post asked is saved from the wall's entries and
// counted short, and nothing of the answer lands in the tree. A repost of the account keeps its
// original, which is another's, under that author's link.
TEST_F(DownloadTask, WallPostAnswerCountsOnlyForThePostAskedOfTheAccount) {
  const std::string mid = wallMid(13);  // the 14th post: two pictures, on the fourth wall page
  const std::string other = wallMid(-50);
  const std::string stranger = "9900112233";
  auto post = [&](const std::string& m, const std::string& author, const std::string& text, const std::string& pid) {
    return "{\"created_at\":\"Mon Nov 02 10:00:00 +0800 2026\",\"id\":\"" + m + "\",\"mid\":\"" + m + "\",\"bid\":\"" +
           mid转bid(m) + "\",\"text\":\"" + text + "\"" + (author.empty() ? "" : ",\"user\":{\"id\":" + author + "}") +
           ",\"pic_num\":1,\"pics\":[{\"pid\":\"" + pid + "\",\"url\":\"https:\\/\\/wx1." + svc().imageHost() +
           "\\/mw2000\\/" + pid + ".jpg\"}]}";
  };
  const std::string repost = "{\"created_at\":\"Mon Nov 02 10:00:00 +0800 2026\",\"id\":\"" + mid + "\",\"mid\":\"" +
                             mid + "\",\"bid\":\"" + mid转bid(mid) +
                             "\",\"text\":\"转发\",\"user\":{\"id\":" + fake::kWallUid +
                             "},\"retweeted_status\":" + post(other, stranger, "外人的帖", "00alien") + "}";
  struct Row {
    const char* label;
    std::string answer;  // statuses/show of the 14th post
    bool counts;
  };
  const Row rows[] = {
      {"a post of another account", post(mid, stranger, "外人的帖", "00alien"), false},
      {"another post of the account", post(other, fake::kWallUid, "外人的帖", "00alien"), false},
      {"the post asked, its author not said", post(mid, "", "外人的帖", "00alien"), false},
      {"a repost of the account, its original another's", repost, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    svc().serveWallAccount();
    svc().setGate(fake::Gate::loginWall, 1000);
    const std::string dir = userDir(fake::kWallName);
    std::filesystem::remove_all(路径对象(dir));
    模具一一删除已下载的数据库条目(fake::kWallName, fake::kWallUid);
    svc().answer("/statuses/show?id=" + mid, answerOf("{\"ok\":1,\"data\":" + r.answer + "}"));
    downloadAndWait(fake::kWallName, fake::kWallUid);
    const std::vector<std::string> files = tree(dir);
    std::string contents;
    for (const std::string& f : files) contents += f + "\n" + readFile(dir + "/" + f) + "\n";
    const std::string strangersLink = 微博链接(stranger, mid转bid(other));
    const std::vector<fake::Request> all = svc().requests();
    const bool alienFetched = std::any_of(
        all.begin(), all.end(), [](const fake::Request& q) { return q.path.find("00alien") != std::string::npos; });
    if (r.counts) {
      EXPECT_NE(contents.find(strangersLink), std::string::npos) << "the original under its author's link";
      EXPECT_TRUE(alienFetched);
      EXPECT_TRUE(isFinishTime(recordRow(fake::kWallUid).at(2)));
    } else {
      const std::string folder = mid推算日期(mid) + " 这条微博的文字无法读取/";
      EXPECT_EQ(countWith(files, folder, ".jpg"), 2u) << testing::PrintToString(files);
      EXPECT_EQ(contents.find("外人"), std::string::npos) << "nothing of the answer is saved";
      EXPECT_EQ(contents.find(strangersLink), std::string::npos);
      EXPECT_FALSE(alienFetched);
      EXPECT_EQ(取走通知HTML(), unfinishedNotice("1条微博没有下载全", fake::kWallName));
      EXPECT_EQ(recordRow(fake::kWallUid).at(2), "半道");
    }
  }
}

// The posts of a wall page are saved as they are read: the fourth page's first two posts (the
// 13th and the 14th) are on disk before its third is asked for, and a stop there keeps them
// and asks for nothing more.
TEST_F(DownloadTask, WallPostsAreSavedAsTheyAreReadAndAStopEndsThePage) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  std::atomic<bool> stopped{false};
  std::vector<std::string> onDisk;
  pauses_.onPause([&](size_t, int64_t ms) {
    // The post walk's pause after the third post read on its own (the wall's 10th, 13th, 14th).
    if (stopped || ms != 500 || fake::shared().requestsTo("/statuses/show").size() != 3) return;
    stopped = true;
    onDisk = tree(userDir(fake::kWallName));
    停止下载并清空队列();
  });
  downloadAndWait(fake::kWallName, fake::kWallUid);
  ASSERT_TRUE(stopped) << "a post saved before the page's last one was read";
  EXPECT_EQ(countWith(onDisk, "墙内第13条", "/1.jpg"), 1u) << testing::PrintToString(onDisk);
  EXPECT_EQ(countWith(onDisk, "墙内第14条", "/2.jpg"), 1u);
  EXPECT_EQ(svc().requestsTo("/statuses/show").size(), 3u) << "the 16th is never asked for";
  EXPECT_EQ(recordRow(fake::kWallUid).at(2), "半道");
}

// A wall page of more entries than are read is read up to the cap: the posts beyond it are not
// asked for, and the download ends unfinished.
TEST_F(DownloadTask, WallPageIsReadUpToItsCapOfEntries) {
  struct Row {
    const char* label;
    size_t entriesBefore;  // entries of the 11th post ahead of the 13th's one
    bool cut;
  };
  const Row rows[] = {{"500 entries: all read", 499, false}, {"501: the last not", 500, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    wallAccountAfresh();
    std::vector<std::string> entries;
    for (size_t k = 0; k < r.entriesBefore; ++k)
      entries.push_back(wallEntry(wallMid(10), "00many" + std::to_string(k)));
    entries.push_back(wallEntry(wallMid(12), "00wall12x0"));
    svc().answer(kWallFirstPage, wallPage(entries, "0"));
    downloadAndWait(fake::kWallName, fake::kWallUid);
    std::set<std::string> asked;
    for (const fake::Request& req : svc().requestsTo("/statuses/show")) asked.insert(req.target);
    std::set<std::string> expected = {"/statuses/show?id=" + wallMid(10)};
    if (!r.cut) expected.insert("/statuses/show?id=" + wallMid(12));
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(取走通知HTML(),
              r.cut ? unfinishedNotice("1页无法读取", fake::kWallName)
                    : 模具一一返回下载图一上部通知源码(
                          "成功", "已下载全部带图微博（游客只能看到第一页的纯文字微博；粘贴登录Cookie可补全文字）",
                          fake::kWallName));
  }
}

TEST(ServiceIds, TheBidOfAMid) {
  EXPECT_EQ(mid转bid("3501756485200075"), "z0JH2lOMb");
  EXPECT_EQ(mid转bid("12"), "c");
  EXPECT_EQ(mid转bid("x1"), "");
}

// A login cookie that the service no longer takes is found out when the download starts: the
// page says so, and the download goes on as a visitor's, through the picture wall.
TEST_F(DownloadTask, ExpiredLoginCookieIsSaidAndTheDownloadGoesOnAsAVisitor) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  std::vector<std::string> names;
  ASSERT_EQ(保存登录Cookie(fake::kLoginCookie + "; _ga=GA1.2; other=1", names), 登录Cookie结果::已保存);
  EXPECT_THAT(names, ElementsAre("SUB", "SUBP")) << "only the cookies that log in are kept";
  svc().loginCookieExpires();
  downloadAndWait(fake::kWallName, fake::kWallUid);
  EXPECT_EQ(取登录状态(), 登录状态::失效);
  EXPECT_EQ(登录状态HTML(),
            "<span id=\"DengLuZhuangTai\" role=\"status\" class=\"HongZI\">登录Cookie已失效，请重新粘贴</span>");
  EXPECT_EQ(tree(userDir(fake::kWallName)).size(), 2u + 15u + 24u + 1u) << "every picture post, as a visitor";
  for (const fake::Request& r : svc().requestsTo("/ajax/profile/getImageWall"))
    EXPECT_EQ(r.header("Cookie").find("Login"), std::string::npos) << "the expired cookie is not sent";
  // A working one again: said so.
  svc().reset();
  EXPECT_EQ(检查登录Cookie(), 登录状态::有效);
  EXPECT_EQ(登录状态HTML(), "<span id=\"DengLuZhuangTai\" role=\"status\" class=\"DengLu\">已登录</span>");
  EXPECT_TRUE(清除Cookie());
  EXPECT_EQ(登录状态HTML(), "<span id=\"DengLuZhuangTai\" role=\"status\"></span>");
}

// A stop on the wall route ends the walk at once: no further post is read, the record stays
// "半道", and a queued account follows.
TEST_F(DownloadTask, StopOnThePictureWallEndsItAndTheQueueFollows) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  svc().answer("/api/container/getIndex?page=1&containerid=10760342",
               answerOf(timelinePage({textPost("4201", "别的账号的一条")}, true)));
  std::atomic<bool> stopped{false};
  pauses_.onPause([&stopped](size_t, int64_t) {
    // The first pause before a single post of the wall is read.
    if (!stopped && !fake::shared().requestsTo("/ajax/profile/getImageWall").empty()) {
      stopped = true;
      停止下载并清空队列();
      模具一一响应点击的下载图("别的账号", "42");
    }
  });
  模具一一响应点击的下载图(fake::kWallName, fake::kWallUid);
  等待下载任务结束();
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(svc().requestsTo("/statuses/show").empty()) << "no post read after the stop";
  EXPECT_EQ(recordRow(fake::kWallUid).at(2), "半道");
  EXPECT_TRUE(isFinishTime(recordRow("42").at(2))) << "the account queued after the stop ran";
}

// ---------------------------------------------------------------- date range, originals only, pinned posts

namespace {
std::string rangeFinishNotice(const std::string& shown) {
  return 模具一一返回下载图一上部通知源码("成功", "日期范围内的图片已经下载完成（" + shown + "）.", fake::kName);
}
}  // namespace

// The fixture account's posts are of 2022-12-06 to 12-03 on page 1 (the repost and its original
// last) and of 12-02 and 12-01 on page 2. A post is saved when its day is in the range; the
// original of a repost goes with its repost.
TEST_F(DownloadTask, DateRangeSavesThePostsOfItsDaysAndLeavesTheAccountUnfinished) {
  struct Row {
    const char* label;
    const char* from;
    const char* until;
    std::set<std::string> bids;  // the posts saved
    size_t pages;                // timeline pages asked for
    const char* shown;           // the range as the end notice shows it
  };
  const Row rows[] = {
      {"from only", "2022-12-04", "", {"Mabcde1", "Mabcde2", "Mabcde3"}, 2, "从 2022-12-04 到 今天"},
      {"until only", "", "2022-12-02", {"Mabcde5", "Mabcde6"}, 2, "从 最早 到 2022-12-02"},
      {"both, a repost on the day",
       "2022-12-03",
       "2022-12-05",
       {"Mabcde2", "Mabcde3", "Mabcde4", "Mzzzzz1"},
       2,
       "从 2022-12-03 到 2022-12-05"},
      {"one day", "2022-12-01", "2022-12-01", {"Mabcde6"}, 2, "从 2022-12-01 到 2022-12-01"},
      {"before every post", "", "2022-11-30", {}, 2, "从 最早 到 2022-11-30"},
      {"after every post: page 1 is all older", "2022-12-07", "", {}, 1, "从 2022-12-07 到 今天"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    std::filesystem::remove_all(路径对象(userDir()));
    模具一一删除已下载的数据库条目(fake::kName, fake::kUid);
    svc().serveFixtureAccount();
    ASSERT_EQ(设置日期范围(r.from, r.until), 日期范围结果::已保存);
    downloadAndWait();
    EXPECT_EQ(accountTree(), fixtureTreeOf(svc(), [&](const std::string& bid) { return r.bids.count(bid) > 0; }));
    EXPECT_EQ(pagesRequested().size(), r.pages);
    EXPECT_EQ(取走通知HTML(), rangeFinishNotice(r.shown));
    EXPECT_EQ(recordRow().at(2), "半道") << "a range never marks the account complete";
  }
}

// A ranged download of an account downloaded whole leaves it unfinished, so the next download
// without a range walks every page once (fetching nothing it has), and finishes it.
TEST_F(DownloadTask, DownloadWithoutARangeAfterOneWithARangeWalksEveryPage) {
  svc().serveFixtureAccount();
  downloadAndWait();
  ASSERT_TRUE(isFinishTime(recordRow().at(2)));
  ASSERT_EQ(设置日期范围("2022-12-06", ""), 日期范围结果::已保存);
  downloadAndWait();
  EXPECT_EQ(recordRow().at(2), "半道");
  ASSERT_EQ(设置日期范围("", ""), 日期范围结果::已保存);
  svc().clearRequests();
  取走通知HTML();
  downloadAndWait();
  EXPECT_EQ(pagesRequested().size(), 2u);
  EXPECT_THAT(mediaRequested(), IsEmpty());
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

// What the date fields may hold: a calendar day or nothing, the start not after the end. Any
// other range changes neither the record nor memory.
TEST_F(DownloadTask, DateRangesThatAreNoRangeAreRefused) {
  struct Row {
    const char* label;
    const char* from;
    const char* until;
    日期范围结果 result;
  };
  const Row rows[] = {
      {"one digit month", "2022-1-05", "", 日期范围结果::格式不对},
      {"month 13", "", "2022-13-01", 日期范围结果::格式不对},
      {"Feb 30", "2024-02-30", "", 日期范围结果::格式不对},
      {"Feb 29 of a common year", "", "2023-02-29", 日期范围结果::格式不对},
      {"day 0", "2022-12-00", "", 日期范围结果::格式不对},
      {"slashes", "2022/12/05", "", 日期范围结果::格式不对},
      {"a word", "昨天", "", 日期范围结果::格式不对},
      {"a separator of the kept form", "2022-12-01~", "", 日期范围结果::格式不对},
      {"reversed", "2022-12-31", "2022-12-01", 日期范围结果::颠倒},
  };
  ASSERT_EQ(设置日期范围("2024-02-29", "2024-02-29"), 日期范围结果::已保存) << "a leap day, one day long";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(设置日期范围(r.from, r.until), r.result);
    EXPECT_EQ(取日期范围().起, "2024-02-29");
    EXPECT_EQ(取日期范围().止, "2024-02-29");
    EXPECT_EQ(读取记录设置("日期范围"), "2024-02-29~2024-02-29");
  }
  // A kept value that is no range (a damaged record) reads as none at start-up.
  ASSERT_TRUE(保存记录设置("日期范围", "2022-12-31~2022-12-01"));
  载入下载设置();
  EXPECT_FALSE(取日期范围().有());
}

// With only originals on, a repost is left out whole: its own text and the post it reposts.
// The account is complete as far as originals go; an update with the switch off then walks
// every page once and fetches the reposts.
TEST_F(DownloadTask, OriginalsOnlyLeavesRepostsOutWholeUntilTheSwitchIsOff) {
  ASSERT_TRUE(设置只下原创(true));
  svc().serveFixtureAccount();
  downloadAndWait();
  EXPECT_EQ(accountTree(),
            fixtureTreeOf(svc(), [](const std::string& bid) { return bid != "Mabcde4" && bid != "Mzzzzz1"; }));
  EXPECT_EQ(取走通知HTML(), finishNotice());
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));

  svc().clearRequests();
  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1))) << "with the switch still on, an update ends early";

  ASSERT_TRUE(设置只下原创(false));
  svc().clearRequests();
  downloadAndWait();
  EXPECT_EQ(pagesRequested().size(), 2u);
  EXPECT_EQ(accountTree(), fixtureTree(svc()));
  EXPECT_THAT(mediaRequested(), ElementsAre("/large/006zzz1ly1h8u0r1.jpg")) << "only the reposted picture";
  svc().clearRequests();
  downloadAndWait();
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1))) << "the next update ends early again";
}

// Two old posts pinned at the head of page 1 are saved posts, but not the two that end an
// update: the new posts behind them are saved.
TEST_F(DownloadTask, PinnedOldPostsAtTheHeadDoNotStopAnUpdate) {
  auto pinned = [](std::string post, const std::string& mark) {
    return post.insert(post.find("\"mblog\":{") + 9, mark);
  };
  const std::string pin1 =
      pinned(timelinePost("Mon Jan 06 10:00:00 +0800 2020", "1101", "置顶的旧微博", "B1101", {}), "\"isTop\":1,");
  const std::string pin2 = pinned(textPost("1102", "又一条置顶"), "\"mblogtype\":2,");
  const std::string saved1 = textPost("1103", "存过的一"), saved2 = textPost("1104", "存过的二"),
                    saved3 = textPost("1105", "存过的三");
  servePage(1, timelinePage({pin1, pin2, saved1, saved2, saved3}, true));
  downloadAndWait();
  ASSERT_TRUE(isFinishTime(recordRow().at(2)));

  servePage(1, timelinePage(
                   {pin1, pin2, textPost("1201", "新的一条"), textPost("1202", "新的二条"), saved1, saved2, saved3}));
  servePage(2, timelinePage({textPost("1106", "不该读到")}, true));
  svc().clearRequests();
  downloadAndWait();
  EXPECT_EQ(readFile(userDir() + "/无图/2022-12-06 新的一条.txt"),
            "新的一条\r\nhttps://" + svc().siteHost() + "/" + fake::kUid + "/B1201");
  EXPECT_TRUE(exists(userDir() + "/无图/2022-12-06 新的二条.txt"));
  EXPECT_THAT(pagesRequested(), ElementsAre(pageTarget(1))) << "it still ends at two saved posts";

  // With a start date, a page of pinned old posts alone does not end the walk either.
  ASSERT_EQ(设置日期范围("2022-12-01", ""), 日期范围结果::已保存);
  servePage(1, timelinePage({pin1}));
  servePage(2, timelinePage({textPost("1301", "第二页的新微博")}, true));
  downloadAndWait();
  EXPECT_TRUE(exists(userDir() + "/无图/2022-12-06 第二页的新微博.txt"));
  EXPECT_TRUE(exists(userDir() + "/无图/2020-01-06 置顶的旧微博.txt")) << "saved before; a range removes nothing";
}

// On the picture wall a range is applied by the day a post's mid carries, before the post is
// asked for; a wall page all older than the start ends the wall. (The fixture's mids carry days
// of early 2026, its timeline says November.)
TEST_F(DownloadTask, PictureWallWithARangeAsksForNoPostOutsideIt) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  ASSERT_LT(mid推算日期("5266000000000000"), "2026-11-01");
  ASSERT_EQ(设置日期范围("2026-11-01", ""), 日期范围结果::已保存);
  downloadAndWait(fake::kWallName, fake::kWallUid);
  EXPECT_THAT(svc().requestsTo("/statuses/show"), IsEmpty());
  EXPECT_EQ(svc().requestsTo("/ajax/profile/getImageWall").size(), 1u);
  EXPECT_EQ(recordRow(fake::kWallUid).at(2), "半道");
}
