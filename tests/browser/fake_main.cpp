// The fake service as a program of its own, for the browser tests: it serves the fixture
// account (its second timeline page refused once, its first page slow when asked again), an
// account with a markup name, an account whose files fail, the wall account (three timeline
// pages, its picture and video walls), and pictures for the library rows and profile cards.
// It prints the program's settings as KEY=VALUE lines and "READY", and runs until its standard
// input closes.
//
// While it runs it takes commands on its standard input, one a line, and prints "OK <command>"
// once it has carried one out ("ERR <command>" for one it does not know):
//   scan, confirm, expire            the phone scans, confirms, or the last QR code wears out
//   refuse-image <retcode>           the QR image answers that retcode (0: codes again)
//   hop-elsewhere on|off             the login's middle hop goes to elsewhere.localhost
//   login-rejected on|off            the login's hops complete, but their cookies log nothing in
//   xsrf on|off                      the site's /ajax/ wants its X-XSRF-TOKEN header
//   site-refuses-mobile-visitor on|off, wall-needs-home on|off
//   gate open|gated|loginwall|loginonly|blocked
// and each time it hands out a QR code it prints "QR <the address the phone opens>".
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "core/core.h"
#include "tests/fake/fake.h"

namespace {

// An account whose screen name is markup that would run a script if a page took it as HTML.
const std::string kHostileUid = "1669879499";
const std::string kHostileName = "<img src=x onerror=alert(document.domain)>";

void serveHostileAccount(fake::Service& service) {
  fake::Answer profile;
  profile.body = 全部替换(全部替换(service.fixture("profile.json"), fake::kUid, kHostileUid),
                          "\\u793a\\u4f8b\\u6444\\u5f71\\u5e08", kHostileName);
  profile.contentType = "application/json; charset=utf-8";
  service.answer("/api/container/getIndex?containerid=100505" + kHostileUid, profile);
  fake::Answer end;
  end.body = service.fixture("timeline-end.json");
  service.answer("/api/container/getIndex?page=1&containerid=107603" + kHostileUid, end);
}

// An account of 95 posts whose one timeline page has a picture the image host does not have and
// one on a host that is not the service's.
const std::string kFailingUid = "1669879511";
const std::string kFailingName = "失败示例";

void serveFailingAccount(fake::Service& service) {
  fake::Answer profile;
  profile.body = 全部替换(全部替换(service.fixture("profile.json"), fake::kUid, kFailingUid),
                          "\\u793a\\u4f8b\\u6444\\u5f71\\u5e08", kFailingName);
  profile.contentType = "application/json; charset=utf-8";
  service.answer("/api/container/getIndex?containerid=100505" + kFailingUid, profile);
  auto post = [](const std::string& mid, const std::string& text, const std::string& url) {
    return R"({"card_type":9,"mblog":{"created_at":"Tue Dec 06 11:39:02 +0800 2022","id":")" + mid + R"(","mid":")" +
           mid + R"(","text":")" + text + R"(","bid":"H)" + mid + R"(","pics":[{"large":{"url":")" + url + R"("}}]}})";
  };
  fake::Answer first;
  first.body =
      R"({"ok":1,"data":{"cardlistInfo":{"total":95,"page":2},"cards":[)" +
      post("4851234567893001", "丢失的图", fake::Service::url("wx1." + service.imageHost(), "/large/missing.jpg")) +
      "," + post("4851234567893002", "外站的图", "https://elsewhere.localhost/large/x.jpg") + "]}}";
  first.contentType = "application/json; charset=utf-8";
  service.answer("/api/container/getIndex?page=1&containerid=107603" + kFailingUid, first);
  fake::Answer end;
  end.body = service.fixture("timeline-end.json");
  service.answer("/api/container/getIndex?page=2&containerid=107603" + kFailingUid, end);
  fake::Answer missing;
  missing.status = 404;
  missing.body = "<html>not found</html>";
  service.answer("/large/missing.jpg", missing);
}

// A real picture, 3 by 4 pixels, so that a browser can tell it from the 300 by 400 placeholder.
const std::string kTinyPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x04\x08"
    "\x02\x00\x00\x00\xc4\x4f\x12\x50\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63\x38\x51\x11\x00\x41\x0c"
    "\x78\x59\x00\x7c\xd7\x12\xc1\x33\xcd\x8d\x6f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

// Row pictures ("/bmiddle/...") and profile pictures ("/crop..."), given only to requests with
// the service's own Referer, as the image host does; "/bmiddle/gone.jpg" is not there.
void servePictures(fake::Service& service) {
  fake::Answer picture;
  picture.body = kTinyPng;
  picture.contentType = "image/png";
  picture.refererRequired = true;
  service.answerPrefix("/bmiddle/", picture);
  service.answerPrefix("/crop.", picture);
  fake::Answer gone;
  gone.status = 404;
  service.answer("/bmiddle/gone.jpg", gone);
}

// The fixture account's second page is refused once (the task backs off, then reads it); its
// first page, asked again after the first download, answers only after eight seconds, long
// enough to stop that update while another account waits in the queue.
void slowDownTheFixtureAccount(fake::Service& service) {
  const std::string timeline = "/api/container/getIndex?page=%d&containerid=107603" + fake::kUid;
  service.tooManyOnce(全部替换(timeline, "%d", "2"));
  fake::Answer first;
  first.body = service.fixture("timeline-page1.json");
  first.contentType = "application/json; charset=utf-8";
  fake::Answer slow = first;
  slow.delayMs = 8000;
  service.answerSequence(全部替换(timeline, "%d", "1"), {first, slow});
}

// The wall account, with a profile of its own so that it can be looked up.
void serveWallAccount(fake::Service& service) {
  service.serveWallAccount();
  fake::Answer profile;
  profile.body = 全部替换(全部替换(service.fixture("profile.json"), fake::kUid, fake::kWallUid),
                          "\\u793a\\u4f8b\\u6444\\u5f71\\u5e08", fake::kWallName);
  profile.contentType = "application/json; charset=utf-8";
  service.answer("/api/container/getIndex?containerid=100505" + fake::kWallUid, profile);
}

// Carries out one command line; false for a line it does not know.
bool command(fake::Service& service, const std::string& line) {
  const size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  const std::map<std::string, std::function<void()>> bare = {
      {"scan", [&] { service.scanQr(); }},
      {"confirm", [&] { service.confirmQr(); }},
      {"expire", [&] { service.expireQr(); }},
      {"login-expires", [&] { service.loginCookieExpires(); }},
  };
  const std::map<std::string, std::function<void(bool)>> switches = {
      {"hop-elsewhere", [&](bool on) { service.qrHopElsewhere(on); }},
      {"login-rejected", [&](bool on) { service.qrLoginRejected(on); }},
      {"xsrf", [&](bool on) { service.requireXsrf(on); }},
      {"site-refuses-mobile-visitor", [&](bool on) { service.siteRefusesMobileVisitor(on); }},
      {"wall-needs-home", [&](bool on) { service.wallNeedsHome(on); }},
  };
  const std::map<std::string, fake::Gate> gates = {{"open", fake::Gate::open},
                                                   {"gated", fake::Gate::gated},
                                                   {"loginwall", fake::Gate::loginWall},
                                                   {"loginonly", fake::Gate::loginOnly},
                                                   {"blocked", fake::Gate::blocked}};
  if (auto it = bare.find(line); it != bare.end()) {
    it->second();
    return true;
  }
  if (auto it = switches.find(word); it != switches.end() && (rest == "on" || rest == "off")) {
    it->second(rest == "on");
    return true;
  }
  if (auto it = gates.find(rest); word == "gate" && it != gates.end()) {
    service.setGate(it->second);
    return true;
  }
  int64_t retcode = 0;
  if (word == "refuse-image" && 读十进制整数(rest, retcode)) {
    service.refuseQrImage(static_cast<int>(retcode));
    return true;
  }
  return false;
}

}  // namespace

int main() {
  std::mutex output;  // the QR lines come from the service's threads; made first, so it outlives them
  fake::Service service;
  service.serveFixtureAccount();
  serveHostileAccount(service);
  serveFailingAccount(service);
  servePictures(service);
  slowDownTheFixtureAccount(service);
  serveWallAccount(service);
  service.onQrCode([&output](const std::string& address) {
    std::lock_guard<std::mutex> lock(output);
    std::cout << "QR " << address << std::endl;
  });
  {
    std::lock_guard<std::mutex> lock(output);
    for (const auto& [key, value] : service.env()) std::cout << key << "=" << value << "\n";
    std::cout << "NAME=" << fake::kName << "\nFIXTURE_UID=" << fake::kUid << "\nHOSTILE_UID=" << kHostileUid
              << "\nHOSTILE_NAME=" << kHostileName << "\nFAILING_UID=" << kFailingUid
              << "\nFAILING_NAME=" << kFailingName << "\nWALL_UID=" << fake::kWallUid
              << "\nWALL_NAME=" << fake::kWallName << "\nUSER_UID=" << fake::kUserUid
              << "\nUSER_NAME=" << fake::kUserName << "\nLOGIN_COOKIE=" << fake::kLoginCookie << "\nREADY" << std::endl;
  }
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool done = command(service, line);
    std::lock_guard<std::mutex> lock(output);
    std::cout << (done ? "OK " : "ERR ") << line << std::endl;
  }
  return 0;
}
