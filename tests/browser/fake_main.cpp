// The fake service as a program of its own, for the browser test: it serves the fixture
// account, prints the program's settings as KEY=VALUE lines and "READY", and runs until its
// standard input closes.
#include <iostream>
#include <string>

#include "tests/fake/fake.h"

int main() {
  fake::Service service;
  service.serveFixtureAccount();
  for (const auto& [key, value] : service.env()) std::cout << key << "=" << value << "\n";
  std::cout << "NAME=" << fake::kName << "\nREADY" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
