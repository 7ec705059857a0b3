// Helpers shared by the tests: temporary folders, running the real program, free ports,
// a recording opener and small file utilities.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What a finished run of the program left.
struct RunResult {
  int status = -1;     // exit status, or -1 when it was killed
  std::string log;     // everything written to standard error
  double seconds = 0;  // wall time (informative only, never asserted tightly)
};

// Environment for the program: the given variables on top of the test's own environment.
using Env = std::map<std::string, std::string>;

// Runs the program with the arguments in the folder and waits for it (killed after timeout).
RunResult runProgram(const std::vector<std::string>& args, const std::string& cwd, const Env& env,
                     int timeoutSeconds = 30);
// Runs another of the build's programs (a tool) the same way; its log holds what it wrote to
// standard output and standard error.
RunResult runTool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const Env& env, int timeoutSeconds = 60);
// Starts a tool, reads its standard output until the marker appears, then kills it at once;
// true when the marker came.
bool killWhenPrinted(const std::string& program, const std::vector<std::string>& args, const std::string& marker);

// A program running in the background; killed on destruction if still alive.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::string& cwd, const Env& env);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Waits for the process to end (up to timeout) and returns its exit status, -1 if killed.
  int wait(int timeoutSeconds = 30);
  bool running();
  std::string log() const;  // what it has written to standard error so far

 private:
  std::intptr_t process_ = 0;  // the process id on Linux, its handle on Windows
  std::string logPath_;
  int status_ = -2;
};

// A TCP connection to 127.0.0.1:port made with the platform's sockets, for tests that
// speak to the page server below HTTP.
#ifdef _WIN32
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif
Socket connectLoopback(int port);  // connected, or a socket that is not
bool sendBytes(Socket socket, const char* data, size_t size);
void closeSocket(Socket socket);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();
// Waits until something accepts connections on 127.0.0.1:port; false after timeout.
bool waitForPort(int port, int timeoutSeconds = 20);
// The program's environment for a test: port, recording opener writing into folder/opener.log.
Env programEnv(const TempDir& dir, int port);
// Sets the variables in this test process (for code run in-process), replacing any earlier value.
void setEnv(const Env& env);
// Sets one variable unless it is set already.
void setEnvDefault(const std::string& name, const std::string& value);
void sleepMs(int milliseconds);
// The lines that the recording opener wrote (one per call, its argument).
std::vector<std::string> openerCalls(const TempDir& dir);

// A path in the form the program hands it to the opener: the file manager's form on Windows.
std::string openedPath(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);
// Sets a file's modification time, in seconds since the epoch.
void setModified(const std::string& path, int64_t seconds);

// GET of a local path ("/?XiaYe=") from the program on the port; returns status and body.
struct Page {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // the last value of each
};
// A GET of a local path as a browser makes it: a 303 after an action is followed, with the
// cookie it sets.
Page get(int port, const std::string& target, const std::map<std::string, std::string>& headers = {});
// The same GET answered as it is: no redirect followed.
Page getOnce(int port, const std::string& target, const std::map<std::string, std::string>& headers = {});

// POST of a form body (application/x-www-form-urlencoded) to a local path, as a form does.
Page post(int port, const std::string& target, const std::string& formBody);

// A UTF-8 text encoded as GBK (empty when it cannot be).
std::string gbkOf(const std::string& utf8);

// Percent-encodes a text for a query component, as a browser does.
std::string urlEncode(const std::string& text);
// An HTML text or attribute value as a browser reads it (the entities the page writes:
// &#34; &#39; &#124; &#26367; &lt; &gt; &amp;).
std::string htmlUnescape(std::string text);

}  // namespace testsupport
