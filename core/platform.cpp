// The portable part of the platform layer: the clock, sleeping (through a seam tests can
// replace), ending the process and quoting for a Windows command line. What differs by system
// is in platform_posix.cpp and platform_windows.cpp.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "core/core.h"

namespace {
std::mutex 接缝锁;
std::function<void(int64_t)> 睡眠接缝;
}  // namespace

std::string 本地时间文本(int64_t 秒, const char* 格式) {
  std::tm 本地 = 本地时刻(秒);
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

bool 可停止睡眠毫秒(int64_t 毫秒, const std::function<bool()>& 停) {
  if (停()) return false;
  std::function<void(int64_t)> 接缝;
  {
    std::lock_guard<std::mutex> 守(接缝锁);
    接缝 = 睡眠接缝;
  }
  if (接缝) {
    接缝(毫秒);
    return !停();
  }
  const auto 止 = std::chrono::steady_clock::now() + std::chrono::milliseconds(毫秒);
  for (auto 现在 = std::chrono::steady_clock::now(); 现在 < 止; 现在 = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(止 - 现在, std::chrono::milliseconds(100)));
    if (停()) return false;
  }
  return true;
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
