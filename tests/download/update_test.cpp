// Updates that cost only what is new: the one pager's end forms and outcomes, files the service
// no longer has told from files that failed for now, failed files fetched on their own, walks
// that resume where they stopped, and error pages an older version saved under media names.
// Pauses are recorded through the sleep seam, never slept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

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

std::string noticeOf(const std::string& kind, const std::string& text, const std::string& name = fake::kName) {
  return 模具一一返回下载图一上部通知源码(kind, text, name);
}

std::string pageTarget(int page, const std::string& uid = fake::kUid) {
  return "/api/container/getIndex?page=" + std::to_string(page) + "&containerid=107603" + uid;
}

// The value of a query field of a request ("" when it has none).
std::string queryField(const fake::Request& r, const std::string& field) {
  for (const std::string& pair : 切分(r.query, "&"))
    if (pair.rfind(field + "=", 0) == 0) return pair.substr(field.size() + 1);
  return "";
}

class Update : public DownloadTest {
 protected:
  // The timeline pages asked, by their page number.
  std::vector<int> pagesAsked() const {
    std::vector<int> out;
    for (const fake::Request& r : svc().requestsTo("/api/container/getIndex"))
      out.push_back(std::stoi(queryField(r, "page")));
    return out;
  }
  std::vector<std::string> mediaRequested() const {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requests())
      if (r.path.rfind("/large/", 0) == 0 || r.path.rfind("/media/", 0) == 0 || r.path.rfind("/o0/", 0) == 0)
        out.push_back(r.path);
    return out;
  }
  void servePage(int page, const std::string& body) {
    fake::Answer a = answerOf(body);
    a.contentType = "application/json; charset=utf-8";
    svc().answer(pageTarget(page), a);
  }
};

// ---------------------------------------------------------------- the pager alone

// A page that was not read, for the reason the answer meant.
页所得 answerMeaningOf(回答 kind, std::string why) {
  页所得 得;
  得.判定 = {kind, std::move(why)};
  return 得;
}

// A list whose pages are scripted: page n after continuation c answers what the table says.
struct ScriptedList {
  std::map<std::string, std::vector<页所得>> answers;  // "n|c" -> answers, the last one repeats
  std::map<std::string, size_t> served;
  std::vector<std::string> asked;  // "n|c" in order
  页所得 read(const std::string& key) {
    asked.push_back(key);
    auto it = answers.find(key);
    if (it == answers.end()) return answerMeaningOf(回答::暂时失败, "无此页");
    size_t& n = served[key];
    return it->second[std::min(n++, it->second.size() - 1)];
  }
};

页所得 pageOf(std::string next, std::string oldest = "", bool saved2 = false) {
  页所得 得;
  得.判定 = {回答::成功, ""};
  得.续读号 = std::move(next);
  得.最旧mid = std::move(oldest);
  得.到刷新点 = saved2;
  return 得;
}
页所得 lastPage() {
  页所得 得;
  得.判定 = {回答::成功, ""};
  得.末 = true;
  return 得;
}
页所得 emptyList(std::string next) {
  页所得 得 = pageOf(std::move(next));
  得.空 = true;
  return 得;
}
页所得 answerMeaning(回答 kind, std::string why = "") { return answerMeaningOf(kind, std::move(why)); }

struct PagerCase {
  std::string label;
  bool byNumber;
  std::map<std::string, std::vector<页所得>> answers;
  遍历结局 outcome;
  std::vector<std::string> asked;
  int64_t unread = 0;
};

TEST_F(Update, PagerEndFormsAndOutcomesOverTheThreeKindsOfList) {
  // The timeline is asked by number (its continuation optional); the walls by continuation only
  // (the picture wall's since_id, the video wall's cursor, whose end is -1).
  const 页所得 failed = answerMeaning(回答::暂时失败, "微博服务的回答无法读取");
  const std::vector<PagerCase> cases = {
      {"timeline: the end answer",
       true,
       {{"1|", {pageOf("s2")}}, {"2|s2", {pageOf("")}}, {"3|", {lastPage()}}},
       遍历结局::读完,
       {"1|", "2|s2", "3|"}},
      {"timeline: a page failing twice is passed over without its continuation",
       true,
       {{"1|", {pageOf("s2")}}, {"2|s2", {failed}}, {"3|", {lastPage()}}},
       遍历结局::读完,
       {"1|", "2|s2", "2|s2", "3|"},
       1},
      {"timeline: three failing pages in a row end it",
       true,
       {{"1|", {pageOf("")}}},
       遍历结局::失败,
       {"1|", "2|", "2|", "3|", "3|", "4|", "4|"},
       3},
      {"timeline: no continuation and an empty list go on by number",
       true,
       {{"1|", {emptyList("")}}, {"2|", {lastPage()}}},
       遍历结局::读完,
       {"1|", "2|"}},
      {"timeline: the login wall ends it at once",
       true,
       {{"1|", {answerMeaning(回答::登录墙, "要登录")}}},
       遍历结局::登录墙,
       {"1|"}},
      {"timeline: no visitor let in ends it at once",
       true,
       {{"1|", {answerMeaning(回答::游客被拒, "游客")}}},
       遍历结局::游客被拒,
       {"1|"}},
      {"timeline: refused after four waits",
       true,
       {{"1|", {answerMeaning(回答::被拒绝)}}},
       遍历结局::被拒绝,
       {"1|", "1|", "1|", "1|", "1|"}},
      {"timeline: a refusal waited out",
       true,
       {{"1|", {answerMeaning(回答::被拒绝), answerMeaning(回答::被拒绝), lastPage()}}},
       遍历结局::读完,
       {"1|", "1|", "1|"}},
      {"picture wall: no continuation",
       false,
       {{"1|", {pageOf("a2")}}, {"2|a2", {pageOf("")}}},
       遍历结局::读完,
       {"1|", "2|a2"}},
      {"picture wall: continuation 0",
       false,
       {{"1|", {pageOf("a2")}}, {"2|a2", {pageOf("0")}}},
       遍历结局::读完,
       {"1|", "2|a2"}},
      {"picture wall: a continuation seen before",
       false,
       {{"1|", {pageOf("a2")}}, {"2|a2", {pageOf("a3")}}, {"3|a3", {pageOf("a2")}}},
       遍历结局::读完,
       {"1|", "2|a2", "3|a3"}},
      {"picture wall: an empty list",
       false,
       {{"1|", {pageOf("a2")}}, {"2|a2", {emptyList("a3")}}},
       遍历结局::读完,
       {"1|", "2|a2"}},
      {"picture wall: a page failing twice ends it",
       false,
       {{"1|", {pageOf("a2")}}, {"2|a2", {failed}}},
       遍历结局::失败,
       {"1|", "2|a2", "2|a2"},
       1},
      {"video wall: cursor -1",
       false,
       {{"1|", {pageOf("c2")}}, {"2|c2", {pageOf("-1")}}},
       遍历结局::读完,
       {"1|", "2|c2"}},
      {"video wall: the list says it ends",
       false,
       {{"1|", {pageOf("c2")}}, {"2|c2", {lastPage()}}},
       遍历结局::读完,
       {"1|", "2|c2"}},
  };
  for (const PagerCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedList list{c.answers, {}, {}};
    分页列表 列表;
    列表.路线 = c.byNumber ? "时间线" : "图片墙";
    列表.按页数 = c.byNumber;
    列表.网址 = [](int64_t n, const std::string& k) { return std::to_string(n) + "|" + k; };
    列表.读页 = [&](客户端&, const std::string& key, const 页要求&) { return list.read(key); };
    遍历结果 结果;
    EXPECT_EQ(走分页(列表, {}, 结果, fake::kName), c.outcome);
    EXPECT_EQ(list.asked, c.asked);
    EXPECT_EQ(结果.未读页数, c.unread);
  }
}

TEST_F(Update, PagerStopsAtTheCapAndAtTheStopFlag) {
  分页列表 列表;
  列表.路线 = "时间线";
  列表.按页数 = true;
  列表.网址 = [](int64_t n, const std::string&) { return std::to_string(n); };
  int64_t asked = 0;
  列表.读页 = [&](客户端&, const std::string&, const 页要求&) {
    ++asked;
    return pageOf("");
  };
  遍历结果 结果;
  EXPECT_EQ(走分页(列表, {}, 结果, fake::kName), 遍历结局::页数超限);
  EXPECT_EQ(asked, 最多页数);

  asked = 0;
  pauses_.clear();
  pauses_.onPause([](size_t index, int64_t) {
    if (index == 2) 存文本(&记录::停止下载一文本, "停止");
  });
  EXPECT_EQ(走分页(列表, {}, 结果, fake::kName), 遍历结局::停止);
  EXPECT_EQ(asked, 3) << "the stop during the third page pause asks for no fourth page";
}

// The points a walk keeps, and a resume's jump to them: at the refresh point of the top pages,
// to the page and continuation kept, checked against the oldest post reached.
TEST_F(Update, PagerKeepsItsPointAndJumpsToItAtTheRefreshPoint) {
  auto listOf = [](ScriptedList& list) {
    分页列表 列表;
    列表.路线 = "时间线";
    列表.按页数 = true;
    列表.网址 = [](int64_t n, const std::string& k) { return std::to_string(n) + "|" + k; };
    列表.读页 = [&list](客户端&, const std::string& key, const 页要求& 要求) {
      页所得 得 = list.read(key);
      // As a reader does: a page that does not follow the point is not walked.
      if (!要求.须早于.empty() && 得.判定.种 == 回答::成功 && mid不早于(得.最旧mid, 要求.须早于)) 得.不符 = true;
      return 得;
    };
    return 列表;
  };
  分页走法 keep;
  keep.uid = "42";
  keep.记续点 = true;
  {
    SCOPED_TRACE("a walk keeps the next page's point until a page is passed over");
    ScriptedList list{{{"1|", {pageOf("s2", "900")}},
                       {"2|s2", {pageOf("s3", "800")}},
                       {"3|s3", {answerMeaning(回答::暂时失败, "x")}},
                       {"4|", {answerMeaning(回答::被拒绝)}}},
                      {},
                      {}};
    遍历结果 结果;
    EXPECT_EQ(走分页(listOf(list), keep, 结果, fake::kName), 遍历结局::被拒绝);
    std::optional<续点> 点 = 读取续点("42");
    ASSERT_TRUE(点);
    EXPECT_EQ(点->路线, "时间线");
    EXPECT_EQ(点->页数, 3);
    EXPECT_EQ(点->续读号, "s3");
    EXPECT_EQ(点->界mid, "800");
  }
  struct JumpCase {
    std::string label;
    页所得 atPoint;
    std::vector<std::string> asked;
  };
  const std::vector<JumpCase> jumps = {
      {"the point's page follows it", pageOf("s4", "700"), {"1|", "3|s3", "4|s4"}},
      {"the point's page lists newer posts", pageOf("s4", "850"), {"1|", "3|s3", "1|", "2|s2", "3|s3", "4|s4"}},
      {"the point's page fails",
       answerMeaning(回答::暂时失败, "x"),
       {"1|", "3|s3", "3|s3", "1|", "2|s2", "3|s3", "3|s3", "4|"}},
  };
  for (const JumpCase& c : jumps) {
    SCOPED_TRACE(c.label);
    ScriptedList list{{{"1|", {pageOf("s2", "900", true)}},
                       {"2|s2", {pageOf("s3", "800")}},
                       {"3|s3", {c.atPoint}},
                       {"4|s4", {lastPage()}},
                       {"4|", {lastPage()}}},
                      {},
                      {}};
    // From the top the refresh point is not reached again once the walk restarted whole.
    分页走法 resume = keep;
    resume.刷新 = true;
    resume.跳至 = 续点{"时间线", 3, "s3", "800", false};
    遍历结果 结果;
    EXPECT_EQ(走分页(listOf(list), resume, 结果, fake::kName), 遍历结局::读完);
    EXPECT_EQ(list.asked, c.asked);
  }
}

// ---------------------------------------------------------------- gone and failed files

TEST_F(Update, DeadPictureFinishesTheAccountAndIsNeverAskedAgain) {
  svc().serveFixtureAccount();
  const std::string dead = "/large/006abc1ly1h8u0a2.jpg";
  svc().answer(dead, answerOf("<html>not found</html>", 404));
  downloadAndWait();
  EXPECT_TRUE(isFinishTime(recordRow().at(2))) << "a file the service no longer has leaves nothing undone";
  EXPECT_EQ(取走通知HTML(), noticeOf("成功", "图片已经下载完成（1个文件在微博上已不存在）."));
  const std::vector<失败文件> listed = 进度失败列表();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].位置, fixturePosts()[0].folder + "/2.jpg");
  EXPECT_EQ(listed[0].原因, "微博上已不存在");
  EXPECT_NE(listed[0].网址.find(dead), std::string::npos);
  EXPECT_NE(进度JSON().find("\"filesGone\":1"), std::string::npos);

  // Each update then asks a page or two and no media: the dead picture is not asked again, not
  // even by a resume that walks every page.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    svc().clearRequests();
    downloadAndWait();
    EXPECT_LE(pagesAsked().size(), 2u);
    EXPECT_THAT(mediaRequested(), IsEmpty());
    EXPECT_TRUE(isFinishTime(recordRow().at(2)));
    EXPECT_EQ(取走通知HTML(), noticeOf("成功", "更新完成：0条新微博，0个文件"));
  }
  // A resume without a point kept (a record of an earlier version) walks every page, and
  // still does not ask for it.
  模具一一开始下载一保存入已下载的数据库(fake::kName, fake::kUid);
  清除续点(fake::kUid);
  svc().clearRequests();
  downloadAndWait();
  EXPECT_THAT(pagesAsked(), ElementsAre(1, 2));
  EXPECT_EQ(svc().requestsTo(dead).size(), 0u);
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

TEST_F(Update, FileThatFailedForNowIsFetchedOnItsOwnByTheNextUpdate) {
  svc().serveFixtureAccount();
  const std::string path = "/large/006abc1ly1h8u0a2.jpg";
  svc().answerSequence(path, {answerOf("busy", 503), answerOf(fake::mediaBody(path))});
  downloadAndWait();
  EXPECT_EQ(recordRow().at(2), "半道");
  const std::vector<记下的文件> kept = 读取记下的文件(fake::kUid, 记下文件状态::失败);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].序号, 2);
  EXPECT_EQ(kept[0].种类, "picture");
  EXPECT_EQ(kept[0].目录, fixturePosts()[0].folder);
  EXPECT_EQ(kept[0].原因, "HTTP 503");

  svc().clearRequests();
  downloadAndWait();
  EXPECT_EQ(readFile(userDir() + "/" + fixturePosts()[0].folder + "/2.jpg"), fake::mediaBody(path));
  EXPECT_THAT(mediaRequested(), ElementsAre(path)) << "the failed file alone";
  EXPECT_LE(pagesAsked().size(), 2u) << "then the update down to the refresh point, not the account's history";
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  EXPECT_EQ(取走通知HTML(), noticeOf("成功", "补下了1个文件"));
  EXPECT_THAT(读取记下的文件(fake::kUid, 记下文件状态::失败), IsEmpty());
}

// A signed video address lives about an hour: the next update reads the post again for a
// fresh one instead of asking the expired one.
TEST_F(Update, ExpiredVideoIsAskedForThroughItsPostAgain) {
  ASSERT_TRUE(设置下载视频(true));
  const std::string mid = "4851234567893001";
  auto videoPost = [&](const std::string& expires) {
    return "{\"created_at\":\"Tue Dec 06 11:39:02 +0800 2022\",\"id\":\"" + mid + "\",\"mid\":\"" + mid +
           "\",\"text\":\"视频\",\"bid\":\"V1\",\"user\":{\"id\":" + fake::kUid +
           "},\"page_info\":{\"type\":\"video\",\"urls\":{\"mp4_720p_mp4\":\"https:\\/\\/f.video." + svc().videoHost() +
           "\\/o0\\/v" + expires + ".mp4?Expires=" + expires + "&ssig=x\"}}}";
  };
  servePage(1, timelinePage({"{\"card_type\":9,\"mblog\":" + videoPost("1") + "}"}, true));
  svc().answer("/o0/v1.mp4", answerOf("expired", 403));
  downloadAndWait();
  ASSERT_EQ(recordRow().at(2), "半道");
  ASSERT_EQ(读取记下的文件(fake::kUid, 记下文件状态::失败).size(), 1u);

  svc().clearRequests();
  const std::string fresh = std::to_string(当前秒时间() + 3600);
  fake::Answer show = answerOf("{\"ok\":1,\"data\":" + videoPost(fresh) + "}");
  show.contentType = "application/json; charset=utf-8";
  svc().answer("/statuses/show?id=" + mid, show);
  const std::string video = fake::mp4Body(1280, 720, 3, "fresh video");
  svc().answer("/o0/v" + fresh + ".mp4", answerOf(video));
  downloadAndWait();
  EXPECT_THAT(mediaRequested(), ElementsAre("/o0/v" + fresh + ".mp4")) << "the expired address is not asked";
  EXPECT_EQ(svc().requestsTo("/statuses/show").size(), 1u);
  EXPECT_EQ(readFile(userDir() + "/2022-12-06 视频/1.mp4"), video);
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  设置下载视频(false);
}

// ---------------------------------------------------------------- resume where it stopped

// Ten timeline pages of three posts, newest first, each giving the next page's since_id; the
// posts of page 6 have a picture each, the others are text alone.
std::string tenPagesPost(int page, int k) {
  const std::string mid = std::to_string(4900000000000000LL - (page * 10 + k) * 1000);
  std::vector<std::string> urls;
  if (page == 6)
    urls.push_back(fake::Service::url("wx1." + fake::shared().imageHost(), "/large/p6x" + std::to_string(k) + ".jpg"));
  return timelinePost("Tue Dec 06 11:39:02 +0800 2022", mid,
                      "第" + std::to_string(page) + "页第" + std::to_string(k) + "条",
                      "T" + std::to_string(page) + "x" + std::to_string(k), urls);
}
std::string sinceOf(int page) { return std::to_string(4900000000000000LL - (page * 10) * 1000); }
std::string tenPagesPage(int page) {
  std::string cards;
  for (int k = 0; k < 3; ++k) cards += (k ? "," : "") + tenPagesPost(page, k);
  return "{\"ok\":1,\"data\":{\"cardlistInfo\":{\"total\":100,\"since_id\":" + sinceOf(page + 1) +
         (page == 10 ? ",\"visible_type\":0" : "") + "},\"cards\":[" + cards + "]}}";
}

TEST_F(Update, WalkStoppedAtPageSixOfTenResumesAtPageSix) {
  for (int page = 1; page <= 10; ++page) servePage(page, tenPagesPage(page));
  fake::Answer media;
  media.mediaBody = true;
  media.contentType = "image/jpeg";
  svc().answerPrefix("/large/", media);
  // Stopped after the first post of page 6 was saved.
  pauses_.onPause([this](size_t, int64_t ms) {
    if (ms == 500 && !svc().requestsTo("/large/p6x0.jpg").empty()) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait();
  ASSERT_EQ(recordRow().at(2), "半道");
  ASSERT_THAT(pagesAsked(), ElementsAre(1, 2, 3, 4, 5, 6));
  pauses_.onPause({});

  svc().clearRequests();
  downloadAndWait();
  EXPECT_THAT(pagesAsked(), ElementsAre(1, 6, 7, 8, 9, 10))
      << "the top down to its two saved posts, then the page where the walk stopped";
  const std::vector<fake::Request> asked = svc().requestsTo("/api/container/getIndex");
  EXPECT_EQ(queryField(asked[1], "since_id"), sinceOf(6)) << "asked with the continuation page 5 gave";
  EXPECT_THAT(mediaRequested(), ElementsAre("/large/p6x1.jpg", "/large/p6x2.jpg"));
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  EXPECT_EQ(tree(userDir() + "/无图").size(), 27u);
  EXPECT_FALSE(读取续点(fake::kUid)) << "a finished walk keeps no point";
}

// The answer where the walk stopped lists posts newer than the oldest reached (the account
// changed, or the service pages otherwise): the walk goes on from the top and walks every page.
TEST_F(Update, ResumeWhosePointAnswersNewerPostsWalksFromTheTop) {
  for (int page = 1; page <= 10; ++page) servePage(page, tenPagesPage(page));
  pauses_.onPause([this](size_t, int64_t ms) {
    if (ms == 1000 && svc().requestsTo("/api/container/getIndex").size() == 5) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait();
  ASSERT_THAT(pagesAsked(), ElementsAre(1, 2, 3, 4, 5));
  pauses_.onPause({});
  servePage(6, tenPagesPage(2));
  svc().clearRequests();
  downloadAndWait();
  std::vector<int> expected = {1, 6};
  for (int page = 1; page <= 10; ++page) expected.push_back(page);
  EXPECT_THAT(pagesAsked(), ElementsAreArray(expected));
}

TEST_F(Update, WallWalkStoppedOnItsSecondPageResumesAtItsContinuation) {
  svc().serveWallAccount();
  svc().setGate(fake::Gate::loginWall, 1000);
  auto wallAsked = [this] {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requestsTo("/ajax/profile/getImageWall"))
      out.push_back(queryField(r, "sinceid"));
    return out;
  };
  // The timeline's first page holds the ten newest posts; the first post the wall lists beyond
  // them is on its third page. The walk stops while that post's picture is saved.
  pauses_.onPause([&](size_t, int64_t ms) {
    if (ms == 1000 && !svc().requestsTo("/statuses/show").empty()) 存文本(&记录::停止下载一文本, "停止");
  });
  downloadAndWait(fake::kWallName, fake::kWallUid);
  ASSERT_EQ(recordRow(fake::kWallUid).at(2), "半道");
  const std::vector<std::string> first = wallAsked();
  ASSERT_EQ(first.size(), 3u);
  pauses_.onPause({});

  svc().clearRequests();
  downloadAndWait(fake::kWallName, fake::kWallUid);
  const std::vector<std::string> resumed = wallAsked();
  ASSERT_GE(resumed.size(), 2u);
  EXPECT_EQ(resumed[0], "") << "the wall's top, down to its two saved posts";
  EXPECT_EQ(resumed[1], first[2]) << "then the page where the walk stopped";
  EXPECT_THAT(pagesAsked(), ElementsAre(1));
  EXPECT_TRUE(isFinishTime(recordRow(fake::kWallUid).at(2)));
}

// ---------------------------------------------------------------- saved posts found by their links

// The cards of a fixture timeline page, as one JSON list's inside.
std::string cardsOf(const std::string& page) {
  const size_t from = page.find("\"cards\":[") + 9;
  const size_t to = page.rfind("],\"scheme\"");
  return page.substr(from, to - from);
}

// A tree the first walk wrote (tests/fixtures/old-tree: next-post dates, "YYYY-MM" at a page's
// end), one of its text files renamed to end in dots, is walked on pages whose edges have
// moved: a new post heads the timeline and both pages are one now. Every saved post is found by
// the link its text file ends with: no second folder, nothing saved twice, only what is missing
// fetched.
TEST_F(Update, TreeOfTheFirstWalkOnMovedPageEdgesIsCompletedWithoutASecondCopy) {
  svc().serveFixtureAccount();
  const std::string dir = userDir();
  const std::filesystem::path from = 路径对象(std::string(KELOMI_TEST_DATA) + "/fixtures/old-tree/" + fake::kName);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = 路径文本(std::filesystem::relative(entry.path(), from));
    创建目录((dir + "/" + relative).substr(0, (dir + "/" + relative).rfind('/')));
    testsupport::writeFile(dir + "/" + relative,
                           全部替换(readFile(路径文本(entry.path())), "@PORT@", std::to_string(svc().port())));
  }
  const std::string twelve = "2022-12-01 十二张图的一条微博/";
  ASSERT_TRUE(改名替换(dir + "/" + twelve + "2022-12-01 十二张图的一条微.txt",
                       dir + "/" + twelve + "2022-12-01 十二张图....txt"));
  const std::vector<std::string> missing = {twelve + "5.jpg", "2022-12-03 实况照片第二行/2.mov",
                                            "2022-12 最后一页的最后一条  带表/1.jpg"};
  for (const std::string& f : missing) 删除文件(dir + "/" + f);
  std::vector<std::string> before = tree(dir);
  for (const std::string& f : before) testsupport::setModified(dir + "/" + f, 1600000000);

  const std::string page1 = svc().fixture("timeline-page1.json"), page2 = svc().fixture("timeline-page2-last.json");
  const std::string merged =
      page2.substr(0, page2.find("\"cards\":[") + 9) +
      timelinePost("Wed Dec 07 10:00:00 +0800 2022", "4851234567899999", "新的一条", "Mnew1", {}) + "," +
      cardsOf(page1) + "," + cardsOf(page2) + "],\"scheme\":\"\"}}";
  servePage(1, merged);
  downloadAndWait();

  std::vector<std::string> expected = before;
  expected.insert(expected.end(), missing.begin(), missing.end());
  expected.push_back("无图/2022-12-07 新的一条.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree(dir), expected) << "no second folder; the missing files where they belong";
  for (const std::string& f : before) {
    int64_t modified = 0;
    EXPECT_TRUE(修改秒时间(dir + "/" + f, modified));
    EXPECT_EQ(modified, 1600000000) << f << " was written again";
  }
  EXPECT_THAT(mediaRequested(), ::testing::UnorderedElementsAre("/large/006abc1ly1h8u104.jpg", "/media/play",
                                                                "/large/006abc1ly1h8u2f1.jpg"));
  EXPECT_THAT(pagesAsked(), ElementsAre(1));
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
}

// The pass over an account's folder that finds saved posts is quick (measured in
// bench/download): here, that it reads every folder and 无图, and any name.
TEST_F(Update, IndexOfSavedPostsReadsEveryTextFileByItsLink) {
  const std::string dir = userDir();
  const std::string link = "\r\nhttps://" + svc().siteHost() + "/" + fake::kUid + "/";
  for (const auto& [file, bid] :
       std::vector<std::pair<std::string, std::string>>{{"2022-12 下一条的日期/2022-12 下一条.txt", "Bid1"},
                                                        {"2022-12-06 哈哈哈/2022-12-06 哈哈哈....txt", "Bid2"},
                                                        {"无图/2022-12-06 视频.txt", "Bid3"},
                                                        {"无图/无链接.txt", ""},
                                                        {"2022-12-06 别的/1.jpg", "Bid4"}}) {
    创建目录((dir + "/" + file).substr(0, (dir + "/" + file).rfind('/')));
    testsupport::writeFile(dir + "/" + file, "正文" + (bid.empty() ? std::string() : link + bid));
  }
  const 已存索引 index = 读已存索引(dir);
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.at("Bid1"), dir + "/2022-12 下一条的日期/2022-12 下一条.txt");
  EXPECT_EQ(index.at("Bid2"), dir + "/2022-12-06 哈哈哈/2022-12-06 哈哈哈....txt");
  EXPECT_EQ(index.at("Bid3"), dir + "/无图/2022-12-06 视频.txt");
}

// ---------------------------------------------------------------- junk from older versions

TEST_F(Update, ErrorPagesSavedUnderMediaNamesAreFetchedAgainAndReplacedOnlyWhenWhole) {
  struct Case {
    std::string label, old;
    int status;  // of the answer now
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"an HTML page", "\n<html><body>502 Bad Gateway</body></html>", 200, true},
      {"a JSON answer", "{\"ok\":0,\"msg\":\"error\"}", 200, true},
      {"an XML answer", "\xEF\xBB\xBF<?xml version=\"1.0\"?><Error/>", 200, true},
      {"an empty file", "", 200, true},
      {"a picture", "\xFF\xD8\xFF\xE0 a picture", 200, false},
      {"an HTML page, the answer failing again", "<html>old</html>", 500, false},
  };
  const std::string path = "/large/junk1.jpg";
  const std::string folder = userDir() + "/2022-12-06 一张图";
  const std::string file = folder + "/1.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    svc().reset();
    模具一一删除已下载的数据库条目(fake::kName, fake::kUid);
    servePage(1, timelinePage({timelinePost("Tue Dec 06 11:39:02 +0800 2022", "4851234567894001", "一张图", "J1",
                                            {imageUrl(path)})},
                              true));
    svc().answer(path, c.status == 200 ? answerOf("\xFF\xD8 the picture") : answerOf("server error", c.status));
    std::filesystem::create_directories(路径对象(folder));
    ASSERT_TRUE(模具一一文件保存(file, c.old));
    downloadAndWait();
    EXPECT_EQ(svc().requestsTo(path).size(), c.old == "\xFF\xD8\xFF\xE0 a picture" ? 0u : 1u);
    EXPECT_EQ(readFile(file), c.replaced ? "\xFF\xD8 the picture" : c.old);
  }
}

}  // namespace
