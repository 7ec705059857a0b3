// The platform layer: clock, sleeping (through a seam tests can replace), process start
// and exit, the executable's path and the working directory.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "core/core.h"

namespace {
std::mutex 接缝锁;
std::function<void(int64_t)> 睡眠接缝;
}  // namespace

std::string 本地时间文本(int64_t 秒, const char* 格式) {
  std::time_t 时刻 = static_cast<std::time_t>(秒);
  std::tm 本地{};
#ifdef _WIN32
  localtime_s(&本地, &时刻);
#else
  localtime_r(&时刻, &本地);
#endif
  char 文本[64];
  size_t 长 = std::strftime(文本, sizeof 文本, 格式, &本地);
  return std::string(文本, 长);
}

int64_t 当前秒时间() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t 当前纳秒时间() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

void 设置睡眠接缝(std::function<void(int64_t)> 接缝) {
  std::lock_guard<std::mutex> 守(接缝锁);
  睡眠接缝 = std::move(接缝);
}

void 睡眠毫秒(int64_t 毫秒) {
  std::function<void(int64_t)> 接缝;
  {
    std::lock_guard<std::mutex> 守(接缝锁);
    接缝 = 睡眠接缝;
  }
  if (接缝) {
    接缝(毫秒);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(毫秒));
}

void 结束进程(int 状态) {
  if (auto* 记录器 = spdlog::default_logger_raw()) 记录器->flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(状态);
}

#ifdef _WIN32
// A UTF-16 text of the system as UTF-8.
static std::string 宽转UTF8(const wchar_t* 宽, DWORD 长) {
  if (长 == 0) return "";
  int 字节 = WideCharToMultiByte(CP_UTF8, 0, 宽, 长, nullptr, 0, nullptr, nullptr);
  std::string 结果(字节, '\0');
  WideCharToMultiByte(CP_UTF8, 0, 宽, 长, 结果.data(), 字节, nullptr, nullptr);
  return 结果;
}
#endif

std::string 当前程序路径() {
#ifdef _WIN32
  wchar_t 缓冲[MAX_PATH * 4];
  return 宽转UTF8(缓冲, GetModuleFileNameW(nullptr, 缓冲, MAX_PATH * 4));
#else
  char 缓冲[4096];
  ssize_t 长 = readlink("/proc/self/exe", 缓冲, sizeof 缓冲);
  return 长 > 0 ? std::string(缓冲, 长) : std::string();
#endif
}

std::string 当前工作目录() {
#ifdef _WIN32
  wchar_t 缓冲[MAX_PATH * 4];
  return 宽转UTF8(缓冲, GetCurrentDirectoryW(MAX_PATH * 4, 缓冲));
#else
  char 缓冲[4096];
  return getcwd(缓冲, sizeof 缓冲) != nullptr ? std::string(缓冲) : std::string();
#endif
}

std::string Windows命令行参数(const std::string& 参数) {
  std::string 结果 = "\"";
  size_t 反斜杠数 = 0;
  for (char 字 : 参数) {
    if (字 == '\\') {
      ++反斜杠数;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each is doubled and the
    // quote escaped.
    结果.append(字 == '"' ? 反斜杠数 * 2 + 1 : 反斜杠数, '\\');
    反斜杠数 = 0;
    结果 += 字;
  }
  结果.append(反斜杠数 * 2, '\\');  // before the closing quote
  return 结果 + "\"";
}

void 启动进程(const std::string& 程序, const std::string& 参数) {
#ifdef _WIN32
  std::string 命令行 = Windows命令行参数(程序) + " " + Windows命令行参数(参数);
  int 宽长 = MultiByteToWideChar(CP_UTF8, 0, 命令行.c_str(), -1, nullptr, 0);
  std::wstring 宽(宽长, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, 命令行.c_str(), -1, 宽.data(), 宽长);
  STARTUPINFOW 启动{};
  启动.cb = sizeof 启动;
  PROCESS_INFORMATION 信息{};
  // No handle of the program is inherited: the opener gets nothing but its own.
  if (CreateProcessW(nullptr, 宽.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &启动, &信息)) {
    CloseHandle(信息.hThread);
    CloseHandle(信息.hProcess);
  }
#else
  std::string 程序副本 = 程序, 参数副本 = 参数;
  char* 参数表[] = {程序副本.data(), 参数副本.data(), nullptr};
  pid_t 进程号 = 0;
  // The opener gets the standard descriptors only, never a request's socket or a database.
  posix_spawn_file_actions_t 动作;
  if (posix_spawn_file_actions_init(&动作) != 0) return;
  int 结果 = posix_spawn_file_actions_addclosefrom_np(&动作, 3);
  if (结果 == 0) 结果 = posix_spawnp(&进程号, 程序副本.c_str(), &动作, nullptr, 参数表, environ);
  posix_spawn_file_actions_destroy(&动作);
  if (结果 != 0) return;
  // Nobody waits for the opener; a detached reaper keeps it from lingering as a zombie.
  std::thread([进程号] { waitpid(进程号, nullptr, 0); }).detach();
#endif
}
