// Start-up: the log format, the run mode, the filling of the program state record, and the
// choice between serving the page, logging the clock (mode "2") and simply ending.
#include <spdlog/sinks/stdout_sinks.h>

#include "app/app.h"
#include "core/core.h"
#include "download/download.h"
#include "page/page.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

void 设置日志格式() {
  auto 记录器 = spdlog::stderr_logger_mt("kelomi");
  记录器->set_pattern("%Y/%m/%d %H:%M:%S %s:%#: %v");
  记录器->flush_on(spdlog::level::info);
  spdlog::set_default_logger(记录器);
}

void 模具一一前期准备() {
  全局->当前目录一路径文本 = 当前工作目录();
  std::string 当前运行程序一路径文本 = 全部替换(当前程序路径(), "\\", "/");
  全局->版本号一文本 = "V1.01";
  全局->内容展示条一整数 = 10;
  存文本(&记录::当前Kelomi类型一文本, "女图类");
  全局->内嵌一登录数据库一路径文本 = 全局->当前目录一路径文本 + "/Kelomi库.db";
  全局->程序下载网址一文本 = 设置().程序下载网址一文本;
  全局->禁绝秒时间一整数 = 1701020822;
  全局->全天秒数一整数 = 86400;
  全局->文件等待时间速度一整数 = 800000;
  全局->内嵌一数据库连接池 = 模具一一检测数据库存否();
  全局->内嵌一已下载一登录数据库一路径文本 = 全局->当前目录一路径文本 + "/下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  载入Cookie();
  载入下载设置();
  全局->上部A通知一文本 = A2模具一一展示通知在网页(当前运行程序一路径文本);
}

namespace {

// The run mode: the first argument trimmed of white space, or "1" when there is none.
std::string 读取运行类型(int argc, char** argv) { return argc > 1 ? 去空白(argv[1]) : std::string("1"); }

void 运行类型二() {
  int64_t 当前秒时间一整数 = 当前秒时间();
  日志("当前秒时间 ：", 当前秒时间一整数);
  日志("当前秒时间 15天后 ：", 当前秒时间一整数 + 15 * 全局->全天秒数一整数);
}

}  // namespace

int 模具一一主程序(int argc, char** argv) {
  设置日志格式();
  // A proxy that cannot be read would send the service's requests where the user did not mean.
  if (设置().代理有误一布尔) 日志致命("KELOMI_PROXY 不是可用的代理地址 ：", 设置().代理名称一文本);
  std::string 运行类型一文本 = 读取运行类型(argc, argv);
  模具一一前期准备();
  if (运行类型一文本.size() != 1) return 0;
  if (运行类型一文本[0] == '1') A1模具一一开启网页服务器();
  if (运行类型一文本[0] == '2') 运行类型二();
  return 0;
}
