// Fetching and decoding: the HTTP client and the page fetch against the fake service over
// HTTPS, the body decoding rule, the "\u" escapes, the random draw and the browser identity.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "core/core.h"
#include "tests/fake/fake.h"
#include "tests/support/support.h"
#include "weibo/internal.h"

using namespace testsupport;

namespace {

// One fake service answers for the whole suite. SetUp clears its answers and its request list
// before a test, so requests can be counted from zero. The attempt counter read through 访问网页尝试次数()
// is not cleared with it and keeps growing, which is why the tests compare its value before and
// after a call.
class FetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake::shared(); }  // before anything reads the settings
  void SetUp() override { svc().reset(); }
  static fake::Service& svc() { return fake::shared(); }
  static std::string mobile(const std::string& target) { return fake::Service::url(svc().mobileHost(), target); }
  // Fields not set here keep the defaults of fake::Answer. A test that needs a cut, a delay,
  // chunks or headers changes the returned copy before handing it to the service, because that is
  // the copy the service is given.
  static fake::Answer body(std::string text, int status = 200) {
    fake::Answer a;
    a.status = status;
    a.body = std::move(text);
    return a;
  }
};

}  // namespace

// --- the page fetch ------------------------------------------------------------------

TEST_F(FetchTest, AddressThatCannotBeMadeIntoARequestIsTriedOnce) {
  // These addresses fail before a request can be sent, and trying again could not change that, so
  // one attempt is counted where a 404 gets three. In "/a\x01z" the hex escape ends at the z,
  // which is no hex digit, so the path holds the byte 1 followed by a z.
  const std::string cases[][2] = {
      {"blank inside the path", mobile("/a b")},
      {"control character in the path", mobile("/a\x01z")},
      {"no scheme", svc().mobileHost() + "/x"},
      {"scheme that is not http", "ftp://" + svc().mobileHost() + "/x"},
      {"empty address", ""},
  };
  for (const auto& [label, address] : cases) {
    int64_t before = 访问网页尝试次数();
    EXPECT_EQ(模具一一访问网页(address), "") << label;
    EXPECT_EQ(访问网页尝试次数() - before, 1) << label;
  }
  EXPECT_TRUE(svc().requests().empty());
}

TEST_F(FetchTest, ErrorStatusThreeTimesGivesEmptyAfterThreeRequestsWithOneUserAgent) {
  for (int status : {404, 500, 302 /* a redirect without a Location is an answer of its own */}) {
    svc().reset();
    std::string target = "/status" + std::to_string(status);
    svc().answer(target, body("error body", status));
    int64_t before = 访问网页尝试次数();
    EXPECT_EQ(模具一一访问网页(mobile(target)), "") << status;
    EXPECT_EQ(访问网页尝试次数() - before, 3) << status;
    // Three counted attempts must match three requests seen by the service, so an attempt that
    // sent nothing would show here. The size is asserted and not just expected because got[0] is
    // read next.
    std::vector<fake::Request> got = svc().requestsTo(target);
    ASSERT_EQ(got.size(), 3u) << status;
    EXPECT_FALSE(got[0].header("User-Agent").empty());
    for (const fake::Request& r : got) EXPECT_EQ(r.header("User-Agent"), got[0].header("User-Agent")) << status;
  }
}

TEST_F(FetchTest, LaterAttemptSucceedsAfterEarlierFailures) {
  struct Case {
    const char* label;
    std::vector<fake::Answer> answers;  // answers of successive requests
    int refusedHandshakes;              // connections that fail before any answer
    size_t requests;                    // requests the fake sees
  };
  fake::Answer cut = body("a body that breaks off");
  cut.cutAfter = 5;
  // Refused connections and requests share the same budget of three attempts. The second row uses
  // 2 + 1 and the fourth 0 + 3, so both succeed on the last attempt; one more failure in either
  // would give an empty text.
  const Case cases[] = {
      {"failed first connection, then 200", {body("第二次")}, 1, 1},
      {"two failed connections, then 200", {body("第二次")}, 2, 1},
      {"500, then 200", {body("", 500), body("第二次")}, 0, 2},
      {"404, 404, then 200", {body("", 404), body("", 404), body("第二次")}, 0, 3},
      {"body cut off, then whole", {cut, body("第二次")}, 0, 2},
  };
  for (const Case& c : cases) {
    svc().reset();
    // Read after the reset and before the fetch, so that the difference counts the refusals of
    // this case alone.
    int refusedBefore = svc().refusedConnections();
    svc().answerSequence("/flaky", c.answers);
    svc().failConnections(c.refusedHandshakes);
    EXPECT_EQ(模具一一访问网页(mobile("/flaky")), "第二次") << c.label;
    EXPECT_EQ(svc().refusedConnections() - refusedBefore, c.refusedHandshakes) << c.label;
    EXPECT_EQ(svc().requestsTo("/flaky").size(), c.requests) << c.label;
  }
}

TEST_F(FetchTest, ThreeFailedConnectionsOrBrokenBodiesGiveEmpty) {
  // The first fetch uses up the three refusals with its three attempts. If one were left over, it
  // would take a connection from the fetch of /broken below, and that would show two requests
  // instead of three.
  svc().failConnections(3);
  svc().answer("/never", body("unreached"));
  EXPECT_EQ(模具一一访问网页(mobile("/never")), "");
  EXPECT_TRUE(svc().requestsTo("/never").empty());

  fake::Answer cut = body(std::string(10000, 'x'));
  // 4000 of the 10000 bytes arrive on each attempt, yet the result is empty: the page fetch throws
  // a partial body away, unlike 客户端获取, which hands over what came.
  cut.cutAfter = 4000;
  svc().answer("/broken", cut);
  EXPECT_EQ(模具一一访问网页(mobile("/broken")), "");
  EXPECT_EQ(svc().requestsTo("/broken").size(), 3u);
}

TEST_F(FetchTest, EmptyBodyOf200IsEmptyAndNotRetried) {
  // To the caller an empty page and a failed fetch look the same, both being "". The number of
  // requests tells them apart: one here, three after a failure that is retried.
  svc().answer("/empty", body(""));
  EXPECT_EQ(模具一一访问网页(mobile("/empty")), "");
  EXPECT_EQ(svc().requestsTo("/empty").size(), 1u);
}

TEST_F(FetchTest, BodiesComeBackDecoded) {
  struct Case {
    const char* label;
    std::string body;
    std::string expected;
  } cases[] = {
      {"GBK page", svc().fixture("gbk-page.html"),
       "<html><head><title>中文网页</title></head><body>中文内容</body></html>"},
      {"ASCII page", "<html>plain ascii</html>", "<html>plain ascii</html>"},
      {"UTF-8 page", "<p>已经是UTF-8</p>", "<p>已经是UTF-8</p>"},
      {"JSON escapes are left for the caller", R"({"a":"\u4e2d"})", R"({"a":"\u4e2d"})"},
  };
  for (const Case& c : cases) {
    // Answering the same target again replaces the answer of the round before, so each case reads
    // its own body.
    svc().answer("/page", body(c.body));
    EXPECT_EQ(模具一一访问网页(mobile("/page")), c.expected) << c.label;
  }
}

TEST_F(FetchTest, PageRedirectsStayOnTheServicesPageHostsMediaRedirectsMayLeaveThem) {
  // Both redirects lead to the path /target, which the service answers whatever the host, so the
  // host recorded with the request shows which redirect was followed. A single entry after two
  // page fetches means that the one to the image host was refused before anything was sent there.
  // The download then follows that same redirect and adds the second entry.
  fake::Answer toSite = body("", 302), toImages = body("", 302);
  toSite.headers["Location"] = fake::Service::url(svc().siteHost(), "/target");
  toImages.headers["Location"] = fake::Service::url("wx3." + svc().imageHost(), "/target");
  svc().answer("/to-site", toSite);
  svc().answer("/to-images", toImages);
  svc().answer("/target", body("arrived"));
  EXPECT_EQ(模具一一访问网页(mobile("/to-site")), "arrived");
  EXPECT_EQ(模具一一访问网页(mobile("/to-images")), "") << "a page sent off the service's pages";
  std::vector<fake::Request> got = svc().requestsTo("/target");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].host, svc().siteHost());
  TempDir out;
  客户端指针 client = 新建客户端();
  EXPECT_TRUE(客户端下载到文件(*client, mobile("/to-images"), out / "t").读完);
  got = svc().requestsTo("/target");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].host, "wx3." + svc().imageHost());
  EXPECT_EQ(got[1].serverName, "wx3.sinaimg.localhost");
}

// A proxy of the system's variables (KELOMI_PROXY is not set in this process) that will not
// tunnel is named as one that cannot be reached, for pages and files alike; one that tunnels
// is no problem, and one that wants other credentials says so.
TEST_F(FetchTest, AProxyThatWillNotTunnelIsNamedAsOneThatCannotBeReached) {
  using Answer = fake::ConnectProxy::Answer;
  // The proxy address put into the environment carries no credentials, so the proxy made with
  // "u:pw" turns the request down although it would otherwise tunnel. That row must give 要验证,
  // while the three other failures give 连不上.
  const struct {
    const char* label;
    const char* credentials;
    Answer answer;
    代理问题 problem;
  } cases[] = {
      {"tunnels", "", Answer::tunnel, 代理问题::无},
      {"answers the CONNECT with a redirect", "", Answer::redirect, 代理问题::连不上},
      {"closes at once", "", Answer::closeAtOnce, 代理问题::连不上},
      {"answers the CONNECT with 503", "", Answer::refuse, 代理问题::连不上},
      {"wants credentials", "u:pw", Answer::tunnel, 代理问题::要验证},
  };
  svc().answer("/through", body("through the proxy"));
  TempDir out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::ConnectProxy proxy(c.credentials, c.answer);
    const std::string name = "http://127.0.0.1:" + std::to_string(proxy.port());
    // The variables are set before the client is made. Both spellings of no_proxy are emptied
    // because libcurl reads either, and an exemption inherited from the surrounding environment
    // could send the request past the proxy.
    setEnv({{"https_proxy", name}, {"no_proxy", ""}, {"NO_PROXY", ""}});
    客户端指针 client = 新建客户端();
    网页回应 page = 客户端获取(*client, mobile("/through"));
    文件回应 file = 客户端下载到文件(*client, mobile("/through"), out / "f");
    // Taken back before the checks and before the proxy object of this round is destroyed;
    // otherwise later requests of this process would still be sent to a port where nobody listens.
    setEnv({{"https_proxy", ""}});
    EXPECT_EQ(page.代理, c.problem);
    EXPECT_EQ(file.代理, c.problem);
    EXPECT_EQ(page.读完, c.problem == 代理问题::无);
    EXPECT_EQ(page.代理名称, c.problem == 代理问题::无 ? "" : name);
    EXPECT_EQ(file.代理名称, c.problem == 代理问题::无 ? "" : name);
    // 问题 is 连不上 for the credentials case as well. Only 代理 separates a proxy that wants credentials
    // from one that cannot be reached.
    EXPECT_EQ(file.问题 == 传输问题::连不上, c.problem != 代理问题::无);
    EXPECT_FALSE(proxy.requestLines().empty()) << "the request went to the proxy";
  }
}

// A page body is read to 64 MB at most: an endless answer cannot grow the process without end.
TEST_F(FetchTest, PageBodyIsCappedAndRedirectsAreFewAndHttpOnly) {
  // The body is 4096 bytes longer than the cap of 67108864, so the transfer has to stop near its
  // end. The answer did begin, so 已发送 is true, but 读完 stays false, which keeps a capped page from
  // passing for a whole one.
  fake::Answer endless = body(std::string((64 << 20) + 4096, 'x'));
  endless.chunkBytes = 1 << 20;  // streamed, like an answer without end
  svc().answer("/endless", endless);
  客户端指针 client = 新建客户端();
  网页回应 got = 客户端获取(*client, mobile("/endless"));
  EXPECT_TRUE(got.已发送);
  EXPECT_FALSE(got.读完);
  EXPECT_LE(got.正文.size(), size_t{64} << 20);

  // The chain is longer than the limit: /hop0 to /hop7 each lead on to the next. Five redirects
  // reach /hop5, which makes six requests, and the redirect that /hop5 answers with is not
  // followed.
  for (int i = 0; i < 8; ++i) {
    fake::Answer hop = body("", 302);
    hop.headers = {{"Location", mobile("/hop" + std::to_string(i + 1))}};
    svc().answer("/hop" + std::to_string(i), hop);
  }
  // Drops the recorded request for /endless so that the count below covers the chain alone. The
  // answers stay in place; reset() here would remove the hops too.
  svc().clearRequests();
  EXPECT_FALSE(客户端获取(*client, mobile("/hop0")).读完);
  EXPECT_EQ(svc().requests().size(), 6u) << "the request and five redirects";
  fake::Answer toFile = body("", 302);
  toFile.headers = {{"Location", "file:///etc/passwd"}};
  svc().answer("/to-file", toFile);
  网页回应 file = 客户端获取(*client, mobile("/to-file"));
  EXPECT_FALSE(file.读完);
  EXPECT_EQ(file.正文, "");
}

TEST_F(FetchTest, SlowBodyArrivesWhole) {
  fake::Answer slow = body(std::string(3000, 's'));
  slow.chunkBytes = 500;
  slow.chunkPauseMs = 20;
  svc().answer("/slow", slow);
  EXPECT_EQ(模具一一访问网页(mobile("/slow")), std::string(3000, 's'));
}

TEST_F(FetchTest, CertificateOfAnotherAuthorityIsRefused) {
  fake::Service stranger;  // its own CA, which KELOMI_CA_FILE does not name
  stranger.answer("/x", body("must not be read"));
  EXPECT_EQ(模具一一访问网页(fake::Service::url(stranger.mobileHost(), "/x")), "");
  EXPECT_TRUE(stranger.requests().empty()) << "the handshake must fail before any request";
}

TEST_F(FetchTest, PageThatIsNotWholeInTimeIsAbandoned) {
  // The limit is set before the client is made and put back with {} before the checks, so the
  // tests that follow run with the default limits again.
  设置客户端时限({.网页秒 = 1});
  fake::Answer stalled = body("late");
  stalled.delayMs = 4000;
  // 40 bytes at one per 100 ms need about four seconds. Data keeps arriving the whole time, so a
  // limit on silence alone would not end this transfer; the limit has to cover the page as a
  // whole.
  fake::Answer trickle = body(std::string(40, 't'));
  trickle.chunkBytes = 1;
  trickle.chunkPauseMs = 100;  // moving, but not whole within the second
  svc().answer("/stalled", stalled);
  svc().answer("/trickle", trickle);
  客户端指针 client = 新建客户端();
  网页回应 r = 客户端获取(*client, mobile("/stalled"));
  网页回应 t = 客户端获取(*client, mobile("/trickle"));
  设置客户端时限({});
  // 已发送 tells whether an answer began, not whether the request left. The stalled answer sends
  // nothing within the second and gives false; the trickle has delivered some bytes and gives
  // true.
  EXPECT_FALSE(r.已发送);
  EXPECT_FALSE(r.读完);
  EXPECT_TRUE(t.已发送);
  EXPECT_FALSE(t.读完);
}

TEST_F(FetchTest, ThreadDeadlineEndsEveryAttemptAndTheHandshake) {
  fake::Answer stalled = body("late");
  stalled.delayMs = 10000;
  svc().answer("/stalled", stalled);
  int64_t before = 访问网页尝试次数();
  {
    // The deadline ends long before the ten-second answer, so the first attempt is broken off and
    // the two others are not begun. It holds as long as this object lives, so 已过() has to be asked
    // inside the braces to give true.
    限时 deadline(1500);
    EXPECT_EQ(模具一一访问网页(mobile("/stalled")), "");
    EXPECT_TRUE(限时::已过());
  }
  EXPECT_EQ(访问网页尝试次数() - before, 1) << "no attempt begins after the deadline";
  EXPECT_FALSE(限时::已过()) << "the deadline ends with its scope";
}

// --- the client ------------------------------------------------------------------------

TEST_F(FetchTest, EveryKindOfRequestCarriesTheOneUserAgentAndABrowsersHeaders) {
  svc().answer("/api/container/getIndex", body("{}"));
  svc().answer("/n/x", body("page"));
  svc().answer("/large/a.jpg", body("jpg"));
  svc().answer("/form", body("ok"));
  客户端指针 client = 新建客户端();
  客户端获取(*client, mobile("/api/container/getIndex?containerid=1005051"));
  客户端获取一次(*client, mobile("/n/x"));
  客户端提交表单(*client, mobile("/form"), "a=b");
  TempDir out;
  客户端下载到文件(*client, fake::Service::url(svc().imageHost(), "/large/a.jpg"), out / "a.jpg");
  std::vector<fake::Request> got = svc().requests();
  ASSERT_EQ(got.size(), 4u);
  // Keyed by the path without its query, so the request with ?containerid= is found under
  // /api/container/getIndex. at() throws for a path that is not listed, so an unexpected request
  // fails the test.
  const std::map<std::string, std::string> accept = {
      {"/api/container/getIndex", "application/json, text/plain, */*"},
      {"/n/x", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8"},
      {"/form", "*/*"},
      {"/large/a.jpg", "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8"},
  };
  for (const fake::Request& r : got) {
    EXPECT_EQ(r.header("User-Agent"), 设置().用户代理一文本) << r.path;
    EXPECT_EQ(r.header("Accept"), accept.at(r.path)) << r.path;
    EXPECT_EQ(r.header("Accept-Language"), "zh-CN,zh;q=0.9,en;q=0.8") << r.path;
  }
}

TEST_F(FetchTest, ClientReportsStatusBodyAndBreaks) {
  fake::Answer cut = body("0123456789");
  cut.cutAfter = 4;
  svc().answer("/ok", body("whole"));
  svc().answer("/missing", body("not here", 404));
  svc().answer("/cut", cut);
  // A 404 is a whole answer for the client: 读完 is true and the body is kept. Turning error
  // statuses into an empty text and trying again is left to 模具一一访问网页. When no answer came at all,
  // the status is 0.
  struct Case {
    const char* label;
    std::string address;
    bool sent;
    long status;
    bool whole;
    std::string body;
  } cases[] = {
      {"200", mobile("/ok"), true, 200, true, "whole"},
      {"404 with a body", mobile("/missing"), true, 404, true, "not here"},
      {"body cut after 4 bytes", mobile("/cut"), true, 200, false, "0123"},
      {"unparseable address", mobile("/a b"), false, 0, false, ""},
      {"nobody listens", "https://weibo.localhost:" + std::to_string(freePort()) + "/", false, 0, false, ""},
  };
  for (const Case& c : cases) {
    客户端指针 client = 新建客户端();
    网页回应 r = 客户端获取(*client, c.address);
    EXPECT_EQ(r.已发送, c.sent) << c.label;
    EXPECT_EQ(r.状态码, c.status) << c.label;
    EXPECT_EQ(r.读完, c.whole) << c.label;
    EXPECT_EQ(r.正文, c.body) << c.label;
  }
}

TEST_F(FetchTest, DownloadStreamsTheBodyIntoAFile) {
  TempDir dir;
  std::string big(300000, '\0');
  // Since 7 and 256 share no factor, the pattern runs through all 256 byte values before it
  // repeats. It therefore holds NUL bytes and line ends, and a copy that stopped at a NUL or
  // translated line ends would not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  fake::Answer bigAnswer = body(big);
  bigAnswer.contentType = "image/jpeg";
  fake::Answer cut = body("0123456789");
  cut.cutAfter = 6;
  svc().answer("/large/big.jpg", bigAnswer);
  svc().answer("/large/gone.jpg", body("error page", 404));
  svc().answer("/large/cut.jpg", cut);
  svc().answer("/large/empty.jpg", body(""));
  // The old content has 27 bytes and the new one 3. Without emptying the file first, "new" would
  // be followed by the last 24 bytes of the old text.
  writeFile(dir / "old.jpg", "an older and longer content");
  svc().answer("/large/old.jpg", body("new"));
  struct Case {
    const char* label;
    std::string target;
    std::string file;
    long status;
    bool whole;
    std::string content;
  } cases[] = {
      {"300 kB picture", "/large/big.jpg", "1.jpg", 200, true, big},
      {"error answer is written as it came", "/large/gone.jpg", "2.jpg", 404, true, "error page"},
      {"broken transfer keeps what arrived", "/large/cut.jpg", "3.jpg", 200, false, "012345"},
      {"empty body gives an empty file", "/large/empty.jpg", "4.jpg", 200, true, ""},
      {"an existing file is emptied first", "/large/old.jpg", "old.jpg", 200, true, "new"},
  };
  客户端指针 client = 新建客户端();  // one client for all, as for the media of one page
  for (const Case& c : cases) {
    文件回应 r = 客户端下载到文件(*client, fake::Service::url("wx1." + svc().imageHost(), c.target), dir / c.file);
    EXPECT_TRUE(r.已发送) << c.label;
    EXPECT_TRUE(r.已建文件) << c.label;
    EXPECT_EQ(r.状态码, c.status) << c.label;
    EXPECT_EQ(r.读完, c.whole) << c.label;
    EXPECT_EQ(r.字节数, static_cast<int64_t>(c.content.size())) << c.label;
    EXPECT_EQ(readFile(dir / c.file), c.content) << c.label;
  }
  for (const fake::Request& r : svc().requests()) EXPECT_EQ(r.header("User-Agent"), 设置().用户代理一文本) << r.path;
}

TEST_F(FetchTest, DownloadWithoutAnswerOrWithoutFolderLeavesNoFile) {
  TempDir dir;
  svc().answer("/large/a.jpg", body("picture"));
  客户端指针 client = 新建客户端();

  // One refusal is enough to make the download fail: unlike the page fetch, this call does not try
  // again. The file is created only once an answer has begun, so a refused connection leaves
  // nothing behind.
  svc().failConnections(1);
  文件回应 refused =
      客户端下载到文件(*client, fake::Service::url("wx1." + svc().imageHost(), "/large/a.jpg"), dir / "1.jpg");
  EXPECT_FALSE(refused.已发送);
  EXPECT_FALSE(refused.已建文件);
  EXPECT_FALSE(exists(dir / "1.jpg"));

  // The client does not create missing folders. The answer arrives and 已发送 is true, but without a
  // file the transfer counts as not whole.
  文件回应 noFolder =
      客户端下载到文件(*client, fake::Service::url("wx1." + svc().imageHost(), "/large/a.jpg"), dir / "missing/1.jpg");
  EXPECT_TRUE(noFolder.已发送);
  EXPECT_FALSE(noFolder.已建文件);
  EXPECT_FALSE(noFolder.读完);
  EXPECT_FALSE(exists(dir / "missing"));
}

// --- the body decoding rule ---------------------------------------------------------------

TEST(BodyDecoding, Utf8BodiesPassAndOthersAreConvertedFromGbk) {
  // The rule decides for the body as a whole: if its bytes have the structure of UTF-8 it is
  // returned unchanged, else all of it is read as GBK. In "ab\xE4\xB8" the lead E4 needs two
  // continuation bytes and has one, so E4 B8 is read as a GBK pair. The test looks at structure
  // alone, so a returned text may still hold sequences that strict UTF-8 forbids, such as C0 80.
  // Some literals are split because a following a or b would be read as another hex digit.
  struct Case {
    const char* label;
    std::string body;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"pure ASCII", "plain <b>ascii</b> 123", "plain <b>ascii</b> 123"},
      {"UTF-8 Chinese", "中文", "中文"},
      {"GBK Chinese (0xD6 0xD0 0xCE 0xC4)", "\xD6\xD0\xCE\xC4", "中文"},
      {"GBK among ASCII", "a\xD6\xD0z", "a中z"},
      {"single 0xFF goes through GBK and is not a character there", "\xFF", "\xEF\xBF\xBD"},
      {"0xE4 then an ASCII letter is the GBK character E461",
       "\xE4"
       "a",
       "鋋"},
      {"UTF-8 lead cut short at the end is a GBK pair", "ab\xE4\xB8", "ab涓"},
      {"GBK lead byte alone at the end", "ab\xE4", "ab\uFFFD"},
      {"a lead byte before a blank is no pair: the blank stays", "\x81 z\xD6\xD0", "\uFFFD z中"},
      {"0xFF between characters", "\xD6\xD0\xFF\xCE\xC4", "中\uFFFD文"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a€b"},
      {"overlong form passes the structural test", "\xC0\x80", "\xC0\x80"},
      {"encoded surrogate passes the structural test", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"five-byte lead with its four continuations passes", "\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"},
      {"six-byte lead with its five continuations passes", "\xFC\x84\x80\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一网页正文解码(c.body), c.expected) << c.label;
}

// --- the escape conversion -------------------------------------------------------------------

TEST(EscapeConversion, EscapesBecomeCharacters) {
  // An escape is six bytes: the prefix and the four bytes after it, read as a signed hex number.
  // "+04e" is 0x4E, the letter N; "-001" is -1 and gives U+FFFD; "zzzz" reads as 0 and gives NUL.
  // The halves of a surrogate pair are converted one by one, so the character they stand for is
  // lost. Expected texts with a NUL need an explicit length, because a plain literal would end
  // there.
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"two escapes give 中文", R"(\u4e2d\u6587)", "中文"},
      {"é", R"(\u00e9)", "é"},
      {"capital hex digits", R"(\u4E2D)", "中"},
      {"no backslash: unchanged", "plain 中文 text", "plain 中文 text"},
      {"surrogate pair gives two U+FFFD", R"(\ud83d\ude00)", "\uFFFD\uFFFD"},
      {"four non-hex characters give NUL", R"(\uzzzz)", std::string("\0", 1)},
      {"\\u0000 gives NUL", R"(a\u0000b)", std::string("a\0b", 3)},
      {"other escapes stay", R"(a\/b\n\"c\\)", R"(a\/b\n\"c\\)"},
      {"escape among text", R"(x\u4e2dy)", "x中y"},
      {"first code after NUL", R"(\u0001)", "\x01"},
      {"last code of the plane", R"(\uffff)", "\uFFFF"},
      {"private use just after the surrogates", R"(\ue000)", "\uE000"},
      {"signed form reads as its number", R"(\u+04e)", "N"},
      {"negative form is no character", R"(\u-001)", "\uFFFD"},
      {"a \\u cut short at the end stays", R"(ab\u4e)", R"(ab\u4e)"},
      {"a lone backslash at the end stays", "ab\\", "ab\\"},
      {"six bytes that would cut a character in two stay", "\\u]Ě͛x", "\\u]Ě͛x"},
      {"non-hex ASCII after a cut-off escape still converts", "\\u]Ě\\uzzzz", std::string("\\u]Ě\0", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一un编码转换(c.in), c.out) << c.label;
}

TEST(EscapeConversion, CodeOfOneEscape) {
  struct Case {
    const char* label;
    std::string in;
    int64_t code;
  } cases[] = {
      {"ordinary", R"(\u4e2d)", 0x4e2d},
      {"capitals", R"(\uFFFF)", 0xFFFF},
      {"not hex", R"(\uzzzz)", 0},
      {"nothing after the prefix", R"(\u)", 0},
      {"every leading backslash and u is stripped", R"(\u\uu12)", 0x12},
      {"half hex", R"(\u12zz)", 0},
      {"0x prefix is not hex", R"(\u0x12)", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(模具一一un编码转换2(c.in), c.code) << c.label;
}

// --- the random draw and the browser identity ---------------------------------------------------------

TEST(RandomDraw, StaysInRangeAndNEqualsOneGivesZero) {
  EXPECT_EQ(模具一一去重字典随机数(1), 0);
  for (int64_t n : {2, 10, 44, 50, 999}) {
    // With a fair draw, 300 equal results are practically impossible even for n = 2, where the
    // chance is 2 to the power of -299. The check finds a stuck generator, not an uneven one.
    std::set<int64_t> seen;
    for (int i = 0; i < 300; ++i) {
      int64_t v = 模具一一去重字典随机数(n);
      ASSERT_GE(v, 0) << n;
      ASSERT_LT(v, n) << n;
      seen.insert(v);
    }
    EXPECT_GT(seen.size(), 1u) << "draws for n=" << n << " never vary";
  }
}

// A User-Agent as browsers write it: "Mozilla/5.0 (system) product/version ...", printable
// ASCII with blanks between its products.
TEST(UserAgent, SettingIsOneWellFormedCurrentBrowserAndTheFingerprintNamesIt) {
  // Kept as a named reference because the match object below holds iterators into this string; it
  // must outlive them.
  const std::string& ua = 设置().用户代理一文本;
  EXPECT_TRUE(std::regex_match(ua, std::regex(R"(Mozilla/5\.0 \([^()]+\)( [A-Za-z]+/[0-9.]+( \([^()]+\))?)+)"))) << ua;
  std::smatch chrome;
  // Asserted because the captured number is used next: std::stoi would throw on an empty capture.
  // A User-Agent with "Chrome/140." must go with a fingerprint holding "Chrome140,0,0,0", so the
  // two have to be changed together.
  ASSERT_TRUE(std::regex_search(ua, chrome, std::regex(R"(Chrome/([0-9]+)\.)"))) << ua;
  EXPECT_GE(std::stoi(chrome[1].str()), 140) << "a current browser";
  EXPECT_NE(浏览器指纹().find("\"browser\":\"Chrome" + chrome[1].str() + ",0,0,0\""), std::string::npos)
      << 浏览器指纹();
}

// --- taking addresses apart ----------------------------------------------------------------

// Addresses are taken apart by hand when they have the plain form of media addresses, else by
// libcurl's parser: the two must agree wherever the hand-made one answers, so that what is
// checked and asked for never depends on which one read it. Each case, and many variants of a
// media address with one character put in or changed, is read both ways.
TEST(AddressParts, TheHandMadeReadingAgreesWithTheParser) {
  auto same = [](const std::string& address) {
    网址各部 fast, slow;
    const bool fastOk = 拆分网址(address, fast), slowOk = 拆分网址经解析器(address, slow);
    EXPECT_EQ(fastOk, slowOk) << address;
    // When either reading refuses the address there are no parts worth comparing. Two refusals
    // count as agreement, and a refusal by one alone has already been reported above.
    if (!fastOk || !slowOk) return;
    EXPECT_EQ(std::make_tuple(fast.方案, fast.主机, fast.端口, fast.路径, fast.查询),
              std::make_tuple(slow.方案, slow.主机, slow.端口, slow.路径, slow.查询))
        << address;
  };
  // The list does not say which addresses are valid, only that both readings must treat them
  // alike. A change to the hand-made reading that accepts or refuses more than the parser does
  // fails here.
  const std::string cases[] = {
      "https://wx1.sinaimg.cn/large/006abc1ly1h8u.jpg",
      "http://wx1.sinaimg.cn/large/a.jpg",
      "https://wx1.sinaimg.localhost:8443/large/a.jpg",
      "https://f.video.weibocdn.com/o0/abc.mp4?label=mp4_720p&template=1280x720.25.0&media_id=4851&tp=8x8A3El:YTkl0eM8"
      "&us=0&ori=1&bf=4&ot=h&lp=00002g2nRp&ps=mZ6WB&uid=3ZoTIp&ab=,8013-g0&Expires=1700000000&ssig=AbC%2Bd%2F&KID="
      "unistore,video",
      "https://WX1.Sinaimg.CN/large/a.jpg",
      "HTTPS://wx1.sinaimg.cn/large/a.jpg",
      "https://wx1.sinaimg.cn",
      "https://wx1.sinaimg.cn?x=1",
      "https://wx1.sinaimg.cn:443/a.jpg",
      "https://wx1.sinaimg.cn:0443/a.jpg",
      "https://wx1.sinaimg.cn:/a.jpg",
      "https://wx1.sinaimg.cn:65536/a.jpg",
      "https://wx1.sinaimg.cn:99999999999/a.jpg",
      "https://127.0.0.1/a.jpg",
      "https://0x7f.1/a.jpg",
      "https://127.1/a.jpg",
      "https://wx1..sinaimg.cn/a.jpg",
      "https://wx1.sinaimg.cn./a.jpg",
      "https://user@wx1.sinaimg.cn/a.jpg",
      "https://evil.example@wx1.sinaimg.cn/a.jpg",
      "https://wx1.sinaimg.cn/large/../../etc/passwd",
      "https://wx1.sinaimg.cn/large/./a.jpg",
      "https://wx1.sinaimg.cn/large/%2e%2e/a.jpg",
      "https://wx1.sinaimg.cn/large/a b.jpg",
      "https://wx1.sinaimg.cn/large/a.jpg#frag",
      "https://wx1.sinaimg.cn/large/a.jpg?x=%zz",
      "https://wx1.sinaimg.cn/large/a.jpg?a=1?b=2",
      "https://wx1.sinaimg.cn\\large\\a.jpg",
      "https://[::1]/a.jpg",
      "ftp://wx1.sinaimg.cn/a.jpg",
      "https:///a.jpg",
      "//wx1.sinaimg.cn/a.jpg",
      "",
  };
  for (const std::string& address : cases) same(address);
  const std::string base = "https://wx1.sinaimg.localhost:8443/large/006abc.jpg?Expires=17&ssig=a%2Bb";
  const std::string inserts[] = {".", "/", ":", "@", "?", "#", "%", "%2e", "..", "A", "0", " ", "\\", "[", "\x7f", "é"};
  // The loop runs one step past the last character so that pieces are also appended;
  // substr(base.size()) is valid and empty. Replacing needs a character to replace, and substr(at
  // + 1) would throw at that last step. With 73 characters and 16 pieces this makes 1184
  // insertions and 1168 replacements. At the first digit of the port, for example, "0" gives
  // :08443 when put in and :0443 when it replaces the 8.
  for (size_t at = 0; at <= base.size(); ++at)
    for (const std::string& piece : inserts) {
      same(base.substr(0, at) + piece + base.substr(at));
      if (at < base.size()) same(base.substr(0, at) + piece + base.substr(at + 1));
    }
}
