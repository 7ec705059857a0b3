// A download through the real program: the browser's form key starts it, the fake service
// over HTTPS answers the fixture account, the pauses are real (about 25 seconds in all).
// The page shows the notices one at a time; the listing of downloaded accounts shows the row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <thread>

#include "tests/download/fixture_account.h"
#include "tests/download/harness.h"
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

  Program() { start(); }
  // Starts the program in the folder (again, after restart()); refused pages wait 1, 2, 4, 8 s.
  void start() {
    Env env = programEnv(dir, port);
    for (const auto& [k, v] : svc.env()) env[k] = v;
    env["KELOMI_BACKOFF_SECONDS"] = "1";
    program = std::make_unique<Background>(std::vector<std::string>{}, dir.path(), env);
    EXPECT_TRUE(waitForPort(port)) << program->log();
  }
  // Ends the program through its exit button and starts it again in the same folder.
  void restart() {
    get(port, "/?TuiChu=");
    EXPECT_EQ(program->wait(), 0);
    log += program->log();
    start();
  }
  // Waits until a page shows a notice holding what, or the time is up; the page or "".
  std::string waitForNotice(const std::string& what, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string body = page("/");
      if (body.find(what) != std::string::npos) return body;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return "";
  }
  std::string log;  // what earlier runs of the program wrote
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
  fs::path root = utf8Path(folder);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out[pathText(fs::relative(it->path(), root))] = readFile(pathText(it->path()));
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
  // A copy of the account's folder for comparing the Linux and the Windows program's trees
  // (scripts/compare-windows-tree.sh).
  if (const char* copy = std::getenv("KELOMI_E2E_TREE_COPY")) {
    std::filesystem::copy(utf8Path(p.userDir()), utf8Path(copy), std::filesystem::copy_options::recursive);
  }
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

// ---------------------------------------------------------------- the service as it answers today

// Every file below a folder, as one text.
std::string everyFileBelow(const std::string& folder) {
  std::string all;
  for (const auto& [name, content] : treeOf(folder)) all += name + "\n" + content;
  return all;
}

TEST(DownloadEndToEnd, GatedServiceGivesTheSameTreeAsTheOpenOne) {
  Program p;
  p.svc.serveFixtureAccount();
  p.svc.setGate(fake::Gate::gated, 2);  // a visitor cookie wears out after two pages
  p.svc.tooManyOnce("/api/container/getIndex?page=2&containerid=107603" + fake::kUid);
  p.page(downloadClick());
  std::string done = p.waitForNotice("图片已经下载完成.", 120);
  EXPECT_FALSE(done.empty()) << p.program->log();
  EXPECT_EQ(treeOf(p.userDir()), dltest::fixtureTree(p.svc));
  EXPECT_EQ(listedStatus(p).find("半道"), std::string::npos);

  std::map<std::string, int> perEndpoint;
  for (const fake::Request& r : p.svc.requests()) {
    std::string path = r.path;
    for (const char* prefix : {"/large/", "/media/", "/detail/", "/n/"})
      if (path.rfind(prefix, 0) == 0) path = std::string(prefix) + "...";
    ++perEndpoint[r.method + " " + path];
  }
  std::cout << "what a download against the gated service asked for:\n";
  for (const auto& [endpoint, count] : perEndpoint) std::cout << "  " << endpoint << ": " << count << "\n";
  EXPECT_GE(perEndpoint["POST /visitor/genvisitor"], 2) << "a first handshake and a renewal";
  EXPECT_TRUE(p.program->running());
}

TEST(DownloadEndToEnd, BlockedServiceEndsTheDownloadUnfinishedAndResumable) {
  Program p;
  p.svc.serveFixtureAccount();
  p.svc.setGate(fake::Gate::blocked);
  p.page(downloadClick());
  std::string during = p.waitForNotice("微博服务正在限制访问", 30);
  EXPECT_NE(during.find("class=\"HongZI\""), std::string::npos);
  std::string end = p.waitForNotice("下载未完成", 60);
  ASSERT_FALSE(end.empty()) << p.program->log();
  EXPECT_NE(end.find("<h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;下载未完成：微博服务拒绝了访问"), std::string::npos);
  EXPECT_EQ(end.find("图片已经下载完成."), std::string::npos);
  EXPECT_NE(listedStatus(p).find("半道"), std::string::npos);
  EXPECT_FALSE(exists(p.userDir() + "/无图"));
  EXPECT_EQ(p.svc.requestsTo("/api/container/getIndex").size(), 10u) << "five asks, each renewed once";
}

TEST(DownloadEndToEnd, PastedLoginCookieWorksAfterARestartAndIsFoundInNoFile) {
  Program p;
  p.svc.serveFixtureAccount();
  p.svc.setGate(fake::Gate::loginOnly);
  const std::string search = "/?SouYongHu=" + urlEncode("https://" + p.svc.siteHost() + "/u/" + fake::kUid);

  std::string refused = p.page(search);
  EXPECT_NE(refused.find("微博服务拒绝了这次查询"), std::string::npos) << "without a login the lookup is refused";

  Page saved = post(p.port, "/", "CookieWenBen=" + urlEncode(fake::kLoginCookie) + "&BaoCunCookie=" + urlEncode("保存Cookie"));
  EXPECT_NE(saved.body.find("<h4 class=\"LuZi\">&nbsp;&nbsp;已保存登录Cookie：SUB, SUBP"), std::string::npos);
  Page bad = post(p.port, "/", "CookieWenBen=" + urlEncode("not a cookie") + "&BaoCunCookie=" + urlEncode("保存Cookie"));
  EXPECT_NE(bad.body.find("<h4 class=\"HongZI\">&nbsp;&nbsp;Cookie没有保存"), std::string::npos);

  p.restart();
  std::string card = p.page(search);
  EXPECT_NE(card.find("name=\"XiaZaiTu&" + fake::kName + "&" + fake::kUid + "\""), std::string::npos)
      << "the saved login opens the service after a restart";
  p.page(downloadClick());
  EXPECT_FALSE(p.waitForNotice("图片已经下载完成.", 120).empty()) << p.program->log();
  EXPECT_EQ(treeOf(p.userDir()), dltest::fixtureTree(p.svc));

  const std::string secret = "LoginOfTheTestUser";
  EXPECT_EQ(everyFileBelow(p.dir.path()).find(secret), std::string::npos) << "nowhere on disk in the clear";
  EXPECT_EQ((p.log + p.program->log()).find(secret), std::string::npos) << "nor in the log";
  EXPECT_EQ(card.find(secret), std::string::npos) << "nor in the page";

  Page cleared = post(p.port, "/", "QingChuCookie=" + urlEncode("清除Cookie"));
  EXPECT_NE(cleared.body.find("<h4 class=\"LuZi\">&nbsp;&nbsp;已清除登录Cookie"), std::string::npos);
  EXPECT_NE(p.page(search).find("微博服务拒绝了这次查询"), std::string::npos);
}

// ---------------------------------------------------------------- hostile answers

TEST(DownloadEndToEnd, ServiceAnswersNeverReachThePagesOwnActions) {
  Program p;
  const std::string pagePort = std::to_string(p.port), fakePort = std::to_string(p.svc.port());
  // A post text that smuggles an address on the page's own port past the media address rule.
  auto smuggled = [&](const std::string& host, const std::string& query) {
    return R"(\"url\":\"http:\/\/)" + host + ":" + pagePort + R"(\/?)" + query + R"(\" \/large\/ x.sinaimg.localhost:)" +
           fakePort + R"(\/)";
  };
  const std::string deleteKey = urlEncode("ShanChu&" + fake::kName + "&" + fake::kUid);
  fake::Answer toPage;
  toPage.status = 302;
  toPage.headers = {{"Location", "http://127.0.0.1:" + pagePort + "/?TuiChu=b"}};
  p.svc.answer("/large/redirect.jpg", toPage);
  const std::string date = "Tue Dec 06 11:39:02 +0800 2022";
  fake::Answer page1 = dltest::answerOf(dltest::timelinePage(
      {dltest::timelinePost(date, "9001", "退出" + smuggled("localhost", "TuiChu=a.jpg"), "B9001", {}),
       dltest::timelinePost(date, "9002", "删除" + smuggled("127.0.0.1", deleteKey + "=a.jpg"), "B9002", {}),
       dltest::timelinePost(date, "9003", "跳转", "B9003", {fake::Service::url("wx1." + p.svc.imageHost(), "/large/redirect.jpg")})},
      true));
  p.svc.answer("/api/container/getIndex?page=1&containerid=107603" + fake::kUid, page1);

  p.page(downloadClick());
  EXPECT_FALSE(p.waitForNotice("图片已经下载完成.", 60).empty()) << p.program->log();
  EXPECT_TRUE(p.program->running()) << "the exit button was never pressed";
  EXPECT_EQ(p.svc.requestsTo("/large/redirect.jpg").size(), 1u);
  std::string status = listedStatus(p);
  EXPECT_NE(status, "(no row)") << "the record was not deleted";
  EXPECT_EQ(status.find("半道"), std::string::npos) << status;
  for (const auto& [name, content] : treeOf(p.userDir()))
    EXPECT_TRUE(name.ends_with(".txt")) << name << " is no media of the service";
}

}  // namespace
