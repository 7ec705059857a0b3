// What the download task is doing, for the page's progress panel: the account, the page being
// read against the pages its post count makes, posts and files counted as they go, the last
// failed files with their reasons, the file being fetched, the current wait, the time it has
// run and, once the task ended, how it ended. The queue of accounts waiting is listed with it.
//
// DESIGN. The task's thread writes, the page server's threads read. Counters are atomics and
// the texts sit under a lock of their own that is taken only to copy a text in or out, never
// across a transfer or a pause, so counting costs the task nothing it would notice. A wait is
// kept as its end on the steady clock: the panel's countdown is computed when the page asks.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>

#include "core/core.h"
#include "download/internal.h"

namespace {

using 时钟 = std::chrono::steady_clock;

struct 进度状态 {
  std::atomic<int64_t> 页{0}, 帖子已见{0}, 帖子已存{0}, 文件已存{0}, 文件已有{0}, 文件失败{0}, 文件不存在{0}, 字节{0};
  std::atomic<int64_t> 评论要登录{0};  // posts whose comments the service showed to logged-in users only
  std::atomic<int64_t> 总帖数{-1};
  std::atomic<bool> 运行{false};
  std::mutex 锁;  // guards the fields below
  std::string 名, uid, 当前文件, 结局, 等待原因, 路线, 说明;
  运行结果 结果 = 运行结果::未完成;
  int64_t 开始秒 = 0, 结束秒 = 0;  // Unix seconds, for the history
  等待种类 等待 = 等待种类::无;
  时钟::time_point 等待到, 开始于, 结束于;
  std::vector<std::string> 队列;
  std::deque<失败文件> 失败;       // the last 最多列出失败
  std::set<std::string> 失败帖子;  // the post folders that have a failed file
};

进度状态& 状态() {
  static 进度状态 实例;
  return 实例;
}

const char* 等待种类名(等待种类 种类) {
  switch (种类) {
    case 等待种类::节奏:
      return "pace";
    case 等待种类::退避:
      return "backoff";
    default:
      return "";
  }
}

// The seconds the task has run: until its end once it ended.
int64_t 已用秒(const 进度状态& 态, 时钟::time_point 现在) {
  const 时钟::time_point 止 = 态.运行 ? 现在 : 态.结束于;
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(止 - 态.开始于).count());
}

}  // namespace

时程 算时程(int64_t 已用秒, int64_t 页, int64_t 总帖数, const std::string& 路线, bool 运行, int64_t 已见帖数) {
  时程 程;
  程.已用秒 = 已用秒;
  if (总帖数 <= 0) return 程;
  // A wall: its pages hold as many posts as they like, so the pace is by the posts seen.
  if (路线 != "时间线") {
    if (运行 && 页 - 1 >= 最少估计页数 && 已见帖数 > 0 && 已见帖数 < 总帖数)
      程.预计秒 = 已用秒 * (总帖数 - 已见帖数) / 已见帖数;
    return 程;
  }
  程.总页数 = std::min(最多页数, (总帖数 + 每页微博数 - 1) / 每页微博数);
  // The page being read is not done yet; the pace of the first two says little.
  const int64_t 已读页 = 页 - 1;
  if (运行 && 已读页 >= 最少估计页数 && 已读页 < 程.总页数) 程.预计秒 = 已用秒 * (程.总页数 - 已读页) / 已读页;
  return 程;
}

void 进度开始(const std::string& 用户名, const std::string& uid) {
  进度状态& 态 = 状态();
  for (auto* 数 : {&态.页, &态.帖子已见, &态.帖子已存, &态.文件已存, &态.文件已有, &态.文件失败, &态.文件不存在,
                   &态.字节, &态.评论要登录})
    数->store(0);
  态.总帖数 = -1;
  std::lock_guard<std::mutex> 守(态.锁);
  态.名 = 用户名;
  态.uid = uid;
  态.当前文件.clear();
  态.结局.clear();
  态.说明.clear();
  态.结果 = 运行结果::未完成;
  态.等待 = 等待种类::无;
  态.开始于 = 时钟::now();
  态.开始秒 = 当前秒时间();
  态.失败.clear();
  态.失败帖子.clear();
  态.运行 = true;
}

void 进度页(int64_t 页, const std::string& 路线) {
  进度状态& 态 = 状态();
  态.页 = 页;
  std::lock_guard<std::mutex> 守(态.锁);
  态.路线 = 路线;
}

void 进度帖子(bool 新存) {
  ++状态().帖子已见;
  if (新存) ++状态().帖子已存;
}

void 进度文件(文件结局 结局, int64_t 字节数) {
  进度状态& 态 = 状态();
  ++(结局 == 文件结局::已存 ? 态.文件已存 : 态.文件已有);
  态.字节 += 字节数;
}

void 进度文件失败(失败文件 失败) {
  进度状态& 态 = 状态();
  ++态.文件失败;
  std::lock_guard<std::mutex> 守(态.锁);
  态.失败帖子.insert(失败.位置.substr(0, 失败.位置.rfind('/')));
  态.失败.push_back(std::move(失败));
  if (态.失败.size() > 最多列出失败) 态.失败.pop_front();
}

int64_t 进度失败文件数() { return 状态().文件失败.load(); }

void 进度文件不存在(失败文件 件) {
  进度状态& 态 = 状态();
  ++态.文件不存在;
  件.原因 = 已不存在原因;
  std::lock_guard<std::mutex> 守(态.锁);
  态.失败.push_back(std::move(件));
  if (态.失败.size() > 最多列出失败) 态.失败.pop_front();
}

int64_t 进度不存在文件数() { return 状态().文件不存在.load(); }

void 进度评论要登录() { 状态().评论要登录.fetch_add(1); }

int64_t 进度评论要登录帖数() { return 状态().评论要登录.load(); }

int64_t 进度新存帖数() { return 状态().帖子已存.load(); }

int64_t 进度新存文件数() { return 状态().文件已存.load(); }

void 进度说明(const std::string& 说明) {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  态.说明 = 说明;
}

int64_t 进度失败帖数() {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  return static_cast<int64_t>(态.失败帖子.size());
}

std::vector<失败文件> 进度失败列表() {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  return {态.失败.begin(), 态.失败.end()};
}

void 进度总帖数(int64_t 总数) { 状态().总帖数 = 总数; }

void 进度当前文件(const std::string& 文件) {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  态.当前文件 = 文件;
}

void 进度等待(等待种类 种类, int64_t 毫秒, const std::string& 原因) {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  态.等待 = 种类;
  态.等待到 = 时钟::now() + std::chrono::milliseconds(毫秒);
  态.等待原因 = 原因;
}

void 节奏暂停(int64_t 毫秒) {
  进度等待(等待种类::节奏, 毫秒);
  可停止睡眠毫秒(毫秒, 已停止);  // a stop ends it within a tenth of a second
}

运行记录 进度运行记录() {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  return {态.名,
          态.uid,
          态.开始秒,
          态.结束秒,
          态.结果,
          态.结局,
          态.帖子已存.load(),
          态.文件已存.load(),
          态.文件失败.load(),
          态.文件不存在.load()};
}

std::string 正在下载的账号() {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  return 态.运行 ? 态.名 : std::string();
}

void 忘记上次下载(const std::string& uid) {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  if (态.运行 || uid.empty() || 态.uid != uid) return;
  态.名.clear();
  态.uid.clear();
  态.结局.clear();
  态.路线.clear();
  态.失败.clear();
}

void 进度结束(const std::string& 结局, 运行结果 果) {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  态.结局 = 结局;
  态.结果 = 果;
  态.结束秒 = 当前秒时间();
  态.结束于 = 时钟::now();
  态.当前文件.clear();
  态.等待 = 等待种类::无;
  态.运行 = false;
}

void 进度队列(std::vector<std::string> 名单) {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  态.队列 = std::move(名单);
}

std::string 进度JSON() {
  进度状态& 态 = 状态();
  std::lock_guard<std::mutex> 守(态.锁);
  const 时钟::time_point 现在 = 时钟::now();
  int64_t 剩余毫秒 = std::chrono::duration_cast<std::chrono::milliseconds>(态.等待到 - 现在).count();
  const bool 在等 = 态.等待 != 等待种类::无 && 剩余毫秒 > 0;
  std::string 队列, 失败;
  for (const std::string& 名 : 态.队列) 队列 += (队列.empty() ? "" : ",") + JSON文本(名);
  for (const 失败文件& 件 : 态.失败)
    失败 += (失败.empty() ? "" : ",") +
            ("{\"file\":" + JSON文本(件.位置) + ",\"host\":" + JSON文本(件.主机) + ",\"reason\":" + JSON文本(件.原因) +
             (件.网址.empty() ? "" : ",\"url\":" + JSON文本(件.网址)) + "}");
  const 时程 程 = 算时程(态.名.empty() ? 0 : 已用秒(态, 现在), 态.页.load(), 态.总帖数.load(), 态.路线, 态.运行,
                         态.帖子已见.load());
  return "{\"running\":" + std::string(态.运行 ? "true" : "false") + ",\"name\":" + JSON文本(态.名) +
         ",\"route\":" + JSON文本(态.路线) + ",\"page\":" + std::to_string(态.页.load()) +
         ",\"postsSeen\":" + std::to_string(态.帖子已见.load()) +
         ",\"postsSaved\":" + std::to_string(态.帖子已存.load()) +
         ",\"filesSaved\":" + std::to_string(态.文件已存.load()) +
         ",\"filesPresent\":" + std::to_string(态.文件已有.load()) +
         ",\"filesFailed\":" + std::to_string(态.文件失败.load()) +
         ",\"filesGone\":" + std::to_string(态.文件不存在.load()) + ",\"bytes\":" + std::to_string(态.字节.load()) +
         ",\"note\":" + JSON文本(态.说明) + ",\"current\":" + JSON文本(态.运行 ? 态.当前文件 : "") +
         ",\"wait\":" + JSON文本(在等 ? 等待种类名(态.等待) : "") +
         ",\"waitSeconds\":" + std::to_string(在等 ? (剩余毫秒 + 999) / 1000 : 0) +
         ",\"waitReason\":" + JSON文本(在等 ? 态.等待原因 : "") + ",\"outcome\":" + JSON文本(态.结局) +
         ",\"ok\":" + (态.结果 == 运行结果::完成 ? "true" : "false") + ",\"result\":" +
         JSON文本(态.运行                       ? ""
                  : 态.结果 == 运行结果::完成   ? "done"
                  : 态.结果 == 运行结果::已停止 ? "stopped"
                                                : "unfinished") +
         ",\"totalPosts\":" + std::to_string(态.总帖数.load()) + ",\"totalPages\":" + std::to_string(程.总页数) +
         ",\"elapsedSeconds\":" + std::to_string(程.已用秒) + ",\"etaSeconds\":" + std::to_string(程.预计秒) +
         ",\"failures\":[" + 失败 + "],\"queue\":[" + 队列 + "]}";
}
