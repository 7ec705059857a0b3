// A download through the real program: the browser's form key starts it, the fake service
// over HTTPS answers the fixture account, the pauses are real (about 25 seconds in all).
// The page shows the notices one at a time; the listing of downloaded accounts shows the row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <thread>

#include "core/core.h"
#include "tests/download/fixture_account.h"
#include "tests/download/harness.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"

using namespace testsupport;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

struct Program {
  fake::Service svc;
  TempDir dir;
  int port = freePort();
  std::unique_ptr<Background> program;

  // extra: settings of the test's own, beside the fake's.
  explicit Program(std::map<std::string, std::string> extra = {}, fake::Domains domains = fake::Domains::one)
      : svc(domains), extraEnv(std::move(extra)) {
    start();
  }
  std::map<std::string, std::string> extraEnv;
  // Starts the program in the folder (again, after restart()); refused pages wait 1, 2, 4, 8 s.
  void start() {
    Env env = programEnv(dir, port);
    for (const auto& [k, v] : svc.env()) env[k] = v;
    env["KELOMI_BACKOFF_SECONDS"] = "1";
    for (const auto& [k, v] : extraEnv) env[k] = v;
    program = std::make_unique<Background>(std::vector<std::string>{}, dir.path(), env);
    EXPECT_TRUE(waitForPort(port)) << program->log();
  }
  // Ends the program through its exit button and starts it again in the same folder.
  void restart() {
    get(port, "/?TuiChu=%E7%A1%AE%E5%AE%9A");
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
std::string downloadClick(const std::string& name = fake::kName, const std::string& uid = fake::kUid) {
  return "/?" + urlEncode("XiaZaiTu&" + name + "&" + uid) + "=" + urlEncode("下载图");
}

std::string downloadNotice(const std::string& progress, const std::string& address) {
  std::string name = fake::kName;
  std::string n = "  <h4 class=\"LuZi\">&nbsp;&nbsp;&nbsp;&nbsp;" + progress +
                  "<br />\n        <form  action=\"替换本页网址\" method=\"get\"> \n                "
                  "图片保存在程序目录下：‘下载图’/" +
                  name + " \n            <input class=\"L-WuKuang\" value=\"&nbsp;打开目录&nbsp;\" name=\"KaiMuLu&" +
                  name + "\" type=\"submit\"  />\n            </form>\u200b\u200b\u200b\n\t\t</h4>";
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

// The status column of the account in the listing of downloaded accounts. A page shows a
// notice once: `seen`, when given, is handed every page asked here, so none is missed.
std::string listedStatus(Program& p, const std::function<void(const std::string&)>& seen = nullptr) {
  std::string other = p.page("/?WeiTu=");  // another category first, so the listing is built afresh
  std::string body = p.page("/?YiXia2Zai=");
  if (seen) {
    seen(other);
    seen(body);
  }
  std::smatch m;
  std::regex row(fake::kName + "<br />\n\t更新：([^\n]*)\n");
  return std::regex_search(body, m, row) ? m[1].str() : "(no row)";
}

std::map<std::string, std::string> treeOf(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  namespace fs = std::filesystem;
  fs::path root = 路径对象(folder);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) out[路径文本(fs::relative(it->path(), root))] = readFile(路径文本(it->path()));
  return out;
}

TEST(DownloadEndToEnd, FixtureAccountThroughThePageAndTheFakeService) {
  Program p;
  p.svc.serveFixtureAccount();
  // Page 2 without its "visible_type" marker, so the walk goes on to the end answer of page 3.
  fake::Answer page2;
  page2.body = std::regex_replace(p.svc.fixture("timeline-page2-last.json"), std::regex("\"visible_type\":"),
                                  "\"visible_kind\":");
  page2.contentType = "application/json; charset=utf-8";
  p.svc.answer("/api/container/getIndex?page=2&containerid=107603" + fake::kUid, page2);

  std::vector<std::string> progress;
  for (const std::string& n : dltest::fixtureProgressNotices())
    progress.push_back(std::regex_replace(n, std::regex("替换本页网址"), p.address()));
  const std::string start = downloadNotice("正在下载图片....", p.address());
  const std::string finish = downloadNotice("图片已经下载完成.", p.address());
  const std::string updated = downloadNotice("更新完成：0条新微博，0个文件", p.address());
  std::vector<std::string> known = progress;
  known.insert(known.end(), {start, finish, updated, kRefusal});

  std::vector<std::string> seen;
  auto see = [&](const std::string& body) {
    std::string n = noticeOn(body, known);
    if (!n.empty()) seen.push_back(n);
  };
  see(p.page(downloadClick()));
  see(p.page(downloadClick()));  // a second click while the first runs
  // The task writes its row as it starts, on its own thread: a loaded machine may ask first.
  auto rowDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string running = listedStatus(p, see);
  while (running.find("下载中") == std::string::npos && std::chrono::steady_clock::now() < rowDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    running = listedStatus(p, see);
  }
  EXPECT_NE(running.find("下载中"), std::string::npos) << "the row says the task works on it: " << running;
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
  for (const auto& [k, v] : tree)
    if (!want.count(k) || want[k] != v) ADD_FAILURE() << "got " << k << "\n" << v;
  for (const auto& [k, v] : want)
    if (!tree.count(k)) ADD_FAILURE() << "missing " << k;
  // A copy of the account's folder for comparing the Linux and the Windows program's trees
  // (scripts/compare-windows-tree.sh).
  if (const char* copy = std::getenv("KELOMI_E2E_TREE_COPY")) {
    std::filesystem::copy(路径对象(p.userDir()), 路径对象(copy), std::filesystem::copy_options::recursive);
  }
  std::string status = listedStatus(p);
  EXPECT_TRUE(std::regex_search(status, std::regex("(^|[^0-9])\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}($|[^0-9:])")))
      << status;
  EXPECT_EQ(status.find("半道"), std::string::npos) << status;

  std::vector<std::string> pages;
  for (const fake::Request& r : p.svc.requests()) {
    bool isPage =
        r.path == "/api/container/getIndex" || r.path.rfind("/detail/", 0) == 0 || r.path.rfind("/statuses/", 0) == 0;
    if (isPage) pages.push_back(r.target);
    // One browser for the whole run, pages and media alike.
    EXPECT_EQ(r.header("User-Agent"), p.svc.requests()[0].header("User-Agent")) << r.target;
  }
  EXPECT_TRUE(std::regex_match(p.svc.requests()[0].header("User-Agent"),
                               std::regex(R"(Mozilla/5\.0 \([^()]+\) .*Chrome/[0-9.]+ .*)")))
      << p.svc.requests()[0].header("User-Agent");
  const std::string timeline = "/api/container/getIndex?page=";
  const std::string container = "&containerid=107603" + fake::kUid;
  EXPECT_THAT(pages,
              ElementsAre(timeline + "1" + container, timeline + "2" + container, "/statuses/show?id=4851234567890127",
                          "/detail/4851234567890127", timeline + "3" + container));

  // An update right after: it meets two saved posts on page 1 and finishes, saying it brought
  // nothing new.
  p.svc.clearRequests();
  seen.clear();
  see(p.page(downloadClick()));
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((seen.empty() || seen.back() != updated) && std::chrono::steady_clock::now() < deadline) {
    see(p.page("/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), updated);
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

// A visitor of an account behind the login wall, through the real program and its real
// pauses, with the mobile site on a domain apart from the site (as the service's is): the
// visitor's cookies, which are the mobile domain's, open the site's picture wall, and every
// picture post is saved without a back-off.
TEST(DownloadEndToEnd, VisitorGetsEveryPicturePostWithTheMobileSiteOnADomainApart) {
  Program p({}, fake::Domains::apart);
  ASSERT_EQ(p.svc.mobileHost().find("weibocn."), 2u);
  p.svc.serveWallAccount();
  p.svc.setGate(fake::Gate::loginWall, 1000);
  const auto start = std::chrono::steady_clock::now();
  p.page(downloadClick(fake::kWallName, fake::kWallUid));
  std::string done = p.waitForNotice("已下载全部带图微博", 180);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(done.empty()) << p.program->log();
  const std::map<std::string, std::string> tree = treeOf(p.dir.path() + "/下载图/" + fake::kWallName);
  size_t texts = 0, textOnly = 0;
  for (const auto& [name, content] : tree) {
    texts += name.ends_with(".txt") ? 1 : 0;
    textOnly += name.rfind("无图/", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(tree.size(), 2u + 15u + 24u + 1u) << "two text posts of page 1; 15 picture posts, 24 pictures, a clip";
  EXPECT_EQ(textOnly, 2u);

  std::map<std::string, int> perPath;
  for (const fake::Request& r : p.svc.requests()) {
    std::string path = r.path;
    for (const char* prefix : {"/mw2000/", "/large/", "/media/"})
      if (path.rfind(prefix, 0) == 0) path = std::string(prefix) + "...";
    ++perPath[r.method + " " + path];
  }
  std::cout << "a visitor's download of the three-page account behind the login wall: " << texts << " posts, "
            << tree.size() - texts << " media files, " << static_cast<int>(seconds) << " s; requests by path:\n";
  for (const auto& [path, count] : perPath) std::cout << "  " << path << ": " << count << "\n";
  const auto wall = p.svc.requestsTo("/ajax/profile/getImageWall");
  ASSERT_FALSE(wall.empty());
  for (const fake::Request& r : wall)
    EXPECT_NE(r.header("Cookie").find("SUB=_2A25Visitor1"), std::string::npos) << "the mobile visitor at the site";
  EXPECT_EQ(perPath["POST /visitor/genvisitor"], 1) << "one handshake, no renewal loop";
  int laterPages = 0;  // page 1 is asked again after the handshake; the login wall once
  for (const fake::Request& r : p.svc.requestsTo("/api/container/getIndex"))
    laterPages +=
        r.target.find("containerid=107603") != std::string::npos && r.target.find("page=1&") == std::string::npos;
  EXPECT_EQ(laterPages, 1) << "page 2 once, behind the login wall";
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

  Page saved =
      post(p.port, "/", "CookieWenBen=" + urlEncode(fake::kLoginCookie) + "&BaoCunCookie=" + urlEncode("保存Cookie"));
  EXPECT_NE(saved.body.find("<h4 class=\"LuZi\">&nbsp;&nbsp;已保存登录Cookie：SUB, SUBP"), std::string::npos);
  Page bad =
      post(p.port, "/", "CookieWenBen=" + urlEncode("not a cookie") + "&BaoCunCookie=" + urlEncode("保存Cookie"));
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

// The login line is checked again while a page is open (here every second, through the panel's
// poll), without a download: a cookie that lapsed shows as such. A pasted cookie that the
// service refuses is answered with one red notice, not a green one beside the red line.
TEST(DownloadEndToEnd, LoginLineFollowsTheServiceWhileThePageIsOpen) {
  Program p(std::map<std::string, std::string>{{"KELOMI_LOGIN_CHECK_SECONDS", "1"}});
  const std::string paste =
      "CookieWenBen=" + urlEncode(fake::kLoginCookie) + "&BaoCunCookie=" + urlEncode("保存Cookie");
  Page saved = post(p.port, "/", paste);
  EXPECT_NE(saved.body.find("<h4 class=\"LuZi\">&nbsp;&nbsp;已保存登录Cookie：SUB, SUBP"), std::string::npos);
  EXPECT_EQ(saved.body.find("已失效"), std::string::npos);

  p.svc.loginCookieExpires();
  std::string poll;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < end && poll.find("已失效") == std::string::npos;
       std::this_thread::sleep_for(std::chrono::milliseconds(200)))
    poll = get(p.port, "/jindu", {{"Sec-Fetch-Site", "same-origin"}}).body;
  EXPECT_NE(poll.find("登录Cookie已失效"), std::string::npos) << poll;
  EXPECT_NE(p.page("/").find("登录Cookie已失效"), std::string::npos) << "the page says it too";
  EXPECT_TRUE(p.svc.requestsTo("/api/container/getIndex").empty()) << "no download was needed";

  Page refused = post(p.port, "/", paste);
  EXPECT_NE(refused.body.find("<h4 class=\"HongZI\">&nbsp;&nbsp;微博不接受这个登录Cookie（SUB, SUBP）"),
            std::string::npos);
  EXPECT_EQ(refused.body.find("已保存登录Cookie"), std::string::npos) << "no green notice beside the red";
}

// ---------------------------------------------------------------- hostile answers

TEST(DownloadEndToEnd, ServiceAnswersNeverReachThePagesOwnActions) {
  Program p;
  const std::string pagePort = std::to_string(p.port), fakePort = std::to_string(p.svc.port());
  // A post text that smuggles an address on the page's own port past the media address rule.
  auto smuggled = [&](const std::string& host, const std::string& query) {
    return R"(\"url\":\"http:\/\/)" + host + ":" + pagePort + R"(\/?)" + query +
           R"(\" \/large\/ x.sinaimg.localhost:)" + fakePort + R"(\/)";
  };
  const std::string deleteKey = urlEncode("ShanChu&" + fake::kName + "&" + fake::kUid);
  fake::Answer toPage;
  toPage.status = 302;
  toPage.headers = {{"Location", "http://127.0.0.1:" + pagePort + "/?TuiChu=%E7%A1%AE%E5%AE%9A"}};
  p.svc.answer("/large/redirect.jpg", toPage);
  const std::string date = "Tue Dec 06 11:39:02 +0800 2022";
  fake::Answer page1 = dltest::answerOf(dltest::timelinePage(
      {dltest::timelinePost(date, "9001", "退出" + smuggled("localhost", "TuiChu=%E7%A1%AE%E5%AE%9A&a.jpg"), "B9001",
                            {}),
       dltest::timelinePost(date, "9002", "删除" + smuggled("127.0.0.1", deleteKey + "=%E7%A1%AE%E5%AE%9A&a.jpg"),
                            "B9002", {}),
       dltest::timelinePost(date, "9003", "跳转", "B9003",
                            {fake::Service::url("wx1." + p.svc.imageHost(), "/large/redirect.jpg")})},
      true));
  p.svc.answer("/api/container/getIndex?page=1&containerid=107603" + fake::kUid, page1);

  p.page(downloadClick());
  // The redirected picture is a failed file: the download ends unfinished, saying so.
  EXPECT_FALSE(p.waitForNotice("1个文件下载失败", 60).empty()) << p.program->log();
  EXPECT_TRUE(p.program->running()) << "the exit button was never pressed";
  EXPECT_EQ(p.svc.requestsTo("/large/redirect.jpg").size(), 1u);
  std::string status = listedStatus(p);
  EXPECT_NE(status, "(no row)") << "the record was not deleted";
  for (const auto& [name, content] : treeOf(p.userDir()))
    EXPECT_TRUE(name.ends_with(".txt")) << name << " is no media of the service";
}

}  // namespace

namespace {

// The decoded name attributes of the page's buttons that begin with action.
std::vector<std::string> buttonKeys(const std::string& body, const std::string& action) {
  std::vector<std::string> keys;
  std::regex key("name=\"(" + action + "&[^\"]*)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), key); it != std::sregex_iterator(); ++it)
    keys.push_back(htmlUnescape((*it)[1].str()));
  return keys;
}

}  // namespace

// A screen name may hold any character: the keys of its buttons still name its own uid, and
// the listing updates and deletes the row of that uid.
TEST(DownloadEndToEnd, NamesWithAmpersandAndQuotesDownloadListUpdateAndDeleteTheirOwnAccount) {
  Program p;
  const std::string uid = "5550001111", name = "甲&乙\"丙'丁<i>";
  fake::Answer empty;
  empty.body = "{\"ok\":0,\"msg\":\"这里还没有内容\",\"data\":{\"cards\":[]}}";
  empty.contentType = "application/json; charset=utf-8";
  p.svc.answer("/api/container/getIndex", empty);
  auto click = [&](const std::string& key, const std::string& value) {
    return p.page("/?" + urlEncode(key) + "=" + urlEncode(value));
  };

  // The task may end before the click's own page is built: that page then shows its end.
  auto clickUntilDone = [&](const std::string& key, const std::string& value, const std::string& end) {
    return click(key, value).find(end) != std::string::npos || !p.waitForNotice(end, 30).empty();
  };
  ASSERT_TRUE(clickUntilDone("XiaZaiTu&" + name + "&" + uid, "下载图", "图片已经下载完成.")) << p.program->log();
  std::vector<fake::Request> asked = p.svc.requestsTo("/api/container/getIndex");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query, "page=1&containerid=107603" + uid);

  p.page("/?WeiTu=");
  std::string listing = p.page("/?YiXia2Zai=");
  EXPECT_THAT(buttonKeys(listing, "XiaZaiTu"), ElementsAre("XiaZaiTu&" + name + "&" + uid));
  EXPECT_THAT(buttonKeys(listing, "KaiMuLu"), ElementsAre("KaiMuLu&" + name));
  EXPECT_THAT(buttonKeys(listing, "ShanChu"), ElementsAre("ShanChu&" + name + "&" + uid));

  p.svc.clearRequests();
  ASSERT_TRUE(clickUntilDone(buttonKeys(listing, "XiaZaiTu")[0], "更新下载图", "更新完成：")) << p.program->log();
  asked = p.svc.requestsTo("/api/container/getIndex");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query, "page=1&containerid=107603" + uid);

  // 删除 asks first, naming the account as text, and deletes only on 确定.
  std::string question = click(buttonKeys(listing, "ShanChu")[0], "删除");
  EXPECT_NE(question.find("确定删除甲&amp;乙&#34;丙&#39;丁&lt;i&gt;的下载记录吗？已下载的图片会保留。"),
            std::string::npos)
      << question;
  EXPECT_THAT(buttonKeys(question, "ShanChu"), Contains("ShanChu&" + name + "&" + uid));
  std::string deleted = click(buttonKeys(listing, "ShanChu")[0], "确定");
  EXPECT_NE(deleted.find("已经删除 \"甲&amp;乙&#34;丙&#39;丁&lt;i&gt;\""), std::string::npos);
  p.page("/?WeiTu=");
  EXPECT_TRUE(buttonKeys(p.page("/?YiXia2Zai="), "ShanChu").empty()) << "the row is gone";
}

namespace {

// The progress panel's data, as the page's script asks for it.
std::string progressOf(Program& p) { return get(p.port, "/jindu", {{"Sec-Fetch-Site", "same-origin"}}).body; }

// A number field of the progress data, or -1.
long long progressNumber(const std::string& json, const std::string& field) {
  std::smatch m;
  return std::regex_search(json, m, std::regex("\"" + field + "\":([0-9]+)")) ? std::stoll(m[1].str()) : -1;
}

// Asks for the progress data until it passes the check, or the time is up; the last answer.
std::string waitForProgress(Program& p, const std::function<bool(const std::string&)>& check, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string json = progressOf(p);
  while (!check(json) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    json = progressOf(p);
  }
  return json;
}

// Asks for the progress data until it holds what, or the time is up; the last answer.
std::string waitForProgress(Program& p, const std::string& what, int seconds) {
  return waitForProgress(
      p, [&](const std::string& json) { return json.find(what) != std::string::npos; }, seconds);
}

}  // namespace

// While one account downloads, a second click queues another; the progress data counts as
// the task goes and lists the queue; "全部更新" queues every account of the record, the least
// recently updated first; "停止下载" stops the running one and drops the queue.
TEST(DownloadEndToEnd, QueueRunsAccountsInTurnUpdateAllQueuesTheRecordAndStopEmptiesIt) {
  Program p;
  p.svc.serveFixtureAccount();
  // Each file takes a while, so the running task can be watched however slow the machine.
  fake::Answer slowMedia;
  slowMedia.mediaBody = true;
  slowMedia.contentType = "image/jpeg";
  slowMedia.delayMs = 400;
  for (const char* prefix : {"/large/", "/media/"}) p.svc.answerPrefix(prefix, slowMedia);
  const std::string other = "5550002222", otherName = "第二个账号";
  fake::Answer empty;
  empty.body = "{\"ok\":0,\"msg\":\"这里还没有内容\",\"data\":{\"cards\":[]}}";
  empty.contentType = "application/json; charset=utf-8";
  p.svc.answer("/api/container/getIndex?page=1&containerid=107603" + other, empty);
  auto click = [&](const std::string& key, const std::string& value) {
    return p.page("/?" + urlEncode(key) + "=" + urlEncode(value));
  };

  p.page(downloadClick());
  std::string queued = click("XiaZaiTu&" + otherName + "&" + other, "下载图");
  EXPECT_NE(queued.find("<h4 class=\"LuZi\">&nbsp;&nbsp;已加入下载队列（第1个）：" + otherName), std::string::npos);
  EXPECT_NE(click("XiaZaiTu&" + otherName + "&" + other, "下载图").find("只允许一个下载任务运行"), std::string::npos)
      << "an account already queued is refused";

  auto filesSavedAtLeast = [](long long n) {
    return [n](const std::string& json) { return progressNumber(json, "filesSaved") >= n; };
  };
  std::string first = waitForProgress(p, filesSavedAtLeast(1), 60);
  EXPECT_NE(first.find("\"running\":true,\"name\":\"" + fake::kName + "\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"queue\":[\"" + otherName + "\"]"), std::string::npos) << first;
  std::string later = waitForProgress(p, filesSavedAtLeast(progressNumber(first, "filesSaved") + 2), 60);
  EXPECT_GT(progressNumber(later, "bytes"), progressNumber(first, "bytes")) << "the counts move on without a page";
  EXPECT_GE(progressNumber(later, "postsSeen"), 1);

  std::string done = waitForProgress(p, "\"running\":false,\"name\":\"" + otherName + "\"", 120);
  EXPECT_NE(done.find("\"outcome\":\"图片已经下载完成.\""), std::string::npos) << done;
  EXPECT_NE(done.find("\"queue\":[]"), std::string::npos) << done;
  std::vector<fake::Request> all = p.svc.requests();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().query, "page=1&containerid=107603" + other) << "the queued account ran after the first";

  p.svc.clearRequests();
  // The update of the first account stays on its page 1 long enough to be stopped there.
  fake::Answer slowPage;
  slowPage.body = p.svc.fixture("timeline-page1.json");
  slowPage.contentType = "application/json; charset=utf-8";
  slowPage.delayMs = 5000;
  p.svc.answer("/api/container/getIndex?page=1&containerid=107603" + fake::kUid, slowPage);
  std::string updateAll = click("QuanBuGengXin", "全部更新");
  EXPECT_NE(updateAll.find("全部更新：已加入下载队列2个账号"), std::string::npos);
  std::string running = waitForProgress(p, "\"running\":true", 10);
  EXPECT_NE(running.find("\"name\":\"" + fake::kName + "\""), std::string::npos)
      << "the least recently updated first: " << running;
  EXPECT_NE(running.find("\"queue\":[\"" + otherName + "\"]"), std::string::npos) << running;
  std::string stopped = p.page("/?TingZhi=");
  EXPECT_NE(stopped.find("已经停止下载图片.....&nbsp;&nbsp;已取消下载队列中的1个账号"), std::string::npos);
  std::string end = waitForProgress(p, "\"running\":false", 30);
  EXPECT_NE(end.find("\"queue\":[]"), std::string::npos) << end;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (const fake::Request& r : p.svc.requests())
    EXPECT_EQ(r.query.find(other), std::string::npos) << "dropped from the queue";
}

// The pictures of the library rows and of the profile card come through the program: only
// from the image host, with the service's Referer, kept in a cache below its cap, and a
// placeholder when one cannot be had.
TEST(PictureProxy, ImageHostPicturesComeWithTheServicesRefererCachedBelowTheCapOrAsAPlaceholder) {
  Program p(std::map<std::string, std::string>{{"KELOMI_PICTURE_CACHE_MB", "1"}});
  auto picture = [&](const std::string& url,
                     std::map<std::string, std::string> headers = {{"Sec-Fetch-Site", "same-origin"}}) {
    return get(p.port, "/tupian?u=" + urlEncode(url), headers);
  };
  auto imageUrl = [&](const std::string& path) { return fake::Service::url("wx1." + p.svc.imageHost(), path); };
  auto jpeg = [](char fill) { return std::string("\xFF\xD8\xFF") + std::string(400 * 1024, fill); };
  for (char c : {'a', 'b', 'c'}) {
    fake::Answer a;
    a.body = jpeg(c);
    a.contentType = "image/jpeg";
    a.refererRequired = true;  // as the service's picture servers do
    p.svc.answer(std::string("/large/") + c + ".jpg", a);
  }

  Page first = picture(imageUrl("/large/a.jpg"));
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.body == jpeg('a'));
  EXPECT_TRUE(picture(imageUrl("/large/a.jpg")).body == jpeg('a'));
  EXPECT_EQ(p.svc.requestsTo("/large/a.jpg").size(), 1u) << "the second came from the cache";

  Page gone = picture(imageUrl("/large/gone.jpg"));
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.body.rfind("<svg", 0), 0u) << "a placeholder, not a broken image";
  picture(imageUrl("/large/gone.jpg"));
  EXPECT_EQ(p.svc.requestsTo("/large/gone.jpg").size(), 2u) << "a failure is not kept";

  // The cache keeps the newest pictures within its cap of 1 MB.
  picture(imageUrl("/large/b.jpg"));
  picture(imageUrl("/large/c.jpg"));
  int64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(路径对象(p.dir.path() + "/图片缓存")))
    total += static_cast<int64_t>(entry.file_size());
  EXPECT_LE(total, 1024 * 1024);
  EXPECT_GT(total, 0);
  p.svc.clearRequests();
  EXPECT_TRUE(picture(imageUrl("/large/c.jpg")).body == jpeg('c'));
  EXPECT_TRUE(p.svc.requestsTo("/large/c.jpg").empty()) << "the newest stays";

  const std::string port = std::to_string(p.svc.port());
  const std::vector<std::string> others = {
      fake::Service::url(p.svc.mobileHost(), "/large/a.jpg"),       // another host of the service
      "http://wx1.sinaimg.localhost:" + port + "/large/a.jpg",      // in clear
      "https://127.0.0.1:" + port + "/large/a.jpg",                 // loopback by address
      "https://sinaimg.localhost:" + std::to_string(p.port) + "/",  // the page's own port
      "https://evil.example/large/a.jpg",                           // another site
      "not an address",
  };
  for (const std::string& other : others) EXPECT_EQ(picture(other).status, 404) << other;
  EXPECT_EQ(picture(imageUrl("/large/a.jpg"), {{"Sec-Fetch-Site", "cross-site"}}).status, 403);
  EXPECT_EQ(picture(imageUrl("/large/a.jpg"), {{"Host", "evil.example"}}).status, 403);
  for (const fake::Request& r : p.svc.requests())
    EXPECT_EQ(r.header("Referer"), "https://" + p.svc.mobileHost() + "/") << r.path;
}

// The proxy serves pictures of the image host only: a redirect hop anywhere else is not
// followed, and an answer that is no picture (by its type or its first bytes), or longer than
// 20 MB, is neither served nor kept.
TEST(PictureProxy, OnlyPicturesAreServedWhereverTheAnswersPoint) {
  Program p;
  fake::PlainListener plain;
  auto picture = [&](const std::string& url) {
    return get(p.port, "/tupian?u=" + urlEncode(url), {{"Sec-Fetch-Site", "same-origin"}});
  };
  auto imageUrl = [&](const std::string& path) { return fake::Service::url("wx1." + p.svc.imageHost(), path); };
  const std::string jpeg = std::string("\xFF\xD8\xFF") + std::string(1000, 'j');
  auto answer = [&](const std::string& path, std::string body, const std::string& type) {
    fake::Answer a;
    a.body = std::move(body);
    a.contentType = type;
    p.svc.answer(path, a);
  };
  answer("/large/good.jpg", jpeg, "image/jpeg");
  answer("/large/json.jpg", "{\"ok\":1,\"data\":{\"login\":true}}", "application/json");
  answer("/large/html.jpg", "<html><script>x()</script></html>", "text/html");
  answer("/large/typed.jpg", "<html><script>x()</script></html>", "image/jpeg");
  answer("/large/untyped.jpg", jpeg, "text/html");
  fake::Answer big;
  big.body = jpeg;
  big.contentType = "image/jpeg";
  big.streamBytes = 25LL << 20;
  big.chunked = true;
  p.svc.answer("/large/big.jpg", big);
  struct Row {
    const char* label;
    std::string path;      // on the image host
    std::string location;  // where it redirects, or ""
    bool served;
  };
  const Row rows[] = {
      {"to loopback in clear", "/large/r1.jpg", "http://127.0.0.1:" + std::to_string(plain.port()) + "/x.jpg", false},
      {"to another host", "/large/r2.jpg", "https://elsewhere.localhost:" + std::to_string(p.svc.port()) + "/x.jpg",
       false},
      {"to the mobile host's answers", "/large/r3.jpg", fake::Service::url(p.svc.mobileHost(), "/api/config"), false},
      {"to the page's port", "/large/r4.jpg", "https://wx1.sinaimg.localhost:" + std::to_string(p.port) + "/x.jpg",
       false},
      {"to the site's JSON", "/large/r5.jpg", fake::Service::url(p.svc.siteHost(), "/large/json.jpg"), false},
      {"to a picture of the image host", "/large/r6.jpg", imageUrl("/large/good.jpg"), true},
      {"JSON", "/large/json.jpg", "", false},
      {"HTML", "/large/html.jpg", "", false},
      {"HTML that says it is a picture", "/large/typed.jpg", "", false},
      {"a picture that says it is HTML", "/large/untyped.jpg", "", false},
      {"25 MB without a length", "/large/big.jpg", "", false},
      {"a picture", "/large/good.jpg", "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    if (!r.location.empty()) {
      fake::Answer away;
      away.status = 302;
      away.headers = {{"Location", r.location}};
      p.svc.answer(r.path, away);
    }
    Page got = picture(imageUrl(r.path));
    EXPECT_EQ(got.status, 200);
    if (r.served) {
      EXPECT_TRUE(got.body == jpeg);
      EXPECT_EQ(got.headers["Content-Type"], "image/jpeg");
    } else {
      EXPECT_EQ(got.body.rfind("<svg", 0), 0u) << "the placeholder";
    }
  }
  EXPECT_TRUE(plain.requests().empty());
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(路径对象(p.dir.path() + "/图片缓存"))) {
    EXPECT_EQ(readFile(路径文本(entry.path())), jpeg);
    ++kept;
  }
  EXPECT_EQ(kept, 2u) << "the two pictures, under their own addresses";
}

// An image host that stalls or trickles never holds the page: each fetch ends within its
// deadline, requests beyond a few get the placeholder soon, and the page, its progress data
// and its forms answer at once meanwhile.
TEST(PictureProxy, AStalledOrTricklingImageHostNeverHoldsThePage) {
  Program p;
  fake::Answer stalled;
  stalled.delayMs = 60000;
  p.svc.answerPrefix("/large/stall", stalled);
  fake::Answer trickle;
  trickle.body = std::string("\xFF\xD8\xFF") + std::string(2045, 't');
  trickle.contentType = "image/jpeg";
  trickle.streamBytes = 1 << 20;
  trickle.chunkBytes = 2048;
  trickle.chunkPauseMs = 1000;
  p.svc.answerPrefix("/large/trickle", trickle);
  const std::map<std::string, std::string> own = {{"Sec-Fetch-Site", "same-origin"}};
  std::vector<std::thread> pictures;
  std::vector<double> seconds(40, -1);
  std::vector<std::string> bodies(40);
  for (int i = 0; i < 40; ++i) {
    pictures.emplace_back([&, i] {
      const auto start = std::chrono::steady_clock::now();
      const std::string path = (i % 2 ? "/large/stall" : "/large/trickle") + std::to_string(i) + ".jpg";
      bodies[i] = get(p.port, "/tupian?u=" + urlEncode(fake::Service::url("wx1." + p.svc.imageHost(), path)), own).body;
      seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  // Once the image host holds its first fetches, the page's own requests answer at once.
  for (int i = 0; i < 500 && p.svc.requests().size() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const char* target : {"/", "/jindu", "/?WeiTu="}) {
    const auto start = std::chrono::steady_clock::now();
    Page page = get(p.port, target, own);
    EXPECT_EQ(page.status, 200) << target;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << target;
  }
  for (std::thread& t : pictures) t.join();
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(bodies[i].rfind("<svg", 0), 0u) << i << ": the placeholder";
    EXPECT_LT(seconds[i], 25.0) << i << ": a fetch's deadline and a slot's wait at most";
  }
  EXPECT_LE(p.svc.requests().size(), 12u) << "four fetches at a time, each within its deadline";
}
