// The service as it answers today: the cookie store (what is kept, and which host gets it),
// the pasted login cookie, and the fetch's refusals, visitor handshake and renewal against
// the fake service in its gated, blocked and login-only modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/core.h"
#include "storage/storage.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/weibo.h"

using namespace testsupport;
using ::testing::ElementsAre;

namespace {

class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake::shared(); }  // before anything reads the settings
  void SetUp() override {
    svc().reset();
    全局->内嵌一已下载一登录数据库一路径文本 = dir_.path() + "/下载图/已下载库.db";
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
    载入Cookie();
  }
  void TearDown() override { 全局->内嵌一已下载一数据库连接池.reset(); }

  static fake::Service& svc() { return fake::shared(); }
  static std::string host(const std::string& hostAndPort) { return 设置主机名(hostAndPort); }
  static std::string mobile() { return host(svc().mobileHost()); }
  static std::string site() { return host(svc().siteHost()); }
  static std::string visitor() { return host(svc().visitorHost()); }
  static std::string image() { return host(svc().imageHost()); }
  static std::string profileUrl() {
    return fake::Service::url(svc().mobileHost(), "/api/container/getIndex?containerid=100505" + fake::kUid);
  }
  // "METHOD path" of every request the fake received, in order.
  static std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
  // Every file below the working folder, as one text.
  std::string everyFileOfTheFolder() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (entry.is_regular_file()) all += readFile(testsupport::pathText(entry.path()));
    return all;
  }

  TempDir dir_;
};

const std::string kProfile = "GET /api/container/getIndex";
const std::string kGen = "POST /visitor/genvisitor";
const std::string kIncarnate = "GET /visitor/visitor";

// ---------------------------------------------------------------- the cookie store

TEST_F(ServiceTest, SetCookieIsSentOnlyToTheHostsAndPathsItBelongsTo) {
  struct Row {
    const char* label;
    std::string setBy, header, askHost, askPath, want;
  };
  const std::string m = mobile(), s = site(), v = visitor(), img = image();
  const Row rows[] = {
      {"a domain cookie reaches the mobile host", v, "SUB=v1; Domain=.weibo.localhost; Path=/", m, "/api/x", "SUB=v1"},
      {"and the site host", v, "SUB=v1; domain=weibo.localhost; path=/", s, "/", "SUB=v1"},
      {"but never the picture host", v, "SUB=v1; Domain=.weibo.localhost", img, "/large/a.jpg", ""},
      {"nor a picture server below it", v, "SUB=v1; Domain=.weibo.localhost", "wx1." + img, "/large/a.jpg", ""},
      {"nor a host that only ends alike", v, "SUB=v1; Domain=.weibo.localhost", "evilweibo.localhost", "/", ""},
      {"a host-only cookie stays with its host", m, "_T_WM=77", s, "/", ""},
      {"and goes to it", m, "_T_WM=77", m, "/n/x", "_T_WM=77"},
      {"a path keeps it to that path", m, "a=1; Path=/api", m, "/api/container/getIndex", "a=1"},
      {"and off its neighbours", m, "a=1; Path=/api", m, "/apix", ""},
      {"the default path is the request's folder", m, "a=1", m, "/api", ""},
      {"set by a picture server: not kept", img, "x=1; Domain=.sinaimg.localhost", img, "/", ""},
      {"for a domain above a bare name: refused", m, "x=1; Domain=.localhost", m, "/", ""},
      {"for another domain: refused", m, "x=1; Domain=sinaimg.localhost", m, "/", ""},
      {"already expired: not kept", m, "x=1; Max-Age=0", m, "/", ""},
      {"expired by date: not kept", m, "x=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", m, "/", ""},
      {"a value with a control character: not kept", m, "x=1\x01", m, "/", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    载入Cookie();  // the empty store of the fresh record
    记下SetCookie(r.setBy, r.setBy == m ? "/n/name" : "/", r.header);
    EXPECT_EQ(Cookie请求头(r.askHost, r.askPath), r.want);
  }
}

TEST_F(ServiceTest, LaterCookieReplacesOneOfTheSameNameDomainAndPath) {
  记下SetCookie(visitor(), "/", "SUB=old; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "/", "SUBP=p; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "/", "SUB=new; Domain=.weibo.localhost; Path=/");
  EXPECT_EQ(Cookie请求头(mobile(), "/"), "SUBP=p; SUB=new");
  记下SetCookie(visitor(), "/", "SUBP=gone; Domain=.weibo.localhost; Path=/; Max-Age=-1");
  EXPECT_EQ(Cookie请求头(mobile(), "/"), "SUB=new");
}

TEST_F(ServiceTest, LoginCookieGoesToSiteAndMobileAndWinsOverTheServicesOwn) {
  记下SetCookie(visitor(), "/", "SUB=visitor; Domain=.weibo.localhost; Path=/");
  记下SetCookie(visitor(), "/", "XSRF-TOKEN=t; Domain=.weibo.localhost; Path=/");
  EXPECT_THAT(保存登录Cookie("SUB=login; SUBP=lp"), ElementsAre("SUB", "SUBP"));
  EXPECT_EQ(Cookie请求头(mobile(), "/api"), "SUB=login; SUBP=lp; XSRF-TOKEN=t");
  EXPECT_EQ(Cookie请求头(site(), "/"), "SUB=login; SUBP=lp; XSRF-TOKEN=t");
  EXPECT_EQ(Cookie请求头(visitor(), "/"), "SUB=visitor; XSRF-TOKEN=t") << "the login is for the site and mobile hosts";
  EXPECT_EQ(Cookie请求头(image(), "/"), "");
  EXPECT_TRUE(清除登录Cookie());
  EXPECT_EQ(Cookie请求头(mobile(), "/api"), "SUB=visitor; XSRF-TOKEN=t");
}

TEST_F(ServiceTest, PastedTextsThatAreAndAreNotCookies) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const std::pair<const char*, Pairs> accepted[] = {
      {"SUB=a; SUBP=b", {{"SUB", "a"}, {"SUBP", "b"}}},
      {"Cookie: SUB=a", {{"SUB", "a"}}},
      {"  SUB=a ;; _T_WM=1; ", {{"SUB", "a"}, {"_T_WM", "1"}}},
      {"SUB=a=b; SUB=c", {{"SUB", "c"}}},
      {"empty=", {{"empty", ""}}},
  };
  for (const auto& [text, want] : accepted) EXPECT_EQ(解析Cookie文本(text), want) << text;
  const char* refused[] = {
      "",                  // nothing pasted
      "   ",               // blanks only
      "SUB",               // no value
      "=a",                // no name
      "SUB=a; broken",     // one piece is not a cookie
      "a b=c",             // a blank inside a name
      "SUB=a\nSUBP=b",     // a line break: two header lines, not one
  };
  for (const char* text : refused) EXPECT_TRUE(解析Cookie文本(text).empty()) << text;
  EXPECT_TRUE(保存登录Cookie("SUB").empty());
  EXPECT_EQ(读取保存的Cookie("登录"), "") << "a refused text changes nothing";
}

TEST_F(ServiceTest, CookiesSurviveARestartAndNeverReachADiskInTheClear) {
  记下SetCookie(visitor(), "/", "SUB=VisitorSecretValue; Domain=.weibo.localhost; Path=/");
  保存服务Cookie若有变化();
  ASSERT_THAT(保存登录Cookie("SUB=LoginSecretValue; SUBP=Other"), ElementsAre("SUB", "SUBP"));
  // A restart: a new pool on the same file, the store read back from it.
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  载入Cookie();
  EXPECT_EQ(Cookie请求头(mobile(), "/"), "SUB=LoginSecretValue; SUBP=Other");
  EXPECT_EQ(Cookie请求头(visitor(), "/"), "SUB=VisitorSecretValue");
  全局->内嵌一已下载一数据库连接池.reset();  // closes the file, so nothing waits in a journal
  std::string disk = everyFileOfTheFolder();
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
  EXPECT_THAT(asked(), ElementsAre(kProfile, kGen, kIncarnate, kProfile));
  std::vector<fake::Request> all = svc().requests();
  EXPECT_EQ(all[0].header("Cookie"), "");
  EXPECT_NE(all[1].body.find("cb=gen_callback&fp=%7B%22os%22"), std::string::npos) << all[1].body;
  EXPECT_NE(all[2].query.find("a=incarnate&t=fake%2Ftid%2B1%3D&w=2&c=095&gc=&cb=cross_domain&from=weibo&_rand=0."),
            std::string::npos)
      << all[2].query;
  EXPECT_EQ(all[3].header("Cookie"), "SUB=_2A25Visitor1; SUBP=0033WrSXqPxfM72-Ws9jqgMF55529P9D9W");
  EXPECT_EQ(all[3].header("Referer"), "https://" + svc().mobileHost() + "/u/" + fake::kUid);
  for (const fake::Request& r : all) EXPECT_GT(r.header("User-Agent").size(), 20u) << r.path;

  svc().clearRequests();
  EXPECT_FALSE(访问服务网页(profileUrl()).被拒绝);
  EXPECT_THAT(asked(), ElementsAre(kProfile)) << "the cookies are reused";
}

TEST_F(ServiceTest, RefusalsOfEachKind) {
  struct Row {
    const char* label;
    fake::Gate gate;
    std::vector<std::string> want;
  };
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
  stale.body = "{\"ok\":-100,\"url\":\"https://passport.weibo.localhost/sso/signin?r=x\"}";
  svc().answer("/stale", stale);
  EXPECT_TRUE(访问服务网页(fake::Service::url(svc().mobileHost(), "/stale")).被拒绝);
  EXPECT_THAT(asked(), ElementsAre("GET /stale", kGen, kIncarnate, "GET /stale"));
}

TEST_F(ServiceTest, RedirectToTheVisitorPageIsNotFollowedButRenewsTheCookies) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 10);
  EXPECT_EQ(模具一一微博用户名转换为uid网址("/n/" + fake::kName), fake::kUid);
  EXPECT_THAT(asked(), ElementsAre("GET /n/" + fake::kName, kGen, kIncarnate, "GET /n/" + fake::kName));
}

TEST_F(ServiceTest, RefusalsArrivingTogetherShareOneHandshake) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated, 100);
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (访问服务网页(profileUrl()).被拒绝) ++refused;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(svc().visitorCookiesIssued(), 1);
  EXPECT_EQ(svc().requestsTo("/visitor/genvisitor").size(), 1u);
}

TEST_F(ServiceTest, PastedLoginCookieOpensTheLoginOnlyService) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::loginOnly);
  ASSERT_FALSE(保存登录Cookie(fake::kLoginCookie).empty());
  网页结果 got = 访问服务网页(profileUrl());
  EXPECT_FALSE(got.被拒绝);
  EXPECT_THAT(asked(), ElementsAre(kProfile));
  EXPECT_EQ(svc().requests()[0].header("Cookie"), fake::kLoginCookie);
}

TEST_F(ServiceTest, MediaCarryTheMobileSiteAsRefererAndNoCookie) {
  svc().serveFixtureAccount();
  svc().setGate(fake::Gate::gated);
  记下SetCookie(visitor(), "/", "SUB=v; Domain=.weibo.localhost; Path=/");
  TempDir out;
  客户端指针 client = 新建客户端();
  文件回应 got = 客户端下载到文件(*client, fake::Service::url("wx1." + svc().imageHost(), "/large/a.jpg"), out / "a.jpg");
  EXPECT_EQ(got.状态码, 200);
  EXPECT_EQ(readFile(out / "a.jpg"), fake::mediaBody("/large/a.jpg"));
  ASSERT_EQ(svc().requests().size(), 1u);
  EXPECT_EQ(svc().requests()[0].header("Referer"), "https://" + svc().mobileHost() + "/");
  EXPECT_EQ(svc().requests()[0].header("Cookie"), "");
}

}  // namespace
