// The local page server through the real program on a free port in a temporary folder.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "core/core.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Served {
  TempDir dir;
  int port = freePort();
  Background program{{}, dir.path(), programEnv(dir, port)};
  Served() { EXPECT_TRUE(waitForPort(port)) << program.log(); }
  std::string address() const { return "http://localhost:" + std::to_string(port); }
};

}  // namespace

TEST(PageServer, ServesTheTemplateWithVersionAndAddressFilled) {
  Served s;
  Page page = get(s.port, "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Kelomi下载V1.01</title>"), std::string::npos);
  EXPECT_GE(count(page.body, "action=\"" + s.address() + "\""), 4u);
  EXPECT_EQ(count(page.body, "替换"), 0u) << "no placeholder may reach the browser";
  EXPECT_EQ(count(page.body, "|"), 0u) << "the notice and listing slots are filled";
  for (const char* text :
       {"name=\"SouYongHu\"", "name=\"TingZhi\" value=\"停止下载\"", "name=\"TuiChu\" value=\"退出\"",
        "placeholder=\"1页\"", "src=\"./app/BiaoTi.png\"", "href=\"./app/82.png\"", "</form>\u200b\u200b\u200b"}) {
    EXPECT_NE(page.body.find(text), std::string::npos) << text;
  }
}

TEST(PageServer, WritesTheRedirectFileAndOpensIt) {
  Served s;
  std::string redirect = s.dir / "Kelomi-首页.html";
  for (int i = 0; i < 200 && openerCalls(s.dir).empty(); ++i) sleepMs(10);
  EXPECT_EQ(readFile(redirect),
            "<html> <head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\" /><title></title>"
            "<meta http-equiv=\"refresh\" content=\"0;URL=" +
                s.address() + "\"></head><body></body></html>");
  EXPECT_EQ(openerCalls(s.dir), std::vector<std::string>{openedPath(redirect)});
}

TEST(PageServer, ServesTheImagesAndThePanelScriptAndNothingElseOfTheEmbeddedSet) {
  Served s;
  // No answer of the page may be taken for another type than it says, run script of anything
  // but the program's own files, be shown in another site's frame or name the page to a link.
  for (const char* path : {"/", "/?XiaYe=", "/app/82.png", "/jindu", "/tupian?u=x", "/favicon.ico", "/app/none"}) {
    Page page = get(s.port, path);
    EXPECT_EQ(page.headers["X-Content-Type-Options"], "nosniff") << path;
    EXPECT_EQ(page.headers["X-Frame-Options"], "DENY") << path;
    EXPECT_EQ(page.headers["Referrer-Policy"], "no-referrer") << path;
    const std::string policy = page.headers["Content-Security-Policy"];
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << path;
    const size_t script = policy.find("script-src ");
    ASSERT_NE(script, std::string::npos) << path;
    EXPECT_EQ(policy.substr(script, policy.find(';', script) - script), "script-src 'self'") << path;
  }
  Page page = get(s.port, "/");
  EXPECT_EQ(count(page.body, "<script"), count(page.body, "<script src=\"./app/panel.js\"></script>"))
      << "no script written into the page itself";
  for (const char* name : {"82.png", "BiaoTi.png", "panel.js"}) {
    Page file = get(s.port, std::string("/app/") + name);
    EXPECT_EQ(file.status, 200) << name;
    EXPECT_EQ(file.body, readFile(std::string(KELOMI_TEST_DATA) + "/../resources/app/" + name)) << name;
  }
  EXPECT_EQ(get(s.port, "/app/panel.js").headers["Content-Type"], "text/javascript; charset=utf-8");
  for (const char* path : {"/app/page.html", "/app/Kelomi%E5%BA%93.db", "/app/../page.html", "/app/"}) {
    Page other = get(s.port, path);
    EXPECT_TRUE(other.body.empty()) << path;
    EXPECT_EQ(other.body.find("<html"), std::string::npos) << path;
  }
}

TEST(PageServer, OtherPathsGetAnEmptyAnswerAndLeaveTheNoticeForTheNextPage) {
  Served s;
  const std::string notice = "没有正在进行的下载";
  EXPECT_NE(get(s.port, "/?TingZhi=").body.find(notice), std::string::npos) << "shown by the page of its own request";
  get(s.port, "/?TingZhi=");  // set again, and taken by that page
  EXPECT_EQ(get(s.port, "/").body.find(notice), std::string::npos) << "a notice is shown once";
  Page setter = get(s.port, "/?TingZhi=", {{"Sec-Fetch-Site", "cross-site"}});
  EXPECT_EQ(setter.body.find(notice), std::string::npos) << "a cross-site request runs no action";
}

// A notice waiting for the user's next page is not taken by another path, nor by a page that
// another site made the browser ask for.
TEST(PageServer, FaviconAndForeignPagesKeepAWaitingNotice) {
  TempDir dir;
  创建目录(dir / "Kelomi库.db");  // the library cannot be written: start-up leaves its notice
  int port = freePort();
  Background program({}, dir.path(), programEnv(dir, port));
  ASSERT_TRUE(waitForPort(port)) << program.log();
  Page favicon = get(port, "/favicon.ico");
  EXPECT_EQ(favicon.status, 200);
  EXPECT_TRUE(favicon.body.empty());
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{{{"Sec-Fetch-Site", "cross-site"}},
                                                                             {{"Origin", "http://evil.example"}}}) {
    Page foreign = get(port, "/", headers);
    EXPECT_NE(foreign.body.find("<title>"), std::string::npos);
    EXPECT_EQ(foreign.body.find("Kelomi库错误"), std::string::npos) << headers.begin()->second;
  }
  EXPECT_NE(get(port, "/").body.find("Kelomi库错误"), std::string::npos) << "still waiting after the favicon";
  EXPECT_EQ(get(port, "/").body.find("Kelomi库错误"), std::string::npos) << "shown once";
}

// The notice an action leaves goes back to the request that caused it only: pages other tabs
// load meanwhile never show it, and each request that caused one shows its own.
TEST(PageServer, ActionNoticesGoBackToTheirOwnRequestOnly) {
#if defined(__SANITIZE_THREAD__)
  // Under ThreadSanitizer the program reports a race inside the uninstrumented HTTP library as
  // soon as page requests run side by side, and halts: the other builds run this test.
  GTEST_SKIP() << "concurrent page requests halt the ThreadSanitizer build of the program";
#endif
  Served s;
  const std::string notice = "没有正在进行的下载";
  std::atomic<int> ownShown{0}, othersShown{0};
  std::vector<std::thread> tabs;
  for (int t = 0; t < 4; ++t)
    tabs.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        const bool acts = t % 2 == 0;
        const bool shown = get(s.port, acts ? "/?TingZhi=" : "/?XiaYe=").body.find(notice) != std::string::npos;
        (acts ? ownShown : othersShown) += shown ? 1 : 0;
      }
    });
  for (std::thread& t : tabs) t.join();
  EXPECT_EQ(ownShown.load(), 30);
  EXPECT_EQ(othersShown.load(), 0);
}

TEST(PageServer, ForeignHostIsRefused) {
  Served s;
  for (const char* host : {"evil.example", "evil.example:1", "localhost", "127.0.0.2:1"}) {
    Page page = get(s.port, "/?TuiChu=%E7%A1%AE%E5%AE%9A", {{"Host", host}});
    EXPECT_EQ(page.status, 403) << host;
    EXPECT_TRUE(page.body.empty()) << host;
  }
  EXPECT_TRUE(s.program.running());
  for (const std::string host : {"127.0.0.1:", "[::1]:"}) {
    EXPECT_EQ(get(s.port, "/", {{"Host", host + std::to_string(s.port)}}).status, 200) << host;
  }
}

TEST(PageServer, CrossSiteRequestGetsThePageWithoutItsActions) {
  Served s;
  const std::string own = s.address();
  const std::map<std::string, std::string> foreign[] = {
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Sec-Fetch-Site", "same-site"}},
      {{"Origin", "http://evil.example"}},  // an old browser: no Fetch Metadata
      {{"Origin", "null"}},                 // a sandboxed or file page
      {{"Referer", "http://evil.example/page?x=" + own}},
      {{"Origin", "http://localhost:1"}},                      // another port is another origin
      {{"Referer", own + ".evil.example/"}},                   // a look-alike host
      {{"Origin", own}, {"Referer", "http://evil.example/"}},  // one foreign header is enough
  };
  for (const auto& headers : foreign) {
    Page page = get(s.port, "/?TuiChu=%E7%A1%AE%E5%AE%9A", headers);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>"), std::string::npos);
    EXPECT_TRUE(s.program.running()) << headers.begin()->first << ": " << headers.begin()->second;
  }
  get(s.port, "/?TuiChu=%E7%A1%AE%E5%AE%9A", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "null"}});
  EXPECT_TRUE(s.program.running()) << "a foreign page's Origin null";
  // The page's own form post: its no-referrer policy makes the browser send Origin null.
  get(s.port, "/?TuiChu=%E7%A1%AE%E5%AE%9A", {{"Sec-Fetch-Site", "same-origin"}, {"Origin", "null"}});
  EXPECT_EQ(s.program.wait(), 0);
}

// Idle sockets and clients that drip a byte now and then, from the same machine, bounded in
// number and time: the browser's request is still answered, and a large body is refused.
TEST(PageServer, IdleAndSlowSocketsDoNotHoldThePage) {
  Served s;
  auto connect = [&] { return connectLoopback(s.port); };
  std::vector<Socket> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(connect());
  std::atomic<bool> stop{false};
  std::vector<std::thread> drippers;
  for (int i = 0; i < 16; ++i)
    drippers.emplace_back([&] {
      Socket fd = connect();
      const std::string request = "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(s.port) + "\r\nX-Slow: ";
      for (size_t at = 0; !stop && at < 200; ++at) {
        if (!sendBytes(fd, &request[at % request.size()], 1)) break;
        for (int t = 0; t < 15 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      closeSocket(fd);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Page page = get(s.port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>"), std::string::npos);

  httplib::Client client("127.0.0.1", s.port);
  auto big = client.Post("/", {{"Host", "localhost:" + std::to_string(s.port)}}, std::string(8 << 20, 'a'),
                         "application/x-www-form-urlencoded");
  EXPECT_TRUE(!big || big->status == 200) << "a body of megabytes is not read";
  stop = true;
  for (std::thread& t : drippers) t.join();
  for (Socket fd : idle) closeSocket(fd);
  EXPECT_TRUE(s.program.running());
}

// The progress panel's data answers the page itself only: not another host, not another site.
TEST(PageServer, ProgressAnswerIsForThePageOnly) {
  Served s;
  const std::string own = s.address();
  Page mine = get(s.port, "/jindu", {{"Sec-Fetch-Site", "same-origin"}, {"Referer", own + "/"}});
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body.rfind("{\"running\":false,\"name\":\"\",", 0), 0u) << mine.body;
  EXPECT_NE(mine.body.find("\"queue\":[],\"login\":{\"serial\":0,\"code\":false,"), std::string::npos) << mine.body;
  const std::map<std::string, std::string> foreign[] = {
      {{"Host", "evil.example"}},
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Origin", "http://evil.example"}},
      {{"Referer", "http://evil.example/"}},
  };
  for (const auto& headers : foreign) {
    Page page = get(s.port, "/jindu", headers);
    EXPECT_EQ(page.status, 403) << headers.begin()->second;
    EXPECT_TRUE(page.body.empty()) << headers.begin()->second;
  }
}

// A form body above the limit is not read, and the user sees why instead of a bare error; one
// at the limit is read and acted on (here a paste that is no cookie, which says so).
TEST(PageServer, FormBodyAboveTheLimitGetsThePageWithARedNotice) {
  Served s;
  const std::string head = "CookieWenBen=", tail = "&BaoCunCookie=x";
  struct Case {
    size_t bytes;
    bool read;
  } cases[] = {{8 * 1024, true}, {8 * 1024 + 1, false}, {100 * 1024, false}};
  for (const Case& c : cases) {
    Page page = post(s.port, "/", head + std::string(c.bytes - head.size() - tail.size(), 'a') + tail);
    EXPECT_EQ(page.status, 200) << c.bytes;
    EXPECT_NE(page.body.find("<title>"), std::string::npos) << c.bytes;
    EXPECT_EQ(page.body.find("提交的内容超过 8 KB，没有处理") == std::string::npos, c.read) << c.bytes;
    EXPECT_EQ(page.body.find("Cookie没有保存") != std::string::npos, c.read) << c.bytes;
  }
}

// A second start finds the running program on the port: it sends the browser to that page and
// ends at once with status 0. Another program on the port (on localhost's IPv4 or IPv6 address)
// is not taken for it: the program says which setting to change and ends with status 1.
TEST(PageServer, SecondStartOpensTheRunningPageAndAnotherProgramOnThePortEndsWithStatusOne) {
  Served s;
  TempDir other;
  RunResult second = runProgram({}, other.path(), programEnv(other, s.port));
  EXPECT_EQ(second.status, 0) << second.log;
  EXPECT_NE(second.log.find("Kelomi下载已经在运行"), std::string::npos) << second.log;
  EXPECT_NE(readFile(other / "Kelomi-首页.html").find("URL=" + s.address()), std::string::npos);
  for (int i = 0; i < 200 && openerCalls(other).empty(); ++i) sleepMs(10);  // the opener runs on its own
  EXPECT_EQ(openerCalls(other), std::vector<std::string>{openedPath(other / "Kelomi-首页.html")});
  EXPECT_TRUE(s.program.running());
  Page id = get(s.port, "/kelomi-shenfen");
  EXPECT_EQ(id.headers["X-Kelomi-Program"], "Kelomi");

  // Something else answering on the port, on either loopback address: even one that says
  // "Kelomi下载" in its page is not the program unless it answers at its own path.
  for (const char* address : {"127.0.0.1", "::1"}) {
    httplib::Server impostor;
    impostor.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>Kelomi下载</title>", "text/html");
    });
    const int port = freePort();
    if (!impostor.bind_to_port(address, port)) {
      if (std::string(address) == "::1") continue;  // no IPv6 loopback on this machine
      FAIL() << "cannot listen on " << address;
    }
    std::thread serving([&] { impostor.listen_after_bind(); });
    TempDir third;
    RunResult held = runProgram({}, third.path(), programEnv(third, port));
    impostor.stop();
    serving.join();
    EXPECT_EQ(held.status, 1) << address;
    EXPECT_NE(held.log.find("KELOMI_PORT"), std::string::npos) << held.log;
    EXPECT_EQ(held.log.find("已经在运行"), std::string::npos) << held.log;
    EXPECT_TRUE(openerCalls(third).empty()) << "no browser sent to the other program's page";
    EXPECT_FALSE(exists(third / "Kelomi-首页.html"));
  }
}

namespace {

// The name the page's script puts into each submission.
std::string submissionName(const std::string& page) {
  const std::string mark = "data-cihao=\"";
  const size_t at = page.find(mark);
  if (at == std::string::npos) return "";
  return page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
}

std::string jumpPlaceholder(const std::string& page) {
  const std::string mark = "name=\"TiaoYe\" aria-label=\"跳到第几页\" placeholder=\"";
  const size_t at = page.find(mark);
  return at == std::string::npos ? ""
                                 : page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
}

}  // namespace

// An action is answered with a redirect to the plain page: the address the browser keeps acts
// no more. Its notice goes along in a cookie of that browser's and is shown once.
TEST(PageServer, ActionsRedirectToThePageWhichShowsTheirNoticeOnce) {
  Served s;
  Page acted = getOnce(s.port, "/?TingZhi=");
  EXPECT_EQ(acted.status, 303);
  EXPECT_EQ(acted.headers["Location"], "/");
  const std::string setCookie = acted.headers["Set-Cookie"];
  ASSERT_EQ(setCookie.rfind("KelomiTongZhi=", 0), 0u) << setCookie;
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos);
  const std::map<std::string, std::string> cookie{{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
  Page shown = getOnce(s.port, "/", cookie);
  EXPECT_EQ(shown.status, 200);
  EXPECT_NE(shown.body.find("没有正在进行的下载"), std::string::npos) << "the notice comes with the page after";
  EXPECT_EQ(shown.headers["Cache-Control"], "no-store");
  EXPECT_NE(shown.headers["Set-Cookie"].find("Max-Age=0"), std::string::npos) << "and its cookie goes";
  EXPECT_EQ(getOnce(s.port, "/", cookie).body.find("没有正在进行的下载"), std::string::npos) << "a reload: shown once";
  // A foreign page gets no notice of another request, cookie or not.
  EXPECT_EQ(getOnce(s.port, "/?TingZhi=", {{"Sec-Fetch-Site", "cross-site"}}).status, 200);
  // An action that leaves no notice sets no cookie.
  Page paged = getOnce(s.port, "/?XiaYe=");
  EXPECT_EQ(paged.status, 303);
  EXPECT_TRUE(paged.headers["Set-Cookie"].empty());
}

// A submission of the page acts once: the same request sent again, or one with a name the
// program never handed out, leaves everything as it is. An address without a name (the links
// of the page's forms, typed) acts every time.
TEST(PageServer, TheSameSubmissionSentTwiceActsOnce) {
  Served s;
  const std::string name = submissionName(get(s.port, "/").body);
  ASSERT_EQ(name.size(), 32u);
  EXPECT_EQ(jumpPlaceholder(get(s.port, "/?XiaYe=&CiHao=" + name).body), "2页");
  for (const std::string& again : {name, std::string(32, 'a')}) {
    Page repeated = getOnce(s.port, "/?XiaYe=&CiHao=" + again);
    EXPECT_EQ(repeated.status, 303);
    EXPECT_EQ(repeated.headers["Location"], "/");
    EXPECT_EQ(jumpPlaceholder(get(s.port, "/").body), "2页") << again;
  }
  EXPECT_EQ(jumpPlaceholder(get(s.port, "/?XiaYe=").body), "3页");
  EXPECT_EQ(jumpPlaceholder(get(s.port, "/?XiaYe=").body), "4页");
  const std::string first = submissionName(get(s.port, "/").body), next = submissionName(get(s.port, "/").body);
  EXPECT_NE(first, next) << "every page its own name";
}
