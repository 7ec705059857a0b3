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

// The old text swaps into 值, which outlives 守, so it is freed after the lock is released.
void 存文本(std::string 记录::*字段, std::string 值) {
  std::lock_guard<std::mutex> 守(全局->锁);
  (全局->*字段).swap(值);
}

namespace {
thread_local 请求通知范围* 本线程请求 = nullptr;
}

// Scopes nest per thread: each remembers the one it covers, and its destructor puts that back, so
// they must end in reverse order on the same thread.
请求通知范围::请求通知范围() : 外层_(本线程请求) { 本线程请求 = this; }

请求通知范围::~请求通知范围() { 本线程请求 = 外层_; }

bool 请求通知范围::有通知() {
  return 本线程请求 != nullptr && !std::holds_alternative<std::monostate>(本线程请求->通知_);
}

页面通知 取通知(bool 含等待通知) {
  if (请求通知范围::有通知()) return 本线程请求->通知_;
  if (!含等待通知) return {};
  std::lock_guard<std::mutex> 守(全局->锁);
  return 全局->网页上部通知;
}

// Inside a request scope the notice stays with this thread and needs no lock.
void 存通知(页面通知 通知) {
  if (本线程请求 != nullptr) {
    本线程请求->通知_.swap(通知);
    return;
  }
  std::lock_guard<std::mutex> 守(全局->锁);
  全局->网页上部通知.swap(通知);
}

页面通知 取走状态通知(bool 含等待通知) {
  页面通知 通知;
  if (请求通知范围::有通知()) {
    通知.swap(本线程请求->通知_);
    return 通知;
  }
  if (!含等待通知) return 通知;
  std::lock_guard<std::mutex> 守(全局->锁);
  通知.swap(全局->网页上部通知);
  return 通知;
}

// Test and claim share one lock, so two callers cannot both get true.
bool 占用下载任务() {
  std::lock_guard<std::mutex> 守(全局->锁);
  if (全局->下载任务占用一文本 == "占用") return false;
  全局->下载任务占用一文本 = "占用";
  return true;
}
