// Getting in, as a download sees it, with the mobile site named apart from the site (as the
// service's are, so that cookies of one domain cannot pass for the other's): a QR-code login
// opens every timeline page; a visitor whom the site refuses gets in through the desktop
// site's own door, every ajax request carrying its cookies and the site's token; and when no
// door lets a visitor in, the download says what would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/core.h"
#include "download/download.h"
#include "page/internal.h"
#include "tests/download/harness.h"
#include "weibo/internal.h"

using namespace dltest;

namespace {

class GettingIn : public DownloadTest {
 protected:
  static void SetUpTestSuite() {
    testsupport::setEnv({{"KELOMI_FAKE_DOMAINS", "apart"}});
    DownloadTest::SetUpTestSuite();
    设置扫码时限({20, 30, 60});
  }
  void SetUp() override {
    DownloadTest::SetUp();
    svc().serveWallAccount();
    svc().setGate(fake::Gate::loginWall, 1000);
  }
  void TearDown() override {
    清除Cookie();
    DownloadTest::TearDown();
  }
  // The timeline pages of the wall account asked, by their "page=" field.
  static std::vector<std::string> timelinePages() {
    std::vector<std::string> out;
    for (const fake::Request& r : svc().requestsTo("/api/container/getIndex"))
      if (r.query.find("107603" + fake::kWallUid) != std::string::npos) {
        const size_t at = r.query.find("page=");
        out.push_back(at == std::string::npos ? "?" : r.query.substr(at + 5, r.query.find('&', at) - at - 5));
      }
    return out;
  }
  // The value of a cookie in a Cookie header, "" when it has none of that name.
  static std::string cookieValue(const std::string& header, const std::string& name) {
    for (const std::string& piece : 切分(header, "; "))
      if (piece.starts_with(name + "=")) return piece.substr(name.size() + 1);
    return "";
  }
};

bool waitForStage(扫码阶段 stage) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (看扫码状况().阶段 != stage) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(GettingIn, QrLoginOpensEveryTimelinePageWithNoCookiePasted) {
  开始扫码登录();
  ASSERT_TRUE(waitForStage(扫码阶段::待扫));
  svc().scanQr();
  svc().confirmQr();
  ASSERT_TRUE(waitForStage(扫码阶段::已登录));
  svc().clearRequests();
  downloadAndWait(fake::kWallName, fake::kWallUid);
  EXPECT_THAT(timelinePages(), ::testing::ElementsAre("1", "2", "3")) << "every page once, past the login wall";
  EXPECT_TRUE(svc().requestsTo("/ajax/profile/getImageWall").empty()) << "no visitor's detour";
  for (const fake::Request& r : svc().requestsTo("/api/container/getIndex"))
    EXPECT_THAT(r.header("Cookie"), ::testing::HasSubstr("SUB=_2A25QrMobile")) << r.target;
  EXPECT_EQ(通知HTML(取通知()).find("游客"), std::string::npos) << "finished as a logged-in walk";
  EXPECT_TRUE(isFinishTime(recordRow(fake::kWallUid).at(2)));
}

TEST_F(GettingIn, SiteThatRefusesTheMobileVisitorIsReadThroughItsOwnDoorWithItsToken) {
  svc().requireXsrf(true);
  svc().siteRefusesMobileVisitor(true);
  svc().wallNeedsHome(true);
  downloadAndWait(fake::kWallName, fake::kWallUid);
  EXPECT_EQ(tree(userDir(fake::kWallName)).size(), 2u + 15u + 24u + 1u) << "every picture post, as a visitor";
  EXPECT_EQ(svc().desktopVisitorCookiesIssued(), 1) << "the door is opened once and kept for the run";
  const std::vector<std::string> tokens = svc().xsrfTokensIssued();
  ASSERT_FALSE(tokens.empty());
  const std::vector<fake::Request> ajax = requestsUnder("/ajax/");
  ASSERT_FALSE(ajax.empty());
  bool throughTheDoor = false;
  for (const fake::Request& r : ajax) {
    const std::string cookie = r.header("Cookie");
    EXPECT_EQ(r.header("X-XSRF-TOKEN"), cookieValue(cookie, "XSRF-TOKEN")) << r.target;
    EXPECT_THAT(tokens, ::testing::Contains(r.header("X-XSRF-TOKEN"))) << r.target;
    throughTheDoor = throughTheDoor || cookie.find("SUB=_2A25Desk") != std::string::npos;
    if (throughTheDoor) {
      EXPECT_THAT(cookie, ::testing::HasSubstr("SUB=_2A25Desk")) << "kept after it: " << r.target;
    }
  }
  EXPECT_TRUE(throughTheDoor);
  EXPECT_TRUE(isFinishTime(recordRow(fake::kWallUid).at(2)));
}

TEST_F(GettingIn, NoDoorForAVisitorEndsTheDownloadSayingWhatWouldHelp) {
  svc().setGate(fake::Gate::loginOnly, 1000);
  svc().siteRefusesMobileVisitor(true);
  downloadAndWait(fake::kWallName, fake::kWallUid);
  EXPECT_EQ(取走通知HTML(),
            模具一一返回下载图一上部通知源码("警告", "微博不让游客访问：请点击'扫码登录'后再下载", fake::kWallName));
  EXPECT_TRUE(tree(userDir(fake::kWallName)).empty());
}

// The line under the cookie field: the date from ALF, amber from three days before it, red once
// the service refuses the login.
TEST_F(GettingIn, LoginLineSaysTheDateAndTurnsAmberThreeDaysBeforeIt) {
  struct Case {
    const char* what;
    int64_t daysLeft;
    bool expired;
    std::string cls;
    std::string words;  // the start of what it says
  };
  const std::vector<Case> cases = {
      {"ten days left", 10, false, "DengLu", "已登录（有效至 "},
      {"two days left", 2, false, "HuangZI", "登录将于 "},
      {"refused by the service", 10, true, "HongZI", "登录Cookie已失效，请重新粘贴"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    svc().reset();
    const int64_t end = 当前秒时间() + c.daysLeft * 86400;
    std::vector<std::string> names;
    ASSERT_EQ(保存登录Cookie(fake::kLoginCookie + "; ALF=02_" + std::to_string(end), names), 登录Cookie结果::已保存);
    if (c.expired) svc().loginCookieExpires();
    检查登录Cookie();
    const 登录行 line = 取登录行();
    EXPECT_EQ(line.类, c.cls);
    EXPECT_TRUE(line.文本.starts_with(c.words)) << line.文本;
    if (!c.expired) {
      EXPECT_NE(line.文本.find(本地时间文本(end, "%Y-%m-%d")), std::string::npos) << line.文本;
    }
  }
}

}  // namespace
