// The user lookup against the fake service: which notice each input leaves, and what the
// fake was (and was not) asked for.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "core/core.h"
#include "page/internal.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

namespace {

// The notices are compared as whole strings, so the two leading blanks, the four &nbsp; and the
// closing tags are part of what is checked. A change of the page's wording or spacing has to be
// made here too.
const std::string kWrong = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;输入错误的用户网址id<br /></h4>";
const std::string kEmpty = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;输入为空的用户网址id<br /></h4>";
const std::string kUnreadable = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;读取微博用户网页错误<br /></h4>";

// The name goes in as given, without escaping, so it suits only names free of markup characters.
// The test of a name with markup writes its expected notice out in full instead.
std::string notFound(const std::string& name) {
  return "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;没有找到微博用户：" + name + "<br /></h4>";
}

std::string upper(std::string text) {
  // The cast to unsigned char comes first because toupper is undefined for a negative char, which
  // a byte of 0x80 or more can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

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
  // Reading the bytes as unsigned char keeps those of a Chinese character positive, as isalnum
  // requires, and makes %02X print two digits instead of a sign-extended number. "中" is the bytes
  // E4 B8 AD and becomes "%E4%B8%AD".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Four bytes hold "%", two hexadecimal digits and the closing NUL.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// The tests of this fixture share one fake service, so each test starts from a reset fake with the
// fixture account served again. Tests that replace an answer may leave it behind, since the next
// SetUp resets the fake.
class LookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake::shared(); }
  void SetUp() override {
    svc().reset();
    serveAccount();
    // The result is dropped on purpose: a notice still waiting from an earlier test would
    // otherwise be read as the first result of this one.
    取走通知HTML();
  }
  // The fixture account; unknown names and uids get the service's error page.
  static void serveAccount() {
    // The account's own answers and the two error prefixes are served together, and the tests need
    // the particular answer to win over the prefix. The fixture uid under /api/ must still give
    // its profile, while 99999999 falls to the error page.
    svc().serveFixtureAccount();
    fake::Answer error;
    error.body = svc().fixture("error-page.html");
    svc().answerPrefix("/n/", error);
    svc().answerPrefix("/api/", error);
  }
  static fake::Service& svc() { return fake::shared(); }
  static std::string site() { return svc().siteHost(); }
  // The uid follows 100505 directly, with no separator, so uid 1234 gives
  // "containerid=1005051234".
  static std::string profileQuery(const std::string& uid) { return "containerid=100505" + uid; }
  // The fixture account's card.
  static std::string fixtureCard() {
    // The avatar is written with &amp; as it stands in a page, because card() expects escaped
    // values. Its port comes from the running fake, as the address served in the fixture carries
    // that port.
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
  // This helper sets the status and leaves the content type as it is by default; json() below does
  // the reverse.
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

// The text stops where the uid begins, so appending a uid gives the full target as the fake
// records it.
const std::string kProfilePath = "/api/container/getIndex?containerid=100505";

}  // namespace

// Each row fixes both ends of a lookup: the notice left for the page and the exact requests made.
// A uid costs one request, the profile; a name costs two, first the name page that yields the uid
// and then the profile; an unknown name stops after the first.
TEST_F(LookupTest, InputsAndTheNoticeTheyLeave) {
  // The fake's record is compared as it arrived, so the expected name is percent-encoded here,
  // whichever way the row's input wrote it.
  const std::string nameTarget = "/n/" + encoded(fake::kName);
  const std::string profileTarget = kProfilePath + fake::kUid;
  const std::string mobile = svc().mobileHost();
  struct Case {
    std::string label;
    std::string input;
    std::string notice;                // "card" for the fixture account's card
    std::vector<std::string> fetched;  // targets the fake must see, in order
  };
  // Length limits depend on how the input is written. In an address 4 digits are enough, as
  // "/u/1234" shows, while a number typed alone is taken as a uid from 5 to 12 digits; "1234" and
  // a 13-digit number are refused in the next test. Names are measured in bytes: "中" has three and
  // is looked up, "a" has one and is not.
  const std::vector<Case> cases = {
      // Addresses of a profile, on the site or the mobile host.
      {"profile address with blanks around",
       "  \thttps://" + site() + "/u/" + fake::kUid + " \u3000",
       "card",
       {profileTarget}},
      {"profile address without scheme", site() + "/u/" + fake::kUid, "card", {profileTarget}},
      {"http and upper case", "HTTP://" + upper(site()) + "/u/" + fake::kUid, "card", {profileTarget}},
      {"www. before the site host", "www." + site() + "/u/" + fake::kUid, "card", {profileTarget}},
      {"site address of the uid alone", "https://" + site() + "/" + fake::kUid, "card", {profileTarget}},
      {"query after the uid", "https://" + site() + "/u/" + fake::kUid + "?from=feed&a=1", "card", {profileTarget}},
      {"slash and fragment after the uid", site() + "/" + fake::kUid + "/#top", "card", {profileTarget}},
      {"mobile /u/ address", "https://" + mobile + "/u/" + fake::kUid, "card", {profileTarget}},
      {"mobile /profile/ address", mobile + "/profile/" + fake::kUid + "?x=1", "card", {profileTarget}},
      {"the path alone", "/u/" + fake::kUid, "card", {profileTarget}},
      {"a uid of 4 digits is enough in an address", "/u/1234", kUnreadable, {kProfilePath + "1234"}},
      {"/n/ address", "https://" + mobile + "/n/" + fake::kName, "card", {nameTarget, profileTarget}},
      {"/n/ address as a browser copies it, with a query",
       site() + "/n/" + encoded(fake::kName) + "?from=page",
       "card",
       {nameTarget, profileTarget}},
      // Typed alone: a uid or a name.
      {"bare uid", fake::kUid, "card", {profileTarget}},
      {"bare uid of 5 digits", "12345", kUnreadable, {kProfilePath + "12345"}},
      {"bare uid of 12 digits", "123456789012", kUnreadable, {kProfilePath + "123456789012"}},
      {"bare screen name", fake::kName, "card", {nameTarget, profileTarget}},
      {"name with blanks around", " \t" + fake::kName + "\u3000 ", "card", {nameTarget, profileTarget}},
      {"@name", "@" + fake::kName, "card", {nameTarget, profileTarget}},
      {"full-width @ and a blank", "\uff20 " + fake::kName, "card", {nameTarget, profileTarget}},
      // Nothing typed.
      {"empty input", "", kEmpty, {}},
      {"blanks only", " \t\u3000 ", kEmpty, {}},
      {"the search field's old initial value", "https://" + site() + "/u/", kEmpty, {}},
      {"the old initial value with blanks around", " https://" + site() + "/u/ ", kEmpty, {}},
      {"the mobile host's /u without uid", mobile + "/u", kEmpty, {}},
      // Names that the service does not know: asked for, and said so.
      {"name the service does not know", "nobody", notFound("nobody"), {"/n/nobody"}},
      {"@ and an unknown name", "@nobody", notFound("nobody"), {"/n/nobody"}},
      {"one-character Chinese name is looked up (3 bytes)", "中", notFound("中"), {"/n/" + encoded("中")}},
      {"unknown name in a /n/ address", mobile + "/n/nobody", notFound("nobody"), {"/n/nobody"}},
      {"unknown uid", "99999999", kUnreadable, {kProfilePath + "99999999"}},
  };
  for (const Case& c : cases) {
    // Only the record of requests is emptied; the answers set up for the account must stay for the
    // following rows.
    svc().clearRequests();
    模具一一搜微博用户(c.input);
    // The notice is taken once as data, because two things are checked on it: the HTML made from
    // it and the typed text it carries.
    const 页面通知 notice = 取走状态通知();
    std::string expected = c.notice == "card" ? fixtureCard() : c.notice;
    EXPECT_EQ(通知HTML(notice), expected) << c.label;
    EXPECT_EQ(asked(), c.fetched) << c.label;
    // A failure keeps what was typed, for the field; a card keeps nothing.
    const auto* failed = std::get_if<查询失败通知>(&notice);
    // "(card)" stands for a notice that is no failed lookup, so one comparison covers both
    // outcomes and also fails when the kind of notice is the wrong one.
    EXPECT_EQ(failed ? failed->输入 : "(card)", c.notice == "card" ? "(card)" : c.input) << c.label;
  }
}

// Input that is neither a profile address nor a name: the wrong-input notice, nothing asked.
TEST_F(LookupTest, InputThatNamesNoAccount) {
  // The rows sit just outside what the test above accepts: 3 digits in an address, 4 or 13 digits
  // alone, a name of one byte or of 31 characters. The host rows need the site's host to match as
  // a whole: an ending alike, or the host placed before an "@", is not enough.
  const struct {
    std::string label, input;
  } cases[] = {
      {"one-letter name", "a"},
      {"uid of 3 digits", "https://" + site() + "/u/123"},
      {"/u/ and one digit", "/u/1"},
      {"letters in the uid", "https://" + site() + "/u/12ab5678"},
      {"bare number of 4 digits", "1234"},
      {"bare number of 13 digits", "1234567890123"},
      {"@ and a number too short for a name", "@1"},
      {"@ alone", "@"},
      {"another host", "https://example.com/u/" + fake::kUid},
      {"a host that only ends like the site", "evil" + site() + "/u/" + fake::kUid},
      {"the site host as user info of another host", "https://" + site() + "@example.com/u/" + fake::kUid},
      {"a post's address", site() + "/" + fake::kUid + "/Mx7Yz1Ab"},
      {"/n/ and /u/ together", "https://" + site() + "/u/123/n/" + fake::kName},
      {"two uids", "/u/" + fake::kUid + "/u/999"},
      {"the site host alone", "https://" + site()},
      {"a scheme and a path without host", "https:///u/" + fake::kUid},
      {"full-width digits are no uid", "/u/１２３４５６"},
      {"Arabic-Indic digits are no uid", "/u/٠١٢٣٤٥"},
      {"superscript digits are not decimal digits", "/u/¹²³⁴⁵"},
      {"punctuation in a name", "a<b>c"},
      {"a blank inside a name", "ab cd"},
      {"a name of 31 characters", std::string(31, 'a')},
      {"a name that is not UTF-8", "ab\xff"},
      {"a one-letter name in a /n/ address", site() + "/n/a"},
  };
  for (const auto& c : cases) {
    svc().clearRequests();
    模具一一搜微博用户(c.input);
    EXPECT_EQ(取走通知HTML(), kWrong) << c.label;
    // The input has to be judged before the network is used. A lookup that asked the service and
    // then showed the same notice would pass the check above and fail here.
    EXPECT_TRUE(asked().empty()) << c.label;
  }
}

// What the page writes of a failed lookup: the name quoted as text, and the field's value
// with nothing that the page's later fills or the browser could take for markup.
TEST_F(LookupTest, FailedLookupNoticeAndFieldValueAreText) {
  // The notice quotes the last member, the name looked up, and not the typed "@x" beside it. Each
  // markup character comes out as an entity, with numeric ones for the two quotes.
  EXPECT_EQ(通知HTML(查询失败通知{失败通知::未找到用户, "@x", "<i>&\"'"}),
            "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;没有找到微博用户：&lt;i&gt;&amp;&#34;&#39;<br /></h4>");
  // The page is filled by replacing markers such as |替换本页网址|, so typed text that looks like one
  // must not survive. The bars become &#124; and the first character, 替 (U+66FF, decimal 26367),
  // becomes &#26367;. The browser still shows the same text, but no later fill finds the marker.
  EXPECT_EQ(搜索框值(查询失败通知{失败通知::输入错误, "\"><script>|替换本页网址|", ""}),
            "&#34;&gt;&lt;script&gt;&#124;&#26367;换本页网址&#124;");
  EXPECT_EQ(搜索框值(查询失败通知{失败通知::查询超时, "abc", ""}), "abc");
  EXPECT_EQ(搜索框值(查询失败通知{失败通知::输入为空, "https://x/u/", ""}), "") << "the field starts over";
  EXPECT_EQ(搜索框值(用户卡片通知{"a", "b", "1", "2", "3"}), "") << "a found account empties the field";
  // This notice is a bare 失败通知, which carries no typed text, so there is nothing to put back into
  // the field.
  EXPECT_EQ(搜索框值(失败通知::只允许一个任务), "");
}

TEST_F(LookupTest, NamePageAnswersThatDoNotGiveAUid) {
  fake::Answer errorPage;
  errorPage.body = svc().fixture("error-page.html");
  fake::Answer noValue;
  // The page has a uid filter but no "value" after it, so there is nothing to take a uid from.
  noValue.body = "<html>{\"filter\":{\"name\":\"uid\"}}</html>";
  fake::Answer tiny;
  tiny.body = "x";
  fake::Answer shortUid;
  // The marker is there, but its value has 3 bytes, one below the least a uid may have.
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
    // The order matters: the reset clears the previous row's answer, serveAccount puts the usual
    // ones back, and only then is the name page replaced by the row's answer.
    svc().reset();
    serveAccount();
    svc().answer("/n/" + fake::kName, c.answer);
    模具一一搜微博用户(fake::kName);
    EXPECT_EQ(取走通知HTML(), notFound(fake::kName)) << c.label;
    // Only requests to /api/ are ruled out. The number of requests for the name page is left open,
    // so the check does not depend on how often a failed answer is tried again.
    for (const std::string& t : asked())
      EXPECT_EQ(t.find("/api/"), std::string::npos) << c.label << ": profile fetched";
  }
}

TEST_F(LookupTest, ProfileAnswersThatCannotBeRead) {
  // Two rows carry data that could be read but must not be. The JSON with a screen name also holds
  // the error page's title, and the 404 comes with the complete fixture profile as its body.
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
    // An address with /u/ leads straight to the profile, so the single answer set above is the one
    // that decides the notice.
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

// The helper that turns a name into a uid is called directly here, so one request is the whole of
// its traffic and no profile follows.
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
    // Only the fixture's name has a page that yields a uid. The other rows get the error page and
    // so an empty string, yet their request must still have been made.
    EXPECT_EQ(模具一一微博用户名转换为uid网址(c.input), c.name == fake::kName ? fake::kUid : "") << c.label;
    std::vector<std::string> got = asked();
    // This one is fatal because the lines below index the first request, which would not exist if
    // nothing had been asked.
    ASSERT_EQ(got.size(), 1u) << c.label;
    // The characters that divide an address must arrive encoded, or the service would see a
    // shorter path: "a?b#c&d%e/f" travels as "a%3Fb%23c%26d%25e%2Ff".
    EXPECT_EQ(got[0], "/n/" + encoded(c.name)) << c.label;
    EXPECT_EQ(svc().requests()[0].host, svc().mobileHost()) << c.label;
  }
}

TEST_F(LookupTest, TooShortNamesAreNotFetched) {
  // After trimming, a name needs at least two bytes. " a " shrinks to one, and in "/n//n/abc" the
  // name ends at the second marker and is empty; "abc" is not tried in its place.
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
  // The refusal is checked on both routes: the profile request made for a uid, and the name page
  // that comes first for a name. With a name, the blocked service must not turn into the notice
  // that the user was not found.
  for (const std::string& input :
       {"https://" + site() + "/u/" + fake::kUid, fake::kName, "https://" + site() + "/n/" + fake::kName}) {
    SCOPED_TRACE(input);
    模具一一搜微博用户(input);
    EXPECT_EQ(取走通知HTML(), kRefused);
  }
  // Opening the gate and asking again shows that a refusal is not remembered: the same name that
  // failed a moment ago gives its card.
  svc().setGate(fake::Gate::open);
  模具一一搜微博用户(fake::kName);
  EXPECT_EQ(取走通知HTML(), fixtureCard()) << "the open service answers as before";
}

// The browser waits for a lookup: a profile answer that stalls (three attempts of a minute
// each before) ends the lookup with a red notice instead of holding the page for minutes.
TEST_F(LookupTest, StalledServiceEndsTheLookupWithARedNotice) {
  fake::Answer stalled;
  // The answer is held back for 120 s against a limit of 3 s, so it cannot arrive in time even on
  // a slow machine.
  stalled.delayMs = 120000;
  svc().answer("/api/container/getIndex?" + profileQuery(fake::kUid), stalled);
  设置查询时限(3000);  // the rule is the same at 25 s, the wait shorter
  // A steady clock is used because a change of the system time cannot disturb it. The elapsed time
  // is only printed on failure; no limit is asserted on it.
  auto started = std::chrono::steady_clock::now();
  模具一一搜微博用户("https://" + site() + "/u/" + fake::kUid);
  // The limit is a setting of the whole program, so the 3 s value is withdrawn as soon as this
  // lookup has ended, before the checks.
  设置查询时限(0);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(
      取走通知HTML(),
      "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;微博服务没有及时回应，这次查询已放弃，请稍后再试<br /></h4>")
      << "after " << seconds << " s";
  EXPECT_EQ(svc().requestsTo("/api/container/getIndex").size(), 1u) << "no second attempt past the deadline";
}
