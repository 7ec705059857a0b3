// The post walk on fixture timeline pages and on pages built here, with the saving replaced
// by recording stand-ins; and the pieces it is made of: dates, the name filter, the text
// cleaning and the media addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/core.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "tests/weibo/recording_saves.h"
#include "weibo/weibo.h"

namespace {

// The hosts the walk is configured with; nothing listens there, the saving is recorded.
constexpr int kPort = 8443;
const std::string kSite = "weibo.localhost:8443";
const std::string kMobile = "m.weibo.localhost:8443";
const std::string kImage = "sinaimg.localhost:8443";
const std::string kCwd = "/cwd";
const std::string kUserFolder = kCwd + "/下载图/" + fake::kName;

std::string large(const std::string& name) { return "https://wx1." + kImage + "/large/" + name; }
// A large picture as the timeline writes it in JSON.
std::string picJson(const std::string& name) {
  return R"({"url":"https:\/\/wx1.)" + kImage + R"(\/orj360\/)" + name + R"(","large":{"url":"https:\/\/wx1.)" +
         kImage + R"(\/large\/)" + name + R"("}})";
}
// One post of a timeline page, in the service's key order (created_at before mid).
std::string postJson(const std::string& mid, const std::string& createdAt, const std::string& text,
                     const std::string& bid, const std::string& pics = "") {
  std::string post = R"({"mblog":{)";
  if (!createdAt.empty()) post += R"("created_at":")" + createdAt + R"(",)";
  post += R"("mid":")" + mid + R"(","text":")" + text + R"(","bid":")" + bid + R"(")";
  if (!pics.empty()) post += R"(,"pics":[)" + pics + "]";
  return post + "}}";
}
std::string page(const std::vector<std::string>& posts, bool last = false) {
  std::string body = R"({"ok":1,"data":{"cardlistInfo":{"page":1)";
  if (last) body += R"(,"visible_type":0)";
  body += R"(},"cards":[)";
  for (size_t i = 0; i < posts.size(); ++i) body += (i ? "," : "") + posts[i];
  return body + "]}}";
}

class PostWalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::setEnv({{"KELOMI_SITE_HOST", kSite}, {"KELOMI_MOBILE_HOST", kMobile}, {"KELOMI_IMAGE_HOST", kImage}});
    ASSERT_EQ(设置().站点主机一文本, kSite) << "the settings were read before the test could set them";
    全局->当前目录一路径文本 = kCwd;
  }
  void SetUp() override {
    recording::reset();
    sleeps.clear();
    设置睡眠接缝([this](int64_t ms) { sleeps.push_back(ms); });
    存文本(&记录::停止下载一文本, "");
    取走状态通知();
  }
  void TearDown() override { 设置睡眠接缝(nullptr); }

  std::string walk(const std::string& body, const std::string& status = "", const std::string& user = fake::kName) {
    客户端指针 client = 新建客户端();
    return 模具一一清洗网页源码并提取下载图的网址(user, body, fake::kUid, status, *client);
  }
  static std::string fixture(const char* name) { return fake::fixture(name, kPort); }
  static std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const auto& c : recording::calls()) out.push_back(c.kind + " " + (c.kind == "text" ? c.bid : c.folder));
    return out;
  }
  static std::vector<recording::Call> textCalls() {
    std::vector<recording::Call> out;
    for (const auto& c : recording::calls())
      if (c.kind == "text") out.push_back(c);
    return out;
  }
  std::vector<int64_t> sleeps;
};

std::string progressNotice(const std::string& user, const std::string& folderName) {
  return "  <h4 class=\"LuZi\">&nbsp;&nbsp;完成目录下载 ：&nbsp;\"" + user + "\"/" + folderName +
         "\n\t<form  action=\"替换本页网址\" method=\"get\"> \n\t<input class=\"L-WuKuang\" value=\"&nbsp;打开目录&nbsp;\" "
         "name=\"KaiMuLu&" +
         user + "\" type=\"submit\"  /></form></h4>\u200b\u200b\u200b";
}

}  // namespace

// --- the walk on the fixture pages ---------------------------------------------------------

TEST_F(PostWalk, FirstFixturePageGivesItsPostsFoldersAndMedia) {
  EXPECT_EQ(walk(fixture("timeline-page1.json")), "");
  const std::string post1 = kUserFolder + "/2022-12-05 今天天气不错，去海边走了走 #";
  const std::string post3 = kUserFolder + "/2022-12-03 实况照片第二行";
  const std::string post5 = kUserFolder + "/2022-12 被转发的原微博";
  const std::string noMedia = kUserFolder + "/无图";
  const std::vector<std::string> expectedOrder = {
      "text Mabcde1", "media " + post1, "text Mabcde2", "text Mabcde3", "media " + post3,
      "text Mabcde4", "text Mzzzzz1",   "media " + post5,
  };
  EXPECT_EQ(kinds(), expectedOrder);

  struct Text {
    const char* label;
    std::string folder, text, date, bid;
  } texts[] = {
      // The date of each post is the first created_at of its segment: the next post's.
      {"pictures and HTML", post1, "今天天气不错，去海边走了走 #旅行# ", "2022-12-05", "Mabcde1"},
      {"text only", noMedia, "只有文字的一条微博，没有图片。", "2022-12-04", "Mabcde2"},
      {"live photo, a line break tag", post3, "实况照片第二行", "2022-12-03", "Mabcde3"},
      {"repost: the reposted post's created_at", noMedia, "转发微博", "2022-12-03", "Mabcde4"},
      {"reposted post, last segment without created_at", post5, "被转发的原微博", "2022-12", "Mzzzzz1"},
  };
  std::vector<recording::Call> got = textCalls();
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].folder, texts[i].folder) << texts[i].label;
    EXPECT_EQ(got[i].text, texts[i].text) << texts[i].label;
    EXPECT_EQ(got[i].date, texts[i].date) << texts[i].label;
    EXPECT_EQ(got[i].bid, texts[i].bid) << texts[i].label;
    EXPECT_EQ(got[i].link, "https://" + kSite + "/" + fake::kUid + "/" + texts[i].bid) << texts[i].label;
  }

  // Thumbnails are passed over; large pictures and the live photo's video are taken.
  const auto& calls = recording::calls();
  EXPECT_EQ(calls[1].addresses, (std::vector<std::string>{large("006abc1ly1h8u0a1.jpg"), large("006abc1ly1h8u0a2.jpg")}));
  EXPECT_EQ(calls[4].addresses,
            (std::vector<std::string>{large("006abc1ly1h8u0c1.jpg"),
                                      "https://video.weibo.localhost:8443/media/play?livephoto=https%3A%2F%2Flivephoto.us."
                                      "sinaimg.localhost:8443%2F000abc1lgx08u0c1.mov"}));
  EXPECT_EQ(calls[7].addresses, std::vector<std::string>{"https://wx2." + kImage + "/large/006zzz1ly1h8u0r1.jpg"});

  // One pause of half a second after each post with media, none after the others.
  EXPECT_EQ(sleeps, (std::vector<int64_t>{500, 500, 500}));
  EXPECT_EQ(取走状态通知(), progressNotice(fake::kName, "2022-12 被转发的原微博"));
}

TEST_F(PostWalk, LastFixturePageEndsTheWalkAndSendsTheTwelvePicturePostToItsDetailPage) {
  EXPECT_EQ(walk(fixture("timeline-page2-last.json")), "遍历完成");
  const std::string post5 = kUserFolder + "/2022-12-01 十二张图的一条微博";
  // Two U+FFFD of the emoji leave the text file's text but not the folder name.
  const std::string post6 = kUserFolder + "/2022-12 最后一页的最后一条  带表";
  EXPECT_EQ(kinds(), (std::vector<std::string>{"text Mabcde5", "detail " + post5, "text Mabcde6", "media " + post6}));
  EXPECT_EQ(recording::calls()[1].detailAddress, "https://" + kMobile + "/detail/4851234567890127");
  EXPECT_EQ(recording::calls()[2].text, "最后一页的最后一条 \uFFFD\uFFFD 带表情");
  EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(PostWalk, EndAnswerAndPagesWithoutPosts) {
  struct Case {
    const char* label;
    std::string body;
    std::string result;
  } cases[] = {
      {"end answer: no mid, no visible_type", fixture("timeline-end.json"), ""},
      {"empty page", "", ""},
      {"visible_type without posts", R"({"ok":1,"data":{"cardlistInfo":{"visible_type":0},"cards":[]}})", "遍历完成"},
      {"posts without bid or text", R"({"mid":"1","x":1},{"mid":"2","bid":"B"},{"mid":"3","text":"t"})", ""},
  };
  for (const Case& c : cases) {
    recording::reset();
    EXPECT_EQ(walk(c.body), c.result) << c.label;
    EXPECT_TRUE(recording::calls().empty()) << c.label;
  }
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(PostWalk, LastPageWithThreePostsHandlesAllThree) {
  std::string body = page({postJson("1", "Sun Jan 01 08:00:00 +0800 2023", "a", "B1", picJson("p1.jpg")),
                           postJson("2", "", "b", "B2"), postJson("3", "", "c", "B3", picJson("p3.jpg"))},
                          true);
  EXPECT_EQ(walk(body), "遍历完成");
  EXPECT_EQ(textCalls().size(), 3u);
}

// --- the rule of two posts saved before ------------------------------------------------------

TEST_F(PostWalk, TwoSavedPostsEndTheWalkUnlessTheLastDownloadWasUnfinished) {
  auto savedBids = [](std::set<std::string> bids) {
    recording::setTextPresent([bids](const recording::Call& c) { return bids.count(c.bid) ? 1 : 0; });
  };
  std::string three = page({postJson("1", "", "a", "B1", picJson("p1.jpg")), postJson("2", "", "b", "B2"),
                            postJson("3", "", "c", "B3", picJson("p3.jpg"))});
  struct Case {
    const char* label;
    std::string body;
    std::string status;
    std::set<std::string> saved;
    std::string result;
    std::vector<std::string> handled;  // bids of the text calls
  } cases[] = {
      {"finished before, posts 2 and 3 saved: the 4th segment ends the walk", fixture("timeline-page1.json"),
       "2023-01-01 10:00:00", {"Mabcde2", "Mabcde3"}, "遍历完成", {"Mabcde1", "Mabcde2", "Mabcde3"}},
      {"unfinished before: every post is handled", fixture("timeline-page1.json"), "半道",
       {"Mabcde1", "Mabcde2", "Mabcde3", "Mabcde4", "Mzzzzz1"}, "", {"Mabcde1", "Mabcde2", "Mabcde3", "Mabcde4", "Mzzzzz1"}},
      {"no record, files on disk: the rule applies", fixture("timeline-page1.json"), "", {"Mabcde1", "Mabcde2"},
       "遍历完成", {"Mabcde1", "Mabcde2"}},
      {"one saved post is not enough", fixture("timeline-page1.json"), "2023-01-01 10:00:00", {"Mabcde4"}, "",
       {"Mabcde1", "Mabcde2", "Mabcde3", "Mabcde4", "Mzzzzz1"}},
      {"second and third saved, third is the last segment: the page ends normally", three, "2023-01-01 10:00:00",
       {"B2", "B3"}, "", {"B1", "B2", "B3"}},
  };
  for (const Case& c : cases) {
    recording::reset();
    savedBids(c.saved);
    EXPECT_EQ(walk(c.body, c.status), c.result) << c.label;
    std::vector<std::string> bids;
    for (const auto& t : textCalls()) bids.push_back(t.bid);
    EXPECT_EQ(bids, c.handled) << c.label;
  }
}

TEST_F(PostWalk, SavedCountStartsAgainOnEveryPage) {
  recording::setTextPresent([](const recording::Call&) { return 1; });
  std::string three = page({postJson("1", "", "a", "B1"), postJson("2", "", "b", "B2"), postJson("3", "", "c", "B3")});
  EXPECT_EQ(walk(three, "2023-01-01 10:00:00"), "遍历完成");
  EXPECT_EQ(textCalls().size(), 2u);
  recording::reset();
  recording::setTextPresent([](const recording::Call& c) { return c.bid == "B1" ? 1 : 0; });
  EXPECT_EQ(walk(three, "2023-01-01 10:00:00"), "") << "one saved post on this page; the earlier page does not count";
}

// --- stop flag, notice and pause ----------------------------------------------------------------

TEST_F(PostWalk, StopFlagEndsThePageAfterTheCurrentPostsMedia) {
  存文本(&记录::停止下载一文本, "停止");
  EXPECT_EQ(walk(fixture("timeline-page1.json")), "");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"text Mabcde1", "media " + kUserFolder + "/2022-12-05 今天天气不错，去海边走了走 #"}));
  EXPECT_EQ(取走状态通知(), "") << "no progress notice after a stop";
  EXPECT_TRUE(sleeps.empty());

  recording::reset();
  EXPECT_EQ(walk(fixture("timeline-page2-last.json")), "遍历完成") << "a stop on the last page returns its result";
  EXPECT_EQ(textCalls().size(), 1u);
}

TEST_F(PostWalk, StopFlagIsNotLookedAtForPostsWithoutMedia) {
  存文本(&记录::停止下载一文本, "停止");
  std::string body = page({postJson("1", "", "a", "B1"), postJson("2", "", "b", "B2")});
  EXPECT_EQ(walk(body), "");
  EXPECT_EQ(textCalls().size(), 2u);
}

TEST_F(PostWalk, ProgressNoticeEscapesTheUserAndFolderNames) {
  std::string body = page({postJson("1", "Sun Jan 01 08:00:00 +0800 2023", "a&b", "B1", picJson("p1.jpg"))});
  walk(body, "", "名<&>字");
  EXPECT_EQ(取走状态通知(), progressNotice("名&amp;字", "- a&amp;b"));
  EXPECT_EQ(sleeps, std::vector<int64_t>{500});
}

// --- titles, folders and the download tree ----------------------------------------------------------

TEST_F(PostWalk, TitlesAndFolderNames) {
  struct Case {
    const char* label;
    std::string user;
    std::string text;  // as it stands in the JSON
    std::string bid;
    std::string folder;  // expected post folder
  } cases[] = {
      {"20 characters: the first 15", fake::kName, "一二三四五六七八九十壹贰叁肆伍陆柒捌玖拾", "B",
       kUserFolder + "/- 一二三四五六七八九十壹贰叁肆伍"},
      {"blanks, slashes and question marks: the bid", fake::kName, R"(  \/ ? ？ \/  )", "Bid9",
       kUserFolder + "/- Bid9"},
      {"forbidden characters removed", fake::kName, R"(a:b*c|d\"g)", "B", kUserFolder + "/- abcdg"},
      {"user name with slash, colon and question mark", "a/b:c?", "t", "B", kCwd + "/下载图/abc/- t"},
      {"user name with a backslash", "x\\y", "t", "B", kCwd + "/下载图/xy/- t"},
      {"user name of two dots cannot name the parent: the uid's folder", "..", "t", "B", kCwd + "/下载图/" + fake::kUid + "/- t"},
      {"user name of slashes and dots", "./..", "t", "B", kCwd + "/下载图/" + fake::kUid + "/- t"},
      {"NUL from an escape is removed", fake::kName, R"(a\u0000b)", "B", kUserFolder + "/- ab"},
  };
  for (const Case& c : cases) {
    recording::reset();
    // The post's own created_at stands before its mid: the walk dates it "-" (no next post).
    walk(page({postJson("1", "Sun Jan 01 08:00:00 +0800 2023", c.text, c.bid, picJson("p.jpg"))}), "", c.user);
    ASSERT_EQ(recording::calls().size(), 2u) << c.label;
    EXPECT_EQ(recording::calls()[1].folder, c.folder) << c.label;
  }
}

TEST_F(PostWalk, DatesFromTheServiceCannotClimbOutOfTheAccountFolder) {
  const std::string climbing[] = {
      "Sun Jan ../../.. 08:00:00 +0800 ../../..",
      "Sun Jan /etc 08:00:00 +0800 /",
      "a Jan \\..\\.. b c ..\\..",
      "a b c d e ..",
  };
  for (const std::string& createdAt : climbing) {
    recording::reset();
    // The created_at after the post's mid is the one its segment holds.
    walk(page({postJson("1", "", "", "..", picJson("p.jpg")), R"({"created_at":")" + createdAt + R"("})"}));
    ASSERT_EQ(recording::calls().size(), 2u) << createdAt;
    const std::string& date = recording::calls()[0].date;
    EXPECT_TRUE(date.find_first_of("/\\") != std::string::npos || date.find("..") != std::string::npos)
        << "the case must carry a climbing date: " << date;
    const std::string& folder = recording::calls()[1].folder;
    ASSERT_EQ(folder.rfind(kUserFolder + "/", 0), 0u) << folder;
    std::string name = folder.substr(kUserFolder.size() + 1);
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << folder;
    EXPECT_NE(name.find_first_not_of('.'), std::string::npos) << folder;
  }
}

TEST_F(PostWalk, SkippedSegmentsLeaveNoTraceAndKeepThePreviousDate) {
  std::string body = page({postJson("1", "", "first", "B1", picJson("a.jpg")),
                           R"({"mblog":{"created_at":"Tue Feb 07 08:00:00 +0800 2023","mid":"2","nobid":1}})",
                           postJson("3", "", "third", "B3", picJson("c.jpg"))});
  walk(body);
  std::vector<recording::Call> texts = textCalls();
  ASSERT_EQ(texts.size(), 2u);
  // The first segment holds the skipped one's created_at; the third has none and falls back.
  EXPECT_EQ(texts[0].date, "2023-02-07");
  EXPECT_EQ(texts[1].date, "2023-02");
}

TEST_F(PostWalk, DetailPageForNineOrMoreAddressesThatAreNotMov) {
  auto pics = [](int n, int mov) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      std::string name = "p" + std::to_string(i) + (i < mov ? ".mov" : ".jpg");
      out += (i ? "," : "") + picJson(name);
    }
    return out;
  };
  struct Case {
    const char* label;
    int addresses;
    int mov;
    const char* call;
  } cases[] = {
      {"8 pictures: the list", 8, 0, "media"},
      {"9 pictures: the detail page", 9, 0, "detail"},
      {"9 addresses, 1 .mov: 8 count, the list", 9, 1, "media"},
      {"10 addresses, 1 .mov: 9 count, the detail page", 10, 1, "detail"},
      {"11 addresses, 2 .mov: the detail page", 11, 2, "detail"},
  };
  for (const Case& c : cases) {
    recording::reset();
    walk(page({postJson("4851", "", "t", "B", pics(c.addresses, c.mov))}));
    ASSERT_EQ(recording::calls().size(), 2u) << c.label;
    EXPECT_EQ(recording::calls()[1].kind, c.call) << c.label;
    if (std::string(c.call) == "media") {
      EXPECT_EQ(recording::calls()[1].addresses.size(), size_t(c.addresses)) << c.label;
    } else {
      EXPECT_EQ(recording::calls()[1].detailAddress, "https://" + kMobile + "/detail/4851") << c.label;
    }
  }
}

// --- the pieces -----------------------------------------------------------------------------------

TEST(PostDate, FromCreatedAtOrThePreviousDate) {
  struct Case {
    const char* label;
    std::string segment;
    std::string previous;
    std::string date;
  } cases[] = {
      {"ordinary", R"(x","created_at":"Tue Dec 06 11:39:02 +0800 2022","id")", "", "2022-12-06"},
      {"January", R"("created_at":"Sun Jan 01 08:00:00 +0800 2023")", "1999-01-01", "2023-01-01"},
      {"every month", R"("created_at":"Fri Sep 9 08:00:00 +0800 2023")", "", "2023-09-9"},
      {"unknown month gives an empty month", R"("created_at":"Sun Foo 01 08:00:00 +0800 2023")", "", "2023--01"},
      {"only the first created_at counts", R"("created_at":"a Mar 03 b c 2021","created_at":"a Apr 04 b c 2020")", "",
       "2021-03-03"},
      {"too few fields: missing ones are empty", R"("created_at":"Sun Jan")", "", "-01-"},
      {"one field", R"("created_at":"2023")", "", "--"},
      {"empty value", R"("created_at":"")", "", "--"},
      {"no created_at: previous cut to year-month", "x", "2022-12-06", "2022-12"},
      {"no created_at, previous already year-month", "x", "2022-12", "2022-12"},
      {"no created_at, no previous date", "x", "", "-"},
      {"no created_at after a '-' date", "x", "-", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一清洗日期源码提取年月日(c.segment, c.previous), c.date) << c.label;
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; ++m) {
    std::string expected = std::string("2020-") + (m < 9 ? "0" : "") + std::to_string(m + 1) + "-15";
    EXPECT_EQ(模具一一清洗日期源码提取年月日(std::string("\"created_at\":\"x ") + months[m] + " 15 t z 2020\"", ""), expected);
  }
}

TEST(NameFilter, RemovesWhatCannotStandInAFileName) {
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"every forbidden character", "a/b\\c:d*e?f？g\"h<i>j|k", "abcdefghijk"},
      {"replacement character", "a\uFFFDb", "ab"},
      {"white space at both ends, also Unicode", " \t\u3000ab c\u00a0 \n", "ab c"},
      {"white space left after removal is trimmed", "? a ?", "a"},
      {"inner blanks stay", "a  b", "a  b"},
      {"nothing left", "/\\:*?", ""},
      {"NUL is removed", std::string("a\0b", 3), "ab"},
      {"inner dots stay", "a.b..c", "a.b..c"},
      {"dots and blanks at the end go: Windows would drop them", "今天... ", "今天"},
      {"a name of dots goes whole", "..", ""},
      {"a device name gets a mark", "CON", "_CON"},
      {"in any case, with an extension", "nul.txt", "_nul.txt"},
      {"numbered devices", "com1", "_com1"},
      {"LPT9 too", "Lpt9.log", "_Lpt9.log"},
      {"but not longer words", "CONSOLE", "CONSOLE"},
      {"nor COM0", "COM0", "COM0"},
      {"other characters stay", "#话题# 😀 é", "#话题# 😀 é"},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一过滤不能新建目录名的字符(c.in), c.out) << c.label;
}

TEST(TextCleaning, DropsTagsAndTheTwoPhrases) {
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"anchor with attributes, then text", "<a href=\"https://x/y\" data-hide=\"\">#topic#</a> hello", "#topic# hello"},
      {"phrase with its bar", "传送门丨abc", "abc"},
      {"phrase alone", "x传送门y", "xy"},
      {"no tag: unchanged but for the phrases", "a > b", "a > b"},
      {"line break tag", "第一行<br />第二行", "第一行第二行"},
      {"text between nested tags stays", "<span><b>in</b></span>out", "inout"},
      {"a lone '<' drops nothing after it that has no '>'", "a < b", "a  b"},
      {"escaped slashes inside tags go with the tag", R"(x<\/span>y)", "xy"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一清洗网页正文的源码(c.in), c.out) << c.label;
}

TEST(MediaAddresses, LargePicturesAndVideosOnTheServiceHosts) {
  // These tests run in the PostWalk process too, but set the hosts themselves if first.
  testsupport::setEnv({{"KELOMI_SITE_HOST", kSite}, {"KELOMI_IMAGE_HOST", kImage}});
  ASSERT_EQ(设置().图片主机一文本, kImage);
  const std::string img = "wx1." + kImage;
  struct Case {
    const char* label;
    std::string segment;
    std::vector<std::string> addresses;
    int64_t mov;
  } cases[] = {
      {"no url marker", R"("pics":[])", {}, 0},
      {"thumbnail only", R"("url":"https:\/\/)" + img + R"(\/orj360\/a.jpg","size":"s")", {}, 0},
      {"large picture, escaped slashes", R"("url":"https:\/\/)" + img + R"(\/large\/a.jpg","x":1)",
       {"https://" + img + "/large/a.jpg"}, 0},
      {"video on the site host", R"("videoSrc":"https:\/\/video.)" + kSite + R"(\/media\/v.mov")",
       {"https://video." + kSite + "/media/v.mov"}, 1},
      {"'/large/' only after the closing quote still counts", R"("url":"https:\/\/)" + img + R"(\/a.jpg","size":"\/large\/")",
       {"https://" + img + "/a.jpg"}, 0},
      {"another host is passed over", R"("url":"https:\/\/evil.example\/large\/a.jpg")", {}, 0},
      {"host without the leading dot is passed over", R"("url":"https:\/\/)" + kImage + R"(\/large\/a.jpg")", {}, 0},
      {"text before the first marker is ignored", "/large/." + kImage + "/ x" + R"("url":"nothing")", {}, 0},
      {"order kept, .mov counted anywhere in the address",
       R"("url":"https:\/\/)" + img + R"(\/large\/1.jpg","url":"https:\/\/)" + img + R"(\/media\/2.mov?x","url":"https:\/\/)" +
           img + R"(\/large\/3.jpg")",
       {"https://" + img + "/large/1.jpg", "https://" + img + "/media/2.mov?x", "https://" + img + "/large/3.jpg"}, 1},
  };
  for (const Case& c : cases) {
    auto [addresses, mov] = 模具一一清洗源码提取图片视频网址(c.segment);
    EXPECT_EQ(addresses, c.addresses) << c.label;
    EXPECT_EQ(mov, c.mov) << c.label;
  }
}

TEST(MediaAddresses, ExtensionMustNotHoldAPathSeparator) {
  struct Case {
    const char* label;
    std::string address;
    bool safe;
  } cases[] = {
      {"ordinary picture", "https://wx1.sinaimg.cn/large/a.jpg", true},
      {"video with a query", "https://video.weibo.com/media/play?x=a.mov", true},
      {"no dot after the last slash", "https://wx1.sinaimg.cn/large/abc", false},
      {"climbing with ..", "https://wx1.sinaimg.cn/large/a./../../../etc/x", false},
      {"backslash in the extension", "https://wx1.sinaimg.cn/large/a.j\\..\\x", false},
      {"no dot at all", "abc/def", false},
      {"empty extension", "https://x.cn/large/a.", true},
  };
  for (const Case& c : cases) EXPECT_EQ(媒体扩展名安全(c.address), c.safe) << c.label;
}
