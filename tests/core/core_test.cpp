// The file, path and desktop helpers, and the shared state record's indivisible steps.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>

#include <chrono>
#include <thread>

#include "core/core.h"
#include "tests/support/support.h"

using namespace testsupport;

TEST(FileSave, CreatesMissingFoldersAndReplacesWhole) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string before;  // existing content, or "<none>"
    std::string path;    // below the temp folder
    std::string content;
  } cases[] = {
      {"three missing folder levels", "<none>", "a/b/c/file.txt", "内容\r\nline"},
      {"empty content creates an empty file", "<none>", "empty.txt", ""},
      {"empty content empties an existing file", "old text", "emptied.txt", ""},
      {"shorter text over a longer file", "a much longer earlier text", "short.txt", "short"},
      {"backslash separators in the path", "<none>", "x\\y.txt", "z"},
  };
  for (const Case& c : cases) {
    std::string path = dir / c.path;
    if (c.before != "<none>") writeFile(path, c.before);
    模具一一文件保存(path, c.content);
    EXPECT_TRUE(exists(path)) << c.label;
    EXPECT_EQ(readFile(path), c.content) << c.label;
  }
}

TEST(FileSave, FolderThatCannotBeCreatedWritesNothing) {
  TempDir dir;
  writeFile(dir / "plainfile", "x");
  std::string path = dir / "plainfile/sub/out.txt";  // a file stands where a folder must go
  模具一一文件保存(path, "text");
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(readFile(dir / "plainfile"), "x");
}

// A file-size limit makes the writes fail as a full disk would, for root as for anyone.
TEST(FileSave, FailedWriteLeavesTheEarlierTextAndNoTornOne) {
#ifdef _WIN32
  GTEST_SKIP() << "makes the writes fail with a file-size limit (setrlimit), which Windows has not";
#else
  TempDir dir;
  writeFile(dir / "post.txt", "the earlier text");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool replaced = 模具一一文件保存(dir / "post.txt", std::string(10000, 'x'));
  bool created = 模具一一文件保存(dir / "new.txt", std::string(10000, 'y'));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(created);
  EXPECT_EQ(readFile(dir / "post.txt"), "the earlier text");
  EXPECT_FALSE(exists(dir / "new.txt"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"post.txt"}) << "no temporary file is left";
  EXPECT_TRUE(模具一一文件保存(dir / "post.txt", "a new text")) << "with room again, it saves";
  EXPECT_EQ(readFile(dir / "post.txt"), "a new text");
#endif
}

TEST(FileSave, NewFilesAreNotReadOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "reads POSIX permission bits, which Windows files have not";
#else
  TempDir dir;
  mode_t old = umask(0);
  模具一一文件保存(dir / "perm.txt", "x");
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat((dir / "perm.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
#endif
}

TEST(ExplorerPath, NormalisesSlashesAndCollapsesPairs) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:/a//b/c.txt", "C:\\a\\b\\c.txt"},
      {"\\\\server\\share\\x", "\\server\\share\\x"},  // a network-share path loses one backslash
      {"a\\\\\\b", "a\\\\b"},                          // three become two
      {"a\\\\\\\\b", "a\\\\b"},                        // four become two
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(规范资源管理器路径(c.in), c.out) << c.in;
}

TEST(ExplorerPath, WindowsArgumentsAreQuotedSoTheyReadBackUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\a\\下载图\\名字", "\"C:\\Users\\a\\下载图\\名字\""},  // inner backslashes stay single
      {"C:\\下载图\\", "\"C:\\下载图\\\\\""},                            // doubled before the closing quote
      {"a \"b\" c", "\"a \\\"b\\\" c\""},                                // quotes escaped
      {"x\\\"y", "\"x\\\\\\\"y\""},                                      // a backslash before a quote
      {"", "\"\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(Windows命令行参数(argument), quoted) << argument;
}

// The opener is started with the standard descriptors only: a request's socket held by the
// program must not live on in the file manager.
TEST(Opener, GetsNoDescriptorOfTheProgramButTheStandardOnes) {
#ifdef _WIN32
  GTEST_SKIP() << "lists the opener's descriptors in /proc; on Windows it is started with no inherited handle";
#else
  TempDir dir;
  int held = open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0600);  // inherited unless closed
  ASSERT_GE(held, 0);
  ASSERT_EQ(dup2(held, 57), 57);
  close(held);
  std::string opener = dir / "opener.sh";
  writeFile(opener, "#!/bin/sh\nls /proc/$$/fd > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n");
  chmod(opener.c_str(), 0700);
  启动进程(opener, dir / "fds");
  for (int i = 0; i < 200 && !exists(dir / "fds"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  close(57);
  std::string fds = "\n" + readFile(dir / "fds");
  EXPECT_NE(fds.find("\n2\n"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("\n57\n"), std::string::npos) << fds;
#endif
}

TEST(TextHelpers, TrimReplaceSplitAndEscape) {
  EXPECT_EQ(去空白(" \t 2 \n"), "2");
  EXPECT_EQ(去空白("\u3000名字\u00a0"), "名字");  // Unicode blanks too
  EXPECT_EQ(去空白("   "), "");
  EXPECT_EQ(全部替换("a%sb%s", "%s", "%"), "a%b%");
  EXPECT_EQ(全部替换("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(切分("a||b", "|"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(切分("", "|"), (std::vector<std::string>{""}));
  EXPECT_EQ(HTML转义("<b a=\"1\">&</b>"), "&lt;b a=&#34;1&#34;&gt;&amp;&lt;/b&gt;");
  EXPECT_EQ(前几个字符("中文abc", 3), "中文a");
  EXPECT_EQ(前几个字符("ab", 5), "ab");
}

TEST(ProxySetting, AddressesAreNamedWithoutUserOrPassword) {
  const struct {
    const char* value;
    const char* name;
  } good[] = {
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"HTTPS://proxy.example:443/", "https://proxy.example:443"},  // scheme in any case, a bare "/"
      {"socks4://p:1080", "socks4://p:1080"},
      {"socks4a://p:1080", "socks4a://p:1080"},
      {"socks5://user@p:1080", "socks5://p:1080"},
      {"socks5h://user:pa:ss%40@[::1]:1080", "socks5h://[::1]:1080"},  // ":" in the password, "@" encoded
  };
  for (const auto& c : good) {
    std::string name;
    EXPECT_TRUE(读代理地址(c.value, name)) << c.value;
    EXPECT_EQ(name, c.name) << c.value;
  }
  const char* const bad[] = {
      "",                          // nothing
      "127.0.0.1:3128",            // no scheme
      "ftp://p:21",                // not a proxy's scheme
      "http://p",                  // no port
      "http://p:",                 // an empty port
      "http://p:0",                // out of range
      "http://p:65536",            // out of range
      "http://p:+80",              // a sign
      "http://:3128",              // no host
      "http://u:pw@:3128",         // no host after the user
      "http://:pw@p:3128",         // a password without a user
      "http://u:p@w@p:3128",       // an "@" left in the password
      "http://p:3128/path",        // a path
      "http://p:3128?q",           // a query
      "http://pro xy:3128",        // a blank
      "http://[::1:3128",          // an unclosed bracket
      "http://[::1]",              // IPv6 without port
      "http://[fe80::1%eth0]:80",  // a zone
  };
  for (const char* value : bad) {
    std::string name = "left over";
    EXPECT_FALSE(读代理地址(value, name)) << value;
    EXPECT_EQ(name, "") << value;
  }
}

TEST(ProxySetting, PasswordsAreHiddenInWhatTheLogShowsWhateverTheShape) {
  // Every value holds the password "s3cr3t"; what shows is the rest of it, as far as it can be
  // told from a password.
  const struct {
    const char* label;
    const char* value;
    const char* shown;
  } cases[] = {
      {"well formed", "http://u:s3cr3t@p:1", "http://***@p:1"},
      {"no scheme", "u:s3cr3t@p:1", "***@p:1"},
      {"no scheme, leading //", "//u:s3cr3t@p:1", "//***@p:1"},
      {"scheme without //", "http:u:s3cr3t@p:1", "***@p:1"},
      {"\"@\" and \":\" in the password", "http://u:s3@cr:3t@p:1", "http://***@p:1"},
      {"no user", "http://:s3cr3t@p:1", "http://***@p:1"},
      {"full-width at sign", "http://u:s3cr3t＠p:1", "http://***＠p:1"},
      {"small at sign", "socks5://u:s3cr3t﹫p:1", "socks5://***﹫p:1"},
      {"full-width at sign, no scheme", "u:s3cr3t＠p:1", "***＠p:1"},
      {"\":\" typed for \"@\"", "http://u:s3cr3t:p:1", "http://***:p:1"},
      {"\":\" typed for \"@\", no port", "http://u:s3cr3t:p", "http://***"},
      {"\":\" typed for \"@\", no scheme", "u:s3cr3t:127.0.0.1:1", "***:127.0.0.1:1"},
      {"user and password in the path", "http://p:1/@u:s3cr3t", "http://***@***"},
      {"credentials in a path after the host", "http://p:1/u:s3cr3t", "http://p:1/***"},
      {"credentials in a query", "http://p:1?u=u&pw=s3cr3t", "http://p:1?***"},
      {"a path after the credentials", "http://u:s3cr3t@p:1/x@y", "http://***@y"},
      {"no host", "http://u:s3cr3t", "http://***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string shown = 遮住代理密码(c.value);
    EXPECT_EQ(shown, c.shown) << c.value;
    EXPECT_EQ(shown.find("s3"), std::string::npos) << shown;
  }
  // Values without a password show as they are.
  for (const char* value : {"http://p:1", "socks5h://[::1]:1080", "http://p:1/", "p:3128", "http://proxy"})
    EXPECT_EQ(遮住代理密码(value), value);
}

TEST(SharedState, StatusNoticeIsTakenOnceAndTaskSlotOnce) {
  存通知(删除通知{true, "notice"});
  页面通知 taken = 取走状态通知();
  ASSERT_TRUE(std::holds_alternative<删除通知>(taken));
  EXPECT_EQ(std::get<删除通知>(taken).名, "notice");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(取走状态通知()));

  存文本(&记录::下载任务占用一文本, "");
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { winners += 占用下载任务() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(取文本(&记录::下载任务占用一文本), "占用");
  存文本(&记录::下载任务占用一文本, "");
}

TEST(SharedState, NoNoticeIsLostOrShownTwiceUnderConcurrentWriters) {
  取走状态通知();
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  std::thread reader([&] {
    while (!done) {
      页面通知 n = 取走状态通知();
      if (auto* p = std::get_if<页面自写通知>(&n)) seen.push_back(p->HTML);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    存通知(页面自写通知{"n" + std::to_string(i)});
    while (!std::holds_alternative<std::monostate>(取通知())) std::this_thread::yield();
  }
  done = true;
  reader.join();
  ASSERT_EQ(seen.size(), 2000u);  // each notice taken exactly once, none half-written
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(seen[i], "n" + std::to_string(i));
}

TEST(ErrorReport, SecondReportReplacesFirstAndIsOpened) {
  TempDir dir;
  Env env = programEnv(dir, 1);
  setEnv({{"KELOMI_OPENER", env["KELOMI_OPENER"]},
          {"KELOMI_TEST_OPENER_LOG", env["KELOMI_TEST_OPENER_LOG"]}});  // before the settings are first read
  std::vector<int64_t> pauses;
  设置睡眠接缝([&](int64_t ms) { pauses.push_back(ms); });
  全局->当前目录一路径文本 = dir.path();
  模具一一保存错误报告并弹出打开("first report, longer");
  模具一一保存错误报告并弹出打开("读取数据库错误，程序退出运行");
  设置睡眠接缝(nullptr);
  EXPECT_EQ(readFile(dir / "err.txt"), "读取数据库错误，程序退出运行");
  EXPECT_EQ(pauses, (std::vector<int64_t>{1000, 1000}));
  for (int i = 0; i < 100 && openerCalls(dir).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(openerCalls(dir), (std::vector<std::string>{openedPath(dir / "err.txt"), openedPath(dir / "err.txt")}));
}
