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
  模具一一遍历微博用户的页数(用户名, 用户uid, 之前状态);
  if (取文本(&记录::停止下载一文本) == "停止") return;  // stopped: no notice, the record stays "半道"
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
  const std::string 网址前段 = "https://" + 设置().移动主机一文本 + "/api/container/getIndex?page=";
  const std::string 网址后段 = "&containerid=107603" + 传入网址uid一文本;
  存文本(&记录::停止下载一文本, "");
  for (int64_t 页数 = 1;; ++页数) {
    std::string 网址 = 网址前段 + std::to_string(页数) + 网址后段;
    std::string 信号 = 模具一一客户端多次访问微博用户页并继续下载(传入用户名一文本, 网址, 传入网址uid一文本, 传入时间列下载状态一文本);
    if (信号 == "遍历完成") return;
    if (取文本(&记录::停止下载一文本) == "停止") return;
    if (页数 >= 最多页数) return;
    睡眠毫秒(1000);
  }
}

std::string 模具一一客户端多次访问微博用户页并继续下载(const std::string& 传入用户名一文本, const std::string& 传入网址一文本,
                                                       const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本) {
  std::string 用户代理 = 模具一一电脑端随机浏览器();
  客户端指针 页客户端 = 新建客户端();
  if (!页客户端) return "";
  网页回应 回应 = 客户端获取(*页客户端, 传入网址一文本, 用户代理);
  if (!回应.已发送) return "";
  // The status code is not examined: the markers below decide what the answer is.
  std::string 文本 = 模具一一网页正文解码(std::move(回应.正文));
  if (文本.find("{\"ok\":0") != std::string::npos && 文本.find("\\u8fd9\\u91cc") != std::string::npos) return "遍历完成";
  if (文本.find("{\"ok\":1") != std::string::npos)
    return 模具一一清洗网页源码并提取下载图的网址(传入用户名一文本, 文本, 传入网址uid一文本, 传入时间列下载状态一文本, *页客户端);
  return "";
}
