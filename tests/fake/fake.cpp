// The fake service: certificate making, the route table, the request log and the server.
#include "tests/fake/fake.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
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
                 "DNS:m.weibocn.localhost,DNS:*.passport.weibocn.localhost,"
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

  static std::string cookie(const httplib::Request& req, const std::string& name) {
    for (const std::string& piece : 切分(req.get_header_value("Cookie"), ";")) {
      std::string p = 去空白(piece);
      if (p.rfind(name + "=", 0) == 0) return p.substr(name.size() + 1);
    }
    return "";
  }

  // True when the request carries the login cookie and it is still taken. Locked.
  bool loginCookie(const httplib::Request& req) const {
    std::string sub = cookie(req, "SUB");
    return !loginExpired && !sub.empty() && kLoginCookie.find("SUB=" + sub + ";") == 0;
  }

  // True when the request's cookies open the gate; counts a visitor cookie's use. Locked.
  bool cookieOpens(const httplib::Request& req) {
    std::string sub = cookie(req, "SUB");
    if (sub.empty()) return false;
    if (loginCookie(req)) return true;
    // The service refuses SUB without SUBP.
    if (cookie(req, "SUBP").empty()) return false;
    auto it = visitorSubs.find(sub);
    return (gate == Gate::gated || gate == Gate::loginWall) && it != visitorSubs.end() && it->second++ < visitorUses;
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
    // The login wall: visitors see the first timeline page only.
    if (container && gate == Gate::loginWall && !loginCookie(req) &&
        (req.get_param_value("page") != "1" || req.has_param("since_id"))) {
      res.status = 302;
      res.set_header("Location", "https://passport.weibo.localhost:" + std::to_string(port) +
                                     "/sso/signin?entry=wapsso&source=wapsso&url=" + 百分号编码(req.target));
      return true;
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

  // A body of a.streamBytes bytes (a.body over and over), made while it is sent, paced as the
  // answer says; announced unless it is chunked.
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
    if (req.path.rfind("/visitor/", 0) == 0) {
      visitor(req, res);
      return;
    }
    if (gateRefuses(req, res)) return;
    if (req.path == "/api/config" && !routed(req.path)) {  // whether the request's cookies log in
      std::lock_guard<std::mutex> lock(mutex);
      res.set_content(std::string("{\"ok\":1,\"data\":{\"login\":") + (loginCookie(req) ? "true" : "false") +
                          ",\"st\":\"fake\",\"uid\":\"\"}}",
                      "application/json; charset=utf-8");
      return;
    }
    Answer a = pick(req);
    if (a.refererRequired && !ownReferer(req)) {
      res.status = 403;
      return;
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

std::map<std::string, std::string> Service::env() const {
  return {{"KELOMI_SITE_HOST", siteHost()},     {"KELOMI_VISITOR_HOST", visitorHost()},
          {"KELOMI_MOBILE_HOST", mobileHost()}, {"KELOMI_IMAGE_HOST", imageHost()},
          {"KELOMI_VIDEO_HOST", videoHost()},   {"KELOMI_CA_FILE", caFile()}};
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

void Service::reset() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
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
  static Service service;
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

std::string mediaBody(const std::string& path) {
  std::string body = "\xFF\xD8\xFF\xE0 media of " + path + " ";
  while (body.size() < 64) body += '.';
  return body;
}

}  // namespace fake
