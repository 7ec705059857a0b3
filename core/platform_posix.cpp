// The platform layer on POSIX systems: local time, the program's own path, the working
// directory and arguments, files by path, starting a process and the opener of folders.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <thread>

#include "core/core.h"

extern char** environ;

std::tm 本地时刻(int64_t 秒) {
  std::time_t 时刻 = static_cast<std::time_t>(秒);
  std::tm 本地{};
  localtime_r(&时刻, &本地);
  return 本地;
}

std::string 当前程序路径() {
  char 缓冲[4096];
  ssize_t 长 = readlink("/proc/self/exe", 缓冲, sizeof 缓冲);
  return 长 > 0 ? std::string(缓冲, 长) : std::string();
}

std::string 当前工作目录() {
  char 缓冲[4096];
  return getcwd(缓冲, sizeof 缓冲) != nullptr ? std::string(缓冲) : std::string();
}

std::vector<std::string> 命令行参数(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::FILE* 打开文件(const std::string& 路径, const char* 模式) { return std::fopen(路径.c_str(), 模式); }

bool 设置修改时间(const std::string& 路径, int64_t 秒) {
  struct timespec 时刻[2] = {};
  时刻[0].tv_nsec = UTIME_NOW;
  时刻[1].tv_sec = static_cast<time_t>(秒);
  return utimensat(AT_FDCWD, 路径.c_str(), 时刻, 0) == 0;
}

void 启动进程(const std::string& 程序, const std::string& 参数) {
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
}

std::string 默认打开程序() { return "xdg-open"; }

std::string 打开程序路径形式(const std::string& 路径) { return 路径; }
