// Searching from the real page: the program, pointed at the fake service, answers the search
// field's submission with the profile card (or the error notice) at the top of the page.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/core.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

using namespace testsupport;

namespace {

// The page's own address of a picture given as it stood escaped in the page before: the
// program now serves the pictures itself.
std::string localPicture(const std::string& escaped) { return 本地图片地址(testsupport::htmlUnescape(escaped)); }

std::string fixtureCard(const fake::Service& svc, const std::string& pageAddress) {
  const std::string avatar =
      "https://tvax1.sinaimg.localhost:" + std::to_string(svc.port()) +
      "/crop.0.0.180.180.180/1669879400ly8h.jpg?KID=imgbed,tva&amp;Expires=1700000000&amp;ssig=Ab12Cd";
  return " \n\t\t<img src=\"" + localPicture(avatar) + "\" alt=\"" + fake::kName +
         "\" width=\"120\" height=\"160\" />\n\t\t<form  action=\"" + pageAddress +
         "\" method=\"get\" class=\"LuZi\" >\n\t\t&nbsp;" + fake::kName +
         "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"XiaZaiTu&" +
         fake::kName + "&" + fake::kUid +
         "\" value=\"下载图\"/> \n\t\t</form>\n\t\t粉丝&nbsp;12.5万&nbsp;&nbsp;关注&nbsp;321"
         "\u200b\u200b\u200b<br />\n\t\t";
}

// The real program in a fresh folder, pointed at a fake service of its own.
class SearchFromThePage : public ::testing::Test {
 protected:
  void SetUp() override {
    svc.serveFixtureAccount();
    Env env = programEnv(dir, port);
    for (const auto& [k, v] : svc.env()) env[k] = v;
    program = std::make_unique<Background>(std::vector<std::string>{}, dir.path(), env);
    ASSERT_TRUE(waitForPort(port)) << program->log();
  }

  fake::Service svc;
  TempDir dir;
  int port = freePort();
  std::unique_ptr<Background> program;
};

}  // namespace

TEST_F(SearchFromThePage, ProfileAddressAndScreenNameShowTheProfileCard) {
  const std::string card = fixtureCard(svc, "http://localhost:" + std::to_string(port));

  struct Case {
    const char* label;
    std::string input;
    size_t nameFetches;  // requests for the name page
  } cases[] = {
      {"profile address", "https://" + svc.siteHost() + "/u/" + fake::kUid, 0},
      {"profile address with blanks around", "  https://" + svc.siteHost() + "/u/" + fake::kUid + " ", 0},
      {"bare screen name", fake::kName, 1},
      {"/n/ address", "https://" + svc.mobileHost() + "/n/" + fake::kName, 1},
  };
  for (const Case& c : cases) {
    svc.clearRequests();
    Page page = get(port, "/?SouYongHu=" + urlEncode(c.input));
    EXPECT_EQ(page.status, 200) << c.label;
    EXPECT_NE(page.body.find(card), std::string::npos) << c.label << "\n" << page.body.substr(0, 3000);
    EXPECT_EQ(svc.requestsTo("/n/" + fake::kName).size(), c.nameFetches) << c.label;
    EXPECT_EQ(svc.requestsTo("/api/container/getIndex").size(), 1u) << c.label;
    // The notice is shown once.
    Page next = get(port, "/");
    EXPECT_EQ(next.body.find("XiaZaiTu&" + fake::kName), std::string::npos) << c.label;
  }
}

TEST_F(SearchFromThePage, WrongAndEmptyInputShowTheirNotices) {
  struct Case {
    const char* label;
    std::string input;
    std::string notice;
  } cases[] = {
      {"the initial value", "https://" + svc.siteHost() + "/u/", "输入为空的用户网址id"},
      {"uid of 3 digits", "https://" + svc.siteHost() + "/u/123", "输入错误的用户网址id"},
      {"unknown uid", "https://" + svc.siteHost() + "/u/99999999", "读取微博用户网页错误"},
  };
  for (const Case& c : cases) {
    Page page = get(port, "/?SouYongHu=" + urlEncode(c.input));
    EXPECT_NE(page.body.find("<h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;" + c.notice + "<br /></h4>"),
              std::string::npos)
        << c.label;
  }
  EXPECT_TRUE(program->running());
}

namespace {

// The value attribute of the search field, as the page writes it; "(no field)" without one.
std::string searchFieldValue(const std::string& body) {
  size_t field = body.find("name=\"SouYongHu\"");
  size_t value = field == std::string::npos ? field : body.find("value=\"", field);
  if (value == std::string::npos || value > body.find('>', field)) return "(no field)";
  value += 7;
  return body.substr(value, body.find('"', value) - value);
}

}  // namespace

TEST_F(SearchFromThePage, TheFieldKeepsTheTextOfAFailedLookupOnly) {
  EXPECT_EQ(searchFieldValue(get(port, "/").body), "") << "the field starts empty";
  struct Case {
    const char* label;
    std::string input;
    std::string notice;  // "" for the card
    std::string value;   // the field's value on the page that shows the outcome
  } cases[] = {
      {"unknown name", "@nobody", "没有找到微博用户：nobody", "@nobody"},
      {"markup typed", "a\"b<c>|替换本页网址", "输入错误的用户网址id", "a&#34;b&lt;c&gt;&#124;&#26367;换本页网址"},
      {"blanks only", "  ", "输入为空的用户网址id", ""},
      {"bare uid", fake::kUid, "", ""},
  };
  for (const Case& c : cases) {
    Page page = get(port, "/?SouYongHu=" + urlEncode(c.input));
    EXPECT_EQ(searchFieldValue(page.body), c.value) << c.label;
    const std::string shown = c.notice.empty()
                                  ? "XiaZaiTu&" + fake::kName + "&" + fake::kUid
                                  : "<h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;" + c.notice + "<br /></h4>";
    EXPECT_NE(page.body.find(shown), std::string::npos) << c.label;
    EXPECT_EQ(page.body.find('|'), std::string::npos) << c.label;
    EXPECT_EQ(searchFieldValue(get(port, "/").body), "") << c.label << ": the next page starts over";
  }
}
