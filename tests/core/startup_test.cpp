// Start-up through the real program: run modes, the clock log of mode "2", the log format.
#include <gtest/gtest.h>

#include <regex>

#include "core/core.h"
#include "tests/support/support.h"

using namespace testsupport;

// A fresh folder and port for each case keep one run's files from passing for another's. The
// full-width digit is three bytes in UTF-8, so it must not count as the mode "2", while blanks
// around a plain 2 are ignored.
TEST(RunModes, OnlyOneByteModesActAndOthersJustPrepareAndEnd) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool logsClock;
  } cases[] = {
      {"blanks around 2", {" 2 "}, true},  {"2 with further arguments", {"2", "ignored"}, true},
      {"empty argument", {""}, false},     {"blanks only", {"   "}, false},
      {"two digits", {"12"}, false},       {"other digit", {"3"}, false},
      {"full-width digit", {"２"}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = runProgram(c.args, dir.path(), programEnv(dir, freePort()));
    EXPECT_EQ(r.status, 0) << c.label << "\n" << r.log;
    EXPECT_EQ(r.log.find("当前秒时间 ：") != std::string::npos, c.logsClock) << c.label << "\n" << r.log;
    EXPECT_FALSE(exists(dir / "Kelomi-首页.html")) << c.label << ": must not serve";
    // Every mode prepares in full: the library, the download folder and the record.
    EXPECT_GT(readFile(dir / "Kelomi库.db").size(), 4096u) << c.label;
    EXPECT_TRUE(是目录(dir / "下载图")) << c.label;
    EXPECT_GT(readFile(dir / "下载图/已下载库.db").size(), 4096u) << c.label;
  }
}

// A serving run does not end by itself, hence the background process: the test waits for the port,
// reads the page, then sends the TuiChu request, after which the program must exit with status 0.
TEST(RunModes, NoArgumentServesThePage) {
  TempDir dir;
  int port = freePort();
  Background program({}, dir.path(), programEnv(dir, port));
  ASSERT_TRUE(waitForPort(port)) << program.log();
  Page page = get(port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Kelomi下载V1.01</title>"), std::string::npos);
  get(port, "/?TuiChu=%E7%A1%AE%E5%AE%9A");
  EXPECT_EQ(program.wait(), 0);
}

// The clock is read before and after the run, so the logged time must fall between the two
// readings and no tolerance has to be guessed.
TEST(RunModeTwo, LogsNowAndFifteenDaysLaterInTheLogFormat) {
  TempDir dir;
  int64_t before = 当前秒时间();
  RunResult r = runProgram({"2"}, dir.path(), programEnv(dir, freePort()));
  int64_t after = 当前秒时间();
  ASSERT_EQ(r.status, 0) << r.log;
  // Group 7 is the message. Lines that do not match as a whole, such as those logged from another
  // source file, are passed over and not counted below.
  std::regex line(R"((\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) startup\.cpp:\d+: (.*))");
  std::vector<std::string> messages;
  std::istringstream in(r.log);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();  // Windows ends log lines with CR LF
    std::smatch m;
    if (std::regex_match(l, m, line)) messages.push_back(m[7]);
  }
  ASSERT_EQ(messages.size(), 2u) << r.log;
  std::smatch a, b;
  ASSERT_TRUE(std::regex_match(messages[0], a, std::regex(R"(当前秒时间 ： (\d+))")));
  ASSERT_TRUE(std::regex_match(messages[1], b, std::regex(R"(当前秒时间 15天后 ： (\d+))")));
  int64_t now = std::stoll(a[1]), later = std::stoll(b[1]);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  // 15 days of 86400 seconds.
  EXPECT_EQ(later - now, 1296000);
}
