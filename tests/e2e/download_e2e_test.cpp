// A download through the real program: the browser's form key starts it, the fake service
// over HTTPS answers the fixture account, the pauses are real (about 25 seconds in all).
// The page shows the notices one at a time; the listing of downloaded accounts shows the row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "tests/download/fixture_account.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"

using namespace testsupport;
using ::testing::ElementsAre;

namespace {

struct Program {
  fake::Service svc;
  TempDir dir;
  int port = freePort();
  std::unique_ptr<Background> program;

  Program() {
    Env env = programEnv(dir, port);
    for (const auto& [k, v] : svc.env()) env[k] = v;
    program = std::make_unique<Background>(std::vector<std::string>{}, dir.path(), env);
    EXPECT_TRUE(waitForPort(port)) << program->log();
  }
  std::string address() const { return "http://localhost:" + std::to_string(port); }
  std::string page(const std::string& target) { return get(port, target).body; }
  std::string userDir() const { return dir.path() + "/下载图/" + fake::kName; }
};

// The query a browser sends for the download button of an account.
std::string downloadClick() {
  return "/?" + urlEncode("XiaZaiTu&" + fake::kName + "&" + fake::kUid) + "=" + urlEncode("下载图");
}

std::string downloadNotice(const std::string& progress, const std::string& address) {
  std::string name = fake::kName;
  std::string n = "  <h4 class=\"LuZi\">&nbsp;&nbsp;&nbsp;&nbsp;" + progress +
                  "<br />\n        <form  action=\"替换本页网址\" method=\"get\"> \n                图片保存在程序目录下：‘下载图’/" +
                  name + " \n            <input class=\"L-WuKuang\" value=\"&nbsp;打开目录&nbsp;\" name=\"KaiMuLu&" + name +
                  "\" type=\"submit\"  />\n            </form>\u200b\u200b\u200b\n\t\t</h4>";
  return std::regex_replace(n, std::regex("替换本页网址"), address);
}

const std::string kRefusal =
    "  <h4 class=\"HongZI\">&nbsp;&nbsp;下载失败，为了不过度下载Kelomi，只允许一个下载任务运行<br />\n"
    "       点击'停止下载'后，才能下载本次任务的图片.\n\t\t</h4>";

// Which of the known notices a page shows, or "" for none.
std::string noticeOn(const std::string& body, const std::vector<std::string>& known) {
  for (const std::string& n : known)
    if (body.find(n) != std::string::npos) return n;
  return "";
}

// The status column of the account in the listing of downloaded accounts.
std::string listedStatus(Program& p) {
  p.page("/?WeiTu=");  // another category first, so the listing is built afresh
  std::string body = p.page("/?YiXia2Zai=");
  std::smatch m;
  std::regex row(fake::kName + "<br />\n\t更新：([^\n]*)\n");
  return std::regex_search(body, m, row) ? m[1].str() : "(no row)";
}

std::map<std::string, std::string> treeOf(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).generic_string()] = readFile(it->path().string());
  return out;
}

TEST(DownloadEndToEnd, FixtureAccountThroughThePageAndTheFakeService) {
  Program p;
  p.svc.serveFixtureAccount();
  // Page 2 without its "visible_type" marker, so the walk goes on to the end answer of page 3.
  fake::Answer page2;
  page2.body = std::regex_replace(p.svc.fixture("timeline-page2-last.json"), std::regex("\"visible_type\":"), "\"visible_kind\":");
  page2.contentType = "application/json; charset=utf-8";
  p.svc.answer("/api/container/getIndex?page=2&containerid=107603" + fake::kUid, page2);

  std::vector<std::string> progress;
  for (const std::string& n : dltest::fixtureProgressNotices())
    progress.push_back(std::regex_replace(n, std::regex("替换本页网址"), p.address()));
  const std::string start = downloadNotice("正在下载图片....", p.address());
  const std::string finish = downloadNotice("图片已经下载完成.", p.address());
  std::vector<std::string> known = progress;
  known.insert(known.end(), {start, finish, kRefusal});

  std::vector<std::string> seen;
  auto see = [&](const std::string& body) {
    std::string n = noticeOn(body, known);
    if (!n.empty()) seen.push_back(n);
  };
  see(p.page(downloadClick()));
  see(p.page(downloadClick()));  // a second click while the first runs
  EXPECT_NE(listedStatus(p).find("半道"), std::string::npos) << "the row is marked unfinished while the task runs";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((seen.empty() || seen.back() != finish) && std::chrono::steady_clock::now() < deadline) {
    see(p.page("/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::vector<std::string> expected = {start, kRefusal};
  expected.insert(expected.end(), progress.begin(), progress.end());
  expected.push_back(finish);
  EXPECT_EQ(seen, expected);
  std::map<std::string, std::string> tree = treeOf(p.userDir()), want = dltest::fixtureTree(p.svc);
  for (const auto& [k, v] : tree) if (!want.count(k) || want[k] != v) ADD_FAILURE() << "got " << k << "\n" << v;
  for (const auto& [k, v] : want) if (!tree.count(k)) ADD_FAILURE() << "missing " << k;
  std::string status = listedStatus(p);
  EXPECT_TRUE(std::regex_search(status, std::regex("(^|[^0-9])\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}($|[^0-9:])"))) << status;
  EXPECT_EQ(status.find("半道"), std::string::npos) << status;

  std::vector<std::string> pages;
  for (const fake::Request& r : p.svc.requests()) {
    bool isPage = r.path == "/api/container/getIndex" || r.path.rfind("/detail/", 0) == 0;
    if (isPage) pages.push_back(r.target);
    EXPECT_EQ(r.headers.count("User-Agent"), isPage ? 1u : 0u) << r.target;
  }
  const std::string timeline = "/api/container/getIndex?page=";
  const std::string container = "&containerid=107603" + fake::kUid;
  EXPECT_THAT(pages, ElementsAre(timeline + "1" + container, timeline + "2" + container, "/detail/4851234567890127",
                                 timeline + "3" + container));

  // An update right after: it meets two saved posts on page 1 and finishes.
  p.svc.clearRequests();
  seen.clear();
  see(p.page(downloadClick()));
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((seen.empty() || seen.back() != finish) && std::chrono::steady_clock::now() < deadline) {
    see(p.page("/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), finish);
  EXPECT_EQ(p.svc.requests().size(), 1u) << "page 1 only, no media";
  EXPECT_EQ(treeOf(p.userDir()), dltest::fixtureTree(p.svc));
  EXPECT_TRUE(p.program->running());
}

}  // namespace
