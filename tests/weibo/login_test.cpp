// Getting in: the login by QR code against the fake service (its code, its steps, its hops and
// what is kept of them), the login cookies with their domains, and the desktop site's token and
// visitor doors. The fake names the mobile site apart from the site (weibocn.localhost), as
// the service does, so that a cookie sent to the wrong domain shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/core.h"
#include "storage/storage.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

using namespace testsupport;

namespace {

fake::Service* service = nullptr;

// Waits until the condition holds; false when it did not within ten seconds.
bool waitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool reaches(扫码阶段 stage) {
  return waitFor([&] { return 看扫码状况().阶段 == stage; });
}

class LoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (service == nullptr) {
      service = new fake::Service(fake::Domains::apart);
      setEnv(service->env());  // before anything reads the settings
    }
    设置扫码时限({20, 30, 60});
  }
  void SetUp() override {
    svc().reset();
    全局->内嵌一已下载一登录数据库一路径文本 = dir_.path() + "/下载图/已下载库.db";
    全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
    清除Cookie();
    载入Cookie();
  }
  void TearDown() override { 全局->内嵌一已下载一数据库连接池.reset(); }

  static fake::Service& svc() { return *service; }
  static std::string at(const std::string& host, const std::string& path = "/") {
    return fake::Service::url(host, path);
  }
  static std::string cookieTo(const std::string& host, const std::string& path = "/") {
    return Cookie请求头(at(host, path));
  }
  // Runs a login up to its code and confirms it from the phone.
  static void scanAndConfirm() {
    开始扫码登录();
    ASSERT_TRUE(reaches(扫码阶段::待扫));
    svc().scanQr();
    ASSERT_TRUE(reaches(扫码阶段::已扫));
    svc().confirmQr();
  }

  TempDir dir_;
};

// The whole login: the code says what the phone opens, each step shows, and the login that
// the service took is kept with each cookie's domain, sent where that domain says only.
TEST_F(LoginTest, ScannedAndConfirmedCodeLogsInWithCookiesOfBothDomains) {
  开始扫码登录();
  ASSERT_TRUE(reaches(扫码阶段::待扫));
  EXPECT_EQ(看扫码状况().二维码内容, svc().lastQrAddress()) << "the code is drawn from the image's data= address";
  // The sign-in page's token went back as the header of the code request.
  const auto images = svc().requestsTo("/sso/v2/qrcode/image");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FALSE(images[0].header("x-csrf-token").empty());
  EXPECT_EQ(images[0].method, "GET");
  svc().scanQr();
  ASSERT_TRUE(reaches(扫码阶段::已扫));
  svc().confirmQr();
  ASSERT_TRUE(reaches(扫码阶段::已登录));
  EXPECT_TRUE(看扫码状况().二维码内容.empty());

  const 登录概况 login = 取登录概况();
  EXPECT_EQ(login.名称, fake::kUserName);
  EXPECT_EQ(login.状态, 登录状态::有效);
  EXPECT_NEAR(static_cast<double>(login.到期秒), static_cast<double>(当前秒时间() + 30 * 86400), 120.0);

  const std::string toMobile = cookieTo(svc().mobileHost(), "/api/container/getIndex");
  const std::string toSite = cookieTo(svc().siteHost(), "/ajax/profile/getImageWall");
  EXPECT_THAT(toMobile, ::testing::HasSubstr("SUB=_2A25QrMobile"));
  EXPECT_THAT(toMobile, ::testing::Not(::testing::HasSubstr("QrSite")));
  EXPECT_THAT(toSite, ::testing::HasSubstr("SUB=_2A25QrSite"));
  EXPECT_THAT(toSite, ::testing::Not(::testing::HasSubstr("QrMobile")));
  for (const std::string& host : {svc().imageHost(), svc().visitorHost(), svc().videoHost()})
    EXPECT_EQ(cookieTo(host), "") << host;
  EXPECT_EQ(Cookie请求头("http://" + svc().siteHost() + "/"), "") << "never in clear";

  // A restart reads the same login back.
  载入Cookie();
  EXPECT_EQ(cookieTo(svc().mobileHost(), "/api/container/getIndex"), toMobile);
  EXPECT_EQ(取登录概况().名称, fake::kUserName);
  EXPECT_EQ(取登录概况().到期秒, login.到期秒);
}

// Every way a login ends short keeps nothing of it, and says how it ended.
TEST_F(LoginTest, LoginsThatEndShortKeepNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // before the login starts
    bool confirm;                   // the phone scans and confirms
    扫码阶段 stage;
    扫码失败 failure;
    std::string retcode;
  };
  const std::vector<Case> cases = {
      {"the code expires", [] {}, false, 扫码阶段::已过期, 扫码失败::无, ""},
      {"no code is given", [] { svc().refuseQrImage(50114010); }, false, 扫码阶段::失败, 扫码失败::没有二维码,
       "50114010"},
      {"a hop leads elsewhere", [] { svc().qrHopElsewhere(true); }, true, 扫码阶段::失败, 扫码失败::跳转不对, ""},
      {"the service does not take it", [] { svc().qrLoginRejected(true); }, true, 扫码阶段::失败, 扫码失败::没有接受,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    svc().reset();
    c.arrange();
    开始扫码登录();
    if (c.stage == 扫码阶段::已过期) {
      ASSERT_TRUE(reaches(扫码阶段::待扫));
      svc().expireQr();
    }
    if (c.confirm) {
      ASSERT_TRUE(reaches(扫码阶段::待扫));
      svc().scanQr();
      svc().confirmQr();
    }
    ASSERT_TRUE(reaches(c.stage));
    EXPECT_EQ(看扫码状况().失败, c.failure);
    EXPECT_EQ(看扫码状况().返回码, c.retcode);
    EXPECT_FALSE(有登录Cookie());
    EXPECT_EQ(读取保存的Cookie("登录"), "");
    EXPECT_THAT(cookieTo(svc().mobileHost()), ::testing::Not(::testing::HasSubstr("Qr")));
    for (const fake::Request& r : svc().requests())
      if (r.host.starts_with("elsewhere.")) ADD_FAILURE() << "a request went to " << r.host;
  }
}

// A second start gives the first up: only the new code is polled, and it logs in.
TEST_F(LoginTest, SecondStartReplacesTheRunningLogin) {
  开始扫码登录();
  ASSERT_TRUE(reaches(扫码阶段::待扫));
  const std::string first = svc().lastQrid();
  const int64_t firstSerial = 看扫码状况().序号;
  开始扫码登录();
  ASSERT_TRUE(waitFor([&] { return 看扫码状况().阶段 == 扫码阶段::待扫 && svc().lastQrid() != first; }));
  EXPECT_GT(看扫码状况().序号, firstSerial);
  svc().clearRequests();
  svc().scanQr();
  svc().confirmQr();
  ASSERT_TRUE(reaches(扫码阶段::已登录));
  for (const fake::Request& r : svc().requestsTo("/sso/v2/qrcode/check"))
    EXPECT_EQ(r.query.find("qrid=" + first), std::string::npos) << "the first code is no longer polled";
}

// A login nobody looks at any more stops polling.
TEST_F(LoginTest, LoginThatNoPageAsksAboutStops) {
  设置扫码时限({20, 30, 1});
  开始扫码登录();
  ASSERT_TRUE(reaches(扫码阶段::待扫));
  // A page's asking is what keeps it alive: the test looks without asking.
  EXPECT_TRUE(waitFor([] { return 扫码状况快照().阶段 == 扫码阶段::已过期; }));
  设置扫码时限({20, 30, 60});
}

// The previous versions stored the pasted header as it was: it is read as pasted, for the
// mobile host alone; a pasted cookie's ALF gives the date too.
TEST_F(LoginTest, PastedCookiesAndTheOldStoreGoToTheMobileHostOnly) {
  ASSERT_TRUE(保存Cookie到数据库("登录", "SUB=_2A25Old; SUBP=0033Old; ALF=1767225600"));
  载入Cookie();
  EXPECT_TRUE(有登录Cookie());
  EXPECT_EQ(cookieTo(svc().mobileHost(), "/api/container/getIndex"), "SUB=_2A25Old; SUBP=0033Old; ALF=1767225600");
  EXPECT_EQ(cookieTo(svc().siteHost(), "/ajax/profile/getImageWall").find("Old"), std::string::npos);
  EXPECT_EQ(取登录概况().到期秒, 1767225600);
  EXPECT_EQ(取登录概况().名称, "");

  std::vector<std::string> names;
  ASSERT_EQ(保存登录Cookie("SUB=_2A25New; ALF=02_1767312000", names), 登录Cookie结果::已保存);
  EXPECT_EQ(取登录概况().到期秒, 1767312000);
  载入Cookie();
  EXPECT_EQ(cookieTo(svc().mobileHost(), "/api/container/getIndex"), "SUB=_2A25New; ALF=02_1767312000");
  EXPECT_TRUE(清除Cookie());
  EXPECT_FALSE(有登录Cookie());
}

// Where a login's hops may go: https, the service's domains, their ports.
TEST_F(LoginTest, HopsGoOnlyToTheServicesDomainsOverHttpsAtTheirPorts) {
  const std::string port = std::to_string(service->port());
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://passport.weibo.localhost:" + port + "/sso/v2/login", true},
      {"https://login.sinacn.localhost:" + port + "/sso/v2/crossdomain", true},
      {"https://passport.weibocn.localhost:" + port + "/sso/crossdomain", true},
      {"https://weibo.localhost:" + port + "/", true},
      {"http://passport.weibo.localhost:" + port + "/sso/v2/login", false},
      {"https://passport.weibo.localhost:1/sso/v2/login", false},
      {"https://elsewhere.localhost:" + port + "/", false},
      {"https://weibo.localhost.evil.localhost:" + port + "/", false},
      {"https://notweibo.localhost:" + port + "/", false},
  };
  for (const auto& [address, allowed] : cases) {
    网址各部 parts;
    ASSERT_TRUE(拆分网址(address, parts)) << address;
    EXPECT_EQ(是登录跳转地址(parts), allowed) << address;
  }
}

}  // namespace
