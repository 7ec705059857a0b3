#include "tests/support/support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "kelomi-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  path_ = made != nullptr ? made : templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {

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

pid_t spawn(const std::vector<std::string>& args, const std::string& cwd, const Env& env,
            const std::string& logPath) {
  std::vector<std::string> envList = environmentWith(env);
  std::vector<char*> argv, envp;
  std::string program = KELOMI_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envList) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitFor(pid_t pid, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string uniqueLogPath() {
  static int counter = 0;
  return (fs::temp_directory_path() / ("kelomi-log-" + std::to_string(getpid()) + "-" +
                                       std::to_string(++counter) + ".txt")).string();
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& args, const std::string& cwd, const Env& env,
                     int timeoutSeconds) {
  RunResult result;
  std::string logPath = uniqueLogPath();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = spawn(args, cwd, env, logPath);
  if (pid > 0) result.status = waitFor(pid, timeoutSeconds);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.log = readFile(logPath);
  std::remove(logPath.c_str());
  return result;
}

Background::Background(const std::vector<std::string>& args, const std::string& cwd, const Env& env)
    : logPath_(uniqueLogPath()) {
  pid_ = spawn(args, cwd, env, logPath_);
}

Background::~Background() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(logPath_.c_str());
}

int Background::wait(int timeoutSeconds) {
  if (status_ == -2 && pid_ > 0) status_ = waitFor(pid_, timeoutSeconds);
  return status_;
}

bool Background::running() {
  if (status_ != -2 || pid_ <= 0) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  status_ = (done == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return false;
}

std::string Background::log() const { return readFile(logPath_); }

int freePort() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  close(sock);
  return ntohs(addr.sin_port);
}

bool waitForPort(int port, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(sock);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Env programEnv(const TempDir& dir, int port) {
  std::string opener = dir / "opener.sh";
  writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir / "opener.log") + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  return {{"KELOMI_PORT", std::to_string(port)}, {"KELOMI_OPENER", opener}};
}

std::vector<std::string> openerCalls(const TempDir& dir) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(dir / "opener.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

Page get(int port, const std::string& target, const std::map<std::string, std::string>& headers) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  httplib::Headers h{{"Host", "localhost:" + std::to_string(port)}};
  for (const auto& [k, v] : headers) {
    h.erase(k);
    h.emplace(k, v);
  }
  Page page;
  if (auto res = client.Get(target, h)) {
    page.status = res->status;
    page.body = res->body;
  }
  return page;
}

Page post(int port, const std::string& target, const std::string& formBody) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  httplib::Headers h{{"Host", "localhost:" + std::to_string(port)}};
  Page page;
  if (auto res = client.Post(target, h, formBody, "application/x-www-form-urlencoded")) {
    page.status = res->status;
    page.body = res->body;
  }
  return page;
}

std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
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
