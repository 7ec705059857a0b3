// The program behind a proxy: a download of the fixture account through a CONNECT proxy on
// loopback (every request of the service and its media through it, nothing of the local
// page), the end notice that names a proxy that cannot be used, and the start refused for a
// proxy setting that cannot be read, its password in no output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "tests/download/fixture_account.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"

using namespace testsupport;

namespace {

struct Program {
  fake::Service svc;
  TempDir dir;
  int port = freePort();
  std::unique_ptr<Background> program;

  // extra: settings of the test's own, beside the fake's (an empty value unsets one).
  explicit Program(const Env& extra) {
    Env env = programEnv(dir, port);
    for (const auto& [k, v] : svc.env()) env[k] = v;
    env["KELOMI_BACKOFF_SECONDS"] = "1";
    for (const auto& [k, v] : extra) env[k] = v;
    program = std::make_unique<Background>(std::vector<std::string>{}, dir.path(), env);
    EXPECT_TRUE(waitForPort(port)) << program->log();
    svc.serveFixtureAccount();
  }
  std::string page(const std::string& target) { return get(port, target).body; }
  // Clicks the fixture account's download button and waits until a page shows a notice
  // holding what, or the time is up; the page or "".
  std::string downloadUntil(const std::string& what, int seconds) {
    std::string body = page("/?" + urlEncode("XiaZaiTu&" + fake::kName + "&" + fake::kUid) + "=" + urlEncode("下载图"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (body.find(what) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      body = page("/");
    }
    return body.find(what) != std::string::npos ? body : "";
  }
};

// The files below a folder, by their paths relative to it.
std::set<std::string> filesBelow(const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> out;
  std::error_code ec;
  const fs::path root = 路径对象(folder);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) out.insert(路径文本(fs::relative(it->path(), root)));
  return out;
}

// Proxy variables of the system that must not matter while KELOMI_PROXY is set.
Env systemProxies(const std::string& proxy) {
  return {{"https_proxy", proxy}, {"http_proxy", proxy}, {"all_proxy", proxy}, {"no_proxy", "*"}};
}

TEST(ProxyEndToEnd, EveryServiceAndMediaRequestGoesThroughTheProxyAndTheLocalPageDoesNot) {
  fake::ConnectProxy proxy("kelomi:pw-through-proxy");
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  Env env = systemProxies("http://" + address);
  env["KELOMI_PROXY"] = "http://kelomi:pw-through-proxy@" + address;
  Program p(env);

  std::string end = p.downloadUntil("图片已经下载完成.", 120);
  ASSERT_FALSE(end.empty()) << p.program->log();
  std::set<std::string> want;
  for (const auto& [name, content] : dltest::fixtureTree(p.svc)) want.insert(name);
  EXPECT_EQ(filesBelow(p.dir.path() + "/下载图/" + fake::kName), want);

  // Each request the service saw came on a connection the proxy opened for a CONNECT to the
  // host the request names (a port the system handed out twice may have served two hosts).
  std::map<int, std::set<std::string>> tunnelsByPort;
  for (const fake::ConnectProxy::Tunnel& t : proxy.tunnels()) tunnelsByPort[t.outPort].insert(t.target);
  const std::vector<fake::Request> requests = p.svc.requests();
  int media = 0;
  for (const fake::Request& r : requests) {
    ASSERT_TRUE(tunnelsByPort.count(r.remotePort)) << "not through the proxy: " << r.host << r.target;
    EXPECT_TRUE(tunnelsByPort[r.remotePort].count(r.host)) << r.host << r.target;
    media += r.path.rfind("/large/", 0) == 0 || r.path.rfind("/media/", 0) == 0;
  }
  EXPECT_GT(media, 0) << "media were asked for";
  EXPECT_GT(requests.size(), static_cast<size_t>(media)) << "pages were asked for";
  // The proxy saw tunnels to the service's hosts only: nothing of the local page (its port,
  // its IPv6 check), nothing sent in clear.
  for (const std::string& line : proxy.requestLines()) {
    EXPECT_EQ(line.rfind("CONNECT ", 0), 0u) << line;
    EXPECT_NE(line.find(".localhost:" + std::to_string(p.svc.port()) + " "), std::string::npos) << line;
  }
  EXPECT_EQ(p.program->log().find("pw-through-proxy"), std::string::npos) << p.program->log();
}

TEST(ProxyEndToEnd, AProxyThatCannotBeUsedIsNamedInTheEndNotice) {
  fake::ConnectProxy wantsCredentials("kelomi:the-right-pw");
  fake::ConnectProxy redirects("", fake::ConnectProxy::Answer::redirect);
  fake::ConnectProxy closes("", fake::ConnectProxy::Answer::closeAtOnce);
  fake::ConnectProxy refuses("", fake::ConnectProxy::Answer::refuse);
  const std::string closed = "127.0.0.1:" + std::to_string(freePort());
  const std::string guarded = "127.0.0.1:" + std::to_string(wantsCredentials.port());
  auto at = [](const fake::ConnectProxy& proxy) { return "127.0.0.1:" + std::to_string(proxy.port()); };
  struct Case {
    const char* label;
    Env env;
    std::string notice;
  };
  const Case cases[] = {
      {"KELOMI_PROXY, nothing listening",
       {{"KELOMI_PROXY", "http://kelomi:pw-of-closed@" + closed}},
       "下载未完成：无法连接代理 http://" + closed + "，"},
      {"https_proxy of the system, KELOMI_PROXY unset",
       {{"KELOMI_PROXY", ""},
        {"https_proxy", "http://kelomi:pw-of-closed@" + closed},
        {"no_proxy", ""},
        {"NO_PROXY", ""}},
       "下载未完成：无法连接代理 http://" + closed + "，"},
      {"KELOMI_PROXY answering the CONNECT with a redirect",
       {{"KELOMI_PROXY", "http://kelomi:pw-of-closed@" + at(redirects)}},
       "下载未完成：无法连接代理 http://" + at(redirects) + "，"},
      {"KELOMI_PROXY closing at once",
       {{"KELOMI_PROXY", "http://kelomi:pw-of-closed@" + at(closes)}},
       "下载未完成：无法连接代理 http://" + at(closes) + "，"},
      {"KELOMI_PROXY answering the CONNECT with 503",
       {{"KELOMI_PROXY", "http://kelomi:pw-of-closed@" + at(refuses)}},
       "下载未完成：无法连接代理 http://" + at(refuses) + "，"},
      {"KELOMI_PROXY with the wrong password",
       {{"KELOMI_PROXY", "http://kelomi:pw-of-closed@" + guarded}},
       "下载未完成：代理要求验证身份（http://" + guarded + "）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Program p(c.env);
    std::string end = p.downloadUntil("下载未完成", 60);
    ASSERT_FALSE(end.empty()) << p.program->log();
    EXPECT_NE(end.find("<h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;" + c.notice), std::string::npos)
        << end.substr(end.find("下载未完成"), 200);
    EXPECT_TRUE(p.svc.requests().empty()) << "nothing reached the service";
    EXPECT_EQ(end.find("pw-of-closed"), std::string::npos);
    EXPECT_EQ(p.program->log().find("pw-of-closed"), std::string::npos) << p.program->log();
  }
  for (const fake::ConnectProxy* proxy : {&wantsCredentials, &redirects, &closes, &refuses})
    EXPECT_FALSE(proxy->requestLines().empty()) << "the download asked the proxy";
  EXPECT_TRUE(wantsCredentials.tunnels().empty()) << "no tunnel without the right credentials";
}

TEST(ProxyEndToEnd, ASettingThatNamesNoProxyEndsTheStart) {
  const char* const values[] = {
      "127.0.0.1:3128",                      // no scheme
      "ftp://kelomi:pw-bad-1@127.0.0.1:21",  // a scheme that is no proxy's
      "http://kelomi:pw-bad-1@127.0.0.1",    // no port
      "http://kelomi:pw-bad-1@127.0.0.1:0",
      "socks5h://kelomi:pw-bad-1@127.0.0.1:65536",
      "http://kelomi:pw-bad-1@127.0.0.1:8o80",
      "http://kelomi:pw-bad-1@:3128",             // no host
      "http://:pw-bad-1@127.0.0.1:3128",          // a password without a user
      "http://kelomi:pw-bad-1@127.0.0.1:3128/x",  // a path
      "http://kelomi:pw-bad-1@proxy host:3128",   // a blank in the host
      "https://kelomi:pw@bad-1@127.0.0.1:3128",   // an "@" in the password, not encoded
      "socks5://kelomi:pw-bad-1@[::1:3128",       // an unclosed IPv6 bracket
      "http://kelomi:pw-bad-1＠127.0.0.1:3128",   // a full-width at sign
      "http://kelomi:pw-bad-1:127.0.0.1:3128",    // a ":" typed for "@"
      "http://127.0.0.1:3128/@kelomi:pw-bad-1",   // the credentials in a path
      "kelomi:pw-bad-1@127.0.0.1:3128",           // no scheme
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    TempDir dir;
    Env env = programEnv(dir, freePort());
    env["KELOMI_PROXY"] = value;
    RunResult r = runProgram({}, dir.path(), env);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("KELOMI_PROXY"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("pw-bad-1"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("bad-1@"), std::string::npos) << r.log;
  }
}

}  // namespace
