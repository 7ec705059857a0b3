// The fake service as a program of its own, for the browser test: it serves the fixture
// account, prints the program's settings as KEY=VALUE lines and "READY", and runs until its
// standard input closes.
#include <iostream>
#include <string>

#include "core/core.h"
#include "tests/fake/fake.h"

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

int main() {
  fake::Service service;
  service.serveFixtureAccount();
  serveHostileAccount(service);
  for (const auto& [key, value] : service.env()) std::cout << key << "=" << value << "\n";
  std::cout << "NAME=" << fake::kName << "\nHOSTILE_UID=" << kHostileUid << "\nHOSTILE_NAME=" << kHostileName
            << "\nREADY" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
