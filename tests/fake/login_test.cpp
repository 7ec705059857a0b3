// The fake's sign-in hosts and desktop site spoken to with a plain HTTPS client, one request at
// a time: the QR code's states, the login's hops and the cookies each sets for its domain,
// where those cookies log in, and the desktop site's switches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <httplib.h>

#include "core/core.h"
#include "tests/fake/fake.h"

namespace {

// One answer as a client sees it, redirects not followed.
struct Reply {
  // Stays 0 when no answer came, a value no HTTP status has, so a test comparing the status fails
  // too.
  int status = 0;
  std::string body;
  std::string location;
  std::map<std::string, std::string> cookies;  // name to value, of its Set-Cookie lines
  std::map<std::string, std::string> domains;  // name to its Domain attribute, "" for host-only
};

// A request to an address of the fake ("https://host:port/target"), the certificate checked
// against the fake's CA for that host name.
Reply ask(const fake::Service& svc, const std::string& address, const httplib::Headers& headers = {}, bool post = false,
          const std::string& form = "") {
  const std::string rest = address.substr(std::string("https://").size());
  const std::string hostPort = rest.substr(0, rest.find('/')), target = rest.substr(hostPort.size());
  const std::string host = hostPort.substr(0, hostPort.rfind(':'));
  // The port comes from the service, not from the address. Each call builds a new client, so no
  // cookie or connection carries over: a request has just the cookies its caller writes into the
  // headers.
  httplib::SSLClient client(host, svc.port());
  // Connects to the loopback without a DNS lookup, while the certificate is still checked against
  // the host name.
  client.set_hostname_addr_map({{host, "127.0.0.1"}});
  client.set_ca_cert_path(svc.caFile().c_str());
  client.enable_server_certificate_verification(true);
  auto res = post ? client.Post(target.c_str(), headers, form, "application/x-www-form-urlencoded")
                  : client.Get(target.c_str(), headers);
  Reply reply;
  if (!res) {
    // ADD_FAILURE rather than an ASSERT, since the fatal macros return void and cannot be used in
    // a function that returns a Reply. The test goes on with an empty Reply.
    ADD_FAILURE() << "no answer from " << address << ": " << httplib::to_string(res.error());
    return reply;
  }
  reply.status = res->status;
  reply.body = res->body;
  reply.location = res->get_header_value("Location");
  // Set-Cookie comes once per cookie, so it is read by index. When a name is set twice, the later
  // line wins.
  for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
    const std::vector<std::string> parts = 切分(res->get_header_value("Set-Cookie", i), ";");
    const std::string pair = 去空白(parts[0]);
    // Splits at the first "=", so a value may itself contain "=". A pair without any "=" would
    // make the substr below throw.
    const std::string name = pair.substr(0, pair.find('='));
    reply.cookies[name] = pair.substr(name.size() + 1);
    // The key is made even without a Domain attribute. That tells a host-only cookie (key present,
    // "") from one never set (no key), but only through at() or count(): operator[] gives "" for
    // both.
    reply.domains[name] = "";
    for (const std::string& part : parts) {
      const std::string attribute = 去空白(part);
      if (attribute.rfind("Domain=", 0) == 0 || attribute.rfind("domain=", 0) == 0)
        reply.domains[name] = attribute.substr(7);
    }
  }
  return reply;
}

// The host and port of an address, "" when it is not https.
std::string hostOf(const std::string& address) {
  // rfind with position 0 is a starts-with test. The result keeps the port, so it can only equal a
  // host string that carries one as well.
  if (address.rfind("https://", 0) != 0) return "";
  const std::string rest = address.substr(8);
  return rest.substr(0, rest.find('/'));
}

// The value of one field of an address's query, decoded.
std::string field(const std::string& address, const std::string& name) {
  const size_t q = address.find('?');
  if (q == std::string::npos) return "";
  for (const std::string& pair : 切分(address.substr(q + 1), "&")) {
    std::string value;
    // Matching the name together with its "=" at the start of the pair keeps "qr" from matching
    // "qrid=...". The split on "&" comes before the decoding, so an encoded "&" inside a value
    // survives. A pair that fails to decode is passed over.
    if (pair.rfind(name + "=", 0) == 0 && 查询解码(pair.substr(name.size() + 1), value)) return value;
  }
  return "";
}

// A JSON text's string field, with the service's escaped slashes undone (enough for the
// fake's own answers).
std::string jsonText(const std::string& body, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = body.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return 全部替换(body.substr(from, body.find('"', from) - from), "\\/", "/");
}

// GoogleTest builds a new fixture for each test, so every test starts with its own service, and
// the codes, switches and gates set in one do not reach another.
class FakeLoginTest : public ::testing::Test {
 protected:
  FakeLoginTest() : svc_(fake::Domains::apart) {}

  std::string at(const std::string& host, const std::string& target) const { return fake::Service::url(host, target); }
  // The sign-in page's CSRF token, as a client keeps it for the QR requests.
  httplib::Headers csrfHeaders() const {
    Reply page = ask(svc_, at(svc_.passportHost(), "/sso/signin?entry=miniblog&source=miniblog&disp=popup&url=x"));
    // at() throws when the page set no such cookie, where operator[] would give "" and pass for
    // host-only.
    EXPECT_EQ(page.domains.at("X-CSRF-TOKEN"), "") << "host-only";
    const std::string token = page.cookies["X-CSRF-TOKEN"];
    // The token goes out twice, as cookie and as header. The same pair can be used for several QR
    // images.
    return {{"Cookie", "X-CSRF-TOKEN=" + token}, {"x-csrf-token", token}};
  }
  Reply qrImage(const httplib::Headers& headers) const {
    return ask(svc_, at(svc_.passportHost(), "/sso/v2/qrcode/image?entry=miniblog&size=180"), headers);
  }
  std::string checkAddress(const std::string& qrid) const {
    // The return address is percent-encoded because it is an address inside a query.
    return at(svc_.passportHost(), "/sso/v2/qrcode/check?entry=miniblog&source=miniblog&url=" +
                                       百分号编码("https://" + svc_.siteHost() + "/") + "&qrid=" + qrid +
                                       "&disp=popup&ver=20250520");
  }
  std::string retcodeOf(const Reply& reply) const {
    // The code is a bare number, which jsonText cannot read. The key with its quotes and colon is
    // 10 characters long, and the number runs to the next "," or "}":
    // {"retcode":20000000,"data":null} gives "20000000".
    const size_t at = reply.body.find("\"retcode\":");
    return at == std::string::npos ? "" : reply.body.substr(at + 10, reply.body.find_first_of(",}", at) - at - 10);
  }
  // A mobile handshake's SUB and SUBP, as a Cookie header.
  std::string mobileVisitorCookie() const {
    // Two steps: the POST answers with a tid in its body, and the incarnate request trades that
    // tid for the cookies. The tid is encoded before it goes into the query.
    Reply gen = ask(svc_, at(svc_.visitorHost(), "/visitor/genvisitor"), {}, true, "cb=gen_callback&fp=%7B%7D");
    Reply incarnate =
        ask(svc_, at(svc_.visitorHost(),
                     "/visitor/visitor?a=incarnate&t=" + 百分号编码(jsonText(gen.body, "tid")) + "&cb=cross_domain"));
    return "SUB=" + incarnate.cookies["SUB"] + "; SUBP=" + incarnate.cookies["SUBP"];
  }
  // The desktop door's SUB and SUBP, and where its crossdomain step set them.
  Reply desktopDoor() const {
    // Unlike the mobile handshake, the first answer already carries sub and subp in its body. The
    // crossdomain step turns them into cookies, and its Reply is the one returned, so callers can
    // check the domains as well as the values.
    Reply gen = ask(svc_, at(svc_.passportHost(), "/visitor/genvisitor2"), {}, true,
                    "cb=visitor_gray_callback&ver=20250916&from=weibo&webdriver=false&return_url=x");
    return ask(svc_, at(svc_.passportHost(), "/visitor/visitor?a=crossdomain&s=" + jsonText(gen.body, "sub") +
                                                 "&sp=" + jsonText(gen.body, "subp") + "&from=weibo&_rand=1"));
  }

  fake::Service svc_;
};

TEST_F(FakeLoginTest, TheQrCodeIsHandedOutOnlyToAGetWithTheSignInPagesToken) {
  EXPECT_EQ(qrImage({}).status, 403) << "without the token";
  httplib::Headers headers = csrfHeaders();
  httplib::Headers invented = {{"Cookie", "X-CSRF-TOKEN=abc"}, {"x-csrf-token", "abc"}};
  EXPECT_EQ(qrImage(invented).status, 403) << "a token the page did not hand out";
  // Sent with valid headers, so the 405 is about the method and not the token.
  EXPECT_EQ(ask(svc_, at(svc_.passportHost(), "/sso/v2/qrcode/image?entry=miniblog&size=180"), headers, true).status,
            405);
  // None of the refused requests above made a code.
  EXPECT_EQ(svc_.lastQrid(), "");

  Reply image = qrImage(headers);
  ASSERT_EQ(image.status, 200);
  EXPECT_EQ(retcodeOf(image), "20000000");
  const std::string qrid = jsonText(image.body, "qrid");
  EXPECT_EQ(qrid, svc_.lastQrid());
  // The image's data= is the address the phone opens, on the mobile passport host.
  const std::string address = field(jsonText(image.body, "image"), "data");
  // Two layers have been undone here: jsonText removed the escaped slashes from the image's
  // address, and field decoded its data parameter. What is left is a plain address with a query of
  // its own, from which qr is read below.
  EXPECT_EQ(address, svc_.lastQrAddress());
  EXPECT_EQ(hostOf(address), svc_.mobilePassportHost());
  EXPECT_EQ(field(address, "qr"), qrid);

  // The refusal's number comes back as the retcode, in a body whose data is null.
  svc_.refuseQrImage(50114015);
  Reply refused = qrImage(headers);
  EXPECT_EQ(retcodeOf(refused), "50114015");
  EXPECT_NE(refused.body.find("\"data\":null"), std::string::npos) << refused.body;
  EXPECT_EQ(svc_.lastQrid(), qrid) << "no new code";
}

TEST_F(FakeLoginTest, TheCheckFollowsTheCodeFromWaitingToConfirmedOrExpired) {
  httplib::Headers headers = csrfHeaders();
  qrImage(headers);
  const std::string first = svc_.lastQrid();
  // The retcode tells the state: 50114001 before the scan, 50114002 after it, 20000000 once
  // confirmed, 50114003 expired, 50114004 for a code the service does not know.
  EXPECT_EQ(retcodeOf(ask(svc_, checkAddress(first))), "50114001");
  svc_.scanQr();
  EXPECT_EQ(retcodeOf(ask(svc_, checkAddress(first))), "50114002");
  svc_.confirmQr();
  Reply confirmed = ask(svc_, checkAddress(first));
  EXPECT_EQ(retcodeOf(confirmed), "20000000");
  const std::string url = jsonText(confirmed.body, "url");
  EXPECT_EQ(hostOf(url), svc_.passportHost());
  EXPECT_EQ(field(url, "alt").rfind("ALT-", 0), 0u) << url;

  qrImage(headers);
  svc_.expireQr();
  EXPECT_EQ(retcodeOf(ask(svc_, checkAddress(svc_.lastQrid()))), "50114003");
  svc_.confirmQr();
  EXPECT_EQ(retcodeOf(ask(svc_, checkAddress(svc_.lastQrid()))), "50114003") << "an expired code stays expired";
  EXPECT_EQ(retcodeOf(ask(svc_, checkAddress("nosuchcode"))), "50114004");
  // Three checks of the first code, two of the second and one of the unknown code, so a check that
  // finds no code counts too.
  EXPECT_EQ(svc_.qrChecks(), 6);
}

TEST_F(FakeLoginTest, TheHopsSetTheirCookiesForTheirDomainsAndEachSubLogsInOnItsOwnDomain) {
  httplib::Headers headers = csrfHeaders();
  qrImage(headers);
  svc_.scanQr();
  svc_.confirmQr();
  const std::string first = jsonText(ask(svc_, checkAddress(svc_.lastQrid())).body, "url");
  struct Hop {
    std::string host;
    std::vector<std::string> cookies;
    std::string domain;
  };
  // The hops in the order they must be visited. The last one sets nothing and redirects to the
  // site's home.
  const std::vector<Hop> hops = {
      {svc_.passportHost(), {"SCF", "SUB", "SUBP", "ALC", "ALF"}, ".weibo.localhost"},
      {svc_.loginHost(), {"tgc"}, ".sinacn.localhost"},
      {svc_.mobilePassportHost(), {"SUB", "SSOLoginState", "ALF"}, ".weibocn.localhost"},
      {svc_.passportHost(), {}, ""},
  };
  std::string address = first;
  std::vector<Reply> replies;
  for (const Hop& hop : hops) {
    // Fatal, because each hop's address comes from the answer before it and a wrong one makes the
    // rest meaningless.
    ASSERT_EQ(hostOf(address), hop.host) << address;
    Reply reply = ask(svc_, address);
    ASSERT_EQ(reply.status, 302) << address;
    // The count catches a cookie that is not in the table, and the loop below a missing one: its
    // domain reads as "", which differs from the domain of every hop that lists cookies.
    EXPECT_EQ(reply.cookies.size(), hop.cookies.size()) << address;
    for (const std::string& name : hop.cookies) EXPECT_EQ(reply.domains[name], hop.domain) << name << " of " << address;
    replies.push_back(reply);
    address = reply.location;
  }
  EXPECT_EQ(address, "https://" + svc_.siteHost() + "/");
  EXPECT_EQ(replies[0].cookies["ALF"], replies[2].cookies["ALF"]);
  EXPECT_EQ(replies[0].cookies["ALF"].rfind("02_", 0), 0u);
  EXPECT_EQ(ask(svc_, first).status, 400) << "the first hop's ticket is taken once";

  // These headers are written by hand, so a SUB can also be sent to a host outside its cookie
  // domain, where a browser would not send it.
  const std::string siteSub = "SUB=" + replies[0].cookies["SUB"] + "; SUBP=" + replies[0].cookies["SUBP"];
  const std::string mobileSub = "SUB=" + replies[2].cookies["SUB"];
  auto mobileLogin = [&](const std::string& cookie) {
    return ask(svc_, at(svc_.mobileHost(), "/api/config"), {{"Cookie", cookie}}).body;
  };
  auto siteLogin = [&](const std::string& cookie) {
    return ask(svc_, at(svc_.siteHost(), "/ajax/config/get_config"), {{"Cookie", cookie}});
  };
  EXPECT_NE(mobileLogin(mobileSub).find("\"login\":true"), std::string::npos);
  EXPECT_NE(mobileLogin(mobileSub).find(fake::kUserUid), std::string::npos);
  EXPECT_NE(mobileLogin(siteSub).find("\"login\":false"), std::string::npos) << "the site's SUB on the mobile host";
  Reply site = siteLogin(siteSub);
  EXPECT_NE(site.body.find("\"uid\":\"" + fake::kUserUid + "\""), std::string::npos) << site.body;
  // Must come before the next line, where operator[] would give "" for a cookie that was never
  // set.
  EXPECT_EQ(site.domains.count("WBPSESS"), 1u);
  EXPECT_EQ(site.domains["WBPSESS"], "");
  EXPECT_EQ(siteLogin(mobileSub).body, "{\"ok\":1,\"data\":{}}") << "the mobile SUB on the site";

  // Behind the login wall, the mobile SUB opens every timeline page; the user's profile is served.
  svc_.setGate(fake::Gate::loginWall);
  fake::Answer secondPage;
  secondPage.body = "{\"ok\":1,\"data\":{\"cards\":[]}}";
  const std::string pageTwo = "/api/container/getIndex?page=2&containerid=107603" + fake::kUserUid;
  svc_.answer(pageTwo, secondPage);
  // The visitor is redirected although an answer is set for this page, so the wall is applied
  // before set answers.
  EXPECT_EQ(ask(svc_, at(svc_.mobileHost(), pageTwo), {{"Cookie", mobileVisitorCookie()}}).status, 302);
  EXPECT_EQ(ask(svc_, at(svc_.mobileHost(), pageTwo), {{"Cookie", mobileSub}}).body, secondPage.body);
  EXPECT_NE(ask(svc_, at(svc_.mobileHost(), "/api/container/getIndex?containerid=100505" + fake::kUserUid),
                {{"Cookie", mobileSub}})
                .body.find(fake::kUserName),
            std::string::npos);

  svc_.qrLoginRejected(true);
  EXPECT_NE(mobileLogin(mobileSub).find("\"login\":false"), std::string::npos) << "rejected";
  // Switched back first, so that the failed login below can only come from the expiry.
  svc_.qrLoginRejected(false);
  svc_.loginCookieExpires();
  EXPECT_NE(mobileLogin(mobileSub).find("\"login\":false"), std::string::npos) << "expired";
  EXPECT_EQ(siteLogin(siteSub).body, "{\"ok\":1,\"data\":{}}") << "expired";
}

TEST_F(FakeLoginTest, AHopSentElsewhereLeadsToAHostThatSetsNothing) {
  httplib::Headers headers = csrfHeaders();
  qrImage(headers);
  // Confirmed without a scan before it, which the service accepts.
  svc_.confirmQr();
  svc_.qrHopElsewhere(true);
  Reply first = ask(svc_, jsonText(ask(svc_, checkAddress(svc_.lastQrid())).body, "url"));
  Reply login = ask(svc_, first.location);
  EXPECT_EQ(hostOf(login.location), svc_.elsewhereHost());
  Reply elsewhere = ask(svc_, login.location);
  EXPECT_EQ(elsewhere.status, 200);
  EXPECT_TRUE(elsewhere.cookies.empty());
  EXPECT_EQ(svc_.requests().back().host, svc_.elsewhereHost());
}

TEST_F(FakeLoginTest, TheSitesSwitchesRefuseItsAjaxUntilTheirConditionsAreMet) {
  fake::Answer wall;
  wall.body = "{\"ok\":1,\"data\":{\"list\":[]}}";
  svc_.answer("/ajax/profile/getImageWall", wall);
  const std::string wallAddress = at(svc_.siteHost(), "/ajax/profile/getImageWall?uid=" + fake::kWallUid);
  auto wallBody = [&](const httplib::Headers& headers) { return ask(svc_, wallAddress, headers).body; };
  const std::string forbidden = "{\"ok\":0,\"message\":\"Forbidden\"}";

  Reply home = ask(svc_, at(svc_.siteHost(), "/"));
  ASSERT_EQ(home.status, 200);
  EXPECT_EQ(home.domains["XSRF-TOKEN"], "") << "host-only";
  EXPECT_EQ(home.domains["SINAGLOBAL"], ".weibo.localhost");
  const std::string xsrf = home.cookies["XSRF-TOKEN"];
  // Fatal, since the cases below rely on this being the one token issued.
  ASSERT_EQ(svc_.xsrfTokensIssued(), std::vector<std::string>{xsrf});

  svc_.requireXsrf(true);
  const struct {
    const char* label;
    httplib::Headers headers;
    bool opens;
  } xsrfCases[] = {
      {"no token", {}, false},
      {"the cookie without the header", {{"Cookie", "XSRF-TOKEN=" + xsrf}}, false},
      {"a header of another value", {{"Cookie", "XSRF-TOKEN=" + xsrf}, {"X-XSRF-TOKEN", xsrf + "x"}}, false},
      {"a pair the site did not hand out", {{"Cookie", "XSRF-TOKEN=abc"}, {"X-XSRF-TOKEN", "abc"}}, false},
      {"the site's token twice", {{"Cookie", "XSRF-TOKEN=" + xsrf}, {"X-XSRF-TOKEN", xsrf}}, true},
  };
  // A case that opens must not get the forbidden body, and one that does not must get exactly it.
  for (const auto& c : xsrfCases) EXPECT_EQ(wallBody(c.headers) == forbidden, !c.opens) << c.label;
  svc_.requireXsrf(false);

  // Compared as raw JSON, so the slashes stay escaped. Only the start is matched, because the
  // return address follows url=.
  const std::string refusedPrefix = "{\"ok\":-100,\"url\":\"https:\\/\\/" + svc_.siteHost() + "\\/login.php?url=";
  svc_.siteRefusesMobileVisitor(true);
  Reply door = desktopDoor();
  EXPECT_EQ(door.domains["SUB"], ".weibo.localhost");
  EXPECT_EQ(svc_.desktopVisitorCookiesIssued(), 1);
  const std::string desktop = "SUB=" + door.cookies["SUB"] + "; SUBP=" + door.cookies["SUBP"];
  EXPECT_EQ(wallBody({{"Cookie", mobileVisitorCookie()}}).rfind(refusedPrefix, 0), 0u) << "the mobile handshake's";
  EXPECT_EQ(wallBody({{"Cookie", desktop}}), wall.body) << "the desktop door's";
  svc_.siteRefusesMobileVisitor(false);

  svc_.wallNeedsHome(true);
  // The home was fetched above, but this request sends no cookie. The service goes by the
  // SINAGLOBAL it receives, and an invented value is refused as well.
  EXPECT_EQ(wallBody({}).rfind(refusedPrefix, 0), 0u) << "before the home";
  EXPECT_EQ(wallBody({{"Cookie", "SINAGLOBAL=invented"}}).rfind(refusedPrefix, 0), 0u);
  EXPECT_EQ(wallBody({{"Cookie", "SINAGLOBAL=" + home.cookies["SINAGLOBAL"]}}), wall.body) << "after the home";
}

TEST_F(FakeLoginTest, UnderTheGateTheDesktopDoorsCookiesOpenTheSiteButMeetTheLoginWallOnTheMobileTimeline) {
  fake::Service one;  // the desktop cookies reach the mobile host only where the domains are one
  svc_.setGate(fake::Gate::gated);
  one.setGate(fake::Gate::gated);
  fake::Answer ok;
  ok.body = "{\"ok\":1}";
  for (fake::Service* s : {&svc_, &one}) {
    // Both services have answers ready for both paths, so a refusal below comes from the gate and
    // not from a missing answer.
    s->answer("/ajax/profile/getImageWall", ok);
    s->answer("/api/container/getIndex", ok);
  }
  Reply door = desktopDoor();
  const std::string desktop = "SUB=" + door.cookies["SUB"] + "; SUBP=" + door.cookies["SUBP"];
  EXPECT_EQ(ask(svc_, at(svc_.siteHost(), "/ajax/profile/getImageWall?uid=1"), {{"Cookie", desktop}}).body, ok.body);

  // The same door on the one-domain service, whose mobile host the cookies reach.
  Reply gen = ask(one, at(one.passportHost(), "/visitor/genvisitor2"), {}, true, "cb=visitor_gray_callback");
  // The desktopDoor helper speaks only to svc_, so the first step is repeated here for the other
  // service. The values are taken straight from the body, without the crossdomain step.
  const std::string sub = jsonText(gen.body, "sub"), subp = jsonText(gen.body, "subp");
  const std::string cookie = "SUB=" + sub + "; SUBP=" + subp;
  Reply timeline = ask(one, at(one.mobileHost(), "/api/container/getIndex?page=1&containerid=107603" + fake::kWallUid),
                       {{"Cookie", cookie}});
  EXPECT_EQ(timeline.status, 302);
  EXPECT_EQ(hostOf(timeline.location), one.passportHost());
  EXPECT_NE(timeline.location.find("/sso/signin?"), std::string::npos) << timeline.location;
  // The same cookie on the same path gets another refusal: the timeline's containerid redirects to
  // the sign-in page, while the profile's gives a 432.
  EXPECT_EQ(ask(one, at(one.mobileHost(), "/api/container/getIndex?containerid=100505" + fake::kWallUid),
                {{"Cookie", cookie}})
                .status,
            432)
      << "no visitor cookie for the profile";
}

}  // namespace
