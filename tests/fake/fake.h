// A fake of the service for tests: an HTTPS server on a free 127.0.0.1 port that stands in
// for the site, mobile and picture hosts under the names weibo.localhost, m.weibo.localhost,
// sinaimg.localhost and their sub-domains, and for the sign-in hosts (passport.weibo.localhost,
// login.sinacn.localhost) (the program's HTTP client sends every name ending in ".localhost"
// to the loopback address). Its certificate is made at start by a
// CA of its own, whose PEM file is what KELOMI_CA_FILE names.
//
// It answers from a route table (a path, or a path with its exact query, to one answer or
// a sequence of answers; or a path prefix), serves the project's fixtures under
// tests/fixtures/ with "@PORT@" filled in, and records every request it receives.
//
//   fake::Service svc;                          // listening once constructed
//   svc.serveFixtureAccount();                  // profile, name page, timeline, detail, media
//   svc.answer("/n/abc", {.status = 404});      // routes of the test's own
//   auto env = svc.env();                       // host settings and CA file for the program
//   svc.requestsTo("/n/abc").size();            // what arrived
//
// The program reads its settings once per process, so a test that calls the program's
// functions in-process uses fake::shared(), which starts one service for the process and
// exports its env() into the process environment before returning; call it before anything
// reads the settings (first thing in the test, or in a SetUpTestSuite). It is stopped when
// the GoogleTest run ends.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace fake {

// The account of the fixture files.
inline const std::string kUid = "1669879400";
inline const std::string kName = "示例摄影师";

// The account of the 2026-form fixtures.
inline const std::string k2026Uid = "7712345678";
inline const std::string k2026Name = "今日摄影";
// Its twelve-picture post, long post, and the picture whose original size is refused.
inline const std::string k2026TwelveMid = "5265920725352452";
inline const std::string k2026LongMid = "5265407342542853";
inline const std::string k2026NoLargePath = "/large/008aaa1ly1i00a02.jpg";

// The cookie that the gated and login-only modes accept as a user's login, as a browser's
// Cookie header would show it.
inline const std::string kLoginCookie = "SUB=_2A25LoginOfTheTestUser; SUBP=0033WrSXqPxfM725Ws9jqgMF55529P9D9WLogin";
// The test user whom that cookie and the QR login log in: api/config and the site's
// get_config name this uid, and its profile (container 100505 + uid) is always served.
inline const std::string kUserUid = "5551234567";
inline const std::string kUserName = "扫码用户";

// How the fake gates its pages, as the service does today.
enum class Gate {
  open,       // answers everyone, as the service did before it asked for cookies
  gated,      // without a visitor or login cookie, the container interface answers 432 and
              // name and detail pages redirect to the visitor page; visitor cookies wear out
              // after a few requests; media want a Referer of the service's sites
  blocked,    // 432 to every page request, whatever it carries
  loginOnly,  // as gated, but the visitor handshake fails: only the login cookie opens it
  loginWall,  // as gated, and a visitor sees the first timeline page only (as since October
              // 2026): a later page or any since_id redirects to the sign-in page; the
              // picture wall of the site and single posts (statuses/show) stay open
};

// The account of serveWallAccount(): three timeline pages (the third empty), fifteen picture
// posts and two video posts among its twenty.
inline const std::string kWallUid = "6600112233";
inline const std::string kWallName = "墙内摄影";
// How the last page of its picture wall ends (the service's form was not captured).
enum class WallEnd { zero, empty, repeated, emptyList };

// One answer of the fake.
struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=utf-8";
  std::map<std::string, std::string> headers;  // extra headers, e.g. {"Location", url}
  int delayMs = 0;                             // pause before the answer starts
  long long cutAfter = -1;                     // announce the whole body but send only this many bytes, then close
  size_t chunkBytes = 0;                       // slow body: send the body this many bytes at a time...
  int chunkPauseMs = 0;                        // ...pausing this long between pieces
  bool mediaBody = false;                      // the body is mediaBody(path) of the request (for prefix routes)
  bool refererRequired = false;                // 403 unless the Referer is one of the service's sites (videos)
  long long streamBytes = -1;                  // a body this long (the body, or it repeated), made as sent...
  bool chunked = false;                        // ...in chunks, without announcing its length
  bool signedExpiry = false;                   // 403 once the address's Expires has passed (signed videos)
};

// One item of a desktop post answer's playback_list.
struct Playback {
  std::string label;         // meta.label ("mp4_1080p"); "" leaves meta's labels out
  std::string qualityLabel;  // meta.quality_label ("1080p", "4K")
  int qualityIndex = 0;      // meta.quality_index, 0 leaves it out
  int width = 0, height = 0;
  long long bitrate = 0;
  std::string path;       // of its file on the video host ("/o0/...mp4")
  int type = 1;           // play_info.type: 1 a video, 3 a thumbnail sprite
  long long expires = 0;  // its address's Expires (Unix seconds); 0 for an hour from now
};

// One request as the fake received it.
struct Request {
  std::string method;      // "GET" or "POST"
  std::string body;        // the request body (a POST's form)
  std::string host;        // the Host header ("m.weibo.localhost:PORT")
  std::string serverName;  // the TLS server name the client asked for
  std::string path;        // decoded path
  std::string target;      // path and query as sent, still percent-encoded
  std::string query;       // raw query, "" when none
  std::multimap<std::string, std::string> headers;
  int remotePort = 0;  // the client's port of the connection it came on
  // The value of a header ("" when absent); names are matched without regard to case.
  std::string header(const std::string& name) const;
};

// Which domains the hosts are named under.
enum class Domains {
  one,    // every host under weibo.localhost, the visitor's cookies for all of them
  apart,  // the mobile and visitor hosts under weibocn.localhost, apart from the site, as the
          // service's mobile site is: the visitor's cookies are the mobile domain's
};

class Service {
 public:
  // Makes the CA and certificate, binds a free 127.0.0.1 port and starts serving.
  explicit Service(Domains domains = Domains::one);
  // Stops serving (slow answers in progress are cut off) and removes the CA file.
  ~Service();
  // Stops serving now; the destructor does it too.
  void stop();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const;
  // Path of the PEM file of the fake's CA (for KELOMI_CA_FILE).
  std::string caFile() const;
  std::string siteHost() const;     // "weibo.localhost:PORT"
  std::string mobileHost() const;   // "m.weibo.localhost:PORT" (apart: "m.weibocn.localhost:PORT")
  std::string imageHost() const;    // "sinaimg.localhost:PORT"
  std::string visitorHost() const;  // "visitor.passport.weibo.localhost:PORT" (apart: weibocn)
  std::string videoHost() const;    // "weibocdn.localhost:PORT" (videos on f.video.weibocdn.localhost)
  // "passport.weibo.localhost:PORT", the site's sign-in host: the sign-in page, the QR code,
  // the first and last hops of a login, and the desktop visitor door.
  std::string passportHost() const;
  std::string loginHost() const;  // "login.sinacn.localhost:PORT", the login's middle hop
  // "passport.weibo.localhost:PORT" (apart: weibocn), the mobile site's sign-in host: the
  // login's third hop, and the host of the address that a QR code holds for the phone.
  std::string mobilePassportHost() const;
  std::string elsewhereHost() const;  // "elsewhere.localhost:PORT", a host of nobody's (see qrHopElsewhere)
  // KELOMI_SITE_HOST, KELOMI_MOBILE_HOST, KELOMI_IMAGE_HOST, KELOMI_VIDEO_HOST,
  // KELOMI_VISITOR_HOST, KELOMI_PASSPORT_HOST, KELOMI_LOGIN_HOST and KELOMI_CA_FILE for the
  // program.
  std::map<std::string, std::string> env() const;
  // "https://" + host + target, e.g. url(svc.mobileHost(), "/n/abc").
  static std::string url(const std::string& host, const std::string& target);

  // Answers a target: "/path" matches that path whatever its query; "/path?query" matches
  // only that exact raw query, and wins over the path alone. A "since_id" field of the
  // request's query is left out of the match, as the service pages by "page" as well.
  void answer(const std::string& target, Answer answer);
  // Like answer(), but the n-th request gets the n-th answer; the last one repeats.
  void answerSequence(const std::string& target, std::vector<Answer> answers);
  // Answers every path that begins with prefix (the longest prefix wins; exact targets first).
  void answerPrefix(const std::string& prefix, Answer answer);
  // Gates the pages (open until set; reset() opens them again). A visitor cookie is
  // accepted for visitorUses page requests, then refused, so that it must be renewed.
  void setGate(Gate gate, int visitorUses = 4);
  // Answers 418 ("too many requests") to the next request of this target, once.
  void tooManyOnce(const std::string& target);
  // Further Set-Cookie lines that the handshake's incarnate answer sends before its own
  // cookies, and whether it then says success (false: it fails after setting them).
  void visitorSetsCookies(std::vector<std::string> setCookieLines, bool succeeds = true);
  // The handshake's incarnate answer names its SUB and SUBP in its body only, with no
  // Set-Cookie line for them (as the service sometimes does).
  void visitorCookiesInBodyOnly();
  // The login cookie (kLoginCookie) and the SUBs of the QR login's hops are no longer taken:
  // they open nothing, and api/config says "login":false to them (reset() takes it back).
  void loginCookieExpires();
  // Visitor cookies the handshake has handed out so far.
  int visitorCookiesIssued() const;
  // Visitor cookies the desktop door (the passport host's visitor/genvisitor2) has handed out.
  int desktopVisitorCookiesIssued() const;
  // Refuses the next n TLS handshakes, so those requests fail before any answer.
  void failConnections(int n);
  // Routes the fixture account: its profile (container 100505 + uid), its name page (/n/ +
  // kName), timeline pages 1 and 2 and the end answer for page 3 (container 107603 + uid),
  // the detail page of the 12-picture post, and every "/large/" and "/media/" path (the body
  // is mediaBody(path), as image/jpeg).
  void serveFixtureAccount();
  // Routes the account of today's answers (tests/fixtures/*-2026*): its timeline pages 1 and 2
  // and the end answer (container 107603 + k2026Uid), statuses/show of its twelve-picture post,
  // its nine-picture detail page, statuses/extend of its long post, pictures under "/large/"
  // and "/mw2000/" (but for one whose "/large/" answers 404), live clips under "/media/", and
  // signed videos under "/o0/" that want the service's Referer.
  void serve2026Account();
  // Routes the wall account (kWallUid): its timeline pages 1 to 3 (each post's bid is the one
  // its mid gives), statuses/show of every post, the site's picture wall in pages of five
  // entries (entries without pid among them, live entries with their clip), ending as 'end'
  // says, its video wall (the live photo's post and the two video posts, in two pages), and
  // its media. Every picture post holds its number of pictures, the sixth three.
  void serveWallAccount(WallEnd end = WallEnd::zero);
  // A desktop post answer (the site's ajax/statuses/show, "ok":1 beside the post's fields) of post
  // mid/bid by account uid: its first video in page_info, the others in mix_media_info, each
  // with its playback_list (signed addresses on the video host), and its pictures in pic_infos,
  // each pid with the path of its original on the picture host.
  std::string desktopPost(const std::string& mid, const std::string& bid, const std::string& uid,
                          const std::vector<std::vector<Playback>>& videos,
                          const std::vector<std::pair<std::string, std::string>>& pictures = {}) const;
  // The desktop answers of the 2026 account's two video posts (serve2026Account() serves the
  // rest): "一段视频" lists a sprite first, 4K, 1080p, 720p (the mobile answer's file) and a "480p"
  // that is the 720p file again; "两段视频" lists each of its two videos at 1080p and 720p. Video
  // addresses expire an hour from now (past it their host answers 403).
  void serve2026Desktop();
  // Serves the hot comments of post mid on both lists: 'count' comments, 20 a page (the site's
  // buildComments paged by max_id, the mobile host's comments/hotflow by max_id and max_id_type).
  // Comment n is by "评论者n" (uid 6000000000 + n), says "第n条评论" (the first "第1条评论 &amp; 图"),
  // is liked n times and was written on 2026-11-02 at 10:00 plus n minutes; comment 1 has a picture
  // (/large/cmt1.jpg), comment 3 two replies, the second with a picture (/large/cmt3r2.jpg).
  // siteList false: the site's list answers 500, only the mobile one serves them.
  void serveComments(const std::string& mid, int count, bool siteList = true);
  // Comments are shown to logged-in users only: the site's list answers "ok":-100, the mobile
  // host's redirects to the sign-in page.
  void commentsNeedLogin(bool on);
  // Forgets every route (unanswered targets get 404 with an empty body) and the request log,
  // turns every switch below off and forgets the codes, tokens and cookies handed out; the
  // onQrCode() listener stays.
  void reset();

  // --- the login by QR code, always served on the passport host ---------------------------
  // GET /sso/signin sets the cookie X-CSRF-TOKEN; GET /sso/v2/qrcode/image, with that value as
  // the header x-csrf-token, hands out a code; /sso/v2/qrcode/check says 50114001 (not
  // scanned), 50114002 (scanned), 50114003 (expired), 50114004 (unknown code) or 20000000 with
  // data.url, the first of the hops, once the phone has confirmed. The hops, each a 302:
  //   passport host /sso/v2/login?alt=ALT-...      sets SCF SUB SUBP ALC ALF on .weibo.localhost
  //   login host /sso/v2/crossdomain?ticket=ST-... sets tgc on .sinacn.localhost
  //   mobile passport host /sso/crossdomain?ticket= sets SUB SSOLoginState ALF on the mobile domain
  //   passport host /sso/v2/pmproxy                  to the site's home, https://weibo.localhost:PORT/
  // Each ALT and ticket is taken once; another answers 400. A SUB of the hops logs in on the
  // hosts of the domain it was set for (both on every host with Domains::one), as kLoginCookie
  // does: every page opens, api/config and the site's ajax/config/get_config name kUserUid.
  std::string lastQrid() const;  // the last code handed out, "" when none
  // The address the phone opens for that code (the image's data= parameter, decoded).
  std::string lastQrAddress() const;
  // The phone scans, confirms, or the code wears out: each acts on the last code.
  void scanQr();
  void confirmQr();
  void expireQr();
  // The QR image answers this retcode with no data from now on (0: hands out codes again).
  void refuseQrImage(int retcode);
  // The login host sends the next hop to elsewhereHost() instead of the mobile passport host
  // (which answers 200 and sets nothing).
  void qrHopElsewhere(bool on);
  // The hops complete, but their SUBs then log nothing in (api/config says "login":false).
  void qrLoginRejected(bool on);
  // The check requests received so far.
  int qrChecks() const;
  // Called with the phone's address each time the QR image hands out a code, on the thread of
  // that request (outside the service's lock).
  void onQrCode(std::function<void(const std::string& address)> listener);

  // --- the desktop site -------------------------------------------------------------------
  // GET / of the site host answers a page that sets XSRF-TOKEN (host-only) and SINAGLOBAL (for
  // .weibo.localhost). The desktop visitor door: POST /visitor/genvisitor2 on the passport
  // host answers a SUB and SUBP in visitor_gray_callback(...), and GET
  // /visitor/visitor?a=crossdomain&s=SUB&sp=SUBP sets them for .weibo.localhost. Under the
  // gated modes the site takes such a SUB like a visitor's; the mobile host takes it as no
  // visitor cookie at all, but for its timelines, which answer it with the login wall.
  // The XSRF-TOKEN values the site's home has handed out, in order.
  std::vector<std::string> xsrfTokensIssued() const;
  // Every /ajax/ request of the site must carry the header X-XSRF-TOKEN equal to its
  // XSRF-TOKEN cookie, a value the home handed out; otherwise 403 {"ok":0,"message":"Forbidden"}.
  void requireXsrf(bool on);
  // The site's /ajax/ (but get_config) answers 200 {"ok":-100,"url":".../login.php?url=..."} to
  // a request that carries neither a login nor a desktop visitor SUB: the mobile handshake's
  // cookies no longer open it.
  void siteRefusesMobileVisitor(bool on);
  // The picture and video walls answer that same ok:-100 until the request carries a
  // SINAGLOBAL cookie that the site's home handed out.
  void wallNeedsHome(bool on);

  // Every request received so far, in order of arrival.
  std::vector<Request> requests() const;
  // The requests whose decoded path equals path.
  std::vector<Request> requestsTo(const std::string& path) const;
  void clearRequests();
  // How many handshakes failConnections() has refused so far.
  int refusedConnections() const;

  // A file of tests/fixtures/ with "@PORT@" replaced by this service's port.
  std::string fixture(const std::string& name) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A plain-HTTP listener on a free 127.0.0.1 port: what a network eavesdropper would see of
// a request sent in clear. It answers every GET with 200 and records it.
class PlainListener {
 public:
  PlainListener();
  ~PlainListener();
  PlainListener(const PlainListener&) = delete;
  PlainListener& operator=(const PlainListener&) = delete;
  int port() const { return port_; }
  std::vector<Request> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> log_;
};

// An HTTP CONNECT proxy on a free 127.0.0.1 port (tests/fake/proxy.cpp). Whatever host a
// CONNECT names, it tunnels to that port of 127.0.0.1 (the fake's names all end in
// ".localhost"), so it reaches nothing beyond this machine; it serves a bounded number of
// connections, each on a thread of its own, and records every request line it receives.
class ConnectProxy {
 public:
  // How it answers a CONNECT it would tunnel: by tunnelling, or as a proxy that will not.
  enum class Answer {
    tunnel,
    redirect,     // 302 to another address
    closeAtOnce,  // closes the connection without a word
    refuse,       // 503 Service Unavailable
  };
  // credentials: "user:password" that a CONNECT must carry as Basic Proxy-Authorization, or
  // "" to take every CONNECT; one without them is answered 407.
  explicit ConnectProxy(std::string credentials = "", Answer answer = Answer::tunnel);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;
  int port() const { return port_; }
  // One CONNECT it tunnelled: the "host:port" asked for, and the local port of its own
  // connection to 127.0.0.1 (what the far end sees as the client's port).
  struct Tunnel {
    std::string target;
    int outPort = 0;
  };
  std::vector<Tunnel> tunnels() const;
  // Every request line received ("CONNECT host:port HTTP/1.1", or another method's), tunnelled or not.
  std::vector<std::string> requestLines() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// The one service of this process, started on first use, with env() exported into the
// process environment (overwriting what was there). Its domains are Domains::one, or apart
// when the environment says KELOMI_FAKE_DOMAINS=apart.
Service& shared();

// A file of tests/fixtures/ with "@PORT@" replaced by port (for tests without a server).
std::string fixture(const std::string& name, int port);
// The bytes that serveFixtureAccount() answers for a media path: distinct per path. A video of
// the video host ("/o0/...") is an MP4 (mp4Body) whose size its path tells: "2160" or "4k" in it
// 3840x2160, "1080" 1920x1080, else 1280x720.
std::string mediaBody(const std::string& path);
// A small MP4: ftyp, a moov whose mvhd says 'seconds' and whose tracks are a sound track and then
// a video track of that size (so only the handler tells them apart), and an mdat holding 'tag'.
std::string mp4Body(int width, int height, double seconds, const std::string& tag);
// The value in that many bytes, most significant first, as MP4 headers write numbers.
std::string bigEndian(unsigned long long value, int bytes);
// One MP4 box: its 32-bit size, its four-letter type, its content.
std::string box(const std::string& type, const std::string& content);

}  // namespace fake
