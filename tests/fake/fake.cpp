// The fake service: certificate making, the route table, the request log and the server.
#include "tests/fake/fake.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/core.h"
#include "tests/support/support.h"
#include "weibo/weibo.h"

namespace fake {
namespace {

// --- certificate making -------------------------------------------------------------

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fake service: ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer == nullptr) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name,
                 "DNS:weibo.localhost,DNS:*.weibo.localhost,DNS:m.weibo.localhost,"
                 "DNS:sinaimg.localhost,DNS:*.sinaimg.localhost,DNS:*.passport.weibo.localhost,"
                 "DNS:*.qr.weibo.localhost,DNS:weibocn.localhost,DNS:*.weibocn.localhost,"
                 "DNS:*.passport.weibocn.localhost,DNS:sinacn.localhost,DNS:*.sinacn.localhost,"
                 "DNS:elsewhere.localhost,"
                 "DNS:weibocdn.localhost,DNS:*.weibocdn.localhost,DNS:*.video.weibocdn.localhost");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

void writePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "CA file");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

// --- routes ---------------------------------------------------------------------------

struct Route {
  std::vector<Answer> answers;
  size_t served = 0;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The names the fake answers under beside the site's, mobile and media hosts.
const std::string kSiteName = "weibo.localhost";
const std::string kPassportName = "passport.weibo.localhost";
const std::string kLoginName = "login.sinacn.localhost";
const std::string kElsewhereName = "elsewhere.localhost";
const char* const kJson = "application/json; charset=utf-8";

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A moment as Set-Cookie writes it ("Fri, 01-Jan-2100 00:00:00 GMT"), from Unix seconds
// after 1970 (the civil calendar from a day count, as in Howard Hinnant's days_from_civil).
std::string cookieDate(long long seconds) {
  static const char* const weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long long days = seconds / 86400, rest = seconds % 86400;
  const long long z = days + 719468, era = z / 146097, dayOfEra = z - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long shifted = (5 * dayOfYear + 2) / 153;  // months from March
  const long long day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  // Every field fits an int, whose format every printf takes (MinGW's may not take long long's).
  std::snprintf(text, sizeof text, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", weekdays[days % 7], static_cast<int>(day),
                months[month - 1], static_cast<int>(year), static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

// A text for a JSON string with its slashes escaped, as the service writes addresses.
std::string jsonSlashes(const std::string& text) { return 全部替换(text, "/", "\\/"); }

// The name a request was sent to, without its port.
std::string hostName(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  return host.substr(0, host.rfind(':'));
}

// True when a host name is a domain or one of its sub-domains.
bool within(const std::string& name, const std::string& domain) {
  return name == domain || (name.size() > domain.size() && name.ends_with("." + domain));
}

void redirect(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
}

void badRequest(httplib::Response& res) {
  res.status = 400;
  res.set_content("<html><body>400 Bad Request</body></html>", "text/html; charset=utf-8");
}

}  // namespace

std::string Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return "";
}

struct Service::Impl {
  testsupport::TempDir dir;
  Key caKey, key;
  Cert ca, cert;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  std::string mobileDomain = "weibo.localhost";  // of the mobile and visitor hosts and the visitor's cookies

  mutable std::mutex mutex;  // guards everything below
  std::map<std::string, Route> exact;
  std::map<std::string, Answer> prefixes;
  std::vector<Request> log;
  int failNext = 0;
  int refused = 0;
  Gate gate = Gate::open;
  int visitorUses = 4;
  std::map<std::string, int> visitorSubs;  // SUB values handed out, to the requests they served
  std::set<std::string> tids;              // handshake ids handed out
  std::set<std::string> tooMany;           // targets answered 418 once
  std::vector<std::string> visitorExtra;   // further Set-Cookie lines of the incarnate answer
  bool visitorSucceeds = true;             // whether the incarnate answer then says success
  bool visitorBodyOnly = false;            // SUB and SUBP in the incarnate answer's body only
  bool loginExpired = false;               // the login cookie is no longer taken

  // The login by QR code and its hops.
  enum class QrState { waiting, scanned, confirmed, expired };
  struct Qr {
    QrState state = QrState::waiting;
    std::string alt;  // the first hop's ticket, once confirmed
  };
  struct Chain {        // one login going through its hops
    long long n = 0;    // its number, in the SUBs it sets
    long long alf = 0;  // the Unix second its ALF cookie names
  };
  std::map<std::string, Qr> qrs;  // codes handed out
  std::string lastQrid, lastQrAddress;
  std::set<std::string> csrfTokens;  // X-CSRF-TOKEN values of the sign-in page
  int qrRefusal = 0;                 // the retcode the QR image answers with, 0 to hand out codes
  bool hopElsewhere = false;         // the login host's hop goes to elsewhere.localhost
  bool qrRejected = false;           // the hops' SUBs log nothing in
  int qrChecks = 0;
  std::set<std::string> alts;                    // first hops' tickets handed out and not yet used
  std::map<std::string, Chain> tickets;          // later hops' tickets, to the login they carry
  std::map<std::string, std::string> loginSubs;  // SUB values of the hops, to the domain they were set for
  std::function<void(const std::string&)> qrListener;
  // Numbers the SUBs the hops and the desktop door make; reset() keeps it, so that a cookie
  // kept from an earlier test never matches a later one.
  long long serial = 0;

  // The desktop site.
  struct DesktopVisitor {
    std::string subp;
    int uses = 0;  // page requests it served
  };
  std::map<std::string, DesktopVisitor> desktopSubs;  // SUB values of the desktop door
  std::vector<std::string> xsrfIssued;                // XSRF-TOKEN values of the home page
  std::set<std::string> sinaglobals;                  // SINAGLOBAL values of the home page
  bool xsrfRequired = false;
  bool mobileVisitorRefused = false;
  bool homeNeeded = false;
  struct Comments {
    int count = 0;
    bool siteList = true;
  };
  std::map<std::string, Comments> comments;  // by the post's mid
  bool commentsLogin = false;
  std::mt19937_64 random{std::random_device{}()};

  std::condition_variable wake;  // cut short the pauses of slow answers on shutdown
  bool stopping = false;

  // Waits ms unless the service stops first; false when it is stopping.
  bool pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  // True when a test routed this path itself.
  bool routed(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return exact.count(path) > 0;
  }

  Answer pick(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string query = withoutSinceId(req.target);
    std::vector<std::string> keys;
    if (!query.empty()) keys.push_back(req.path + "?" + query);
    keys.push_back(req.path);
    for (const std::string& key : keys) {
      auto it = exact.find(key);
      if (it == exact.end()) continue;
      Route& route = it->second;
      size_t index = std::min(route.served++, route.answers.size() - 1);
      return route.answers[index];
    }
    const Answer* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [prefix, answer] : prefixes) {
      if (req.path.rfind(prefix, 0) == 0 && prefix.size() >= bestLength) {
        best = &answer;
        bestLength = prefix.size();
      }
    }
    if (best != nullptr) {
      Answer a = *best;
      if (a.mediaBody) a.body = mediaBody(req.path);
      return a;
    }
    Answer none;
    none.status = 404;
    return none;
  }

  void record(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.body = req.body;
    r.host = req.get_header_value("Host");
    if (req.ssl != nullptr) {
      const char* sni = SSL_get_servername(req.ssl, TLSEXT_NAMETYPE_host_name);
      if (sni != nullptr) r.serverName = sni;
    }
    r.path = req.path;
    r.target = req.target;
    size_t q = req.target.find('?');
    r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    r.remotePort = req.remote_port;
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(std::move(r));
  }

  // The query of a target without its since_id field.
  static std::string withoutSinceId(const std::string& target) {
    size_t q = target.find('?');
    if (q == std::string::npos) return "";
    std::string out;
    for (const std::string& pair : 切分(target.substr(q + 1), "&"))
      if (pair.rfind("since_id=", 0) != 0) out += (out.empty() ? "" : "&") + pair;
    return out;
  }

  // Every value of a cookie in the request's Cookie header (one per domain that set it).
  static std::vector<std::string> cookies(const httplib::Request& req, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& piece : 切分(req.get_header_value("Cookie"), ";")) {
      std::string p = 去空白(piece);
      if (p.rfind(name + "=", 0) == 0) out.push_back(p.substr(name.size() + 1));
    }
    return out;
  }

  static std::string cookie(const httplib::Request& req, const std::string& name) {
    std::vector<std::string> values = cookies(req, name);
    return values.empty() ? "" : values.front();
  }

  std::string at(const std::string& name) const { return name + ":" + std::to_string(port); }
  bool onSite(const httplib::Request& req) const { return hostName(req) == kSiteName; }
  bool onMobile(const httplib::Request& req) const { return hostName(req) == "m." + mobileDomain; }

  // A random text of letters and digits. Locked.
  std::string token(size_t length) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) out += letters[random() % letters.size()];
    return out;
  }

  // True when the request carries a login that is still taken on its host: the login cookie,
  // or a SUB of the login's hops sent to a host of the domain it was set for. Locked.
  bool loginCookie(const httplib::Request& req) const {
    if (loginExpired) return false;
    for (const std::string& sub : cookies(req, "SUB")) {
      if (!sub.empty() && kLoginCookie.find("SUB=" + sub + ";") == 0) return true;
      auto it = loginSubs.find(sub);
      if (it != loginSubs.end() && !qrRejected && within(hostName(req), it->second)) return true;
    }
    return false;
  }

  // True when the request carries a SUB of the desktop visitor door. Locked.
  bool desktopVisitor(const httplib::Request& req) const {
    for (const std::string& sub : cookies(req, "SUB"))
      if (desktopSubs.count(sub) > 0) return true;
    return false;
  }

  // True when the request's cookies open the gate; counts a visitor cookie's use. A SUB of the
  // desktop door is a visitor's on the site only. Locked.
  bool cookieOpens(const httplib::Request& req) {
    if (loginCookie(req)) return true;
    // The service refuses SUB without SUBP.
    if (cookie(req, "SUBP").empty() || (gate != Gate::gated && gate != Gate::loginWall)) return false;
    for (const std::string& sub : cookies(req, "SUB")) {
      if (auto it = visitorSubs.find(sub); it != visitorSubs.end()) return it->second++ < visitorUses;
      if (auto it = desktopSubs.find(sub); it != desktopSubs.end() && onSite(req))
        return it->second.uses++ < visitorUses;
    }
    return false;
  }

  // Answers a page request as the gated service would, when it refuses it; false to go on.
  bool gateRefuses(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string& path = req.path;
    bool container = path == "/api/container/getIndex";
    bool page = container || path.rfind("/n/", 0) == 0 || path.rfind("/detail/", 0) == 0 ||
                path.rfind("/statuses/", 0) == 0 || path.rfind("/ajax/", 0) == 0;
    bool media = path.rfind("/large/", 0) == 0 || path.rfind("/media/", 0) == 0 || path.rfind("/mw2000/", 0) == 0 ||
                 path.rfind("/o0/", 0) == 0;
    if (page && gate == Gate::blocked) {
      res.status = 432;
      return true;
    }
    auto loginWall = [&] {
      redirect(res,
               "https://" + at(kPassportName) + "/sso/signin?entry=wapsso&source=wapsso&url=" + 百分号编码(req.target));
      return true;
    };
    // The login wall: visitors see the first timeline page only.
    if (container && gate == Gate::loginWall && !loginCookie(req) &&
        (req.get_param_value("page") != "1" || req.has_param("since_id")))
      return loginWall();
    // The desktop door's cookies are no visitor's on the mobile timelines: they meet the login
    // wall there (elsewhere on the mobile host they count as no cookie at all).
    const std::string containerId = req.get_param_value("containerid");
    const bool timeline = containerId.rfind("107603", 0) == 0 || containerId.rfind("107803", 0) == 0 ||
                          containerId.rfind("231567", 0) == 0;
    if (container && timeline && (gate == Gate::gated || gate == Gate::loginWall) && onMobile(req) &&
        !loginCookie(req) && desktopVisitor(req)) {
      bool mobileVisitor = false;
      for (const std::string& sub : cookies(req, "SUB")) mobileVisitor = mobileVisitor || visitorSubs.count(sub) > 0;
      if (!mobileVisitor) return loginWall();
    }
    if (page && gate != Gate::open && !cookieOpens(req)) {
      if (container) {
        res.status = 432;
      } else {
        res.status = 302;
        res.set_header("Location", "https://passport.weibo.localhost:" + std::to_string(port) +
                                       "/visitor/visitor?entry=miniblog&a=enter&url=" + 百分号编码(req.target));
      }
      return true;
    }
    std::string target = req.path + (req.target.find('?') == std::string::npos ? "" : "?" + withoutSinceId(req.target));
    if (page && tooMany.erase(target) > 0) {
      res.status = 418;
      return true;
    }
    if (media && gate != Gate::open && !ownReferer(req)) {
      res.status = 403;
      return true;
    }
    return false;
  }

  // True when the service's own Referer is on the request.
  bool ownReferer(const httplib::Request& req) const {
    std::string referer = req.get_header_value("Referer");
    return referer.rfind("https://m." + mobileDomain + ":" + std::to_string(port) + "/", 0) == 0 ||
           referer.rfind("https://weibo.localhost:" + std::to_string(port) + "/", 0) == 0;
  }

  // The visitor handshake: genvisitor hands out an id, incarnate turns it into cookies for
  // the mobile host's whole domain.
  void visitor(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string fail = "{\"retcode\":50120015,\"msg\":\"fail\"}";
    if (hostName(req) == kPassportName && desktopDoor(req, res, fail)) return;
    if (req.path == "/visitor/genvisitor" && req.method == "POST") {
      bool ok =
          gate != Gate::loginOnly && req.get_param_value("cb") == "gen_callback" && !req.get_param_value("fp").empty();
      std::string tid = "fake/tid+" + std::to_string(tids.size() + 1) + "=";
      if (ok) tids.insert(tid);
      std::string json = ok ? "{\"retcode\":20000000,\"msg\":\"succ\",\"data\":{\"tid\":\"" +
                                  全部替换(tid, "/", "\\/") + "\",\"new_tid\":true,\"confidence\":100}}"
                            : fail;
      res.set_content("window.gen_callback && gen_callback(" + json + ");", "application/javascript");
      return;
    }
    if (req.path == "/visitor/visitor" && req.get_param_value("a") == "incarnate") {
      bool known = tids.erase(req.get_param_value("t")) > 0;
      for (const std::string& line : known ? visitorExtra : std::vector<std::string>{})
        res.set_header("Set-Cookie", line);
      bool ok = known && visitorSucceeds;
      std::string json = fail;
      if (ok) {
        std::string sub = "_2A25Visitor" + std::to_string(visitorSubs.size() + 1);
        visitorSubs[sub] = 0;
        if (!visitorBodyOnly) {
          res.set_header("Set-Cookie", "SUB=" + sub + "; expires=Fri, 01-Jan-2100 00:00:00 GMT; path=/; domain=." +
                                           mobileDomain + "; httponly");
          res.set_header("Set-Cookie", "SUBP=0033WrSXqPxfM72-Ws9jqgMF55529P9D9W; path=/; domain=." + mobileDomain);
        }
        json = "{\"retcode\":20000000,\"msg\":\"succ\",\"data\":{\"sub\":\"" + sub + "\",\"subp\":\"0033\"}}";
      }
      res.set_content("window.cross_domain && cross_domain(" + json + ");", "application/javascript");
      return;
    }
    res.status = 404;
  }

  // The desktop visitor door of the passport host: genvisitor2 hands out a SUB and SUBP in its
  // body, crossdomain sets them for the site's domain. False for another request. Locked.
  bool desktopDoor(const httplib::Request& req, httplib::Response& res, const std::string& fail) {
    if (req.path == "/visitor/genvisitor2" && req.method == "POST") {
      std::string json = fail;
      if (gate != Gate::loginOnly && req.get_param_value("cb") == "visitor_gray_callback") {
        const std::string n = std::to_string(++serial);
        const std::string sub = "_2A25Desk" + n, subp = "0033Desk" + n;
        desktopSubs[sub] = DesktopVisitor{subp, 0};
        json = "{\"retcode\":20000000,\"msg\":\"succ\",\"data\":{\"tid\":\"" + token(24) + "\",\"sub\":\"" + sub +
               "\",\"subp\":\"" + subp + "\"}}";
      }
      res.set_content("visitor_gray_callback(" + json + ");", "application/javascript");
      return true;
    }
    if (req.path == "/visitor/visitor" && req.get_param_value("a") == "crossdomain") {
      auto it = desktopSubs.find(req.get_param_value("s"));
      if (it == desktopSubs.end() || it->second.subp != req.get_param_value("sp")) {
        res.set_content(fail, kJson);
        return true;
      }
      const std::string attributes =
          "; Expires=" + cookieDate(nowSeconds() + 365 * 86400LL) + "; Path=/; Domain=." + kSiteName + "; Secure";
      res.set_header("Set-Cookie", "SUB=" + it->first + attributes + "; HttpOnly");
      res.set_header("Set-Cookie", "SUBP=" + it->second.subp + attributes);
      res.set_content("{\"retcode\":20000000,\"msg\":\"succ\",\"data\":{}}", kJson);
      return true;
    }
    return false;
  }

  // The sign-in hosts: the QR login and the hops after it. False for a request of another
  // host or path.
  bool signIn(const httplib::Request& req, httplib::Response& res) {
    const std::string name = hostName(req);
    const std::string& path = req.path;
    const bool passport = name == kPassportName;
    if (passport && path == "/sso/v2/qrcode/image") {
      qrImage(req, res);
      return true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (passport && path == "/sso/signin") {
      const std::string csrf = token(32);
      csrfTokens.insert(csrf);
      res.set_header("Set-Cookie", "X-CSRF-TOKEN=" + csrf + "; Path=/");
      res.set_content("<!DOCTYPE html><html><head><title>登录</title></head><body></body></html>",
                      "text/html; charset=utf-8");
    } else if (passport && path == "/sso/v2/qrcode/check") {
      qrCheck(req, res);
    } else if (passport && path == "/sso/v2/login") {
      firstHop(req, res);
    } else if (name == kLoginName && path == "/sso/v2/crossdomain") {
      loginHop(req, res);
    } else if (name == "passport." + mobileDomain && path == "/sso/crossdomain") {
      mobileHop(req, res);
    } else if (passport && path == "/sso/v2/pmproxy") {
      redirect(res, home());
    } else {
      return false;
    }
    return true;
  }

  std::string home() const { return "https://" + at(kSiteName) + "/"; }

  // A code for the phone, to a GET carrying the sign-in page's CSRF token.
  void qrImage(const httplib::Request& req, httplib::Response& res) {
    std::string address;
    std::function<void(const std::string&)> listener;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto refuse = [&](int status, int retcode, const std::string& msg) {
        res.status = status;
        res.set_content("{\"retcode\":" + std::to_string(retcode) + ",\"msg\":\"" + msg + "\",\"data\":null}", kJson);
      };
      if (req.method != "GET") return refuse(405, 50110002, "method not allowed");
      const std::string csrf = cookie(req, "X-CSRF-TOKEN");
      if (csrf.empty() || req.get_header_value("x-csrf-token") != csrf || csrfTokens.count(csrf) == 0)
        return refuse(403, 50110010, "csrf token error");
      if (qrRefusal != 0) return refuse(200, qrRefusal, "请稍后再试");
      const std::string qrid = "2M" + token(30);
      qrs[qrid] = Qr{};
      address = "https://" + at("passport." + mobileDomain) + "/signin/qrcode/scan?qr=" + qrid +
                "&sinainternalbrowser=topnav&showmenu=0";
      lastQrid = qrid;
      lastQrAddress = address;
      const std::string image = "https://" + at("v2.qr." + kSiteName) +
                                "/inf/gen?api_key=abc&data=" + 百分号编码(address) + "&output=png&size=180";
      res.set_content("{\"retcode\":20000000,\"msg\":\"succ\",\"data\":{\"qrid\":\"" + qrid + "\",\"image\":\"" +
                          jsonSlashes(image) + "\"}}",
                      kJson);
      listener = qrListener;
    }
    if (listener) listener(address);
  }

  // Where a code stands; once confirmed, the first hop. Locked.
  void qrCheck(const httplib::Request& req, httplib::Response& res) {
    ++qrChecks;
    struct Said {
      int retcode;
      const char* msg;
    };
    static const std::map<QrState, Said> said = {{QrState::waiting, {50114001, "未使用"}},
                                                 {QrState::scanned, {50114002, "已扫码"}},
                                                 {QrState::expired, {50114003, "二维码已过期"}},
                                                 {QrState::confirmed, {20000000, "succ"}}};
    auto it = qrs.find(req.get_param_value("qrid"));
    const Said answer = it == qrs.end() ? Said{50114004, "二维码不存在"} : said.at(it->second.state);
    std::string data = "null";
    if (it != qrs.end() && it->second.state == QrState::confirmed)
      data = "{\"url\":\"" +
             jsonSlashes("https://" + at(kPassportName) + "/sso/v2/login?entry=miniblog&source=miniblog&alt=" +
                         it->second.alt + "&url=" + 百分号编码(req.get_param_value("url")) + "&savestate=30&type=1") +
             "\"}";
    res.set_content(
        "{\"retcode\":" + std::to_string(answer.retcode) + ",\"msg\":\"" + answer.msg + "\",\"data\":" + data + "}",
        kJson);
  }

  // The Set-Cookie line of one cookie for a domain, a year long.
  static void setCookie(httplib::Response& res, const std::string& nameValue, const std::string& domain,
                        bool httpOnly = false) {
    res.set_header("Set-Cookie", nameValue + "; Domain=." + domain +
                                     "; Path=/; Expires=" + cookieDate(nowSeconds() + 365 * 86400LL) + "; Secure" +
                                     (httpOnly ? "; HttpOnly" : ""));
  }

  // A ticket for the next hop of a login. Locked.
  std::string ticketFor(const Chain& chain) {
    const std::string ticket = "ST-" + token(32);
    tickets[ticket] = chain;
    return ticket;
  }

  // The first hop, on the passport host: the site's cookies. Locked.
  void firstHop(const httplib::Request& req, httplib::Response& res) {
    if (alts.erase(req.get_param_value("alt")) == 0) return badRequest(res);
    const Chain chain{++serial, nowSeconds() + 30 * 86400LL};
    const std::string n = std::to_string(chain.n), sub = "_2A25QrSite" + n;
    loginSubs[sub] = kSiteName;
    setCookie(res, "SCF=" + token(40), kSiteName, true);
    setCookie(res, "SUB=" + sub, kSiteName, true);
    setCookie(res, "SUBP=0033QrSite" + n, kSiteName);
    setCookie(res, "ALC=ac%3D2%26bt%3D" + std::to_string(nowSeconds()) + "%26cv%3D6.0", kSiteName, true);
    setCookie(res, "ALF=02_" + std::to_string(chain.alf), kSiteName);
    redirect(res, "https://" + at(kLoginName) + "/sso/v2/crossdomain?entry=miniblog&action=login&savestate=30&ticket=" +
                      ticketFor(chain) + "&url=" + 百分号编码(home()));
  }

  // The login host's hop: a cookie of its own domain. Locked.
  void loginHop(const httplib::Request& req, httplib::Response& res) {
    auto it = tickets.find(req.get_param_value("ticket"));
    if (it == tickets.end()) return badRequest(res);
    const Chain chain = it->second;
    tickets.erase(it);
    setCookie(res, "tgc=TGT-" + token(32), "sinacn.localhost", true);
    const std::string next = hopElsewhere ? kElsewhereName : "passport." + mobileDomain;
    redirect(res, "https://" + at(next) + "/sso/crossdomain?entry=miniblog&action=login&savestate=1&ticket=" +
                      ticketFor(chain) + "&url=" + 百分号编码(home()));
  }

  // The mobile passport host's hop: the mobile domain's cookies. Locked.
  void mobileHop(const httplib::Request& req, httplib::Response& res) {
    auto it = tickets.find(req.get_param_value("ticket"));
    if (it == tickets.end()) return badRequest(res);
    const Chain chain = it->second;
    tickets.erase(it);
    const std::string sub = "_2A25QrMobile" + std::to_string(chain.n);
    loginSubs[sub] = mobileDomain;
    setCookie(res, "SUB=" + sub, mobileDomain, true);
    setCookie(res, "SSOLoginState=" + std::to_string(nowSeconds()), mobileDomain);
    setCookie(res, "ALF=02_" + std::to_string(chain.alf), mobileDomain);
    redirect(res, "https://" + at(kPassportName) + "/sso/v2/pmproxy?url=" + 百分号编码(home()));
  }

  // The site's home page: its XSRF token (for its host only) and SINAGLOBAL (for its domain).
  void siteHome(httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string xsrf = token(24), global = token(20) + "." + std::to_string(nowSeconds());
    xsrfIssued.push_back(xsrf);
    sinaglobals.insert(global);
    res.set_header("Set-Cookie", "XSRF-TOKEN=" + xsrf + "; Path=/");
    res.set_header("Set-Cookie", "SINAGLOBAL=" + global + "; Domain=." + kSiteName +
                                     "; Path=/; Expires=" + cookieDate(nowSeconds() + 10 * 365 * 86400LL));
    res.set_content("<!DOCTYPE html><html><head><title>weibo</title></head><body></body></html>",
                    "text/html; charset=utf-8");
  }

  // The desktop site's own conditions on its /ajax/ calls, as the switches set them; true when
  // it refused the request.
  bool siteRefuses(const httplib::Request& req, httplib::Response& res) {
    if (!onSite(req) || req.path.rfind("/ajax/", 0) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (xsrfRequired) {
      const std::string xsrf = cookie(req, "XSRF-TOKEN");
      if (xsrf.empty() || req.get_header_value("X-XSRF-TOKEN") != xsrf ||
          std::find(xsrfIssued.begin(), xsrfIssued.end(), xsrf) == xsrfIssued.end()) {
        res.status = 403;
        res.set_content("{\"ok\":0,\"message\":\"Forbidden\"}", kJson);
        return true;
      }
    }
    if (req.path == "/ajax/config/get_config") return false;
    const bool wall = req.path == "/ajax/profile/getImageWall" || req.path == "/ajax/profile/getWaterFallContent";
    if ((mobileVisitorRefused && !loginCookie(req) && !desktopVisitor(req)) ||
        (wall && homeNeeded && sinaglobals.count(cookie(req, "SINAGLOBAL")) == 0)) {
      const std::string login =
          "https://" + at(kSiteName) + "/login.php?url=" + 百分号编码("https://" + at(kSiteName) + req.target);
      res.set_content("{\"ok\":-100,\"url\":\"" + jsonSlashes(login) + "\"}", kJson);
      return true;
    }
    return false;
  }

  // One comment of serveComments(), in the site's form or the mobile host's.
  std::string comment(int n, bool mobile, int reply = 0) const {
    const std::string id = std::to_string(5300000000000000LL + n * 100 + reply);
    const int minute = n % 60;
    std::string text = reply != 0 ? "回复" + std::to_string(reply) : "第" + std::to_string(n) + "条评论";
    if (n == 1 && reply == 0) text += " &amp; 图";
    std::string c = "{\"created_at\":\"Mon Nov 02 10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
                    ":00 +0800 2026\",\"id\":" + id + ",\"idstr\":\"" + id + "\",\"text\":\"" + text +
                    "\",\"user\":{\"id\":" + std::to_string(6000000000LL + n * 10 + reply) + ",\"screen_name\":\"" +
                    (reply != 0 ? "回复者" + std::to_string(reply) : "评论者" + std::to_string(n)) + "\"},\"" +
                    (mobile ? "like_counts" : "like_count") + "\":" + std::to_string(reply != 0 ? 0 : n);
    const std::string picture = reply == 0 && n == 1 ? "cmt1" : reply == 2 && n == 3 ? "cmt3r2" : "";
    if (!picture.empty())
      c += ",\"pic\":{\"pid\":\"" + picture + "\",\"large\":{\"url\":\"" +
           jsonSlashes("https://wx3." + at("sinaimg.localhost") + "/large/" + picture + ".jpg") + "\"}}";
    if (reply == 0 && n == 3) c += ",\"comments\":[" + comment(3, mobile, 1) + "," + comment(3, mobile, 2) + "]";
    return c + (reply == 0 && !mobile ? ",\"comments\":[]}" : "}");
  }

  // The comment lists of serveComments(); false for another request.
  bool commentList(const httplib::Request& req, httplib::Response& res) {
    const bool site = onSite(req) && req.path == "/ajax/statuses/buildComments";
    const bool mobile = onMobile(req) && req.path == "/comments/hotflow";
    if (!site && !mobile) return false;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = comments.find(req.get_param_value("id"));
    if (it == comments.end()) return false;
    if (commentsLogin && !loginCookie(req)) {
      if (site) {
        res.set_content("{\"ok\":-100,\"url\":\"" + jsonSlashes("https://" + at(kSiteName) + "/login.php") + "\"}",
                        kJson);
      } else {
        redirect(res, "https://" + at(kPassportName) +
                          "/sso/signin?entry=wapsso&source=wapsso&url=" + 百分号编码(req.target));
      }
      return true;
    }
    if (site && !it->second.siteList) {
      res.status = 500;
      return true;
    }
    const int count = it->second.count;
    if (mobile && count == 0) {
      res.set_content("{\"ok\":0,\"msg\":\"\\u5feb\\u6765\\u53d1\\u8868\\u4f60\\u7684\\u8bc4\\u8bba\\u5427\"}", kJson);
      return true;
    }
    // max_id n + 7000 asks for the page beginning at comment n.
    long long from = 1;
    if (req.has_param("max_id")) {
      const std::string value = req.get_param_value("max_id");
      if (std::from_chars(value.data(), value.data() + value.size(), from).ec != std::errc() || from < 7000) {
        badRequest(res);
        return true;
      }
      from -= 7000;
    }
    if (mobile && req.has_param("max_id") && req.get_param_value("max_id_type") != "1") {
      badRequest(res);
      return true;
    }
    std::string list;
    const long long to = std::min<long long>(from + 20, count + 1);
    for (long long n = from; n < to; ++n)
      list += std::string(list.empty() ? "" : ",") + comment(static_cast<int>(n), mobile);
    const std::string next = to <= count ? std::to_string(to + 7000) : "0";
    res.set_content(site ? "{\"ok\":1,\"data\":[" + list + "],\"rootComment\":[],\"total_number\":" +
                               std::to_string(count) + ",\"max_id\":" + next + "}"
                         : "{\"ok\":1,\"data\":{\"data\":[" + list + "],\"total_number\":" + std::to_string(count) +
                               ",\"max_id\":" + next + ",\"max_id_type\":" + (next == "0" ? "0" : "1") + "}}",
                    kJson);
    return true;
  }

  // The site's get_config: the logged-in user's uid (and a fresh WBPSESS), or nothing.
  void siteConfig(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!loginCookie(req)) {
      res.set_content("{\"ok\":1,\"data\":{}}", kJson);
      return;
    }
    res.set_header("Set-Cookie", "WBPSESS=" + token(40) + "; Path=/; Secure; HttpOnly");
    res.set_content(
        "{\"ok\":1,\"data\":{\"uid\":\"" + kUserUid + "\",\"screen_name\":\"" + kUserName + "\",\"is_login\":true}}",
        kJson);
  }

  // The test user's profile, made from the fixture account's.
  std::string userProfile() const {
    return 全部替换(全部替换(fake::fixture("profile.json", port), kUid, kUserUid),
                    "\\u793a\\u4f8b\\u6444\\u5f71\\u5e08", kUserName);
  }

  // A body of a.streamBytes bytes (a.body over and over, or a.body itself from where the last
  // piece ended when it is that long), made while it is sent, paced as the answer says;
  // announced unless it is chunked.
  void stream(const Answer& a, httplib::Response& res) {
    auto body = std::make_shared<std::string>(a.body.empty() ? std::string(1, 'x') : a.body);
    const size_t total = static_cast<size_t>(a.streamBytes);
    const size_t chunk = a.chunkBytes > 0 ? a.chunkBytes : 64 * 1024;
    const int chunkPause = a.chunkPauseMs;
    auto sent = std::make_shared<size_t>(0);
    const bool chunked = a.chunked;
    auto write = [this, body, total, chunk, chunkPause, sent, chunked](size_t, httplib::DataSink& sink) {
      if (*sent >= total) {
        if (chunked) sink.done();
        return true;
      }
      if (*sent > 0 && chunkPause > 0 && !pause(chunkPause)) return false;
      std::string piece;
      const size_t n = std::min(chunk, total - *sent);
      if (body->size() >= total) piece = body->substr(*sent, n);
      while (piece.size() < n) piece += body->substr(0, n - piece.size());
      *sent += n;
      return sink.write(piece.data(), piece.size());
    };
    if (a.chunked) {
      res.set_chunked_content_provider(a.contentType, write);
    } else {
      res.set_content_provider(total, a.contentType,
                               [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
    }
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    record(req);
    // As real servers do, a Cookie header larger than 8 KB is refused.
    if (req.get_header_value("Cookie").size() > 8192) {
      res.status = 431;
      return;
    }
    if (hostName(req) == kElsewhereName) {  // nobody's host: answers, and sets nothing
      res.set_content("<html><body>elsewhere</body></html>", "text/html; charset=utf-8");
      return;
    }
    if (req.path.rfind("/visitor/", 0) == 0) {
      visitor(req, res);
      return;
    }
    if (signIn(req, res)) return;
    const std::string query = withoutSinceId(req.target);
    const bool routedTarget = routed(req.path) || (!query.empty() && routed(req.path + "?" + query));
    if (onSite(req) && req.path == "/" && !routedTarget) return siteHome(res);
    if (siteRefuses(req, res)) return;
    if (onSite(req) && req.path == "/ajax/config/get_config" && !routedTarget) return siteConfig(req, res);
    if (gateRefuses(req, res)) return;
    if (commentList(req, res)) return;
    if (req.path == "/api/config" && !routed(req.path)) {  // whether the request's cookies log in
      std::lock_guard<std::mutex> lock(mutex);
      const bool login = loginCookie(req);
      res.set_content(std::string("{\"ok\":1,\"data\":{\"login\":") + (login ? "true" : "false") + ",\"st\":\"" +
                          (login ? token(6) : "fake") + "\",\"uid\":\"" + (login ? kUserUid : "") + "\"}}",
                      kJson);
      return;
    }
    if (req.path == "/api/container/getIndex" && req.get_param_value("containerid") == "100505" + kUserUid &&
        !routedTarget)
      return res.set_content(userProfile(), kJson);
    Answer a = pick(req);
    if (a.refererRequired && !ownReferer(req)) {
      res.status = 403;
      return;
    }
    if (a.signedExpiry && req.has_param("Expires")) {
      long long expires = 0;
      const std::string value = req.get_param_value("Expires");
      if (std::from_chars(value.data(), value.data() + value.size(), expires).ec != std::errc() ||
          expires < nowSeconds()) {
        res.status = 403;
        return;
      }
    }
    if (a.delayMs > 0 && !pause(a.delayMs)) return;
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    if (a.streamBytes >= 0) {
      stream(a, res);
      return;
    }
    size_t total = a.body.size();
    size_t cut = a.cutAfter >= 0 ? std::min<size_t>(a.cutAfter, total) : total;
    if (cut == total && a.chunkBytes == 0) {
      res.set_content(a.body, a.contentType);
      return;
    }
    auto body = std::make_shared<std::string>(std::move(a.body));
    size_t chunk = a.chunkBytes > 0 ? a.chunkBytes : total;
    int chunkPause = a.chunkPauseMs;
    res.set_content_provider(
        total, a.contentType,
        [this, body, cut, chunk, chunkPause](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= cut) return false;  // close mid-body
          size_t n = std::min({length, cut - offset, chunk});
          if (offset > 0 && chunkPause > 0 && !pause(chunkPause)) return false;
          return sink.write(body->data() + offset, n);
        });
  }
};

namespace {

// Refuses a handshake while the service has refusals pending.
int clientHello(SSL*, int* alert, void* arg) {
  auto* impl = static_cast<Service::Impl*>(arg);
  std::lock_guard<std::mutex> lock(impl->mutex);
  if (impl->failNext <= 0) return SSL_CLIENT_HELLO_SUCCESS;
  --impl->failNext;
  ++impl->refused;
  *alert = SSL_AD_HANDSHAKE_FAILURE;
  return SSL_CLIENT_HELLO_ERROR;
}

}  // namespace

Service::Service(Domains domains) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  if (domains == Domains::apart) m.mobileDomain = "weibocn.localhost";
  m.caKey = newKey();
  m.ca = newCert(m.caKey.get(), "Kelomi test CA", nullptr, nullptr, 1);
  m.key = newKey();
  m.cert = newCert(m.key.get(), "weibo.localhost", m.ca.get(), m.caKey.get(), 2);
  writePem(caFile(), m.ca.get());
  m.server = std::make_unique<httplib::SSLServer>(m.cert.get(), m.key.get());
  check(m.server->is_valid(), "TLS server");
  SSL_CTX_set_client_hello_cb(m.server->ssl_context(), clientHello, &m);
  m.server->set_keep_alive_timeout(1);
  m.server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); });
  m.server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); });
  m.server->set_tcp_nodelay(true);  // answers without a Nagle delay, like a real server's
  m.port = m.server->bind_to_any_port("127.0.0.1");
  check(m.port > 0, "bind");
  m.thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // stop() only ends a loop that has started: wait for it, or a quick destruction would hang.
  for (int i = 0; i < 10000 && !m.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  check(m.server->is_running(), "server loop");
}

Service::~Service() { stop(); }

void Service::stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int Service::port() const { return impl_->port; }
std::string Service::caFile() const { return impl_->dir / "ca.pem"; }
std::string Service::siteHost() const { return "weibo.localhost:" + std::to_string(port()); }
std::string Service::mobileHost() const { return "m." + impl_->mobileDomain + ":" + std::to_string(port()); }
std::string Service::imageHost() const { return "sinaimg.localhost:" + std::to_string(port()); }

std::string Service::videoHost() const { return "weibocdn.localhost:" + std::to_string(port()); }

std::string Service::visitorHost() const {
  return "visitor.passport." + impl_->mobileDomain + ":" + std::to_string(port());
}

std::string Service::passportHost() const { return impl_->at(kPassportName); }
std::string Service::loginHost() const { return impl_->at(kLoginName); }
std::string Service::mobilePassportHost() const { return impl_->at("passport." + impl_->mobileDomain); }
std::string Service::elsewhereHost() const { return impl_->at(kElsewhereName); }

std::map<std::string, std::string> Service::env() const {
  return {{"KELOMI_SITE_HOST", siteHost()},     {"KELOMI_VISITOR_HOST", visitorHost()},
          {"KELOMI_MOBILE_HOST", mobileHost()}, {"KELOMI_IMAGE_HOST", imageHost()},
          {"KELOMI_VIDEO_HOST", videoHost()},   {"KELOMI_PASSPORT_HOST", passportHost()},
          {"KELOMI_LOGIN_HOST", loginHost()},   {"KELOMI_CA_FILE", caFile()}};
}

std::string Service::url(const std::string& host, const std::string& target) { return "https://" + host + target; }

void Service::answer(const std::string& target, Answer answer) { answerSequence(target, {std::move(answer)}); }

void Service::answerSequence(const std::string& target, std::vector<Answer> answers) {
  if (answers.empty()) return;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->exact[target] = Route{std::move(answers), 0};
}

void Service::answerPrefix(const std::string& prefix, Answer answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->prefixes[prefix] = std::move(answer);
}

void Service::setGate(Gate gate, int visitorUses) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->gate = gate;
  impl_->visitorUses = visitorUses;
}

void Service::tooManyOnce(const std::string& target) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->tooMany.insert(target);
}

int Service::visitorCookiesIssued() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->visitorSubs.size());
}

void Service::failConnections(int n) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->failNext = n;
}

void Service::serveFixtureAccount() {
  auto json = [this](const char* name) {
    Answer a;
    a.body = fixture(name);
    a.contentType = "application/json; charset=utf-8";
    return a;
  };
  auto html = [this](const char* name) {
    Answer a;
    a.body = fixture(name);
    return a;
  };
  answer("/api/container/getIndex?containerid=100505" + kUid, json("profile.json"));
  answer("/n/" + kName, html("name-page.html"));
  answer("/api/container/getIndex?page=1&containerid=107603" + kUid, json("timeline-page1.json"));
  answer("/api/container/getIndex?page=2&containerid=107603" + kUid, json("timeline-page2-last.json"));
  answer("/api/container/getIndex?page=3&containerid=107603" + kUid, json("timeline-end.json"));
  answer("/detail/4851234567890127", html("detail.html"));
  Answer media;
  media.mediaBody = true;
  media.contentType = "image/jpeg";
  answerPrefix("/large/", media);
  answerPrefix("/media/", media);
}

void Service::serve2026Account() {
  auto fixtureAnswer = [this](const char* name, const char* type) {
    Answer a;
    a.body = fixture(name);
    a.contentType = type;
    return a;
  };
  const char* json = "application/json; charset=utf-8";
  const std::string timeline = "/api/container/getIndex?page=%d&containerid=107603" + k2026Uid;
  answer(全部替换(timeline, "%d", "1"), fixtureAnswer("timeline-2026-page1.json", json));
  answer(全部替换(timeline, "%d", "2"), fixtureAnswer("timeline-2026-page2-last.json", json));
  answer(全部替换(timeline, "%d", "3"), fixtureAnswer("timeline-end.json", json));
  answer("/statuses/show?id=" + k2026TwelveMid, fixtureAnswer("status-2026-twelve.json", json));
  answer("/detail/" + k2026TwelveMid, fixtureAnswer("detail-2026-nine.html", "text/html; charset=utf-8"));
  answer("/statuses/extend?id=" + k2026LongMid, fixtureAnswer("extend-2026.json", json));
  Answer media;
  media.mediaBody = true;
  media.contentType = "image/jpeg";
  for (const char* prefix : {"/large/", "/mw2000/", "/media/"}) answerPrefix(prefix, media);
  Answer gone;
  gone.status = 404;
  answer(k2026NoLargePath, gone);
  Answer video = media;
  video.contentType = "video/mp4";
  video.refererRequired = true;
  answerPrefix("/o0/", video);
}

std::string Service::desktopPost(const std::string& mid, const std::string& bid, const std::string& uid,
                                 const std::vector<std::vector<Playback>>& videos,
                                 const std::vector<std::pair<std::string, std::string>>& pictures) const {
  auto playbackList = [&](const std::vector<Playback>& items) {
    std::string list;
    for (const Playback& p : items) {
      const long long expires = p.expires != 0 ? p.expires : nowSeconds() + 3600;
      const std::string address = "https://f.video." + videoHost() + p.path + "?label=" + p.label +
                                  "&Expires=" + std::to_string(expires) + "&ssig=Zx9%2Bq&KID=unistore,video";
      std::string meta;
      if (!p.label.empty())
        meta = "\"label\":\"" + p.label + "\",\"quality_label\":\"" + p.qualityLabel + "\",\"quality_desc\":\"\"";
      if (p.qualityIndex != 0)
        meta += std::string(meta.empty() ? "" : ",") + "\"quality_index\":" + std::to_string(p.qualityIndex);
      list += std::string(list.empty() ? "" : ",") + "{\"meta\":{" + meta +
              "},\"play_info\":{\"type\":" + std::to_string(p.type) + ",\"mime\":\"" +
              (p.type == 1 ? "video/mp4" : "image/jpeg") + "\",\"url\":\"" + jsonSlashes(address) +
              "\",\"width\":" + std::to_string(p.width) + ",\"height\":" + std::to_string(p.height) +
              ",\"bitrate\":" + std::to_string(p.bitrate) +
              ",\"duration\":12.5,\"video_codecs\":\"avc1.640032\",\"audio_codecs\":\"mp4a.40.5\",\"fps\":30}}";
    }
    return "{\"media_info\":{\"name\":\"\",\"playback_list\":[" + list + "]}}";
  };
  std::string body = "{\"ok\":1,\"idstr\":\"" + mid + "\",\"id\":" + mid + ",\"mid\":\"" + mid + "\",\"mblogid\":\"" +
                     bid + "\",\"user\":{\"id\":" + uid + "}";
  if (!videos.empty()) {
    std::string pageInfo = playbackList(videos.front());
    body += ",\"page_info\":{\"type\":\"video\",\"object_type\":11," + pageInfo.substr(1);
    std::string items;
    for (size_t i = 1; i < videos.size(); ++i)
      items += std::string(items.empty() ? "" : ",") + "{\"type\":\"video\",\"data\":" + playbackList(videos[i]) + "}";
    if (!items.empty()) body += ",\"mix_media_info\":{\"items\":[" + items + "]}";
  }
  std::string infos;
  for (const auto& [pid, path] : pictures) {
    const std::string original = jsonSlashes("https://wx2." + imageHost() + path);
    infos += std::string(infos.empty() ? "" : ",") + "\"" + pid + "\":{\"large\":{\"url\":\"" +
             jsonSlashes("https://wx2." + imageHost() + "/mw2000/" + pid + ".jpg") + "\"},\"original\":{\"url\":\"" +
             original + "\",\"width\":4000,\"height\":3000}}";
  }
  if (!infos.empty()) body += ",\"pic_infos\":{" + infos + "}";
  return body + "}";
}

void Service::serve2026Desktop() {
  auto json = [](std::string body) {
    Answer a;
    a.body = std::move(body);
    a.contentType = kJson;
    return a;
  };
  const std::vector<Playback> one = {
      {"", "", 0, 1280, 720, 0, "/o0/004vvv01sprite.jpg", 3},
      {"mp4_4k", "4K", 2160, 3840, 2160, 12000000, "/o0/004vvv01best_2160.mp4"},
      {"mp4_1080p", "1080p", 1080, 1920, 1080, 1494746, "/o0/004vvv01best_1080.mp4"},
      {"mp4_720p", "720p", 720, 1280, 720, 700000, "/o0/004vvv01best.mp4"},
      {"mp4_ld", "480p", 480, 854, 480, 300000, "/o0/004vvv01best.mp4"},
  };
  answer("/ajax/statuses/show?id=Pa2026I9&locale=zh-CN",
         json(desktopPost("5264516472373257", "Pa2026I9", k2026Uid, {one})));
  std::vector<std::vector<Playback>> two;
  for (const char* name : {"one", "two"})
    two.push_back({{"mp4_1080p", "1080p", 1080, 1920, 1080, 1400000, std::string("/o0/004vvv02") + name + "_1080.mp4"},
                   {"mp4_720p", "720p", 720, 1280, 720, 700000, std::string("/o0/004vvv02") + name + ".mp4"}});
  answer("/ajax/statuses/show?id=Pa2026J10&locale=zh-CN",
         json(desktopPost("5264063487541258", "Pa2026J10", k2026Uid, two)));
  Answer video;
  video.mediaBody = true;
  video.contentType = "video/mp4";
  video.refererRequired = true;
  video.signedExpiry = true;
  answerPrefix("/o0/", video);
}

void Service::serveWallAccount(WallEnd end) {
  const char* json = "application/json; charset=utf-8";
  auto jsonAnswer = [&](std::string body) {
    Answer a;
    a.body = std::move(body);
    a.contentType = json;
    return a;
  };
  const std::string image = "https:\\/\\/wx1." + imageHost();
  const std::string live = "https:\\/\\/video.weibo.localhost:" + std::to_string(port()) +
                           "\\/media\\/play?livephoto=https%3A%2F%2Flivephoto.us.sinaimg.localhost%2F";
  const std::string video = "https:\\/\\/f.video." + videoHost() + "\\/o0\\/wallvideo";
  // Twenty posts, newest first: every third one (but the first) has no picture; two of those
  // (the twelfth and the eighteenth) have a video.
  struct Post {
    std::string mid, bid, pics, text, pageInfo;
    int pictures = 0;
  };
  std::vector<Post> posts;
  const long long first = 5266000000000000LL;
  for (int i = 0; i < 20; ++i) {
    Post p;
    p.mid = std::to_string(first - i * 4194304LL * 3600);  // an hour apart
    p.bid = mid转bid(p.mid);
    p.pictures = i == 5 ? 3 : (i % 3 == 2 ? 0 : 1 + i % 2);
    p.text = "\\u5899\\u5185\\u7b2c" + std::to_string(i + 1) + "\\u6761 &amp; <br \\/>\\u7b2c\\u4e8c\\u884c";
    for (int k = 0; k < p.pictures; ++k) {
      std::string pid = "00wall" + std::to_string(i) + "x" + std::to_string(k);
      p.pics += std::string(k ? "," : "") + "{\"pid\":\"" + pid + "\",\"url\":\"" + image + "\\/orj360\\/" + pid +
                ".jpg\",\"large\":{\"url\":\"" + image + "\\/mw2000\\/" + pid + ".jpg\"}" +
                (i == 0 && k == 0 ? ",\"type\":\"livephoto\",\"videoSrc\":\"" + live + "c" + pid + ".mov\"" : "") + "}";
    }
    if (i == 11 || i == 17)
      p.pageInfo = ",\"page_info\":{\"type\":\"video\",\"urls\":{\"mp4_720p_mp4\":\"" + video + std::to_string(i) +
                   ".mp4?label=mp4_720p\"}}";
    posts.push_back(p);
  }
  auto mblog = [&](const Post& p) {
    return "{\"created_at\":\"Mon Nov 02 10:00:00 +0800 2026\",\"id\":\"" + p.mid + "\",\"mid\":\"" + p.mid +
           "\",\"text\":\"" + p.text + "\",\"bid\":\"" + p.bid + "\",\"user\":{\"id\":" + kWallUid +
           "},\"pic_num\":" + std::to_string(p.pictures) + ",\"pics\":[" + p.pics + "]" + p.pageInfo + "}";
  };
  for (int page = 1; page <= 3; ++page) {
    std::string cards;
    for (int i = (page - 1) * 10; i < std::min<int>(page * 10, posts.size()); ++i)
      cards += std::string(cards.empty() ? "" : ",") + "{\"card_type\":9,\"mblog\":" + mblog(posts[i]) + "}";
    std::string body =
        page == 3 ? "{\"ok\":0,\"msg\":\"\\u8fd9\\u91cc\\u8fd8\\u6ca1\\u6709\\u5185\\u5bb9\",\"data\":{\"cards\":[]}}"
                  : "{\"ok\":1,\"data\":{\"cardlistInfo\":{\"total\":20,\"page\":" + std::to_string(page + 1) +
                        "},\"cards\":[" + cards + "]}}";
    answer("/api/container/getIndex?page=" + std::to_string(page) + "&containerid=107603" + kWallUid, jsonAnswer(body));
  }
  for (const Post& p : posts) answer("/statuses/show?id=" + p.mid, jsonAnswer("{\"ok\":1,\"data\":" + mblog(p) + "}"));
  // The picture wall: one entry a picture, five a page, an entry without pid after every page.
  std::vector<std::string> entries;
  for (size_t i = 0; i < posts.size(); ++i)
    for (int k = 0; k < posts[i].pictures; ++k) {
      std::string pid = "00wall" + std::to_string(i) + "x" + std::to_string(k);
      bool isLive = i == 0 && k == 0;
      entries.push_back(
          "{\"pid\":\"" + pid + "\",\"mid\":\"" + posts[i].mid +
          "\",\"is_paid\":false,\"timeline_month\":\"11\",\"timeline_year\":\"2026\",\"object_id\":\"1042018:" + pid +
          "\",\"type\":\"" + (isLive ? "livephoto\",\"video\":\"" + live + "c" + pid + ".mov" : "pic") + "\"}");
    }
  const size_t pages = (entries.size() + 4) / 5;
  auto sinceOf = [&](size_t page) {  // the since_id that asks for page 'page' (0-based)
    return posts[page].mid + "_" + posts[page + 1].mid + "|1034:" + posts[page].mid + "_20261102_-1";
  };
  for (size_t page = 0; page < pages; ++page) {
    std::string list;
    for (size_t k = page * 5; k < std::min(entries.size(), page * 5 + 5); ++k)
      list += std::string(list.empty() ? "" : ",") + entries[k];
    list += ",{\"mid\":\"\",\"object_id\":null,\"timeline_month\":\"\",\"timeline_year\":\"\"}";
    const bool last = page + 1 == pages;
    std::string next = "\"" + sinceOf(page + 1) + "\"";
    if (last && end == WallEnd::zero) next = "0";
    if (last && end == WallEnd::empty) next = "\"\"";
    if (last && end == WallEnd::repeated) next = "\"" + sinceOf(page) + "\"";
    const std::string target =
        "/ajax/profile/getImageWall?uid=" + kWallUid + (page == 0 ? "" : "&sinceid=" + 百分号编码(sinceOf(page)));
    answer(target, jsonAnswer("{\"data\":{\"since_id\":" + next + ",\"list\":[" + list +
                              "]},\"bottom_tips_visible\":false,\"bottom_tips_text\":\"\",\"ok\":1}"));
  }
  if (end == WallEnd::emptyList)
    answer("/ajax/profile/getImageWall?uid=" + kWallUid + "&sinceid=" + 百分号编码(sinceOf(pages)),
           jsonAnswer("{\"data\":{\"since_id\":\"1\",\"list\":[]},\"ok\":1}"));
  // The video wall: the posts with a video or a live photo, in the site's form (ids as
  // numbers and texts), two pages, the last one's next_cursor -1.
  auto videoPost = [&](const Post& p) {
    return "{\"id\":" + p.mid + ",\"idstr\":\"" + p.mid + "\",\"mblogid\":\"" + p.bid + "\",\"text_raw\":\"x\"}";
  };
  answer("/ajax/profile/getWaterFallContent?uid=" + kWallUid + "&cursor=0",
         jsonAnswer("{\"ok\":1,\"data\":{\"list\":[" + videoPost(posts[0]) + "," + videoPost(posts[11]) +
                    "],\"next_cursor\":4918273645}}"));
  answer("/ajax/profile/getWaterFallContent?uid=" + kWallUid + "&cursor=4918273645",
         jsonAnswer("{\"ok\":1,\"data\":{\"list\":[" + videoPost(posts[17]) + "],\"next_cursor\":-1}}"));
  Answer media;
  media.mediaBody = true;
  media.contentType = "image/jpeg";
  for (const char* prefix : {"/large/", "/mw2000/", "/media/"}) answerPrefix(prefix, media);
  media.contentType = "video/mp4";
  answerPrefix("/o0/", media);
}

void Service::serveComments(const std::string& mid, int count, bool siteList) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->comments[mid] = Impl::Comments{count, siteList};
}

void Service::commentsNeedLogin(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->commentsLogin = on;
}

void Service::reset() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->comments.clear();
  impl_->commentsLogin = false;
  impl_->exact.clear();
  impl_->prefixes.clear();
  impl_->log.clear();
  impl_->failNext = 0;
  impl_->gate = Gate::open;
  impl_->visitorUses = 4;
  impl_->visitorSubs.clear();
  impl_->tids.clear();
  impl_->tooMany.clear();
  impl_->visitorExtra.clear();
  impl_->visitorSucceeds = true;
  impl_->visitorBodyOnly = false;
  impl_->loginExpired = false;
  impl_->qrs.clear();
  impl_->lastQrid.clear();
  impl_->lastQrAddress.clear();
  impl_->csrfTokens.clear();
  impl_->qrRefusal = 0;
  impl_->hopElsewhere = false;
  impl_->qrRejected = false;
  impl_->qrChecks = 0;
  impl_->alts.clear();
  impl_->tickets.clear();
  impl_->loginSubs.clear();
  impl_->desktopSubs.clear();
  impl_->xsrfIssued.clear();
  impl_->sinaglobals.clear();
  impl_->xsrfRequired = false;
  impl_->mobileVisitorRefused = false;
  impl_->homeNeeded = false;
}

std::string Service::lastQrid() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->lastQrid;
}

std::string Service::lastQrAddress() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->lastQrAddress;
}

void Service::scanQr() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->qrs.find(impl_->lastQrid);
  if (it != impl_->qrs.end() && it->second.state == Impl::QrState::waiting) it->second.state = Impl::QrState::scanned;
}

void Service::confirmQr() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->qrs.find(impl_->lastQrid);
  if (it == impl_->qrs.end() || it->second.state == Impl::QrState::expired ||
      it->second.state == Impl::QrState::confirmed)
    return;
  it->second.state = Impl::QrState::confirmed;
  it->second.alt = "ALT-" + impl_->token(40);
  impl_->alts.insert(it->second.alt);
}

void Service::expireQr() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->qrs.find(impl_->lastQrid);
  if (it == impl_->qrs.end()) return;
  impl_->alts.erase(it->second.alt);
  it->second.state = Impl::QrState::expired;
}

void Service::refuseQrImage(int retcode) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->qrRefusal = retcode;
}

void Service::qrHopElsewhere(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->hopElsewhere = on;
}

void Service::qrLoginRejected(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->qrRejected = on;
}

int Service::qrChecks() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->qrChecks;
}

void Service::onQrCode(std::function<void(const std::string& address)> listener) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->qrListener = std::move(listener);
}

int Service::desktopVisitorCookiesIssued() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->desktopSubs.size());
}

std::vector<std::string> Service::xsrfTokensIssued() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->xsrfIssued;
}

void Service::requireXsrf(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->xsrfRequired = on;
}

void Service::siteRefusesMobileVisitor(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->mobileVisitorRefused = on;
}

void Service::wallNeedsHome(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->homeNeeded = on;
}

void Service::loginCookieExpires() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->loginExpired = true;
}

void Service::visitorCookiesInBodyOnly() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->visitorBodyOnly = true;
}

void Service::visitorSetsCookies(std::vector<std::string> setCookieLines, bool succeeds) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->visitorExtra = std::move(setCookieLines);
  impl_->visitorSucceeds = succeeds;
}

PlainListener::PlainListener() {
  server_ = std::make_unique<httplib::Server>();
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Request r;
    r.method = req.method;
    r.host = req.get_header_value("Host");
    r.path = req.path;
    r.target = req.target;
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(std::move(r));
    }
    res.set_content("plain", "image/jpeg");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  check(port_ > 0, "bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 10000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  check(server_->is_running(), "plain server loop");
}

PlainListener::~PlainListener() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<Request> PlainListener::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<Request> Service::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->log;
}

std::vector<Request> Service::requestsTo(const std::string& path) const {
  std::vector<Request> out;
  for (Request& r : requests())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

void Service::clearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->log.clear();
}

int Service::refusedConnections() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->refused;
}

std::string Service::fixture(const std::string& name) const { return fake::fixture(name, port()); }

namespace {

// Stops the shared service when the tests are done, while the process is whole: at exit,
// statics of the HTTP library made after the service are destroyed before it, and a worker
// still finishing an answer would use them.
class StopSharedService : public ::testing::Environment {
 public:
  explicit StopSharedService(Service& service) : service_(service) {}
  void TearDown() override { service_.stop(); }

 private:
  Service& service_;
};

}  // namespace

Service& shared() {
  // KELOMI_FAKE_DOMAINS=apart names the mobile site apart from the site, for a whole test binary.
  static Service service([] {
    const char* domains = std::getenv("KELOMI_FAKE_DOMAINS");
    return domains != nullptr && std::string(domains) == "apart" ? Domains::apart : Domains::one;
  }());
  static bool exported = [] {
    testsupport::setEnv(service.env());
    ::testing::AddGlobalTestEnvironment(new StopSharedService(service));
    return true;
  }();
  (void)exported;
  return service;
}

std::string fixture(const std::string& name, int port) {
  std::string text = testsupport::readFile(std::string(KELOMI_FIXTURES) + "/" + name);
  if (text.empty()) throw std::runtime_error("fake service: missing fixture " + name);
  return 全部替换(std::move(text), "@PORT@", std::to_string(port));
}

std::string bigEndian(unsigned long long value, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
  return out;
}

std::string box(const std::string& type, const std::string& content) {
  return bigEndian(8 + content.size(), 4) + type + content;
}

namespace {

// A track: its header (tkhd, version 0, the size as 16.16 fixed point) and its handler.
std::string track(int id, int width, int height, const std::string& handler) {
  std::string tkhd = bigEndian(3, 4) + bigEndian(0, 8) + bigEndian(static_cast<unsigned>(id), 4) + bigEndian(0, 4) +
                     bigEndian(0, 4) + bigEndian(0, 8) + bigEndian(0, 8);
  tkhd += bigEndian(0x00010000, 4) + bigEndian(0, 12) + bigEndian(0x00010000, 4) + bigEndian(0, 12) +
          bigEndian(0x40000000, 4);  // the identity matrix
  tkhd += bigEndian(static_cast<unsigned long long>(width) << 16, 4) +
          bigEndian(static_cast<unsigned long long>(height) << 16, 4);
  const std::string hdlr = bigEndian(0, 4) + bigEndian(0, 4) + handler + bigEndian(0, 12) + std::string(1, '\0');
  return box("trak", box("tkhd", tkhd) + box("mdia", box("hdlr", hdlr)));
}

}  // namespace

std::string mp4Body(int width, int height, double seconds, const std::string& tag) {
  const std::string ftyp = box("ftyp", "isom" + bigEndian(0x200, 4) + "isomiso2avc1mp41");
  std::string mvhd = bigEndian(0, 4) + bigEndian(0, 8) + bigEndian(1000, 4) +
                     bigEndian(static_cast<unsigned long long>(seconds * 1000 + 0.5), 4);
  mvhd += bigEndian(0x00010000, 4) + bigEndian(0x0100, 2) + bigEndian(0, 10) + bigEndian(0x00010000, 4) +
          bigEndian(0, 12) + bigEndian(0x00010000, 4) + bigEndian(0, 12) + bigEndian(0x40000000, 4) + bigEndian(0, 24) +
          bigEndian(3, 4);
  const std::string moov = box("moov", box("mvhd", mvhd) + track(1, 0, 0, "soun") + track(2, width, height, "vide"));
  return ftyp + moov + box("mdat", tag);
}

std::string mediaBody(const std::string& path) {
  if (path.rfind("/o0/", 0) == 0) {
    const std::string lower = fake::lower(path);
    if (lower.find("2160") != std::string::npos || lower.find("4k") != std::string::npos)
      return mp4Body(3840, 2160, 12.5, "video of " + path);
    if (lower.find("1080") != std::string::npos) return mp4Body(1920, 1080, 12.5, "video of " + path);
    return mp4Body(1280, 720, 12.5, "video of " + path);
  }
  std::string body = "\xFF\xD8\xFF\xE0 media of " + path + " ";
  while (body.size() < 64) body += '.';
  return body;
}

}  // namespace fake
