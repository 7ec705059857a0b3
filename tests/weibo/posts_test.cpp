// Reading the service's answers as data (timeline pages of 2022 and 2026 forms, single posts,
// detail pages, long texts), the names the first walk gave, and the pieces names are made of:
// the name filter and the text cleaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

namespace {

// The tests here hand text straight to the parsers, so this port is only a piece of the addresses.
// It must be the same in the fixtures and in the hosts set below.
constexpr int kPort = 8443;
const std::string kImage = "sinaimg.localhost:8443";

// This fixture gives the program hosts under localhost, so that the addresses in the fixtures
// belong to the image and video hosts it knows. Tests that read media addresses need it; the plain
// TEST cases below work on dates, names and texts.
class Answers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The variables have to be set before anything asks for the settings. The check that follows
    // makes a late change visible at once, instead of as many puzzling media failures.
    testsupport::setEnv({{"KELOMI_SITE_HOST", "weibo.localhost:8443"},
                         {"KELOMI_MOBILE_HOST", "m.weibo.localhost:8443"},
                         {"KELOMI_IMAGE_HOST", kImage},
                         {"KELOMI_VIDEO_HOST", "weibocdn.localhost:8443"}});
    ASSERT_EQ(设置().图片主机一文本, kImage) << "the settings were read before the test could set them";
  }
  static std::string fixture(const char* name) { return fake::fixture(name, kPort); }
};

// A post's media as "kind address-tail" texts: "图 mw2000/008a.jpg", "实况 000b.mov", "视频 004v.mp4".
std::vector<std::string> media(const 微博& 博) {
  std::vector<std::string> out;
  for (const 媒体项& 项 : 博.媒体) {
    std::string 址 = 项.网址;
    if (项.种类 == 媒体种类::图片) {
      // The inner search finds the last slash and the outer one starts just before it, which gives
      // the second last. From ".../mw2000/008a.jpg" the folder and the name remain, so the tests
      // see which size was chosen.
      size_t cut = 址.rfind('/', 址.rfind('/') - 1);
      out.push_back("图 " + 址.substr(cut + 1));
    } else if (项.种类 == 媒体种类::实况视频) {
      // A clip's address is itself a percent-encoded parameter of another address, so its slashes
      // are written "%2F". Skipping those three characters leaves the file name:
      // "...%2F%2Fl.x%2Fc9.mov" gives "c9.mov".
      out.push_back("实况 " + 址.substr(址.rfind("%2F") + 3));
    } else {
      // The query goes first, since a slash inside it would mislead the search for the last one.
      址 = 址.substr(0, 址.find('?'));
      out.push_back("视频 " + 址.substr(址.rfind('/') + 1));
    }
  }
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST_F(Answers, TimelineOf2026) {
  时间线页 页 = 解析时间线页(fixture("timeline-2026-page1.json"));
  // A fatal check: the posts below are read by index, which makes no sense on a page of another
  // kind. The size check after it serves the same end.
  ASSERT_EQ(页.状态, 页状态::有微博);
  EXPECT_FALSE(页.末页);
  EXPECT_EQ(页.续读号, "5265105352654853");
  ASSERT_EQ(页.微博列表.size(), 6u);
  const auto& p = 页.微博列表;
  EXPECT_EQ(p[0].日期, "2026-02-16");
  EXPECT_EQ(p[0].bid, "Pa2026A1");
  EXPECT_EQ(p[0].正文, "二月的第一组照片，海边的早晨 #摄影#") << "markup dropped, escapes decoded";
  EXPECT_EQ(media(p[0]), (V{"图 mw2000/008aaa1ly1i00a01.jpg", "图 mw2000/008aaa1ly1i00a02.jpg"}))
      << "the topic cover is no picture";
  EXPECT_EQ(media(p[1]),
            (V{"图 mw2000/008aaa1ly1i00b01.jpg", "实况 000bbb1lgx09b001.mov", "图 mw2000/008aaa1ly1i00b02.jpg"}))
      << "a live photo's clip follows its picture";
  // The clips name their pictures by id: 001 belongs to the first picture and 003 to the third, so
  // the second has none between them. Pairing by position would put 003 after the second picture.
  EXPECT_EQ(media(p[2]),
            (V{"图 large/008aaa1ly1i00c01.jpg", "实况 000ccc1lgx09c001.mov", "图 large/008aaa1ly1i00c02.jpg",
               "图 large/008aaa1ly1i00c03.jpg", "实况 000ccc1lgx09c003.mov", "实况 000ccc1lgx09c099.mov"}))
      << "live_photo paired through pic_video, not by position; an unpaired clip after the pictures";
  // The post says it has 12 pictures but the timeline lists 9, and the two counts are kept apart
  // so that the gap can be seen. The single-post answer, read further down, lists all 12.
  EXPECT_EQ(p[3].图片数, 12);
  EXPECT_EQ(p[3].列出图片数, 9);
  EXPECT_TRUE(p[4].长文);
  EXPECT_FALSE(p[0].长文);
  EXPECT_EQ(media(p[5]), (V{"图 mw2000/008aaa1ly1i00f01.jpg", "图 mw2000/008aaa1ly1i00f02.jpg"}))
      << "pics as an object, by position";
}

TEST_F(Answers, LastTimelinePageOf2026) {
  时间线页 页 = 解析时间线页(fixture("timeline-2026-page2-last.json"));
  ASSERT_EQ(页.状态, 页状态::有微博);
  EXPECT_TRUE(页.末页);
  ASSERT_EQ(页.微博列表.size(), 7u);
  const auto& p = 页.微博列表;
  // A repost gives two entries, the repost itself and then the original. The media belong to the
  // original alone, which keeps its own author and date.
  EXPECT_TRUE(p[0].是转发);
  EXPECT_EQ(p[0].bid, "Pa2026H8") << "a repost's bid after its retweeted_status";
  EXPECT_TRUE(p[0].媒体.empty()) << "a repost is saved like a text alone";
  EXPECT_TRUE(p[1].是转发原文);
  EXPECT_EQ(p[1].作者uid, "5550001");
  EXPECT_EQ(p[1].日期, "2026-01-30");
  EXPECT_EQ(media(p[1]), (V{"图 mw2000/009bbb1ly1i00g01.jpg"}));
  EXPECT_EQ(media(p[2]), (V{"视频 004vvv01best.mp4"})) << "the largest MP4, never the stream playlist or the cover";
  EXPECT_EQ(media(p[3]), (V{"视频 004vvv02one.mp4", "视频 004vvv02two.mp4"}))
      << "videos listed as pictures are no pictures";
  // The two videos arrive in the list of pictures, so counting its entries would give a wrong
  // number here.
  EXPECT_EQ(p[3].列出图片数, 0);
  EXPECT_EQ(p[6].日期, "2026-02-06") << "\"昨天 18:12\" takes the date in the mid";
}

TEST_F(Answers, TimelineOf2022KeepsEachPostsOwnDateAndWholeCharacters) {
  时间线页 一 = 解析时间线页(fixture("timeline-page1.json"));
  ASSERT_EQ(一.微博列表.size(), 5u);
  V dates, bids;
  // Dates and bids are gathered in page order, so the two comparisons below also fail if posts
  // change places or one is lost.
  for (const 微博& 博 : 一.微博列表) dates.push_back(博.日期), bids.push_back(博.bid);
  EXPECT_EQ(dates, (V{"2022-12-06", "2022-12-05", "2022-12-04", "2022-12-03", "2022-12-03"}));
  EXPECT_EQ(bids, (V{"Mabcde1", "Mabcde2", "Mabcde3", "Mabcde4", "Mzzzzz1"}));
  EXPECT_EQ(media(一.微博列表[2]), (V{"图 large/006abc1ly1h8u0c1.jpg", "实况 000abc1lgx08u0c1.mov"}));
  时间线页 二 = 解析时间线页(fixture("timeline-page2-last.json"));
  ASSERT_EQ(二.微博列表.size(), 2u);
  // The emoji takes four bytes in UTF-8, and it must come through whole.
  EXPECT_EQ(二.微博列表[1].正文, "最后一页的最后一条 😀 带表情");
}

TEST_F(Answers, KindsOfTimelineAnswers) {
  // Status and number of posts are separate results. A readable answer without cards is still 有微博
  // with zero posts, while the service's own end message gives 空. In the row of mixed cards only
  // the last one counts: the first has another card type, the second has no bid, and the third's
  // type "9" is accepted although it is a text.
  struct Case {
    const char* label;
    std::string body;
    页状态 status;
    size_t posts;
  } cases[] = {
      {"end of the timeline", fixture("timeline-end.json"), 页状态::空, 0},
      {"ok 0 with another message", R"({"ok":0,"msg":"busy"})", 页状态::出错, 0},
      {"wants a cookie", R"({"ok":-100,"url":"https://passport.weibo.com/sso/signin"})", 页状态::拒绝, 0},
      {"not JSON", "<html>error</html>", 页状态::无法读取, 0},
      {"cut off", fixture("timeline-page1.json").substr(0, 3000), 页状态::无法读取, 0},
      {"no cards", R"({"ok":1,"data":{}})", 页状态::有微博, 0},
      {"cards of other types and posts without a bid",
       R"({"ok":1,"data":{"cards":[{"card_type":11,"mblog":{"mid":"1","bid":"B"}},{"card_type":9,"mblog":{"mid":"2"}},{"card_type":"9","mblog":{"mid":"3","bid":"C","text":"t"}}]}})",
       页状态::有微博, 1},
      {"half an emoji costs one character, not the page",
       R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"mid":"3","bid":"C","text":"a\ud83db"}}]}})", 页状态::有微博,
       1},
  };
  for (const Case& c : cases) {
    时间线页 页 = 解析时间线页(c.body);
    EXPECT_EQ(页.状态, c.status) << c.label;
    EXPECT_EQ(页.微博列表.size(), c.posts) << c.label;
  }
  EXPECT_EQ(解析时间线页(cases[7].body).微博列表[0].正文, "a\uFFFDb");
}

TEST_F(Answers, TextInsideAPostIsNeverAMediaAddress) {
  // The post's text is written to look like JSON, with an escaped "url" on the real image host and
  // a "visible_type":1. A search through the raw answer would find both; reading it as data sees
  // one string and an empty list of pictures.
  std::string body =
      R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"mid":"5","bid":"B","text":"\"url\":\"https:\/\/wx1.)" +
      kImage + R"(\/large\/evil.jpg\" \"visible_type\":1","pics":[]}}]}})";
  时间线页 页 = 解析时间线页(body);
  ASSERT_EQ(页.微博列表.size(), 1u);
  EXPECT_TRUE(页.微博列表[0].媒体.empty());
  // The "visible_type":1 stands only inside the text, so it must not mark the page as the last
  // one.
  EXPECT_FALSE(页.末页);
}

TEST_F(Answers, SinglePostDetailPageAndLongText) {
  // An empty known post gives the parsers nothing to compare with and nothing to fill gaps from,
  // so what is checked here comes from the answers themselves.
  const 微博 none;
  微博 博;
  ASSERT_TRUE(解析单条微博(fixture("status-2026-twelve.json"), none, 博));
  EXPECT_EQ(博.bid, "Pa2026D4") << "the post itself, not another one carried beside it";
  EXPECT_EQ(博.列出图片数, 12);
  ASSERT_TRUE(解析详情页(fixture("detail-2026-nine.html"), none, 博));
  EXPECT_EQ(博.列出图片数, 9);
  ASSERT_TRUE(解析详情页(fixture("detail.html"), none, 博));
  EXPECT_EQ(博.列出图片数, 12);
  EXPECT_EQ(media(博)[11], "图 large/006abc1ly1h8u111.jpg");
  // Both parsers report failure through their return value, for a JSON error answer as for an HTML
  // error page.
  EXPECT_FALSE(解析单条微博(R"({"ok":0,"msg":"x"})", none, 博));
  EXPECT_FALSE(解析详情页(fixture("error-page.html"), none, 博));
  std::string 全文;
  ASSERT_TRUE(解析长文(fixture("extend-2026.json"), 全文));
  EXPECT_EQ(全文, "一段很长的文字开头，后面还有很多很多字。\n第二段也在这里 😀 完");
  // An ok answer is not enough: without the long text itself the call has to fail.
  EXPECT_FALSE(解析长文(R"({"ok":1,"data":{"ok":1}})", 全文));
}

TEST(PostDates, TheMidCarriesTheTime) {
  // 2026-02-16 10:00 in UTC+8 is 1771207200 Unix seconds.
  const int64_t mid = ((1771207200LL - 515483463) << 22) + 7;
  EXPECT_EQ(mid推算日期(std::to_string(mid)), "2026-02-16");
  // Shifted down by 22 bits this mid gives 1110019212, and with 515483463 added 1625502675. That
  // is 16:31:15 on July 5 in UTC but already July 6 in UTC+8, so the row also fixes the zone in
  // which the day is taken.
  EXPECT_EQ(mid推算日期("4655758022804664"), "2021-07-06") << "a real post of Tue Jul 06 00:31:15 +0800 2021";
  // The shift leaves 0, so the time would be 515483463, a moment in 1986. Such a mid is taken to
  // carry no time.
  EXPECT_EQ(mid推算日期("1"), "") << "before 2009";
  // 4102444800 is the start of the year 2100 in UTC, which lies beyond the upper bound.
  EXPECT_EQ(mid推算日期(std::to_string((4102444800LL - 515483463) << 22)), "") << "after tomorrow";
  EXPECT_EQ(mid推算日期("abc"), "");
}

// A post's date (its folder's), second (its files' time) and ISO time (its data file's
// created_at) come from one reading of "created_at" at its own offset; a value that is no
// time that can be gives all three from the mid (in UTC+8), never a date of its own.
TEST(PostDates, DateSecondAndCreatedAtComeFromOneParse) {
  const int64_t midSecond = 1771207200;  // 2026-02-16 10:00 in UTC+8
  const std::string mid = std::to_string(((midSecond - 515483463) << 22) + 7);
  const char* const midDate = "2026-02-16";
  const char* const midIso = "2026-02-16T10:00:00+08:00";
  // The date is the day at the value's own offset, the second is absolute. 23:30 on Feb 29 at
  // -0530 is 05:00 on March 1 in UTC, yet the date stays 2024-02-29. The limits lie between
  // neighbouring rows: +1459 is read and +1500 is not, year 0001 is and 0000 is not. The years
  // 1969 and 2200 are accepted, so the bounds that hold for a mid do not apply to created_at.
  const struct {
    const char* createdAt;
    const char* date;
    int64_t second;
    const char* iso;
  } rows[] = {
      {"Fri Dec 02 18:00:00 +0800 2022", "2022-12-02", 1669975200, "2022-12-02T18:00:00+08:00"},
      {"Thu Feb 29 23:30:00 -0530 2024", "2024-02-29", 1709269200, "2024-02-29T23:30:00-05:30"},
      {"Sat Dec 31 23:59:59 +1459 2022", "2022-12-31", 1672477259, "2022-12-31T23:59:59+14:59"},
      {"Wed Jan 01 00:00:05 +0000 1969", "1969-01-01", -31535995, "1969-01-01T00:00:05+00:00"},
      {"Mon Jan 01 00:00:00 +0000 0001", "0001-01-01", -62135596800, "0001-01-01T00:00:00+00:00"},
      {"Mon Jan 1 08:00:00 +0800 2001", "2001-01-01", 978307200, "2001-01-01T08:00:00+08:00"},
      {"Wed Jan 01 00:00:00 +0800 2200", "2200-01-01", 7258089600, "2200-01-01T00:00:00+08:00"},
      // Forms that carry no time of day, and times that never were: the mid's.
      {"6小时前", midDate, midSecond, midIso},
      {"昨天 18:12", midDate, midSecond, midIso},
      {"06-14", midDate, midSecond, midIso},
      {"Sat Jan 01 00:00:00 +0000 0000", midDate, midSecond, midIso},
      {"Thu Feb 30 10:00:00 +0800 2023", midDate, midSecond, midIso},
      {"Wed Feb 29 10:00:00 +0800 2023", midDate, midSecond, midIso},
      {"Mon Apr 31 10:00:00 +0800 2023", midDate, midSecond, midIso},
      {"Sun Jan 00 10:00:00 +0800 2023", midDate, midSecond, midIso},
      {"Fri Dec 02 24:00:00 +0800 2022", midDate, midSecond, midIso},
      {"Sat Dec 31 23:59:60 +0800 2022", midDate, midSecond, midIso},
      {"Fri Dec 02 18:60:00 +0800 2022", midDate, midSecond, midIso},
      {"Fri Dec 02 18:00:00 +1500 2022", midDate, midSecond, midIso},
      {"Fri Dec 02 18:00:00 +0860 2022", midDate, midSecond, midIso},
      {"Fri Dec 02 18:00:00 +08:00 2022", midDate, midSecond, midIso},
      {"Fri Dec 02 18:00:00 0800 2022", midDate, midSecond, midIso},
      {"Fri Xyz 02 18:00:00 +0800 2022", midDate, midSecond, midIso},
      {"Fri Dec 02 18:00:00 +0800 20222", midDate, midSecond, midIso},
      {"Fri Dec 02 18:00:00 +0800 -022", midDate, midSecond, midIso},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.createdAt);
    // Each row goes through the whole timeline parser, because the fallback needs the mid and
    // created_at of the same post.
    时间线页 页 = 解析时间线页(R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"mid":")" + mid +
                               R"(","bid":"B1","created_at":")" + r.createdAt + R"("}}]}})");
    ASSERT_EQ(页.微博列表.size(), 1u);
    EXPECT_EQ(页.微博列表[0].日期, r.date);
    // Negative seconds are valid results for times before 1970, as two of the rows show, so the
    // sign must not be used to tell that a time is missing.
    EXPECT_EQ(页.微博列表[0].秒时间, r.second);
    EXPECT_EQ(页.微博列表[0].资料.发布时间, r.iso);
  }
}

// Neither "created_at" nor the mid gives a time: the date is the previous post's year and
// month, and the post has no time at all (no created_at in its data file).
TEST(PostDates, NoTimeAnywhereGivesNoCreatedAt) {
  const std::string noTimeMid = std::to_string((4102444800LL - 515483463) << 22);  // after tomorrow
  // The first post is there to supply the previous date. The second has a February 30 and a mid
  // that is refused, so both of its sources fail.
  时间线页 页 = 解析时间线页(R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"mid":"4851234567890123","bid":"B1",)"
                             R"("created_at":"Fri Dec 02 18:00:00 +0800 2022"}},{"card_type":9,"mblog":{"mid":")" +
                             noTimeMid + R"(","bid":"B2","created_at":"Thu Feb 30 10:00:00 +0800 2023"}}]}})");
  ASSERT_EQ(页.微博列表.size(), 2u);
  // The day is left out because it is not known: 2022-12-02 of the post before is cut to its year
  // and month.
  EXPECT_EQ(页.微博列表[1].日期, "2022-12");
  // Zero seconds and an empty ISO text are how a post says that it has no time.
  EXPECT_EQ(页.微博列表[1].秒时间, 0);
  EXPECT_EQ(页.微博列表[1].资料.发布时间, "");
}

// A number too big for 64 bits costs its own field, not the page: the parser refuses the whole
// document for it, so it is read as absent and the page's other posts stay.
TEST(BigNumbers, ANumberBeyond64BitsIsAbsentAndItsNeighboursStay) {
  // The rows stand just outside different limits: 2^64 is one above the largest unsigned value,
  // the third row is one below -2^63, and 1e400 overflows a double. The second has 30 digits, far
  // past either integer range.
  const struct {
    const char* label;
    const char* number;
  } rows[] = {
      {"2^64", "18446744073709551616"},
      {"far above 2^64", "123456789012345678901234567890"},
      {"below -2^63", "-9223372036854775809"},
      {"beyond a double", "1e400"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    const std::string big = r.number;
    // The number is put in five places: the page's total, a post's text, two plain fields and an
    // array. The text has escaped quotes before the digits, so code that looks for numbers must
    // know that those quotes do not end the string.
    时间线页 页 =
        解析时间线页(R"({"ok":1,"data":{"cardlistInfo":{"total":)" + big +
                     R"(},"cards":[)"
                     R"({"card_type":9,"mblog":{"mid":"4851234567890121","bid":"B1","text":"前"}},)"
                     R"({"card_type":9,"mblog":{"mid":"4851234567890122","bid":"B2","text":"\"大\" )" +
                     big + R"(","attitudes_count":)" + big + R"(,"pic_num":)" + big + R"(,"reposts_count":[)" + big +
                     R"(,1],)"
                     R"("comments_count":7}},)"
                     R"({"card_type":9,"mblog":{"mid":"4851234567890123","bid":"B3","text":"后"}}]}})");
    ASSERT_EQ(页.状态, 页状态::有微博);
    // What "absent" looks like depends on the field: -1 for the total, an empty text for the like
    // and repost counts, and 0 for the number of pictures.
    EXPECT_EQ(页.总数, -1) << "the total is unknown";
    ASSERT_EQ(页.微博列表.size(), 3u);
    const 微博& 大 = 页.微博列表[1];
    EXPECT_EQ(大.bid, "B2");
    EXPECT_EQ(大.正文, "\"大\" " + big) << "the same digits inside a text stay as they are";
    EXPECT_EQ(大.资料.点赞数, "");
    EXPECT_EQ(大.资料.转发数, "");
    // The comment count follows the unreadable fields in the same post, so it shows that reading
    // goes on correctly after them.
    EXPECT_EQ(大.资料.评论数, "7");
    EXPECT_EQ(大.图片数, 0);
    // The posts before and after the damaged one must be intact, since losing the whole page for
    // one number is what this guards against.
    EXPECT_EQ(页.微博列表[0].正文, "前");
    EXPECT_EQ(页.微博列表[2].正文, "后");
  }
  // A number that is not JSON (a leading zero) still makes the answer unreadable.
  EXPECT_EQ(解析时间线页(R"({"ok":1,"data":{"cards":[],"x":01}})").状态, 页状态::无法读取);
}

TEST_F(Answers, OriginalSizeAddresses) {
  const std::string h = "https://wx1." + kImage;
  // An empty result means that no other address is offered. That is so for a picture already under
  // "large", a cropped one, a folder that merely begins like a size ("mwabc"), an address without
  // a folder, and a host that is not the image host.
  struct Case {
    std::string in, out;
  } cases[] = {
      {h + "/mw2000/a.jpg", h + "/large/a.jpg"},
      {h + "/orj360/a.jpg", h + "/large/a.jpg"},
      {h + "/bmiddle/a.gif", h + "/large/a.gif"},
      {h + "/thumb150/a.jpg", h + "/large/a.jpg"},
      {h + "/wap180/a.jpg", h + "/large/a.jpg"},
      {h + "/square/a.jpg", h + "/large/a.jpg"},
      {h + "/woriginal/a.jpg", h + "/large/a.jpg"},
      {h + "/large/a.jpg", ""},
      {h + "/crop.0.0/a.jpg", ""},
      {h + "/mwabc/a.jpg", ""},
      {"https://video.weibo.com/mw2000/a.jpg", ""},
      {h + "/a.jpg", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(原图网址(c.in), c.out) << c.in;
}

// This reader cuts the value at blanks and takes the second, third and sixth fields as month, day
// and year, without checking them. A one-digit day stays "9", an unknown month becomes empty, and
// "Sun Jan" gives "-01-" because day and year are missing. The timeline parser tested above is
// stricter and should not be expected to agree.
TEST(FirstWalkDate, FromCreatedAtOrThePreviousDate) {
  struct Case {
    const char* label;
    std::string segment;
    // The previous date matters only when the segment has no created_at. It is then cut to year
    // and month, and an empty one gives "-".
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
    // The index runs from 0, so values below 9 are the months 01 to 09 and need the added zero; 9
    // is October, already two digits.
    std::string expected = std::string("2020-") + (m < 9 ? "0" : "") + std::to_string(m + 1) + "-15";
    // The fillers "x", "t" and "z" only hold places, so that the month, the day and the year land
    // in the second, third and sixth fields.
    EXPECT_EQ(模具一一清洗日期源码提取年月日(std::string("\"created_at\":\"x ") + months[m] + " 15 t z 2020\"", ""),
              expected);
  }
}

// Several rules act on one name and their order shows in the results. "? a ?" loses its question
// marks first and is trimmed afterwards, else blanks would remain at the ends. Control characters
// become blanks instead of vanishing, so words do not run together, while NUL is removed outright.
TEST(NameFilter, RemovesWhatCannotStandInAFileName) {
  // Some inputs are written in a special way for the compiler's sake. The row with NUL gives its
  // length, since the text would otherwise end at that byte, and the one with \x1f is split into
  // pieces because a following "d" or "e" would be read as more hexadecimal digits.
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
      {"nor two digits", "COM10", "COM10"},
      {"COM0 and LPT0", "COM0.jpg", "_COM0.jpg"},
      {"superscript digits", "COM\u00B9", "_COM\u00B9"},
      {"superscript three, with an extension", "lpt\u00B3.txt", "_lpt\u00B3.txt"},
      {"the console's own", "CONOUT$", "_CONOUT$"},
      {"control characters become blanks",
       "a\tb\rc\x1f"
       "d\x7f"
       "e",
       "a b c d e"},
      {"C1 controls too", "a\u0085b", "a b"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a b c"},
      {"direction overrides, embeddings, isolates and marks", "a\u202Egpj.exe\u202Cb\u2066c\u200Fd\u061Ce",
       "a gpj.exe b c d e"},
      {"a name of direction marks only is empty", "\u202E\u200E", ""},
      {"other characters stay", "#话题# 😀 é", "#话题# 😀 é"},
  };
  // The device check looks at the part before the extension and ignores case: "nul.txt" gets the
  // mark but "COM10" and "CONSOLE" do not. The mark goes in front, so the name stays readable and
  // its extension is unchanged.
  for (const Case& c : cases) EXPECT_EQ(模具一一过滤不能新建目录名的字符(c.in), c.out) << c.label;
}

// Folder and file names take at most 255 bytes, cut at a character's start, the extension kept.
TEST(NameFilter, NamesAreCutToWhatFileSystemsTake) {
  const std::string han = "汉";  // three bytes
  std::string long3;
  // A hundred characters of three bytes make 300 bytes, which is over the limit.
  for (int i = 0; i < 100; ++i) long3 += han;
  // 255 is divisible by 3, so the folder name is cut after exactly 85 characters and no byte is
  // given up.
  EXPECT_EQ(安全目录名(long3), long3.substr(0, 255));
  const std::string file = 安全文件名(long3, "txt");
  // The extension with its dot takes 4 of the 255 bytes and leaves 251. That holds 83 whole
  // characters, or 249 bytes, so the full name has 253.
  EXPECT_EQ(file, long3.substr(0, 249) + ".txt") << "251 bytes would cut a character: 249";
  EXPECT_EQ(安全文件名("a\tb", "txt"), "a b.txt");
  // With one-byte characters nothing has to be given up at the cut, so the whole limit is used.
  EXPECT_EQ(安全目录名(std::string(300, 'x')).size(), 255u);
}

// This cleaner puts nothing in place of a tag, so two lines parted by a break run together. In "a
// < b" only the sign itself goes and the blanks on both sides stay, hence two of them. 微博正文,
// tested next, treats breaks differently.
TEST(TextCleaning, DropsTagsAndTheTwoPhrases) {
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"anchor with attributes, then text", "<a href=\"https://x/y\" data-hide=\"\">#topic#</a> hello",
       "#topic# hello"},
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

// Tags are dealt with before entities are decoded, and that order carries several rows. Were it
// reversed, "&lt;br /&gt;" would turn into a line break instead of the text the author typed.
// Decoding makes a single pass, so "&amp;lt;" stops at "&lt;". A number beyond the last Unicode
// character, such as &#99999999;, is left as written.
TEST(TextCleaning, PostTextsAsThePostSaysThem) {
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"entities decoded", "怪奇屋&amp;小丑回魂夜 &lt;b&gt; &quot;x&quot; &#39;y&#39;",
       "怪奇屋&小丑回魂夜 <b> \"x\" 'y'"},
      {"numeric entities, decimal and hexadecimal", "&#19968;&#x4E8C;&#X4e09;", "一二三"},
      {"line breaks in every spelling", "一<br />二<br/>三<BR>四<br class=\"x\">五", "一\n二\n三\n四\n五"},
      {"other tags dropped, their text kept", "<a href=\"/n/x\">@x</a> <span>#t#</span>", "@x #t#"},
      {"a decoded '<' starts no tag", "&lt;br /&gt;", "<br />"},
      {"decoded once, not twice", "&amp;lt;", "&lt;"},
      {"what is no entity stays", "a & b &unknown; &#; &#xZZ; &#99999999;", "a & b &unknown; &#; &#xZZ; &#99999999;"},
      {"a tag cut at the end goes", "text<a href", "text"},
      {"the two phrases go", "传送门丨看这里", "看这里"},
  };
  for (const Case& c : cases) EXPECT_EQ(微博正文(c.in), c.out) << c.label;
}

// Posts in the forms the service has written since 2019, and fields of unexpected types: each
// is read without failing, with the media that are there.
TEST_F(Answers, FormsOf2019To2026AndFieldsOfAnyTypeAreReadWithTheirMedia) {
  // These prefixes are pieces of JSON text, so they keep the escaped slashes of the service's
  // answers. They end open, and each row adds the rest of the path and the closing quote.
  const std::string img = R"(https:\/\/wx1.)" + kImage;
  // The address is plain http on purpose, so that the check for https in the loop has something to
  // prove.
  const std::string video = R"(http:\/\/f.video.weibocdn.localhost:8443)";
  // The clip's own address stands percent-encoded in the livephoto parameter and ends with "%2F",
  // so a row needs to add only the file name.
  const std::string live = R"(https:\/\/video.weibo.localhost:8443\/media\/play?livephoto=https%3A%2F%2Fl.x%2F)";
  // The picture count is checked apart from the media list because a clip is an item of media but
  // no picture: the row with three pictures and two clips has five items and a count of 3. There
  // "0:c1,2:c3" ties the clips to the pictures by their place counted from 0, and the clips given
  // in both forms must not appear twice.
  struct Case {
    const char* label;
    std::string fields;  // of the post, after mid and bid
    V media;
    int64_t pictures;
  } cases[] = {
      {"2019 video: media_info without urls, in clear",
       R"("page_info":{"type":"video","media_info":{"stream_url":")" + video + R"(\/a\/sd.mp4","mp4_hd_url":")" +
           video + R"(\/a\/hd.mp4"}})",
       {"视频 hd.mp4"},
       0},
      {"picture entry without large",
       R"("pics":[{"pid":"p1","url":")" + img + R"(\/orj360\/p1.jpg"}])",
       {"图 orj360/p1.jpg"},
       1},
      {"pics as an object with a \"\" entry holding a clip alone",
       R"("pics":{"0":{"pid":"p1","large":{"url":")" + img + R"(\/large\/p1.jpg"}},"":{"videoSrc":")" + live +
           R"(c9.mov"}})",
       {"图 large/p1.jpg", "实况 c9.mov"},
       1},
      {"both live forms: each clip once, after its picture",
       R"("pics":[{"pid":"p1","type":"livephoto","videoSrc":")" + live + R"(c1.mov","large":{"url":")" + img +
           R"(\/large\/p1.jpg"}},{"pid":"p2","large":{"url":")" + img +
           R"(\/large\/p2.jpg"}},{"pid":"p3","type":"livephoto","videoSrc":")" + live + R"(c3.mov","large":{"url":")" +
           img + R"(\/large\/p3.jpg"}}],"live_photo":[")" + live + R"(c1.mov",")" + live +
           R"(c3.mov"],"pic_video":"0:c1,2:c3")",
       {"图 large/p1.jpg", "实况 c1.mov", "图 large/p2.jpg", "图 large/p3.jpg", "实况 c3.mov"},
       3},
      {"fields of other types are absent",
       R"("pics":"none","page_info":5,"live_photo":{"a":1},"pic_video":7,"user":null,"created_at":3,"text":[],"pic_num":"x")",
       {},
       0},
      {"entries of other types are passed over",
       R"("pics":[7,null,"x",{"large":5,"url":[]},{"large":{"url":")" + img + R"(\/large\/ok.jpg"}}])",
       {"图 large/ok.jpg"},
       1},
  };
  // The fields are placed inside an otherwise valid post with mid and bid, so a row that loses the
  // post as well as its odd field fails at the size check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    时间线页 页 =
        解析时间线页(R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"mid":"4400000000000001","bid":"Ab1",)" +
                     c.fields + "}}]}}");
    ASSERT_EQ(页.状态, 页状态::有微博);
    ASSERT_EQ(页.微博列表.size(), 1u);
    const 微博& 博 = 页.微博列表[0];
    for (const 媒体项& 项 : 博.媒体) {
      // A search that may start only at position 0 is a test for the beginning of the text.
      EXPECT_EQ(项.网址.rfind("https://", 0), 0u) << "asked for over https: " << 项.网址;
      EXPECT_EQ(项.不可用, "");
    }
    EXPECT_EQ(media(博), c.media);
    EXPECT_EQ(博.列出图片数, c.pictures);
  }
  // Answers of other shapes: no post, no failure.
  for (std::string body : {R"({"ok":1,"data":{"cards":{"a":1}}})", R"({"ok":1,"data":{"cards":[1,"x",null,[]]}})",
                           R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":"x"}]}})", R"([1,2])", R"("ok")"}) {
    EXPECT_TRUE(解析时间线页(body).微博列表.empty()) << body;
  }
  微博 博;
  // The other parsers get the same treatment: a list or a number where an object belongs makes
  // them return false.
  EXPECT_FALSE(解析单条微博(R"({"ok":1,"data":[1]})", 微博{}, 博));
  EXPECT_FALSE(解析详情页(R"(var $render_data = [5][0])", 微博{}, 博));
  用户资料 资料;
  EXPECT_FALSE(解析用户资料(R"({"data":{"userInfo":7}})", 资料));
}

TEST_F(Answers, ThePostsOwnAnswerFillsWhatItLeavesOut) {
  // The known post is what the timeline told before. The answer below has only an id and pictures,
  // so bid, author and date can come from nowhere else.
  微博 known;
  known.mid = "4400000000000001";
  known.bid = "Ab1";
  known.作者uid = "123";
  known.日期 = "2021-07-06";
  known.正文 = "文字";
  known.图片数 = 13;
  std::string pics;
  // The comma goes before each entry but the first, since JSON allows none after the last.
  for (int i = 0; i < 13; ++i)
    pics += std::string(i ? "," : "") + R"({"pid":"p)" + std::to_string(i) + R"(","large":{"url":"https:\/\/wx1.)" +
            kImage + R"(\/large\/p)" + std::to_string(i) + R"(.jpg"}})";
  微博 博;
  // The id is written as a number here, while the known mid is a text; the two must still be
  // recognised as the same post.
  ASSERT_TRUE(解析单条微博(R"({"ok":1,"data":{"id":4400000000000001,"pics":[)" + pics + "]}}", known, 博));
  EXPECT_EQ(博.bid, "Ab1");
  EXPECT_EQ(博.作者uid, "123");
  EXPECT_EQ(博.日期, "2021-07-06");
  EXPECT_EQ(博.列出图片数, 13);
  // Only the last digit of the id differs and the pictures are the same, so the id alone must
  // cause the refusal. Otherwise one post would be filled with the data of another.
  EXPECT_FALSE(解析单条微博(R"({"ok":1,"data":{"id":4400000000000002,"pics":[)" + pics + "]}}", known, 博))
      << "another post's answer";
}

TEST_F(Answers, PinnedPostsAreKnownByAnyOfTheirThreeMarks) {
  struct Case {
    const char* label;
    // Each text ends with a comma because it is placed before "mid"; the empty one leaves the
    // object valid as well.
    const char* fields;  // inside the post object
    bool pinned;
  };
  // The marks are accepted in several types, 1, "1" and true, but the title only as an object
  // whose text is 置顶. The same word as a bare string does not count.
  const Case cases[] = {
      {"isTop 1", R"("isTop":1,)", true},
      {"isTop as a text", R"("isTop":"1",)", true},
      {"isTop true", R"("isTop":true,)", true},
      {"mblogtype 2", R"("mblogtype":2,)", true},
      {"title 置顶", R"("title":{"text":"置顶","base_color":1},)", true},
      {"isTop 0", R"("isTop":0,"mblogtype":0,)", false},
      {"another title", R"("title":{"text":"热门"},)", false},
      {"fields of other types", R"("isTop":[1],"mblogtype":{},"title":"置顶",)", false},
      {"none", "", false},
  };
  for (const Case& c : cases) {
    const std::string body = std::string(R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{)") + c.fields +
                             R"("mid":"4400000000000001","bid":"Ab1","text":"t","retweeted_status":)" +
                             R"({"mid":"4400000000000002","bid":"Ab2","text":"o"}}}]}})";
    时间线页 页 = 解析时间线页(body);
    // The size is checked first because the rows index both the repost and its original.
    ASSERT_EQ(页.微博列表.size(), 2u) << c.label;
    EXPECT_EQ(页.微博列表[0].置顶, c.pinned) << c.label;
    EXPECT_EQ(页.微博列表[1].置顶, c.pinned) << c.label << ": the original goes with its pinned repost";
  }
}

TEST_F(Answers, ErrorAnswersAndTheAccountsSize) {
  时间线页 出错 = 解析时间线页(R"({"ok":0,"msg":"参数错误"})");
  EXPECT_EQ(出错.状态, 页状态::出错);
  EXPECT_EQ(出错.消息, "参数错误");
  时间线页 页 = 解析时间线页(R"({"ok":1,"data":{"cardlistInfo":{"total":"123","since_id":"x1"},"cards":[]}})");
  // The total is sent as a text here and must still come out as a number.
  EXPECT_EQ(页.总数, 123);
  EXPECT_EQ(页.续读号, "") << "a since_id that is no id is not sent";
}

TEST(ServiceAddresses, BuiltFromTheSettingsWithCheckedIds) {
  // This is a plain TEST without the fixture, so it sets the hosts it needs itself. They are the
  // same values as in Answers, so it does not matter which of the two causes the settings to be
  // read.
  testsupport::setEnv({{"KELOMI_SITE_HOST", "weibo.localhost:8443"}, {"KELOMI_MOBILE_HOST", "m.weibo.localhost:8443"}});
  const std::string m = "https://m.weibo.localhost:8443", s = "https://weibo.localhost:8443";
  // An empty address is how the builders refuse an argument. Ids must be plain ASCII digits of
  // limited length, so "16698&x=1", "../x", full-width digits and a uid of 21 digits give nothing,
  // and no typed text can add a parameter or change the path. A name may hold such characters and
  // is encoded instead: the blank becomes %20 and "&" becomes %26. Without a since_id the
  // parameter is left out altogether.
  struct Case {
    std::string got, expected;
  } cases[] = {
      {时间线页网址("1669879400", 1, ""), m + "/api/container/getIndex?page=1&containerid=1076031669879400"},
      {时间线页网址("1669879400", 2, "5265105352654853"),
       m + "/api/container/getIndex?page=2&containerid=1076031669879400&since_id=5265105352654853"},
      {时间线页网址("16698&x=1", 1, ""), ""},
      {时间线页网址("1669879400", 0, ""), ""},
      {时间线页网址("1669879400", 2, "1&page=9"), ""},
      {资料网址("1669879400"), m + "/api/container/getIndex?containerid=1005051669879400"},
      {资料网址("１２３４"), ""},
      {资料网址(""), ""},
      {名字页网址("示例 a&b"), m + "/n/%E7%A4%BA%E4%BE%8B%20a%26b"},
      {长文网址("4851234567890123"), m + "/statuses/extend?id=4851234567890123"},
      {单条网址("4851234567890123"), m + "/statuses/show?id=4851234567890123"},
      {详情网址("4851234567890123"), m + "/detail/4851234567890123"},
      {详情网址("../x"), ""},
      {微博链接("1669879400", "Mabcde1"), s + "/1669879400/Mabcde1"},
      {微博链接("1669879400", "M/../x"), ""},
      {主页网址("1669879400"), s + "/u/1669879400"},
      {主页网址("123456789012345678901"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

namespace {

// A desktop answer of post 1/B1 whose page_info video lists these playback_list items.
std::string desktopWith(const std::string& playbackList) {
  // The list is inserted as raw JSON, so a row can also pass something that is no list, such as
  // "{}".
  return R"({"ok":1,"id":1,"mid":"1","mblogid":"B1","page_info":{"type":"video","media_info":{"playback_list":)" +
         playbackList + "}}}";
}

// A playback item: its meta and play_info members as written.
std::string item(const std::string& meta, const std::string& play) {
  // An empty meta gives "meta":{}, which is still valid, so rows can leave the quality out
  // altogether.
  return R"({"meta":{)" + meta + R"(},"play_info":{)" + play + "}}";
}

std::string videoAt(const std::string& name) {
  // This is one member without braces, to be joined after others in play_info. The query at its
  // end must be cut off again before names are compared, as bestOf does.
  return R"("url":"https:\/\/f.video.weibocdn.localhost:8443\/o0\/)" + name + R"(.mp4?Expires=1893456000")";
}

// The file name of the best video item under a cap, "" when none.
std::string bestOf(const 桌面帖& 帖, int64_t cap) {
  // Only the first video of the post is looked at. A cap of 0 means no cap, and an empty result
  // covers both a post without videos and a video whose versions all lie above the cap.
  if (帖.视频.empty()) return "";
  const 视频档* 档 = 最佳视频档(帖.视频.front(), cap);
  if (档 == nullptr) return "";
  std::string 址 = 档->网址.substr(0, 档->网址.find('?'));
  return 址.substr(址.rfind('/') + 1);
}

}  // namespace

// The best video of a desktop answer: of its playback_list items that are videos, the highest
// quality (then the higher bitrate), a quality told by quality_index, else its labels, else its
// size; the cap leaves out what lies above it. Sprites, items without an address and fields of
// another type are passed over.
TEST_F(Answers, BestVideoOfAPlaybackList) {
  // Each list is judged twice, without a cap and under 720, so a row shows the order of qualities
  // as well as what the cap removes. With two versions at 1080 nothing is left under 720 and the
  // result is empty. An item whose quality cannot be told, like "plain", passes the cap. In the
  // row without quality_index, "4K" beats the 1080p label, and 1280 by 720 counts as 720.
  struct Case {
    const char* label;
    std::string list;
    const char* best;     // no cap
    const char* best720;  // under the 720p cap
  };
  const Case cases[] = {
      {"sprite first",
       "[" +
           item(R"("quality_index":4000)", R"("type":3,"url":"https:\/\/f.video.weibocdn.localhost:8443\/o0\/s.jpg")") +
           "," + item(R"("quality_index":720)", R"("type":1,)" + videoAt("a720")) + "," +
           item(R"("quality_index":1080)", R"("type":1,)" + videoAt("a1080")) + "]",
       "a1080.mp4", "a720.mp4"},
      {"4K, and a 480p that is the 720p file",
       "[" + item(R"("quality_index":480)", R"("type":1,)" + videoAt("a720")) + "," +
           item(R"("quality_index":720)", R"("type":1,)" + videoAt("a720")) + "," +
           item(R"("quality_index":2160,"quality_label":"4K")", R"("type":1,)" + videoAt("a4k")) + "," +
           item(R"("quality_index":1080)", R"("type":1,)" + videoAt("a1080")) + "]",
       "a4k.mp4", "a720.mp4"},
      {"same quality: the higher bitrate",
       "[" + item(R"("quality_index":1080)", R"("type":1,"bitrate":1000,)" + videoAt("low")) + "," +
           item(R"("quality_index":1080)", R"("type":1,"bitrate":2000,)" + videoAt("high")) + "]",
       "high.mp4", ""},
      {"strings for numbers",
       "[" + item(R"("quality_index":"1080")", R"("type":"1","bitrate":"900",)" + videoAt("s1080")) + "," +
           item(R"("quality_index":720)", R"("type":1,)" + videoAt("s720")) + "]",
       "s1080.mp4", "s720.mp4"},
      {"no quality_index: the labels, then the size",
       "[" + item(R"("quality_label":"4K")", R"("type":1,)" + videoAt("k")) + "," +
           item(R"("label":"mp4_1080p")", R"("type":1,)" + videoAt("l")) + "," +
           item("", R"("type":1,"width":1280,"height":720,)" + videoAt("size")) + "]",
       "k.mp4", "size.mp4"},
      {"missing fields, and a number for an address",
       R"([{"meta":{"quality_index":2160}},{"play_info":{"type":1,"url":123}},)" +
           item(R"("quality_index":null)", R"("type":1,)" + videoAt("plain")) + "]",
       "plain.mp4", "plain.mp4"},
      {"no type: a video's mime only",
       "[" + item(R"("quality_index":1080)", R"("mime":"image/jpeg",)" + videoAt("picture")) + "," +
           item(R"("quality_index":720)", R"("mime":"video/mp4",)" + videoAt("mime")) + "]",
       "mime.mp4", "mime.mp4"},
      {"no list", "{}", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const 桌面帖 帖 = 解析桌面帖(desktopWith(c.list), "1", "B1");
    // The answer must be readable even when it has no usable list; a missing video is not an
    // unreadable post.
    ASSERT_TRUE(帖.可读);
    EXPECT_EQ(bestOf(帖, 0), c.best);
    EXPECT_EQ(bestOf(帖, 720), c.best720);
  }
}

// A desktop answer counts for the post asked only, and not as a refusal; its pictures are their
// originals (else their largest) by pid; its videos keep their place (page_info's first, then
// mix_media_info's) with what the data file needs.
TEST_F(Answers, DesktopAnswerOfAPost) {
  // The body mixes usable and unusable parts. The first entry of mix_media_info is a picture and
  // must not become a video, and the original of p2 has a number for its address, so its largest
  // version has to stand in.
  const std::string body =
      R"({"ok":1,"idstr":"5264063487541258","mblogid":"Pa2026J10",)"
      R"("page_info":{"type":"video","media_info":{"playback_list":[)" +
      item(
          R"("label":"mp4_1080p","quality_label":"1080p","quality_index":1080)",
          R"("type":1,"width":1920,"height":1080,"bitrate":1494746,"video_codecs":"avc1.640032","audio_codecs":"mp4a.40.5",)" +
              videoAt("first")) +
      R"(]}},"mix_media_info":{"items":[{"type":"pic","data":{}},{"type":"video","data":{"media_info":{"mp4_720p_mp4":"https:\/\/f.video.weibocdn.localhost:8443\/o0\/second.mp4"}}}]},)"
      R"("pic_infos":{"p1":{"original":{"url":"https:\/\/wx1.sinaimg.localhost:8443\/large\/p1.jpg","width":4000,"height":3000}},)"
      R"("p2":{"original":{"url":5},"largest":{"url":"https:\/\/wx1.sinaimg.localhost:8443\/large\/p2.jpg"}}}})";
  桌面帖 帖 = 解析桌面帖(body, "5264063487541258", "Pa2026J10");
  ASSERT_TRUE(帖.可读);
  ASSERT_EQ(帖.视频.size(), 2u);
  const 视频档* 首 = 最佳视频档(帖.视频[0], 0);
  // The pointer is null when no version fits, so it is checked fatally before the fields are read.
  ASSERT_NE(首, nullptr);
  EXPECT_EQ(首->画质名, "1080p");
  EXPECT_EQ(首->标签, "mp4_1080p");
  EXPECT_EQ(首->宽, 1920);
  EXPECT_EQ(首->码率, 1494746);
  EXPECT_EQ(首->视频编码, "avc1.640032");
  EXPECT_EQ(首->音频编码, "mp4a.40.5");
  const 视频档* 次 = 最佳视频档(帖.视频[1], 0);
  ASSERT_NE(次, nullptr);
  // The second video has no playback_list, only the key "mp4_720p_mp4", and the 720 is read from
  // that name.
  EXPECT_EQ(次->档, 720) << "a mobile key's quality";
  ASSERT_EQ(帖.图片.size(), 2u);
  EXPECT_EQ(帖.图片[0].first, "p1");
  EXPECT_EQ(帖.图片[0].second.宽, 4000);
  EXPECT_EQ(帖.图片[1].second.网址, "https://wx1.sinaimg.localhost:8443/large/p2.jpg") << "largest when no original";
  // One of the two ids is enough when the other is empty, but an id that is given has to match, as
  // the row for another post shows.
  EXPECT_TRUE(解析桌面帖(body, "5264063487541258", "").可读) << "known by its id";
  EXPECT_TRUE(解析桌面帖(body, "", "Pa2026J10").可读) << "or its bid";
  EXPECT_FALSE(解析桌面帖(body, "1", "B1").可读) << "another post";
  EXPECT_FALSE(解析桌面帖(R"({"ok":-100,"url":"https:\/\/weibo.localhost:8443\/login.php"})", "1", "B1").可读);
  EXPECT_FALSE(解析桌面帖("<html></html>", "1", "B1").可读);
}

// The mobile answer's video keys, the largest first: its item is the largest, and the cap takes
// the largest of those no higher (a key that tells no quality counts below those that do).
TEST_F(Answers, MobileVideoKeysFromTheLargestDown) {
  const std::string base = R"(https:\/\/f.video.weibocdn.localhost:8443\/o0\/)";
  // The keys are spread over urls and media_info and are not in order of size, so the largest has
  // to be found by comparing and not by place. The stream_url repeats the address of the 720p key,
  // and the post must still have just one item.
  const std::string page =
      R"({"ok":1,"data":{"cards":[{"card_type":9,"mblog":{"id":"1","mid":"1","bid":"B1","text":"v",)"
      R"("page_info":{"type":"video","urls":{"mp4_hd_mp4":")" +
      base + R"(hd.mp4","mp4_720p_mp4":")" + base + R"(m720.mp4","mp4_1440p_mp4":")" + base +
      R"(m1440.mp4"},"media_info":{"mp4_2160p_60fps_mp4":")" + base + R"(m2160.mp4","stream_url":")" + base +
      R"(m720.mp4"}}}}]}})";
  时间线页 页 = 解析时间线页(page);
  ASSERT_EQ(页.微博列表.size(), 1u);
  ASSERT_EQ(页.微博列表[0].媒体.size(), 1u);
  const 媒体项& 项 = 页.微博列表[0].媒体[0];
  EXPECT_NE(项.网址.find("/m2160.mp4"), std::string::npos);
  // The key also contains "60fps"; the quality is the 2160 before it.
  EXPECT_EQ(项.画质.档, 2160);
  // Under 720 two addresses remain, the 720p one and the "hd" one. The second names no quality and
  // ranks lower, so the 720p file is taken.
  EXPECT_NE(限画质(项, 720).网址.find("/m720.mp4"), std::string::npos);
  EXPECT_EQ(限画质(项, 720).扩展名, "mp4");
  EXPECT_NE(限画质(项, 1080).网址.find("/m720.mp4"), std::string::npos) << "1440 is above 1080";
}
