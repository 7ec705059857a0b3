// Writing text files in one step and reaching the desktop: the file manager, the error
// report and the release of free memory. Every failure here is silent by design: the
// callers go on as if the operation had succeeded.
#include <cstdio>
#include <memory>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/core.h"

namespace {

struct 文件关闭 {
  void operator()(std::FILE* 文件) const { std::fclose(文件); }
};
using 文件句柄 = std::unique_ptr<std::FILE, 文件关闭>;

// Everything before the last "/" or "\", or empty when the path has neither.
std::string 父目录(const std::string& 路径) {
  size_t 位置 = 路径.find_last_of("/\\");
  return 位置 == std::string::npos ? std::string() : 路径.substr(0, 位置);
}

}  // namespace

void 模具一一文件保存(const std::string& 传入文件路径一文本, const std::string& 传入写入内容一文本) {
  std::string 目录 = 父目录(传入文件路径一文本);
  if (!目录.empty() && !路径存在(目录)) 创建目录(目录);
  文件句柄 文件(std::fopen(传入文件路径一文本.c_str(), "wb"));
  if (!文件) return;
  char 缓冲[4096];
  std::setvbuf(文件.get(), 缓冲, _IOFBF, sizeof 缓冲);
  std::fwrite(传入写入内容一文本.data(), 1, 传入写入内容一文本.size(), 文件.get());
  std::fflush(文件.get());
  文件.reset();  // closes before the buffer on the stack goes away
}

std::string 规范资源管理器路径(const std::string& 路径) {
  std::string 反斜杠 = 全部替换(路径, "/", "\\");
  std::string 结果;
  结果.reserve(反斜杠.size());
  for (size_t i = 0; i < 反斜杠.size(); ++i) {
    结果 += 反斜杠[i];
    if (反斜杠[i] == '\\' && i + 1 < 反斜杠.size() && 反斜杠[i + 1] == '\\') ++i;
  }
  return 结果;
}

void 模具一一资源管理器打开文件(const std::string& 传入打开的文件一文本) {
#ifdef _WIN32
  启动进程(设置().打开程序一文本, 规范资源管理器路径(传入打开的文件一文本));
#else
  // Elsewhere the opener takes the plain path; the Windows form would not name the file.
  启动进程(设置().打开程序一文本, 传入打开的文件一文本);
#endif
}

void 模具一一保存错误报告并弹出打开(const std::string& 传入错误内容一文本) {
  std::string 报告路径 = 全局->当前目录一路径文本 + "/err.txt";
  模具一一文件保存(报告路径, 传入错误内容一文本);
  // The opener turns the slashes into the file manager's form where it needs them.
  模具一一资源管理器打开文件(报告路径);
  睡眠毫秒(1000);
}

void 模具一一回收内存() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
