// The service as it answers today: the cookie store (what is kept, and which host gets it),
// the pasted login cookie, and the fetch's refusals, visitor handshake and renewal against
// the fake service in its gated, blocked and login-only modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "core/core.h"
#include "storage/storage.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

using namespace testsupport;
using ::testing::ElementsAre;

namespace {

// Each test starts from a reset fake, a record file in its own temporary folder and a cookie store
// loaded from that record, so no cookie, answer or request log passes from one test to the next.
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake::shared(); }  // before anything reads the settings
  void SetUp() override {
    svc().reset();
    // The path has to be set before the pool is made, because the pool function takes no argument
    // and gets the file's place from these settings. The cookies come last, as they are read
    // through that pool.
    全局->内嵌一已下载一登录数据库一路径文本 = dir_.path() + "/下载图/已下载库.db";
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
    载入Cookie();
  }
  // TearDown runs before the members of the fixture are destroyed, so the record is let go while
  // the folder of dir_ still exists.
  void TearDown() override { 全局->内嵌一已下载一数据库连接池.reset(); }

  static fake::Service& svc() { return fake::shared(); }
  // The https address of a path on a host of the fake ("m.weibo.localhost:PORT").
  static std::string at(const std::string& hostAndPort, const std::string& path = "/") {
    return fake::Service::url(hostAndPort, path);
  }
  static std::string mobile(const std::string& path = "/") { return at(svc().mobileHost(), path); }
  static std::string site(const std::string& path = "/") { return at(svc().siteHost(), path); }
  static std::string visitor(const std::string& path = "/") { return at(svc().visitorHost(), path); }
  static std::string image(const std::string& path = "/") { return at(svc().imageHost(), path); }
  static std::string profileUrl() {
    return fake::Service::url(svc().mobileHost(), "/api/container/getIndex?containerid=100505" + fake::kUid);
  }
  // "METHOD path" of every request the fake received, in order.
  static std::vector<std::string> asked() {
    std::vector<std::string> out;
    // The query is left out, so profileUrl() shows up here as plain kProfile. Tests that care
    // about the query read it from the request itself.
    for (const fake::Request& r : svc().requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
  // Every file below the working folder, as one text.
  std::string everyFileOfTheFolder() const {
    // The files are joined in whatever order the folder walk gives, so the text is fit for
    // searching only. Files that the database keeps beside itself are taken in too.
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (entry.is_regular_file()) all += readFile(路径文本(entry.path()));
    return all;
  }

  TempDir dir_;
};

const std::string kProfile = "GET /api/container/getIndex";
const std::string kGen = "POST /visitor/genvisitor";
const std::string kIncarnate = "GET /visitor/visitor";

// ---------------------------------------------------------------- the cookie store

TEST_F(ServiceTest, SetCookieIsSentOnlyToTheHostsPortsAndPathsItBelongsTo) {
  struct Row {
    // setAt is the address whose answer carries the Set-Cookie text in header, and askAt is the
    // address asked afterwards. want is the whole Cookie header expected there, with "" for no
    // cookie at all.
    const char* label;
    std::string setAt, header, askAt, want;
  };
  const std::string port = std::to_string(svc().port());
  // The path of m matters: a cookie set at /n/name without a Path belongs to the folder /n. That
  // is why _T_WM=77 is sent to /n/x while a=1 is not sent to /api.
  const std::string v = visitor(), m = mobile("/n/name");
  // The rows that want "" for a cookie that must not be kept ask at a place where it would be sent
  // if it had been. The size row is just over the limit: "x=" and 4100 letters make 4102 bytes,
  // against 4096.
  const Row rows[] = {
      {"a domain cookie reaches the mobile host", v, "SUB=v1; Domain=.weibo.localhost; Path=/", mobile("/api/x"),
       "SUB=v1"},
      {"and the site host", v, "SUB=v1; domain=weibo.localhost; path=/", site(), "SUB=v1"},
      {"but not the visitor host", v, "SUB=v1; Domain=.weibo.localhost", visitor(), ""},
      {"never over plain HTTP", v, "SUB=v1; Domain=.weibo.localhost", "http://m.weibo.localhost:" + port + "/api/x",
       ""},
      {"nor to another port", v, "SUB=v1; Domain=.weibo.localhost", "https://m.weibo.localhost:1/api/x", ""},
      {"nor to the picture host", v, "SUB=v1; Domain=.weibo.localhost", image("/large/a.jpg"), ""},
      {"nor a picture server below it", v, "SUB=v1; Domain=.weibo.localhost",
       at("wx1." + svc().imageHost(), "/large/a.jpg"), ""},
      {"nor a host that only ends alike", v, "SUB=v1; Domain=.weibo.localhost", at("evilweibo.localhost:" + port), ""},
      {"a host-only cookie stays with its host", m, "_T_WM=77", site(), ""},
      {"and goes to it", m, "_T_WM=77", mobile("/n/x"), "_T_WM=77"},
      {"a path keeps it to that path", m, "a=1; Path=/api", mobile("/api/container/getIndex"), "a=1"},
      {"and off its neighbours", m, "a=1; Path=/api", mobile("/apix"), ""},
      {"the default path is the request's folder", m, "a=1", mobile("/api"), ""},
      {"set over plain HTTP: not kept", "http://m.weibo.localhost:" + port + "/", "x=1", mobile(), ""},
      {"set from another port: not kept", "https://m.weibo.localhost:1/", "x=1", mobile(), ""},
      {"set by a picture server: not kept", image(), "x=1; Domain=.sinaimg.localhost", image(), ""},
      {"for a domain above a bare name: refused", m, "x=1; Domain=.localhost", mobile(), ""},
      {"for another domain: refused", m, "x=1; Domain=sinaimg.localhost", mobile(), ""},
      {"already expired: not kept", m, "x=1; Max-Age=0", mobile(), ""},
      {"expired by date: not kept", m, "x=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", mobile(), ""},
      {"a value with a control character: not kept", m, "x=1\x01", mobile(), ""},
      {"a cookie above 4 KB: not kept", m, "x=" + std::string(4100, 'a'), mobile(), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    // Nothing in this loop saves the store, so loading it again drops the cookie of the row
    // before. Otherwise SUB=v1 of the first rows would still be sent where a later row expects
    // only a=1.
    载入Cookie();  // the empty store of the fresh record
    记下SetCookie(r.setAt, r.header);
    EXPECT_EQ(Cookie请求头(r.askAt), r.want);
  }
}

TEST_F(ServiceTest, LaterCookieReplacesOneOfTheSameNameDomainAndPath) {
  记下SetCookie(visitor(), "SUB=old; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "SUBP=p; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "SUB=new; Domain=.weibo.localhost; Path=/");
  // The replaced cookie does not keep its old place: SUB was set first, but its new value is sent
  // after SUBP. The order of the header is therefore the order of age, which the size limits rely
  // on when they drop the oldest.
  EXPECT_EQ(Cookie请求头(mobile()), "SUBP=p; SUB=new");
  // A negative Max-Age deletes the stored cookie of the same name, domain and path, and is not
  // merely ignored as a cookie that arrives expired.
  记下SetCookie(visitor(), "SUBP=gone; Domain=.weibo.localhost; Path=/; Max-Age=-1");
  EXPECT_EQ(Cookie请求头(mobile()), "SUB=new");
}

// A pasted login cookie has no domain: it is the mobile site's, as the field asks for.
TEST_F(ServiceTest, PastedLoginCookieGoesToTheMobileHostAndWinsOverTheServicesOwn) {
  记下SetCookie(visitor(), "SUB=visitor; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "XSRF-TOKEN=t; Domain=.weibo.localhost; Path=/");
  std::vector<std::string> names;
  EXPECT_EQ(保存登录Cookie("SUB=login; SUBP=lp", names), 登录Cookie结果::已保存);
  EXPECT_THAT(names, ElementsAre("SUB", "SUBP"));
  // The login's pairs come first in their pasted order, followed by those service cookies whose
  // names the login does not use. SUB=visitor is held back here but stays in the store, as the
  // next check on the site host shows.
  EXPECT_EQ(Cookie请求头(mobile("/api")), "SUB=login; SUBP=lp; XSRF-TOKEN=t");
  EXPECT_EQ(Cookie请求头(site()), "SUB=visitor; XSRF-TOKEN=t");
  EXPECT_EQ(Cookie请求头(visitor()), "");
  EXPECT_EQ(Cookie请求头(image()), "");
  EXPECT_TRUE(清除Cookie());
  EXPECT_EQ(Cookie请求头(mobile("/api")), "") << "both kinds are cleared";
  EXPECT_EQ(读取保存的Cookie("登录"), "");
  EXPECT_EQ(读取保存的Cookie("访客"), "");
}

// Every cookie of a Cookie header, as its names.
std::vector<std::string> namesIn(const std::string& header) {
  // An empty header gives no names, since its one empty piece is skipped. A caller that takes
  // back() of the result needs a header with at least one cookie.
  std::vector<std::string> out;
  for (const std::string& piece : 切分(header, "; "))
    if (!piece.empty()) out.push_back(piece.substr(0, piece.find('=')));
  return out;
}

TEST_F(ServiceTest, CookieStoreStaysBoundedAndKeepsTheNewestAndTheLogin) {
  struct Row {
    const char* label;
    int count;
    size_t valueBytes;
  };
  // Each row runs into a different limit. Small cookies such as c9999=vvvvvvvv take 16 bytes with
  // their separator, so 50 of them stay near 800 bytes and the count decides. With 4000-byte
  // values the size decides: two cookies and a separator make 4004 + 2 + 4004 = 8010 bytes, and a
  // third would pass 8192.
  const Row rows[] = {
      {"ten thousand small cookies", 10000, 8},
      {"sixty cookies of 4 KB", 60, 4000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    // Loading alone would not do here: the row before has saved both its visitor cookies and a
    // login, and they would come back from the record.
    清除Cookie();
    载入Cookie();
    for (int i = 0; i < r.count; ++i)
      记下SetCookie(visitor(), "c" + std::to_string(i) + "=" + std::string(r.valueBytes, 'v') +
                                   "; Domain=.weibo.localhost; Path=/");
    const std::string newest = "c" + std::to_string(r.count - 1);
    std::string header = Cookie请求头(mobile());
    EXPECT_LE(header.size(), 8192u);
    EXPECT_LE(namesIn(header).size(), 50u);
    EXPECT_EQ(namesIn(header).back(), newest);
    // The store has to be written before it is loaded again below, or the restart would read an
    // older record and the two headers would differ.
    保存服务Cookie若有变化();
    // The bound is about 800 bytes above the 8192 of the header, as the record also holds the
    // domain, path and other fields of each cookie.
    EXPECT_LE(读取保存的Cookie("访客").size(), 9000u) << "the record keeps no more than is sent";
    // A restart reads back the same bounded store; a login cookie is never dropped for it.
    载入Cookie();
    EXPECT_EQ(Cookie请求头(mobile()), header);
    std::vector<std::string> names;
    // This login takes 3004 bytes. In the 4 KB row one visitor cookie still fits beside it, 3004 +
    // 2 + 4004 = 7010 bytes, but a second would make 11016, so only the newest is left.
    const std::string bigLogin = "SUB=" + std::string(3000, 'L');
    ASSERT_EQ(保存登录Cookie(bigLogin, names), 登录Cookie结果::已保存);
    header = Cookie请求头(mobile());
    EXPECT_LE(header.size(), 8192u);
    // rfind with start 0 can match only at the very beginning, so this asks whether the header
    // starts with the uncut login cookie.
    EXPECT_EQ(header.rfind(bigLogin, 0), 0u);
    EXPECT_EQ(namesIn(header).back(), newest) << "the oldest visitor cookies make room";
  }
}

TEST_F(ServiceTest, ARecordOfAnEarlierVersionWithThousandsOfCookiesIsCutDownAtStart) {
  std::string stored;
  // A record line has six fields separated by tabs, with the name and value last. The 4150 lines
  // come to about 140 KB, and later lines count as newer, so c4149 has to survive the cut.
  for (int i = 0; i < 4150; ++i) stored += "weibo.localhost\t0\t/\t0\tc" + std::to_string(i) + "\tvalue\n";
  ASSERT_TRUE(保存Cookie到数据库("访客", stored));
  载入Cookie();
  std::string header = Cookie请求头(mobile());
  EXPECT_LE(header.size(), 8192u);
  EXPECT_EQ(namesIn(header).back(), "c4149");
  // No save is called between loading and this check, so loading itself has to write the shortened
  // store back to the record.
  EXPECT_LT(读取保存的Cookie("访客").size(), 9000u);
}

TEST_F(ServiceTest, PastedTextsThatAreAndAreNotCookies) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A name given twice yields one pair with the later value, so SUB=a=b followed by SUB=c leaves
  // only c. Empty pieces between semicolons are skipped, while an empty value is accepted as a
  // value.
  const std::pair<const char*, Pairs> accepted[] = {
      {"SUB=a; SUBP=b", {{"SUB", "a"}, {"SUBP", "b"}}},
      {"Cookie: SUB=a", {{"SUB", "a"}}},
      {"  SUB=a ;; _T_WM=1; ", {{"SUB", "a"}, {"_T_WM", "1"}}},
      {"SUB=a=b; SUB=c", {{"SUB", "c"}}},
      {"empty=", {{"empty", ""}}},
  };
  for (const auto& [text, want] : accepted) EXPECT_EQ(解析Cookie文本(text), want) << text;
  // Parsing is all or nothing: one bad piece makes the whole result empty, so the good SUB=a in
  // front of "broken" is not kept either.
  const char* refused[] = {
      "",               // nothing pasted
      "   ",            // blanks only
      "SUB",            // no value
      "=a",             // no name
      "SUB=a; broken",  // one piece is not a cookie
      "a b=c",          // a blank inside a name
      "SUB=a\nSUBP=b",  // a line break: two header lines, not one
  };
  for (const char* text : refused) EXPECT_TRUE(解析Cookie文本(text).empty()) << text;
  std::vector<std::string> names;
  EXPECT_EQ(保存登录Cookie("SUB", names), 登录Cookie结果::格式不对);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(读取保存的Cookie("登录"), "") << "a refused text changes nothing";
  全局->内嵌一已下载一数据库连接池.reset();  // a record that cannot be written
  EXPECT_EQ(保存登录Cookie("SUB=a", names), 登录Cookie结果::记录损坏) << "not blamed on the text";
}

TEST_F(ServiceTest, CookiesSurviveARestartAndNeverReachADiskInTheClear) {
  记下SetCookie(visitor(), "SUB=VisitorSecretValue; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "XSRF=VisitorSecretValue2; Domain=.weibo.localhost; Path=/");
  保存服务Cookie若有变化();
  std::vector<std::string> names;
  ASSERT_EQ(保存登录Cookie("SUB=LoginSecretValue; SUBP=Other", names), 登录Cookie结果::已保存);
  // A restart: a new pool on the same file, the store read back from it.
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  载入Cookie();
  EXPECT_EQ(Cookie请求头(mobile()), "SUB=LoginSecretValue; SUBP=Other; XSRF=VisitorSecretValue2");
  全局->内嵌一已下载一数据库连接池.reset();  // closes the file, so nothing waits in a journal
  std::string disk = everyFileOfTheFolder();
  // Without this check the search below would also pass on a folder that holds nothing.
  // SecretValue is a part of all three values above, so a single search covers the visitor's and
  // the login's cookies.
  EXPECT_FALSE(disk.empty());
  EXPECT_EQ(disk.find("SecretValue"), std::string::npos);
}

// ---------------------------------------------------------------- refusals and renewal

TEST_F(ServiceTest, RefusalRunsTheHandshakeOnceAndAsksAgainWithItsCookies) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 10);
  网页结果 got = 访问服务网页(profileUrl());
  EXPECT_FALSE(got.被拒绝);
  EXPECT_NE(got.文本.find("\"screen_name\":\""), std::string::npos);
  // The refused page is asked for a second time only after both steps of the handshake, and that
  // second answer is the one returned to the caller.
  EXPECT_THAT(asked(), ElementsAre(kProfile, kGen, kIncarnate, kProfile));
  std::vector<fake::Request> all = svc().requests();
  EXPECT_EQ(all[0].header("Cookie"), "");
  EXPECT_NE(all[1].body.find("cb=gen_callback&fp=%7B%22os%22"), std::string::npos) << all[1].body;
  // The text fake/tid+1= has to be percent-encoded in the query, because a bare + would be read as
  // a blank. The match ends at "_rand=0." and so leaves the digits after it open.
  EXPECT_NE(all[2].query.find("a=incarnate&t=fake%2Ftid%2B1%3D&w=2&c=095&gc=&cb=cross_domain&from=sinawap&_rand=0."),
            std::string::npos)
      << all[2].query;
  EXPECT_EQ(all[3].header("Cookie"), "SUB=_2A25Visitor1; SUBP=0033WrSXqPxfM72-Ws9jqgMF55529P9D9W");
  EXPECT_EQ(all[3].header("Referer"), "https://" + svc().mobileHost() + "/u/" + fake::kUid);
  for (const fake::Request& r : all) EXPECT_EQ(r.header("User-Agent"), 设置().用户代理一文本) << r.path;
  // The fingerprint names the browser of the User-Agent: Chrome and its major version.
  std::string form;
  // Everything after "fp=" is decoded as one value, which works only while fp is the last field of
  // the posted form.
  ASSERT_TRUE(查询解码(all[1].body.substr(all[1].body.find("fp=") + 3), form));
  // The major version is written out here, so a new version in the User-Agent setting needs the
  // same change in this line.
  EXPECT_NE(form.find("\"browser\":\"Chrome156,0,0,0\""), std::string::npos) << form;

  svc().clearRequests();
  EXPECT_FALSE(访问服务网页(profileUrl()).被拒绝);
  EXPECT_THAT(asked(), ElementsAre(kProfile)) << "the cookies are reused";
}

// The login wall is told apart from a missing visitor cookie and from a rate limit.
TEST(Refusals, TheLoginWallIsNeitherARateLimitNorAMissingCookie) {
  struct Row {
    const char* label;
    long status;
    std::string body, redirect;
    // The kind decides what the fetch does next: 要Cookie leads to the visitor handshake, while 登录墙
    // and 太频繁 end the lookup without one. A 302 is judged by where it leads and a 403 by its text,
    // so a 403 with only "Forbidden" is no refusal of these kinds.
    拒绝种类 want;
  } rows[] = {
      {"a redirect to the sign-in page", 302, "", "https://passport.weibo.com/sso/signin?entry=wapsso",
       拒绝种类::登录墙},
      {"a redirect to login.php", 302, "", "https://weibo.com/login.php?url=x", 拒绝种类::登录墙},
      {"a redirect to the visitor system", 302, "", "https://visitor.passport.weibo.cn/visitor/visitor?a=enter",
       拒绝种类::要Cookie},
      {"ok -100", 200, R"({"ok":-100,"url":"https://weibo.com/login.php?url=x"})", "", 拒绝种类::登录墙},
      {"403 asking to log in", 403, "前方有点拥堵，请登录后使用", "", 拒绝种类::登录墙},
      {"an empty object where a list was asked", 200, " {} ", "", 拒绝种类::登录墙},
      {"432", 432, "", "", 拒绝种类::要Cookie},
      {"418", 418, "", "", 拒绝种类::太频繁},
      {"429", 429, "", "", 拒绝种类::太频繁},
      {"another 403", 403, "Forbidden", "", 拒绝种类::无},
      {"an answer", 200, R"({"ok":1,"data":{}})", "", 拒绝种类::无},
  };
  for (const Row& r : rows) EXPECT_EQ(判断拒绝(r.status, r.body, r.redirect), r.want) << r.label;
}

TEST_F(ServiceTest, VisitorCookiesNamedOnlyInTheHandshakesBodyAreTaken) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 10);
  svc().visitorCookiesInBodyOnly();
  EXPECT_FALSE(访问服务网页(profileUrl()).被拒绝);
  const std::string cookies = Cookie请求头(mobile());
  EXPECT_NE(cookies.find("SUB=_2A25Visitor1"), std::string::npos) << cookies;
  EXPECT_NE(cookies.find("SUBP=0033"), std::string::npos) << cookies;
}

TEST_F(ServiceTest, RefusalsOfEachKind) {
  struct Row {
    const char* label;
    fake::Gate gate;
    std::vector<std::string> want;
  };
  // In blocked mode the handshake itself succeeds and the page is refused again, so the row also
  // shows that renewal is not repeated in a loop. In login-only mode the first step gives no
  // visitor, and the second step is never asked for.
  const Row rows[] = {
      {"blocked: one renewal, then a refusal", fake::Gate::blocked, {kProfile, kGen, kIncarnate, kProfile}},
      {"login only: the handshake fails, no second ask", fake::Gate::loginOnly, {kProfile, kGen}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    载入Cookie();
    svc().serveFixtureAccount();
    svc().setGate(r.gate);
    网页结果 got = 访问服务网页(profileUrl());
    EXPECT_TRUE(got.被拒绝);
    EXPECT_EQ(got.文本, "");
    EXPECT_EQ(asked(), r.want);
  }
  // 418 and the interface's own refusal of a stale cookie.
  svc().reset();
  fake::Answer tooMany;
  tooMany.status = 418;
  svc().answer("/too-many", tooMany);
  EXPECT_TRUE(访问服务网页(fake::Service::url(svc().mobileHost(), "/too-many")).被拒绝);
  EXPECT_THAT(asked(), ElementsAre("GET /too-many")) << "too many requests: no handshake, no second ask";
  svc().clearRequests();
  fake::Answer stale;
  // No status is set for this answer; the refusal has to be read from ok -100 in the body.
  stale.body = "{\"ok\":-100,\"url\":\"https://passport.weibo.localhost/sso/signin?r=x\"}";
  svc().answer("/stale", stale);
  EXPECT_TRUE(访问服务网页(fake::Service::url(svc().mobileHost(), "/stale")).被拒绝);
  EXPECT_THAT(asked(), ElementsAre("GET /stale")) << "the login wall: new visitor cookies would not help";
}

TEST_F(ServiceTest, AFailedHandshakeKeepsNoneOfItsCookies) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 10);
  // The last argument makes the handshake fail although its answer still sets cookies. They must
  // not enter the store as they arrive: a kept SUB=half would go out with later requests as if it
  // were a valid visitor.
  svc().visitorSetsCookies({"JUNK=1; Domain=.weibo.localhost; Path=/", "SUB=half; Domain=.weibo.localhost; Path=/"},
                           false);
  EXPECT_TRUE(访问服务网页(profileUrl()).被拒绝);
  EXPECT_EQ(Cookie请求头(mobile()), "");
  EXPECT_EQ(读取保存的Cookie("访客"), "");
}

// 60 cookies of 4 KB arrive whole and are cut down in the store; 10,000 lines pass curl's cap
// of the answer's headers, so that handshake fails and keeps none. Either way no request
// carries more than 8 KB of cookies, and lookups work on, also after a restart.
TEST_F(ServiceTest, HandshakeFloodedWithCookiesLeavesLookupsWorkingAlsoAfterARestart) {
  struct Row {
    const char* label;
    int count;
    size_t valueBytes;
    bool handshakeSucceeds;
  };
  // With the header name and line end, sixty cookies make about 243,000 bytes of headers and ten
  // thousand about 930,000. Curl's cap lies between the two, which is why only the first handshake
  // is expected to fail.
  const Row rows[] = {{"ten thousand cookies", 10000, 40, false}, {"sixty cookies of 4 KB", 60, 4000, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    清除Cookie();
    载入Cookie();
    svc().serveFixtureAccount();
    svc().setGate(fake::Gate::gated, 100);
    std::vector<std::string> flood;
    for (int i = 0; i < r.count; ++i)
      flood.push_back("f" + std::to_string(i) + "=" + std::string(r.valueBytes, 'x') +
                      "; Domain=.weibo.localhost; Path=/");
    // The service's own cookies come last, as the newest.
    svc().visitorSetsCookies(flood);
    EXPECT_EQ(访问服务网页(profileUrl()).被拒绝, !r.handshakeSucceeds);
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();  // a restart
    载入Cookie();
    // The flood is switched off before the lookups after the restart. The row whose handshake
    // failed has no cookies yet and needs a new handshake that can succeed; the second lookup then
    // shows that its result can be used again.
    svc().visitorSetsCookies({});
    EXPECT_FALSE(访问服务网页(profileUrl()).被拒绝);
    EXPECT_FALSE(访问服务网页(profileUrl()).被拒绝);
    // The requests were last cleared at the top of the row, so this covers those sent before the
    // restart as well as after it.
    for (const fake::Request& req : svc().requests()) EXPECT_LE(req.header("Cookie").size(), 8192u) << req.path;
  }
}

TEST_F(ServiceTest, AnswerRefusingTheCookiesSizeDropsTheVisitorCookiesAndRenewsThemOnce) {
  // The store must hold a cookie for this host, because a complaint about size leads to renewal
  // only when cookies were sent with the request.
  记下SetCookie(visitor(), "OLD=stale; Domain=.weibo.localhost; Path=/");
  fake::Answer tooLarge, fine;
  tooLarge.status = 431;
  fine.body = "fine";
  svc().answerSequence("/sized", {tooLarge, fine});
  网页结果 got = 访问服务网页(mobile("/sized"));
  EXPECT_FALSE(got.被拒绝);
  EXPECT_EQ(got.文本, "fine");
  EXPECT_THAT(asked(), ElementsAre("GET /sized", kGen, kIncarnate, "GET /sized"));
  EXPECT_EQ(svc().requests()[0].header("Cookie"), "OLD=stale");
  // OLD is gone from the repeated request: the old visitor cookies are dropped before the
  // handshake, not just joined by new ones, which would leave the header as large as before.
  EXPECT_EQ(svc().requests()[3].header("Cookie"), "SUB=_2A25Visitor1; SUBP=0033WrSXqPxfM72-Ws9jqgMF55529P9D9W");
  // Without cookies, a 400 is only an error of that page.
  清除Cookie();
  svc().clearRequests();
  fake::Answer bad;
  bad.status = 400;
  svc().answer("/bad", bad);
  EXPECT_FALSE(访问服务网页(mobile("/bad")).被拒绝);
  EXPECT_EQ(svc().requestsTo("/visitor/genvisitor").size(), 0u);
}

TEST_F(ServiceTest, NoCookieEverReachesAPlainHttpListener) {
  fake::PlainListener plain;
  const std::string clear = "http://m.weibo.localhost:" + std::to_string(plain.port());
  std::vector<std::string> names;
  ASSERT_EQ(保存登录Cookie(fake::kLoginCookie, names), 登录Cookie结果::已保存);
  记下SetCookie(visitor(), "SUBP=visitor; Domain=.weibo.localhost; Path=/");
  fake::Answer away;
  away.status = 302;
  away.headers = {{"Location", clear + "/api/container/getIndex?containerid=100505" + fake::kUid}};
  svc().answer("/away", away);
  // Pages and pictures are fetched through different calls, so the same redirect is set up for
  // both and each is checked against the listener.
  svc().answer("/large/away.jpg", away);
  // A page that redirects to plain HTTP is not followed at all.
  EXPECT_EQ(访问服务网页(mobile("/away")).文本, "");
  EXPECT_TRUE(plain.requests().empty());
  // Nor a picture's.
  TempDir out;
  客户端指针 client = 新建客户端();
  EXPECT_FALSE(客户端下载到文件(*client, mobile("/large/away.jpg"), out / "a.jpg").读完);
  EXPECT_TRUE(plain.requests().empty());
  // A media address in clear on the service's hosts is asked for over https, never in clear;
  // one on another host or port is not asked for at all.
  const std::string plainHost = svc().siteHost() + "/large/x.weibo.com/y.jpg";
  // Only the scheme is changed; the port and path stay as given. The "x.weibo.com" inside the path
  // plays no part, as an address is judged by its host and port.
  媒体项 inClear = 读媒体地址(媒体种类::图片, "http://" + plainHost);
  EXPECT_EQ(inClear.网址, "https://" + plainHost);
  EXPECT_EQ(inClear.不可用, "");
  EXPECT_EQ(读媒体地址(媒体种类::图片, "https://example.localhost/large/y.jpg").不可用, "不是微博服务的地址");
  EXPECT_EQ(读媒体地址(媒体种类::图片, "http://weibo.localhost:" + std::to_string(plain.port()) + "/y.jpg").不可用,
            "不是微博服务的地址");
  EXPECT_EQ(读媒体地址(媒体种类::图片, fake::Service::url(svc().siteHost(), "/large/y.jpg")).不可用, "");
}

TEST_F(ServiceTest, RedirectToTheVisitorPageIsNotFollowedButRenewsTheCookies) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 10);
  EXPECT_EQ(模具一一微博用户名转换为uid网址("/n/" + fake::kName), fake::kUid);
  // Had the redirect been followed, a GET of the visitor page would stand before kGen. The only
  // one in the list is the handshake's own second step.
  EXPECT_THAT(asked(), ElementsAre("GET /n/" + fake::kName, kGen, kIncarnate, "GET /n/" + fake::kName));
}

TEST_F(ServiceTest, RefusalsArrivingTogetherShareOneHandshake) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 100);
  std::vector<std::thread> threads;
  // The counter is raised from several threads and so has to be atomic; it is read only after all
  // of them have been joined.
  std::atomic<int> refused{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (访问服务网页(profileUrl()).被拒绝) ++refused;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
  // Nothing forces the four lookups to overlap, and the counts hold in any order. A thread refused
  // during the handshake uses its result, and one that starts later sends the new cookies at once.
  EXPECT_EQ(svc().visitorCookiesIssued(), 1);
  EXPECT_EQ(svc().requestsTo("/visitor/genvisitor").size(), 1u);
}

TEST_F(ServiceTest, PastedLoginCookieOpensTheLoginOnlyService) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::loginOnly);
  std::vector<std::string> names;
  ASSERT_EQ(保存登录Cookie(fake::kLoginCookie, names), 登录Cookie结果::已保存);
  网页结果 got = 访问服务网页(profileUrl());
  EXPECT_FALSE(got.被拒绝);
  EXPECT_THAT(asked(), ElementsAre(kProfile));
  EXPECT_EQ(svc().requests()[0].header("Cookie"), fake::kLoginCookie);
}

// The check of a login cookie marks it expired only when the service clearly refuses it; when
// the check cannot be made, it stays as it was (unchecked, still sent).
TEST_F(ServiceTest, LoginCheckTellsARefusedCookieFromACheckThatCouldNotBeMade) {
  // failedConnections is how many connections the fake lets fail before it answers; the other
  // fields make up its answer to the check.
  struct Row {
    const char* label;
    int status;
    std::string body;
    std::map<std::string, std::string> headers;
    int failedConnections;
    登录状态 expected;
  };
  const std::string json = "{\"ok\":1,\"data\":{\"login\":";
  // 失效 takes a clear sign: login false in a good answer, SUB set to exactly "deleted", or a
  // redirect to the sign-in page. The 500 row carries login false as well and still gives 未查, so
  // the status counts before the body.
  const Row rows[] = {
      {"it logs in", 200, json + "true}}", {}, 0, 登录状态::有效},
      {"it does not", 200, json + "false}}", {}, 0, 登录状态::失效},
      {"logged out by SUB=deleted",
       200,
       "{\"ok\":1,\"data\":{}}",
       {{"Set-Cookie", "SUB=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/; domain=.weibo.localhost"}},
       0,
       登录状态::失效},
      {"the login wall",
       302,
       "",
       {{"Location", "https://passport.weibo.localhost/sso/signin?entry=wapsso"}},
       0,
       登录状态::失效},
      {"an error status", 500, json + "false}}", {}, 0, 登录状态::未查},
      {"an unreadable body", 200, "<html>busy</html>", {}, 0, 登录状态::未查},
      {"a SUB=deletedX cookie is no logout",
       200,
       "{\"ok\":1,\"data\":{}}",
       {{"Set-Cookie", "SUB=deletedX; path=/"}},
       0,
       登录状态::未查},
      {"no answer", 200, json + "false}}", {}, 1, 登录状态::未查},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().reset();
    fake::Answer a;
    a.status = r.status;
    a.body = r.body;
    a.contentType = "application/json; charset=utf-8";
    a.headers = r.headers;
    svc().answer("/api/config", a);
    svc().failConnections(r.failedConnections);
    std::vector<std::string> names;
    // The cookie is saved anew for each row, so that a row expecting 未查 does not meet the 失效 left
    // by the row before it.
    ASSERT_EQ(保存登录Cookie(fake::kLoginCookie, names), 登录Cookie结果::已保存);
    EXPECT_EQ(检查登录Cookie(), r.expected);
    // One request at most means the check neither repeats itself nor asks again after the login
    // wall. With one failed connection a second try would get through and be counted, so 0 shows
    // that there is none.
    EXPECT_EQ(svc().requestsTo("/api/config").size(), r.failedConnections > 0 ? 0u : 1u);
  }
  EXPECT_TRUE(清除Cookie());
}

TEST_F(ServiceTest, MediaCarryTheMobileSiteAsRefererAndNoCookie) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated);
  // A visitor cookie is put in the store first, so that the empty Cookie header below shows it
  // being held back from the picture server and not just missing.
  记下SetCookie(visitor(), "SUB=v; Domain=.weibo.localhost; Path=/");
  TempDir out;
  客户端指针 client = 新建客户端();
  文件回应 got =
      客户端下载到文件(*client, fake::Service::url("wx1." + svc().imageHost(), "/large/a.jpg"), out / "a.jpg");
  EXPECT_EQ(got.状态码, 200);
  EXPECT_EQ(readFile(out / "a.jpg"), fake::mediaBody("/large/a.jpg"));
  // A single request also shows that the gate did not send the picture through a handshake. The
  // check has to stop the test here, as the lines below read the first request.
  ASSERT_EQ(svc().requests().size(), 1u);
  EXPECT_EQ(svc().requests()[0].header("Referer"), "https://" + svc().mobileHost() + "/");
  EXPECT_EQ(svc().requests()[0].header("Cookie"), "");
}

}  // namespace
