// The user lookup against the fake service: which notice each input leaves, and what the
// fake was (and was not) asked for.
#include <gtest/gtest.h>

#include <chrono>

#include "core/core.h"
#include "page/internal.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

namespace {

const std::string kWrong = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;输入错误的用户网址id<br /></h4>";
const std::string kEmpty = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;输入为空的用户网址id<br /></h4>";
const std::string kUnreadable = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;读取微博用户网页错误<br /></h4>";

// The page's own address of a picture given as it stood escaped in the page before: the
// program now serves the pictures itself.
std::string localPicture(const std::string& escaped) { return 本地图片地址(testsupport::htmlUnescape(escaped)); }

// The profile card with its values as they must appear in the page (already escaped).
std::string card(const std::string& avatar, const std::string& name, const std::string& uid, const std::string& fans,
                 const std::string& follow) {
  return " \n\t\t<img src=\"" + localPicture(avatar) + "\" alt=\"" + name +
         "\" width=\"120\" height=\"160\" />\n\t\t<form  action=\"替换本页网址\" method=\"get\" "
         "class=\"LuZi\" "
         ">\n\t\t&nbsp;" +
         name + "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"XiaZaiTu&" +
         name + "&" + uid + "\" value=\"下载图\"/> \n\t\t</form>\n\t\t粉丝&nbsp;" + fans + "&nbsp;&nbsp;关注&nbsp;" +
         follow + "\u200b\u200b\u200b<br />\n\t\t";
}

// Percent-encoding of every byte but the unreserved characters.
std::string encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

class LookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake::shared(); }
  void SetUp() override {
    svc().reset();
    serveAccount();
    取走通知HTML();
  }
  // The fixture account; unknown names and uids get the service's error page.
  static void serveAccount() {
    svc().serveFixtureAccount();
    fake::Answer error;
    error.body = svc().fixture("error-page.html");
    svc().answerPrefix("/n/", error);
    svc().answerPrefix("/api/", error);
  }
  static fake::Service& svc() { return fake::shared(); }
  static std::string site() { return svc().siteHost(); }
  static std::string profileQuery(const std::string& uid) { return "containerid=100505" + uid; }
  // The fixture account's card.
  static std::string fixtureCard() {
    return card("https://tvax1.sinaimg.localhost:" + std::to_string(svc().port()) +
                    "/crop.0.0.180.180.180/1669879400ly8h.jpg?KID=imgbed,tva&amp;Expires=1700000000&amp;ssig=Ab12Cd",
                fake::kName, fake::kUid, "12.5万", "321");
  }
  // What the fake was asked for, as "path?query" in order.
  static std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requests()) out.push_back(r.target);
    return out;
  }
  static fake::Answer answer(int status, std::string body) {
    fake::Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }
  static fake::Answer json(std::string body) {
    fake::Answer a;
    a.body = std::move(body);
    a.contentType = "application/json";
    return a;
  }
};

const std::string kProfilePath = "/api/container/getIndex?containerid=100505";

}  // namespace

TEST_F(LookupTest, InputsAndTheNoticeTheyLeave) {
  const std::string nameTarget = "/n/" + encoded(fake::kName);
  const std::string profileTarget = kProfilePath + fake::kUid;
  struct Case {
    std::string label;
    std::string input;
    std::string notice;                // "card" for the fixture account's card
    std::vector<std::string> fetched;  // targets the fake must see, in order
  };
  const std::vector<Case> cases = {
      {"profile address with blanks around",
       "  \thttps://" + site() + "/u/" + fake::kUid + " \u3000",
       "card",
       {profileTarget}},
      {"profile address without scheme", site() + "/u/" + fake::kUid, "card", {profileTarget}},
      {"the search field's initial value", "https://" + site() + "/u/", kEmpty, {}},
      {"the initial value with blanks around", " https://" + site() + "/u/ ", kEmpty, {}},
      {"empty input is the empty name, too short", "", kWrong, {}},
      {"blanks only", "   ", kWrong, {}},
      {"one-letter name", "a", kWrong, {}},
      {"one-character Chinese name is looked up (3 bytes)", "中", kWrong, {"/n/" + encoded("中")}},
      {"uid of 3 digits", "https://" + site() + "/u/123", kWrong, {}},
      {"/u/ and one digit: shorter than 6 bytes", "/u/1", kWrong, {}},
      {"/u/ and two digits is 5 bytes", "/u/12", kWrong, {}},
      {"query after the uid", "https://" + site() + "/u/" + fake::kUid + "?from=feed", kWrong, {}},
      {"letters in the uid", "https://" + site() + "/u/12ab5678", kWrong, {}},
      {"uid text runs to the next /u/", "/u/" + fake::kUid + "/u/999", "card", {profileTarget}},
      {"bare screen name", fake::kName, "card", {nameTarget, profileTarget}},
      {"/n/ address", "https://m.weibo.cn/n/" + fake::kName, "card", {nameTarget, profileTarget}},
      {"/n/ and /u/ together: the name wins",
       "https://" + site() + "/u/123/n/" + fake::kName,
       "card",
       {nameTarget, profileTarget}},
      {"name the service does not know", "nobody", kWrong, {"/n/nobody"}},
      {"full-width digits are no uid", "/u/１２３４５６", kWrong, {}},
      {"Arabic-Indic digits are no uid", "/u/٠١٢٣٤٥", kWrong, {}},
      {"superscript digits are not decimal digits", "/u/¹²³⁴⁵", kWrong, {}},
      {"a uid of 4 digits is enough", "/u/1234", kUnreadable, {kProfilePath + "1234"}},
  };
  for (const Case& c : cases) {
    svc().clearRequests();
    模具一一搜微博用户(c.input);
    std::string expected = c.notice == "card" ? fixtureCard() : c.notice;
    EXPECT_EQ(取走通知HTML(), expected) << c.label;
    EXPECT_EQ(asked(), c.fetched) << c.label;
  }
}

TEST_F(LookupTest, NamePageAnswersThatDoNotGiveAUid) {
  fake::Answer errorPage;
  errorPage.body = svc().fixture("error-page.html");
  fake::Answer noValue;
  noValue.body = "<html>{\"filter\":{\"name\":\"uid\"}}</html>";
  fake::Answer tiny;
  tiny.body = "x";
  fake::Answer shortUid;
  shortUid.body = "{\"value\":\"123\"}";
  struct Case {
    const char* label;
    fake::Answer answer;
  } cases[] = {
      {"error page", errorPage},
      {"no value marker", noValue},
      {"answer shorter than 2 bytes", tiny},
      {"uid shorter than 4 bytes", shortUid},
      {"404", answer(404, "{\"value\":\"1669879400\"}")},
  };
  for (const Case& c : cases) {
    svc().reset();
    serveAccount();
    svc().answer("/n/" + fake::kName, c.answer);
    模具一一搜微博用户(fake::kName);
    EXPECT_EQ(取走通知HTML(), kWrong) << c.label;
    for (const std::string& t : asked())
      EXPECT_EQ(t.find("/api/"), std::string::npos) << c.label << ": profile fetched";
  }
}

TEST_F(LookupTest, ProfileAnswersThatCannotBeRead) {
  struct Case {
    const char* label;
    fake::Answer answer;
  } cases[] = {
      {"error page", answer(200, svc().fixture("error-page.html"))},
      {"error page title inside JSON", json("{\"screen_name\":\"x\",\"t\":\"<title>微博-出错了</title>\"}")},
      {"no screen name", json("{\"ok\":1,\"data\":{}}")},
      {"empty answer", json("")},
      {"404 every time", answer(404, svc().fixture("profile.json"))},
  };
  for (const Case& c : cases) {
    svc().reset();
    svc().answer(kProfilePath + fake::kUid, c.answer);
    模具一一搜微博用户("/u/" + fake::kUid);
    EXPECT_EQ(取走通知HTML(), kUnreadable) << c.label;
  }
}

TEST_F(LookupTest, CardValuesFromTheAnswer) {
  const std::string avatarOf =
      "https://tvax1.sinaimg.localhost:" + std::to_string(svc().port()) +
      "/crop.0.0.180.180.180/1669879400ly8h.jpg?KID=imgbed,tva&amp;Expires=1700000000&amp;ssig=Ab12Cd";
  struct Case {
    const char* label;
    std::string answer;
    std::string card;
  } cases[] = {
      {"the profile's address arrives without its escapes, a bare follower count is a count",
       svc().fixture("profile-bare-counts.json"), card(avatarOf, fake::kName, fake::kUid, "987", "321")},
      {"no avatar gives an empty source", R"({"screen_name":"abc","followers_count":"5","follow_count":7,"g":0})",
       card("", "abc", fake::kUid, "5", "7")},
      {"no counts at all", R"({"screen_name":"abc"})", card("", "abc", fake::kUid, "", "")},
      {"escaped name is decoded", R"({"screen_name":"\u4e2d\u6587\u540d","follow_count":1,"x":"y"})",
       card("", "中文名", fake::kUid, "", "1")},
      {"markup in values is escaped",
       R"({"screen_name":"<b>\u0022&x","profile_image_url":"https://a/?x=1&y=<2>","followers_count":"1<2","follow_count":"3>"})",
       card("https://a/?x=1&amp;y=&lt;2&gt;", "&lt;b&gt;&#34;&amp;x", fake::kUid, "1&lt;2", "3&gt;")},
      {"a follow count written as a text loses its thousands separators",
       R"({"screen_name":"n","follow_count":"1,234","z":1})", card("", "n", fake::kUid, "", "1234")},
      {"counts as the service writes them",
       R"({"ok":1,"data":{"userInfo":{"screen_name":"n","followers_count":"145.5万","follow_count":12}}})",
       card("", "n", fake::kUid, "145.5万", "12")},
      {"a screen name that is not a text is no profile", R"({"screen_name":5})", kUnreadable},
  };
  for (const Case& c : cases) {
    svc().reset();
    svc().answer(kProfilePath + fake::kUid, json(c.answer));
    模具一一搜微博用户("/u/" + fake::kUid);
    EXPECT_EQ(取走通知HTML(), c.card) << c.label;
  }
}

TEST_F(LookupTest, NameTravelsPercentEncodedAndTrimmed) {
  struct Case {
    const char* label;
    std::string input;
    std::string name;  // as it must reach the fake, before encoding
  } cases[] = {
      {"Chinese name", "/n/" + fake::kName, fake::kName},
      {"blanks around the name are trimmed", "/n/  示例 摄影师 ", "示例 摄影师"},
      {"characters an address cannot hold", "/n/a?b#c&d%e/f", "a?b#c&d%e/f"},
      {"text after a second /n/ is not part of the name", "/n/ab/n/cd", "ab"},
  };
  for (const Case& c : cases) {
    svc().clearRequests();
    EXPECT_EQ(模具一一微博用户名转换为uid网址(c.input), c.name == fake::kName ? fake::kUid : "") << c.label;
    std::vector<std::string> got = asked();
    ASSERT_EQ(got.size(), 1u) << c.label;
    EXPECT_EQ(got[0], "/n/" + encoded(c.name)) << c.label;
    EXPECT_EQ(svc().requests()[0].host, svc().mobileHost()) << c.label;
  }
}

TEST_F(LookupTest, TooShortNamesAreNotFetched) {
  for (const std::string input : {"/n/", "/n/a", "/n/ a ", "no marker at all", "/n//n/abc"}) {
    svc().clearRequests();
    EXPECT_EQ(模具一一微博用户名转换为uid网址(input), "") << input;
    EXPECT_TRUE(asked().empty()) << input;
  }
}

namespace {

const std::string kRefused =
    "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;微博服务拒绝了这次查询，请稍后再试；粘贴登录Cookie可能有帮助<br "
    "/></h4>";

}  // namespace

TEST_F(LookupTest, RefusalByTheServiceIsSaidSoNotBlamedOnTheInput) {
  serveAccount();
  svc().setGate(fake::Gate::blocked);
  for (const std::string& input :
       {"https://" + site() + "/u/" + fake::kUid, fake::kName, "https://" + site() + "/n/" + fake::kName}) {
    SCOPED_TRACE(input);
    模具一一搜微博用户(input);
    EXPECT_EQ(取走通知HTML(), kRefused);
  }
  svc().setGate(fake::Gate::open);
  模具一一搜微博用户(fake::kName);
  EXPECT_EQ(取走通知HTML(), fixtureCard()) << "the open service answers as before";
}

// The browser waits for a lookup: a profile answer that stalls (three attempts of a minute
// each before) ends the lookup with a red notice instead of holding the page for minutes.
TEST_F(LookupTest, StalledServiceEndsTheLookupWithARedNotice) {
  fake::Answer stalled;
  stalled.delayMs = 120000;
  svc().answer("/api/container/getIndex?" + profileQuery(fake::kUid), stalled);
  auto started = std::chrono::steady_clock::now();
  模具一一搜微博用户("https://" + site() + "/u/" + fake::kUid);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(
      取走通知HTML(),
      "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;微博服务没有及时回应，这次查询已放弃，请稍后再试<br /></h4>")
      << "after " << seconds << " s";
  EXPECT_EQ(svc().requestsTo("/api/container/getIndex").size(), 1u) << "no second attempt past the deadline";
}
