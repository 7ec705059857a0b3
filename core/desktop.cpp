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

bool 模具一一文件保存(const std::string& 传入文件路径一文本, const std::string& 传入写入内容一文本, int64_t 修改秒) {
  std::string 目录 = 父目录(传入文件路径一文本);
  if (!目录.empty() && !路径存在(目录)) 创建目录(目录);
  std::string 名 = 传入文件路径一文本.substr(目录.empty() ? 0 : 目录.size() + 1);
  std::string 临时路径 = (目录.empty() ? "" : 目录 + "/") + "." + 名 + ".part";
  文件句柄 文件(打开文件(临时路径, "wb"));
  if (!文件) return false;
  const std::string& 内容 = 传入写入内容一文本;
  bool 成功 = std::fwrite(内容.data(), 1, 内容.size(), 文件.get()) == 内容.size();
  成功 = std::fflush(文件.get()) == 0 && 成功;
  成功 = std::fclose(文件.release()) == 0 && 成功;
  if (成功 && 修改秒 > 0) 设置修改时间(临时路径, 修改秒);  // a file without the time is still whole
  if (成功 && 改名替换(临时路径, 传入文件路径一文本)) return true;
  删除文件(临时路径);
  return false;
}

void 模具一一资源管理器打开文件(const std::string& 传入打开的文件一文本) {
  启动进程(设置().打开程序一文本, 打开程序路径形式(传入打开的文件一文本));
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
