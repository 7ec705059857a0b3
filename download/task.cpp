// The download task: one background task per account, walking its timeline page by page.
//
// DESIGN. A click hands the form key to 模具一一响应点击的下载图 on the page request's thread.
// Taking the task slot is one test-and-set under the state record's lock (占用下载任务), so two
// clicks arriving together cannot both start a task; the loser leaves the refusal notice. The
// winner starts one thread and returns at once. That thread records the start, runs the page
// loop and frees the slot on every way out (a guard object), after the finish notice and the
// finish record when the walk was not stopped.
//
// The stop flag is a text of the state record, read and written whole through 取文本/存文本.
// The page loop empties it when it starts; the stop action sets it at any moment. It is tested
// after each media file and its pause (media.cpp), after each post (the post walk), after each
// page (here) and once more at the task's end, which decides between "finished" and "stopped".
//
// Pacing: every pause goes through 睡眠毫秒, the sleep seam tests replace. Pages are one second
// apart (none after the last); the post walk pauses half a second after each post with media;
// media.cpp pauses after every answer in proportion to its size. Nothing runs in parallel.
//
// The service refuses clients it does not trust or counts as too busy (418, 432). A refused
// page is asked again after waits of 退避秒数, doubling, four at most, the stop flag tested
// every second of them; still refused, the walk ends there. A page that fails otherwise (no
// answer, an answer that is not the interface's JSON) is asked once more after the page
// pause and then passed over. A walk that ended on refusals, passed over a page or read one
// only in part ends with the "下载未完成" notice and leaves the record at "半道", so the next
// click walks every page again; only a walk that read every page records its finish.
#include <system_error>
#include <thread>

#include "core/core.h"
#include "download/download.h"
#include "page/page.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

const char* const 拒绝通知 =
    "  <h4 class=\"HongZI\">&nbsp;&nbsp;下载失败，为了不过度下载Kelomi，只允许一个下载任务运行<br />\n"
    "       点击'停止下载'后，才能下载本次任务的图片.\n\t\t</h4>";

// At most this many timeline pages per task.
constexpr int64_t 最多页数 = 200;
// At most this many waits for a refused page.
constexpr int 最多退避次数 = 4;

// How one timeline page went.
enum class 页状况 {
  读完,      // read whole: its posts were handled, or it ended the walk
  未读完整,  // its answer was cut off: the posts that arrived were handled
  被拒绝,    // the service refused it
  失败,      // no answer, or an answer of another kind
};

struct 一页结果 {
  std::string 信号;    // the walk signal
  页状况 状况 = 页状况::失败;
  std::string 续读号;  // the since_id the next page is asked with, or ""
};

// How the walk over a timeline ended, beyond the stop flag.
struct 遍历结果 {
  bool 被拒绝 = false;      // it ended on a page the service kept refusing
  int64_t 未读页数 = 0;     // pages passed over or read only in part
};

bool 已停止() { return 取文本(&记录::停止下载一文本) == "停止"; }

// The since_id of a timeline answer's "cardlistInfo" (digits only), or "".
std::string 取续读号(const std::string& 文本) {
  size_t 信息 = 文本.find("\"cardlistInfo\":{");
  if (信息 == std::string::npos) return "";
  size_t 止 = 文本.find('}', 信息);
  size_t 位 = 文本.find("\"since_id\":", 信息);
  if (位 == std::string::npos || 位 > 止) return "";
  位 += 11;
  if (位 < 文本.size() && 文本[位] == '"') ++位;
  size_t 尾 = 文本.find_first_not_of("0123456789", 位);
  return 文本.substr(位, (尾 == std::string::npos ? 文本.size() : 尾) - 位);
}

一页结果 读一页(const std::string& 用户名, const std::string& 网址, const std::string& uid, const std::string& 之前状态) {
  std::string 用户代理 = 模具一一电脑端随机浏览器();
  客户端指针 页客户端 = 新建客户端();
  if (!页客户端) return {};
  随停止中断(*页客户端);
  网页回应 回应 = 客户端获取(*页客户端, 网址, 用户代理);
  if (!回应.已发送) return {};
  if (回应.拒绝 != 拒绝种类::无) return {"", 页状况::被拒绝, ""};
  // The status code is not examined: the markers below decide what the answer is.
  std::string 文本 = 模具一一网页正文解码(std::move(回应.正文));
  if (文本.find("{\"ok\":0") != std::string::npos && 文本.find("\\u8fd9\\u91cc") != std::string::npos)
    return {"遍历完成", 页状况::读完, ""};
  if (文本.find("{\"ok\":1") == std::string::npos) return {};
  std::string 信号 = 模具一一清洗网页源码并提取下载图的网址(用户名, 文本, uid, 之前状态, *页客户端);
  return {信号, 回应.读完 ? 页状况::读完 : 页状况::未读完整, 取续读号(文本)};
}

// Waits whole seconds, testing the stop flag each second; false when a stop ended the wait.
bool 可停止地等待(int64_t 秒) {
  for (int64_t i = 0; i < 秒; ++i) {
    if (已停止()) return false;
    睡眠毫秒(1000);
  }
  return !已停止();
}

// Asks a refused page again after waits that double; the last outcome (still refused, or
// stopped during a wait, when the stop flag says so).
一页结果 退避后再读(一页结果 果, const std::string& 用户名, const std::string& 网址, const std::string& uid,
                   const std::string& 之前状态) {
  int64_t 秒 = 设置().退避秒数一整数;
  for (int 次 = 1; 次 <= 最多退避次数 && 果.状况 == 页状况::被拒绝; ++次, 秒 *= 2) {
    std::string 再试 = 本地时间文本(当前秒时间() + 秒, "%H:%M:%S");
    日志("微博服务限制访问，等待秒数 ：", 秒);
    存文本(&记录::网页上部通知一源码文本,
          模具一一返回下载图一上部通知源码("警告", "微博服务正在限制访问，" + 再试 + " 再试（第" + std::to_string(次) + "次等待，最多" +
                                                  std::to_string(最多退避次数) + "次）",
                                        用户名));
    if (!可停止地等待(秒)) return 果;
    果 = 读一页(用户名, 网址, uid, 之前状态);
  }
  return 果;
}

// The notice of a walk that did not read every page.
std::string 未完成通知(const 遍历结果& 结果, const std::string& 用户名) {
  std::string 原因;
  if (结果.被拒绝) 原因 = "微博服务拒绝了访问";
  if (结果.未读页数 > 0) 原因 += (原因.empty() ? "" : "，") + std::to_string(结果.未读页数) + "页无法完整读取";
  return 模具一一返回下载图一上部通知源码(
      "警告", "下载未完成：" + 原因 + "。稍后点击'已下载'里的'更新下载图'，会继续下载（粘贴登录Cookie可能有帮助）.", 用户名);
}

遍历结果 遍历页数(const std::string& 用户名, const std::string& uid, const std::string& 之前状态) {
  const std::string 网址前段 = "https://" + 设置().移动主机一文本 + "/api/container/getIndex?page=";
  const std::string 网址后段 = "&containerid=107603" + uid;
  遍历结果 结果;
  存文本(&记录::停止下载一文本, "");
  取走多图页失败数();
  std::string 续读号;
  for (int64_t 页数 = 1;; ++页数) {
    std::string 网址 = 网址前段 + std::to_string(页数) + 网址后段 + (续读号.empty() ? "" : "&since_id=" + 续读号);
    一页结果 果 = 读一页(用户名, 网址, uid, 之前状态);
    if (果.状况 == 页状况::失败 && !已停止()) {
      睡眠毫秒(1000);
      果 = 读一页(用户名, 网址, uid, 之前状态);
    }
    if (果.状况 == 页状况::被拒绝 && !已停止()) 果 = 退避后再读(std::move(果), 用户名, 网址, uid, 之前状态);
    if (已停止()) return 结果;
    if (果.状况 == 页状况::被拒绝) {
      结果.被拒绝 = true;
      return 结果;
    }
    if (果.状况 != 页状况::读完) ++结果.未读页数;
    结果.未读页数 += 取走多图页失败数();
    续读号 = 果.续读号;  // a page not read leaves none: the next is asked by its number alone
    if (果.信号 == "遍历完成") return 结果;
    if (页数 >= 最多页数) return 结果;
    睡眠毫秒(1000);
  }
}

// The thread of the last task started; joined before the next one starts and at exit.
struct 任务线程 {
  std::mutex 锁;
  std::thread 线程;
  ~任务线程() {
    std::lock_guard<std::mutex> 守(锁);
    if (线程.joinable()) 线程.join();
  }
};
任务线程 当前任务;

// Frees the task slot when the task ends, whichever way it ends.
struct 任务位释放 {
  ~任务位释放() { 存文本(&记录::下载任务占用一文本, ""); }
};

void 下载任务(const std::string& 用户名, const std::string& 用户uid) {
  任务位释放 释放;
  std::string 之前状态 = 模具一一开始下载一保存入已下载的数据库(用户名, 用户uid);
  遍历结果 结果 = 遍历页数(用户名, 用户uid, 之前状态);
  if (已停止()) return;  // stopped: no notice, the record stays "半道"
  if (结果.被拒绝 || 结果.未读页数 > 0) {  // unfinished: the record stays "半道" too
    存文本(&记录::网页上部通知一源码文本, 未完成通知(结果, 用户名));
    return;
  }
  存文本(&记录::网页上部通知一源码文本, 模具一一返回下载图一上部通知源码("成功", "图片已经下载完成.", 用户名));
  模具一一下载完成一保存入已下载的数据库(用户名, 用户uid);
}

// Starts the task's thread; the slot is already held. On failure the slot is given back.
void 启动下载任务(std::string 用户名, std::string 用户uid) {
  std::lock_guard<std::mutex> 守(当前任务.锁);
  // The slot was free, so the previous task has finished its work; wait for its last steps.
  if (当前任务.线程.joinable()) 当前任务.线程.join();
  try {
    当前任务.线程 = std::thread(下载任务, std::move(用户名), std::move(用户uid));
  } catch (const std::system_error& 错) {
    日志("下载任务无法启动 ：", 错.what());
    存文本(&记录::下载任务占用一文本, "");
  }
}

}  // namespace

void 模具一一响应点击的下载图(const std::string& 传入用户名与用户uid一文本) {
  if (传入用户名与用户uid一文本.find('&') == std::string::npos) return;
  std::vector<std::string> 片 = 切分(传入用户名与用户uid一文本, "&");
  std::string 用户名 = 片.size() > 1 ? 片[1] : "";
  std::string 用户uid = 片.size() > 2 ? 片[2] : "";
  if (!占用下载任务()) {
    存文本(&记录::网页上部通知一源码文本, 拒绝通知);
    return;
  }
  存文本(&记录::网页上部通知一源码文本, 模具一一返回下载图一上部通知源码("成功", "正在下载图片....", 用户名));
  启动下载任务(std::move(用户名), std::move(用户uid));
}

void 等待下载任务结束() {
  std::lock_guard<std::mutex> 守(当前任务.锁);
  if (当前任务.线程.joinable()) 当前任务.线程.join();
}

void 模具一一遍历微博用户的页数(const std::string& 传入用户名一文本, const std::string& 传入网址uid一文本,
                              const std::string& 传入时间列下载状态一文本) {
  遍历页数(传入用户名一文本, 传入网址uid一文本, 传入时间列下载状态一文本);
}

std::string 模具一一客户端多次访问微博用户页并继续下载(const std::string& 传入用户名一文本, const std::string& 传入网址一文本,
                                                       const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本) {
  return 读一页(传入用户名一文本, 传入网址一文本, 传入网址uid一文本, 传入时间列下载状态一文本).信号;
}
