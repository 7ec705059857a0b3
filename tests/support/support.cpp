/*
 * Starts programs and waits for or kills them, talks HTTP and raw TCP to them, and handles the
 * files and text encodings of the tests, with a Windows and a POSIX form where the two differ. A
 * started process travels as one integer, a handle or a process id, and 0 means that nothing
 * started. exitStatus, waitFor and killProcess use that integer up: after an end is reported it is
 * closed or reaped and must not be passed on again. Output lands in a uniquely named log file,
 * read back and then removed. Page requests go through ask, and get and post then follow the 303
 * answers.
 */
#include "tests/support/support.h"

// httplib.h brings the sockets of the platform (winsock2.h before windows.h on Windows).
#include <httplib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare environ.
extern char** environ;
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "core/core.h"

namespace testsupport {
namespace fs = std::filesystem;

// Draws random names until a folder could be created. path_ doubles as the loop's success flag and
// stays empty when 100 names have failed.
TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = "kelomi-test-" + std::to_string(random() % 100000000);
    std::error_code ec;
    fs::path candidate = fs::temp_directory_path() / name;
    // create_directory returns false for a folder that already exists, so a name in use is passed
    // over and two tests never share one folder.
    if (fs::create_directory(candidate, ec)) path_ = candidate.generic_string();
  }
}

// Gives the owner rights on the top folder back first, because a folder made read-only would keep
// its entries from being removed. The error codes keep the destructor from throwing.
TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {

// A program to start: the files its output goes to, the folder it starts in, its environment.
struct Launch {
  std::string program;
  std::vector<std::string> args;
  // Empty means the folder of the test process.
  std::string cwd;
  Env env;
  std::string logPath;  // standard error, and standard output when outputToLog
  bool outputToLog = false;
};

#ifdef _WIN32

// The exit code that a killed process is given, told apart from the codes the programs use.
constexpr UINT kKilled = 0x4B494C4C;

// The test's environment with the given variables on top, as CreateProcessW takes it.
std::wstring environmentBlock(const Env& env) {
  // Keyed by name, so a given variable replaces the inherited one instead of standing beside it.
  std::map<std::wstring, std::wstring> all;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* e = strings; *e != L'\0'; e += wcslen(e) + 1) {
    std::wstring entry = e;
    // For such an entry the search from 1 finds the second '=', at 3, and the name becomes "=C:".
    size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (eq != std::wstring::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [k, v] : env) all[UTF8转宽(k)] = UTF8转宽(v);
  std::wstring block;
  for (const auto& [k, v] : all) block += k + L"=" + v + L'\0';
  // Every entry already ends in a null; the extra one here marks the end of the block.
  return block + L'\0';
}

// Opens a file for writing with a handle that a child process can inherit. The sharing flags let
// the test read or delete the log while the child still has it open.
HANDLE inheritable(const std::wstring& path, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with the given standard output (or the log); its handle, or 0.
std::intptr_t start(const Launch& launch, HANDLE output = INVALID_HANDLE_VALUE) {
  // CreateProcessW takes one command line, which the child splits up again, so the program and its
  // arguments are quoted one by one.
  std::string commandLine = Windows命令行参数(launch.program);
  for (const auto& a : launch.args) commandLine += " " + Windows命令行参数(a);
  std::wstring command = UTF8转宽(commandLine), environment = environmentBlock(launch.env);
  HANDLE log = inheritable(UTF8转宽(launch.logPath), CREATE_ALWAYS);
  HANDLE null = inheritable(L"NUL", OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdError = log;
  startup.hStdOutput = output != INVALID_HANDLE_VALUE ? output : launch.outputToLog ? log : null;
  PROCESS_INFORMATION info{};
  std::wstring cwd = UTF8转宽(launch.cwd);
  // The command goes in as a writable buffer because CreateProcessW may change it. TRUE lets the
  // child inherit the handles, without which the three standard streams set above would not reach
  // it.
  bool started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                     environment.data(), cwd.empty() ? nullptr : cwd.c_str(), &startup, &info);
  // The child holds its own copies by now, so these are closed whether or not the start worked.
  CloseHandle(log);
  CloseHandle(null);
  if (!started) return 0;
  CloseHandle(info.hThread);
  // This handle stays open until exitStatus sees the end or killProcess closes it.
  return reinterpret_cast<std::intptr_t>(info.hProcess);
}

// The exit status once the process has ended, -1 when killed; -2 while it runs.
int exitStatus(std::intptr_t process, int timeoutMilliseconds) {
  HANDLE handle = reinterpret_cast<HANDLE>(process);
  // A timeout of 0 only looks. On -2 the handle stays open, so the caller can ask again or kill.
  if (WaitForSingleObject(handle, timeoutMilliseconds) != WAIT_OBJECT_0) return -2;
  DWORD code = 0;
  GetExitCodeProcess(handle, &code);
  CloseHandle(handle);
  return code == kKilled ? -1 : static_cast<int>(code);
}

// TerminateProcess returns before the process is gone, hence the wait. Afterwards the handle is
// closed and the process has ended for certain.
void killProcess(std::intptr_t process) {
  HANDLE handle = reinterpret_cast<HANDLE>(process);
  TerminateProcess(handle, kKilled);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

#else

// The test's environment with the given variables on top, as "name=value" strings. The caller must
// keep the vector alive while envp points into it.
std::vector<std::string> environmentWith(const Env& env) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// Starts the program with the given standard output (or the log); its process id, or 0.
std::intptr_t start(const Launch& launch, int output = -1) {
  // posix_spawn wants arrays of writable char pointers, so these copies own the text and have to
  // outlive the call.
  std::vector<std::string> envList = environmentWith(launch.env);
  std::vector<std::string> argsCopy = launch.args;
  std::string program = launch.program;
  std::vector<char*> argv{program.data()}, envp;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envList) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added. The log must be open as 2 before 1
  // can be duplicated from it, and the two then share one file position, so neither overwrites the
  // other.
  posix_spawn_file_actions_addopen(&actions, 2, launch.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
  } else if (launch.outputToLog) {
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Added after the log, so a relative log path would still be resolved in the test's own folder.
  if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
  pid_t pid = 0;
  // No search through PATH takes place, so program must be a path. Failure comes back as an error
  // number, which is turned into the 0 that callers check.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Same contract as the Windows form, by polling every 10 ms. The process is looked at before the
// clock, so a timeout of 0 still makes one check. An end by a signal gives -1.
int exitStatus(std::intptr_t process, int timeoutMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (true) {
    int status = 0;
    pid_t done = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    if (done == process) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // waitpid has no such child, for instance because it was reaped before.
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The waitpid reaps the child, which would otherwise remain as a zombie. Its id may be reused
// after that.
void killProcess(std::intptr_t process) {
  kill(static_cast<pid_t>(process), SIGKILL);
  waitpid(static_cast<pid_t>(process), nullptr, 0);
}

#endif

// Returns the exit code, or -1 after killing a process that outlasts the timeout. Either way the
// process is gone and its integer is used up.
int waitFor(std::intptr_t process, int timeoutSeconds) {
  int status = exitStatus(process, timeoutSeconds * 1000);
  if (status != -2) return status;
  killProcess(process);
  return -1;
}

// The random number sets apart test processes that run at the same time, the counter the logs
// within one process; it is atomic so that threads can ask together.
std::string uniqueLogPath() {
  static std::atomic<int> counter{0};
  static const std::string run = std::to_string(std::random_device()() % 100000000);
  return (fs::temp_directory_path() / ("kelomi-log-" + run + "-" + std::to_string(++counter) + ".txt")).string();
}

// Any logPath in the launch is replaced by a fresh one. If the start fails, status keeps its
// initial value. The log is read only after the wait, when the program has finished writing.
RunResult run(Launch launch, int timeoutSeconds) {
  RunResult result;
  launch.logPath = uniqueLogPath();
  auto started = std::chrono::steady_clock::now();
  std::intptr_t process = start(launch);
  if (process != 0) result.status = waitFor(process, timeoutSeconds);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.log = readFile(launch.logPath);
  std::remove(launch.logPath.c_str());
  return result;
}

}  // namespace

// Standard output is discarded here, so the result's log holds standard error alone.
RunResult runProgram(const std::vector<std::string>& args, const std::string& cwd, const Env& env, int timeoutSeconds) {
  return run({KELOMI_BINARY, args, cwd, env, "", false}, timeoutSeconds);
}

// Unlike runProgram, keeps standard output in the log together with standard error.
RunResult runTool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const Env& env, int timeoutSeconds) {
  return run({program, args, cwd, env, "", true}, timeoutSeconds);
}

// Reads the program's standard output through a pipe until the marker appears or the output ends,
// then kills it. There is no timeout: a program that stays silent without exiting blocks the test.
bool killWhenPrinted(const std::string& program, const std::vector<std::string>& args, const std::string& marker) {
  Launch launch{program, args, "", {}, uniqueLogPath(), false};
  // Keeps everything read so far, so a marker split over two reads, "rea" and then "dy", is still
  // found.
  std::string out;
  char buffer[64];
#ifdef _WIN32
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  // Only the write end is meant for the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::intptr_t process = start(launch, writeEnd);
  // The test's own copy of the write end must go, or ReadFile would keep waiting after the child
  // exits without printing the marker.
  CloseHandle(writeEnd);
  DWORD n = 0;
  while (process != 0 && out.find(marker) == std::string::npos &&
         ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    out.append(buffer, n);
  }
  CloseHandle(readEnd);
#else
  int fds[2];
  if (pipe(fds) != 0) return false;
  // Closes the read end in the child when the program starts; the write end lives on there as
  // standard output.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::intptr_t process = start(launch, fds[1]);
  // As long as the test held this end open, read would never report the end of the output.
  close(fds[1]);
  ssize_t n = 0;
  while (process != 0 && out.find(marker) == std::string::npos && (n = read(fds[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
#endif
  // Also needed when the program ended by itself, since this is what reaps it or closes its
  // handle.
  if (process != 0) killProcess(process);
  std::remove(launch.logPath.c_str());
  return out.find(marker) != std::string::npos;
}

// Returns as soon as the program is started, without waiting for it to be ready; waitForPort can
// do that.
Background::Background(const std::vector<std::string>& args, const std::string& cwd, const Env& env)
    : logPath_(uniqueLogPath()) {
  process_ = start({KELOMI_BINARY, args, cwd, env, logPath_, false});
}

// running() comes first because it collects a process that has already ended, and a collected one
// must not be killed.
Background::~Background() {
  if (running()) killProcess(process_);
  std::remove(logPath_.c_str());
}

// -2 in status_ means that no end has been collected yet. The result is kept because waitFor can
// be used only once per process; later calls return the stored value. A program that outlasts the
// timeout is killed.
int Background::wait(int timeoutSeconds) {
  if (status_ == -2 && process_ != 0) status_ = waitFor(process_, timeoutSeconds);
  return status_;
}

// Looks without waiting. If the program has just ended, its status is stored here for a later
// wait().
bool Background::running() {
  if (status_ != -2 || process_ == 0) return false;
  status_ = exitStatus(process_, 0);
  return status_ == -2;
}

std::string Background::log() const { return readFile(logPath_); }

void closeSocket(Socket socket) {
#ifdef _WIN32
  closesocket(socket);
#else
  close(socket);
#endif
}

// The caller owns the socket and closes it with closeSocket.
Socket connectLoopback(int port) {
  Socket sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return sock;
}

// True only when a single send took the whole buffer.
bool sendBytes(Socket socket, const char* data, size_t size) {
#ifdef _WIN32
  return send(socket, data, static_cast<int>(size), 0) == static_cast<int>(size);
#else
  // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and end the test
  // process.
  return send(socket, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
#endif
}

// The address is zeroed, so bind gets port 0 and the system picks a free port, which getsockname
// then reads back. Closing the socket releases the port for the program to bind.
int freePort() {
  Socket sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  closeSocket(sock);
  return ntohs(addr.sin_port);
}

bool waitForPort(int port, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // A new socket for each try, because the state of one whose connect failed is unspecified.
    Socket sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closeSocket(sock);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The opener's log lies in the test's folder, under the name that openerCalls reads.
Env programEnv(const TempDir& dir, int port) {
  return {{"KELOMI_PORT", std::to_string(port)},
          {"KELOMI_OPENER", KELOMI_TEST_OPENER},
          {"KELOMI_TEST_OPENER_LOG", dir / "opener.log"}};
}

// Changes the test process itself, so programs started later inherit the values too.
void setEnv(const Env& env) {
  for (const auto& [name, value] : env) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
  }
}

// Leaves a variable alone that was set from outside.
void setEnvDefault(const std::string& name, const std::string& value) {
  if (std::getenv(name.c_str()) == nullptr) setEnv({{name, value}});
}

void sleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// One entry per line, in the order written; empty when the opener has not run, as readFile gives
// "" for a missing file.
std::vector<std::string> openerCalls(const TempDir& dir) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(dir / "opener.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// On Windows "C:/a/b" becomes "C:\a\b"; elsewhere the path is unchanged.
std::string openedPath(const std::string& path) {
#ifdef _WIN32
  std::string out = path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
#else
  return path;
#endif
}

// Binary, so line ends arrive unchanged. A missing file and an empty one both give ""; exists
// tells them apart.
std::string readFile(const std::string& path) {
  std::ifstream in(路径对象(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces the whole content. The folder must already exist.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(路径对象(path), std::ios::binary | std::ios::trunc);
  out << content;
}

// Takes seconds since 1970. The file clock may count from another epoch, hence from_sys. Throws
// when the file is missing.
void setModified(const std::string& path, int64_t seconds) {
  auto stamp = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  fs::last_write_time(路径对象(path), fs::file_time_type::clock::from_sys(stamp));
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(路径对象(path), ec);
}

namespace {

// One request, as it is answered: no redirect followed.
Page ask(int port, const std::string& method, const std::string& target, const httplib::Headers& headers,
         const std::string& formBody) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  Page page;
  auto res = method == "POST" ? client.Post(target, headers, formBody, "application/x-www-form-urlencoded")
                              : client.Get(target, headers);
  // Without an answer the page is returned as it was constructed.
  if (res) {
    page.status = res->status;
    page.body = res->body;
    for (const auto& [name, value] : res->headers) page.headers[name] = value;
  }
  return page;
}

httplib::Headers hostHeaders(int port, const std::map<std::string, std::string>& headers) {
  httplib::Headers h{{"Host", "localhost:" + std::to_string(port)}};
  for (const auto& [k, v] : headers) {
    h.erase(k);
    h.emplace(k, v);
  }
  return h;
}

// A 303 after an action is followed as a browser follows it: a GET of its Location, with the
// cookie the answer set (the notice it carries over), and the request's other headers.
Page follow(int port, Page page, httplib::Headers h) {
  // After three hops the page is returned even if it is another 303, so a redirect loop ends.
  for (int hops = 0; hops < 3 && page.status == 303; ++hops) {
    const std::string cookie = page.headers["Set-Cookie"];
    h.erase("Cookie");
    // Only the pair before the first ';' is sent back: "a=1; Path=/" gives "a=1". Without a ';'
    // the whole value is taken.
    if (!cookie.empty()) h.emplace("Cookie", cookie.substr(0, cookie.find(';')));
    page = ask(port, "GET", page.headers["Location"], h, "");
  }
  return page;
}

}  // namespace

// Leaves a 303 unfollowed, so a test can examine its Location and cookie.
Page getOnce(int port, const std::string& target, const std::map<std::string, std::string>& headers) {
  return ask(port, "GET", target, hostHeaders(port, headers), "");
}

Page get(int port, const std::string& target, const std::map<std::string, std::string>& headers) {
  const httplib::Headers h = hostHeaders(port, headers);
  return follow(port, ask(port, "GET", target, h, ""), h);
}

// formBody must already be form-encoded; urlEncode does that for a value.
Page post(int port, const std::string& target, const std::string& formBody) {
  const httplib::Headers h = hostHeaders(port, {});
  return follow(port, ask(port, "POST", target, h, formBody), h);
}

std::string gbkOf(const std::string& utf8) {
#ifdef _WIN32
  std::wstring text = UTF8转宽(utf8);
  // The first call only measures. With the length given explicitly, no terminating null is
  // counted.
  int length = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(length > 0 ? length : 0, '\0');
  if (length > 0)
    WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
#else
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // Twice the input is always room enough: a GBK character takes at most 2 bytes and a UTF-8 one
  // at least 1. For "中文", 6 bytes in give 12 of room, 4 are used, and the resize below cuts off
  // the 8 left.
  std::string in = utf8, out(utf8.size() * 2, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t fromLeft = in.size(), toLeft = out.size();
  bool done = iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - toLeft);
  return done ? out : "";
#endif
}

std::string htmlUnescape(std::string text) {
  // "&amp;" has to come last: "&amp;lt;" must end as "&lt;", but replacing it first would turn it
  // into "<".
  for (const auto& [entity, plain] : std::vector<std::pair<std::string, std::string>>{{"&#34;", "\""},
                                                                                      {"&#39;", "'"},
                                                                                      {"&#124;", "|"},
                                                                                      {"&#26367;", "替"},
                                                                                      {"&lt;", "<"},
                                                                                      {"&gt;", ">"},
                                                                                      {"&amp;", "&"}})
    text = 全部替换(std::move(text), entity, plain);
  return text;
}

// Encodes byte by byte, so "中" (E4 B8 AD) becomes "%E4%B8%AD" and a space "%20", not "+".
std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // unsigned keeps bytes above 127 positive, as isalnum and the index into hex require.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace testsupport
