// The one program state record and the locked accesses to its shared text fields.
#include "core/core.h"

namespace {
记录 全局记录;
}

记录* const 全局 = &全局记录;

std::string 取文本(std::string 记录::*字段) {
  std::lock_guard<std::mutex> 守(全局->锁);
  return 全局->*字段;
}

void 存文本(std::string 记录::*字段, std::string 值) {
  std::lock_guard<std::mutex> 守(全局->锁);
  (全局->*字段).swap(值);
}

页面通知 取通知() {
  std::lock_guard<std::mutex> 守(全局->锁);
  return 全局->网页上部通知;
}

void 存通知(页面通知 通知) {
  std::lock_guard<std::mutex> 守(全局->锁);
  全局->网页上部通知.swap(通知);
}

页面通知 取走状态通知() {
  std::lock_guard<std::mutex> 守(全局->锁);
  页面通知 通知;
  通知.swap(全局->网页上部通知);
  return 通知;
}

bool 占用下载任务() {
  std::lock_guard<std::mutex> 守(全局->锁);
  if (全局->下载任务占用一文本 == "占用") return false;
  全局->下载任务占用一文本 = "占用";
  return true;
}
