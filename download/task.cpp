// The download task: one background task per account, walking its timeline page by page.
//
// DESIGN. A click hands the account to 模具一一响应点击的下载图 on the page request's thread.
// Taking the task slot is one test-and-set under the state record's lock (占用下载任务), so two
// clicks arriving together cannot both start a task; the loser leaves the refusal notice. The
// winner starts one thread and returns at once. That thread records the start, runs the page
// loop, leaves the finish notice and the finish record when the walk was not stopped, and
// then takes the next account of the queue, one second later, until the queue is empty.
//
// The queue: a click while a task runs queues its account (unless it is the running one or
// queued already: the refusal notice), and "全部更新" queues every account of the record.
// The queue, the running account and the hand-over of the slot share one lock, so a click
// never queues an account after the task has looked for the last time; the slot is freed on
// every way out of the thread (a guard object). "停止下载" empties the queue. It lives in
// memory only: an account it held that never ran keeps its record as it was.
//
// The stop flag is a text of the state record, read and written whole through 取文本/存文本.
// The page loop empties it when it starts; the stop action sets it at any moment. It is tested
// after each media file and its pause (media.cpp), after each post (the post walk), after each
// page and its pause (the pager) and once more at the task's end, which decides between "finished" and "stopped".
//
// Pacing: every pause goes through 睡眠毫秒, the sleep seam tests replace. The pager
// (pager.cpp) keeps pages a second apart and waits out refusals; the post walk pauses half a
// second after each post with media; media.cpp pauses after every answer in proportion to its
// size. Nothing runs in parallel.
//
// How an account is walked follows from the record: a first download walks every page; an
// update of a finished account walks down to the refresh point (two saved posts of one page);
// an unfinished one first fetches on their own the files that failed for now (media.cpp), then
// walks as an update when its last walk read every page, or walks the new posts down to the
// refresh point and jumps to the point the record kept of where the last walk stopped; one
// without such a point (an earlier version's record) walks every page. A file the service no
// longer has leaves nothing undone.
//
// A walk that ended on refusals or failures, passed over a page, read one only in part, saved
// a post short, failed a file or stopped at the cap of 最多页数 with pages left ends with the
// "下载未完成" notice (an update that read every page and only failed files says what it
// brought and what failed), which counts the posts not saved whole (and their failed files),
// the pages not read and the files gone, says when the cap stopped it, and leaves the record
// at "半道"; only a walk that saved everything records its finish, and never one within a date
// range (it saw part of the account, and keeps no point). The date range and the
// originals-only switch are read once, when the task of an account starts, and handed down to
// its walks. Nothing that escapes the walk ends the program: the account ends unfinished and
// the queue goes on.
#include <algorithm>
#include <cassert>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "core/core.h"
#include "download/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

// The timeline of an account as the pager walks it: page by page, each page's posts saved by
// the post walk (走一页) on the page's own client.
分页列表 时间线列表(const std::string& 用户名, const std::string& uid, const 下载选择& 选择) {
  分页列表 列表;
  列表.路线 = "时间线";
  列表.按页数 = true;
  列表.网址 = [uid](int64_t 页数, const std::string& 续读号) { return 时间线页网址(uid, 页数, 续读号); };
  列表.读页 = [&用户名, &uid, &选择](客户端& 端, const std::string& 网址, const 页要求& 要求) {
    网页回应 回应 = 客户端获取(端, 网址);
    页所得 得;
    得.判定 = 判定网页回答(回应, 网页种类::列表页);
    if (得.判定.种 != 回答::成功) return 得;
    std::string 文本 = 模具一一网页正文解码(std::move(回应.正文));
    时间线页 页 = 解析时间线页(文本);
    switch (页.状态) {
      case 页状态::空:
        得.末 = 得.空 = true;
        return 得;
      case 页状态::拒绝:
        得.判定 = {回答::登录墙, "微博服务只让登录的用户看更多"};
        return 得;
      case 页状态::出错:
        // The service's own words, when it gave some, are what the person can look up.
        得.判定 = {回答::暂时失败, 页.消息.empty() ? "微博服务回答出错" : "微博回答：" + 前几个字符(页.消息, 40)};
        return 得;
      case 页状态::无法读取:
        得.判定 = {回答::暂时失败, "微博服务的回答无法读取"};
        return 得;
      case 页状态::有微博:
        break;
    }
    得.读完 = 回应.读完;
    得.续读号 = 页.续读号;
    得.总数 = 页.总数;
    得.空 = 页.微博列表.empty();
    // The account's own posts in the page's order, newest first (a pinned post heads the
    // timeline whatever its age; the original of a repost has a mid of its own time).
    std::vector<std::string_view> 己帖;
    for (const 微博& 博 : 页.微博列表)
      if (!博.置顶 && !博.是转发原文 && 是mid(博.mid)) 己帖.push_back(博.mid);
    if (!要求.须早于.empty() && (己帖.empty() || std::any_of(己帖.begin(), 己帖.end(), [&](std::string_view mid) {
                                   return mid不早于(mid, 要求.须早于);
                                 }))) {
      得.不符 = true;
      return 得;
    }
    const 页走果 走 = 走一页(用户名, 页, uid, 要求.刷新, 端, 选择);
    得.末 = 走.末;
    得.到刷新点 = 走.到刷新点;
    得.短缺帖数 = 取走短缺帖数();
    if (!己帖.empty()) 得.最旧mid = std::string(己帖.back());
    return 得;
  };
  return 列表;
}

// How one download of an account walks, from what the record says of it.
struct 下载计划 {
  分页走法 时间线, 图片墙, 视频墙;
  bool 是更新 = false;  // the account was downloaded whole before: the end notice counts what is new
  bool 续下 = false;    // it goes on where the last walk stopped
};

// The walk of one wall as the plan has it: a resume point on it, or on the video wall after the
// picture wall was walked whole; else as the account's walk.
分页走法 墙走法(const std::string& 路线, const std::string& uid, bool 记续点, bool 下面全,
                const std::optional<续点>& 点) {
  分页走法 法;
  法.uid = uid;
  法.记续点 = 记续点;
  if (点 && 点->路线 == 路线) {
    法.刷新 = true;
    法.跳至 = 点;
    法.下面已全 = 点->下面已全;
  } else if (点 && 点->路线 == "视频墙" && 路线 == "图片墙") {
    法.刷新 = 法.下面已全 = true;
  } else {
    法.刷新 = 法.下面已全 = 下面全;
  }
  return 法;
}

// The plan: a first download, a forced whole walk and a resume without a point kept walk every
// page; an update of a finished account, and one whose last walk read everything but left
// files, walk down to the refresh point; a resume walks down to it and jumps to the point kept.
// A walk within a date range keeps no point and drops the one kept.
下载计划 定计划(const std::string& uid, 下载状态 状态, bool 整走, bool 有范围) {
  下载计划 计划;
  std::optional<续点> 点 = 读取续点(uid);
  if (有范围 || 整走 || 状态 == 下载状态::无记录) {
    清除续点(uid);
    点.reset();
  }
  bool 下面全 = false;
  if (!整走 && 状态 == 下载状态::已完成) {
    下面全 = true;
    点.reset();
    // Until the walk goes further, an interruption leaves an update to do, not a whole walk.
    if (!有范围) 保存续点(uid, {"完", 0, "", "", true});
  } else if (点 && 点->路线 == "完") {
    下面全 = true;
    点.reset();
  } else if (点) {
    下面全 = 点->下面已全;
    计划.续下 = true;
  }
  计划.是更新 = 下面全 || 计划.续下;
  const bool 记 = !有范围;
  计划.时间线.uid = uid;
  计划.时间线.记续点 = 记;
  计划.时间线.刷新 = 下面全 || 计划.续下 || (有范围 && !整走 && 状态 == 下载状态::已完成);
  计划.时间线.下面已全 = 下面全;
  if (点 && 点->路线 == "时间线") 计划.时间线.跳至 = 点;
  计划.图片墙 = 墙走法("图片墙", uid, 记, 下面全, 点);
  计划.视频墙 = 墙走法("视频墙", uid, 记, 下面全, 点);
  return 计划;
}

// Walks the account: its timeline, and its walls when the timeline stops at the login wall
// or the point kept is on a wall.
遍历结果 走账号(const std::string& 用户名, const std::string& uid, const 下载计划& 计划, const 下载选择& 选择) {
  遍历结果 结果;
  取走短缺帖数();
  结果.结局 = 走分页(时间线列表(用户名, uid, 选择), 计划.时间线, 结果, 用户名);
  const bool 续点在墙 = 计划.图片墙.跳至 || 计划.视频墙.跳至;
  // The login wall: visitors see the first page only. The walls still show them every
  // picture and video post; so they may a visitor whom the mobile site's door did not let in,
  // through the site's own door.
  if (结果.结局 == 遍历结局::登录墙 || 结果.结局 == 遍历结局::游客被拒) {
    日志(结果.结局 == 遍历结局::登录墙 ? "时间线要求登录，改走图片墙 ：" : "时间线不让游客访问，改走图片墙 ：", 用户名);
    结果.走了图片墙 = true;
    结果.原因.clear();
    走图片墙(用户名, uid, 计划.图片墙, 计划.视频墙, 结果, 选择);
  } else if (结果.结局 == 遍历结局::读完 && 续点在墙) {
    走图片墙(用户名, uid, 计划.图片墙, 计划.视频墙, 结果, 选择);
  }
  return 结果;
}

// "下载未完成：" and why, for a walk that did not save everything.
std::string 未完成原因(const 遍历结果& 结果) {
  std::vector<std::string> 原因;
  switch (结果.结局) {
    case 遍历结局::被拒绝:
      原因.push_back("微博服务拒绝了访问");
      break;
    case 遍历结局::失败:
    case 遍历结局::登录墙:
      if (!结果.原因.empty()) 原因.push_back(结果.原因);
      break;
    case 遍历结局::游客被拒:
    case 遍历结局::读完:
    case 遍历结局::停止:
    case 遍历结局::页数超限:
      break;
  }
  // Counted as posts first, then pages: "3条微博没有下载全，1页无法读取".
  const int64_t 不全帖数 = 结果.短缺帖数 + 结果.失败帖数;
  if (不全帖数 > 0)
    原因.push_back(std::to_string(不全帖数) + "条微博没有下载全" +
                   (结果.失败文件数 > 0 ? "（" + std::to_string(结果.失败文件数) + "个文件下载失败）" : ""));
  if (结果.未读页数 > 0) 原因.push_back(std::to_string(结果.未读页数) + "页无法读取");
  if (结果.结局 == 遍历结局::页数超限) 原因.push_back("页数超过上限");
  if (结果.不存在文件数 > 0) 原因.push_back(std::to_string(结果.不存在文件数) + "个文件在微博上已不存在");
  std::string 文 = "下载未完成：";
  for (size_t i = 0; i < 原因.size(); ++i) 文 += (i ? "，" : "") + 原因[i];
  return 文;
}

// "；评论需要登录：N条微博的评论没有保存" when the service showed the comments of N posts to
// logged-in users only; "" otherwise.
std::string 评论要登录注() {
  const int64_t 数 = 进度评论要登录帖数();
  return 数 > 0 ? "；评论需要登录：" + std::to_string(数) + "条微博的评论没有保存" : "";
}

// True when a login could open what the walk could not read: the service refused a visitor or
// showed its login wall.
bool 登录有帮助(const 遍历结果& 结果) { return 结果.结局 == 遍历结局::被拒绝 || 结果.结局 == 遍历结局::登录墙; }

// The notice of a walk that did not save everything. Advice to log in only where a login helps.
下载通知 未完成通知(const 遍历结果& 结果, const std::string& 用户名) {
  if (结果.结局 == 遍历结局::游客被拒) return {false, "微博不让游客访问：请点击'扫码登录'后再下载", 用户名};
  return {false,
          未完成原因(结果) + "。稍后点击'已下载'里的'更新下载图'，会继续下载" +
              (登录有帮助(结果) ? "（粘贴登录Cookie或扫码登录可能有帮助）" : "") + 评论要登录注() + ".",
          用户名};
}

// Leaves the end notice, and the same words on the panel: the page shows them in place of the
// notice it was built with.
void 结束于通知(const 下载通知& 知) {
  存通知(知);
  进度结束(知.文本, 知.成功 ? 运行结果::完成 : 运行结果::未完成);
}

下载通知 开始通知(const std::string& 用户名) { return {true, "正在下载图片....", 用户名}; }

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

struct 账号 {
  std::string 名, uid;
};

// The accounts waiting, the running one, and the hand-over of the task slot.
struct 下载队列 {
  std::mutex 锁;  // guards everything below, and the slot's hand-over
  std::deque<账号> 等待;
  std::string 运行uid;  // "" when no task runs
  bool 已有(const std::string& uid) const {
    if (uid == 运行uid) return true;
    for (const 账号& 号 : 等待)
      if (号.uid == uid) return true;
    return false;
  }
  // Hands the names to the progress panel; under 锁.
  void 公布() const {
    std::vector<std::string> 名单;
    for (const 账号& 号 : 等待) 名单.push_back(号.名);
    进度队列(std::move(名单));
  }
};
下载队列 队列;

// Frees the task slot and empties the queue when the thread ends another way than by finding
// the queue empty (an exception).
struct 任务位释放 {
  bool 已交还 = false;
  ~任务位释放() {
    if (已交还) return;
    std::lock_guard<std::mutex> 守(队列.锁);
    队列.等待.clear();
    队列.公布();
    队列.运行uid.clear();
    存文本(&记录::下载任务占用一文本, "");
  }
};

// Takes the next account of the queue, or frees the slot when none waits.
bool 取下一个(账号& 下一个, 任务位释放& 释放) {
  std::lock_guard<std::mutex> 守(队列.锁);
  assert(!队列.运行uid.empty());  // only the running task takes the next account
  if (队列.等待.empty()) {
    队列.运行uid.clear();
    存文本(&记录::下载任务占用一文本, "");
    释放.已交还 = true;
    return false;
  }
  下一个 = std::move(队列.等待.front());
  队列.等待.pop_front();
  队列.运行uid = 下一个.uid;
  存文本(&记录::停止下载一文本, "");  // queued after the last stop, which emptied the queue
  队列.公布();
  return true;
}

// The record's settings remember, per account, what its last complete walk could not save:
// the text-only posts beyond the first timeline page, when it was a visitor's ("1"), the
// plain videos, when they were off ("关"; "开" when they were on), the comments likewise, and
// the reposts, when only originals were saved ("1").
std::string 文字不全键(const std::string& uid) { return "文字不全:" + uid; }
std::string 视频键(const std::string& uid) { return "视频:" + uid; }
std::string 评论键(const std::string& uid) { return "评论:" + uid; }
std::string 缺转发键(const std::string& uid) { return "缺转发:" + uid; }

// Why a refresh walks every page once, as a resume does, fetching only what is missing.
enum class 整走原因 { 无, 补文字, 补下视频, 补下评论, 补转发 };

// The one place that decides whether a refresh walks every page. A login cookie the service
// no longer takes is found out here: the download then goes as a visitor's. With one that
// works, an account a visitor downloaded is walked whole once. With videos on, an account whose
// last complete walk had them off is walked whole once; a record of a version that did not keep
// this says nothing, and is walked too: that costs requests only, never a second copy. Comments
// are filled in the same way.
整走原因 整走原因之(const std::string& 用户uid, bool 要视频, bool 要评论, bool 只原创) {
  const bool 补文字 = 有登录Cookie() && 检查登录Cookie() == 登录状态::有效 && 读取记录设置(文字不全键(用户uid)) == "1";
  if (要视频 && 读取记录设置(视频键(用户uid)) != "开") return 整走原因::补下视频;
  if (要评论 && 读取记录设置(评论键(用户uid)) != "开") return 整走原因::补下评论;
  if (!只原创 && 读取记录设置(缺转发键(用户uid)) == "1") return 整走原因::补转发;
  return 补文字 ? 整走原因::补文字 : 整走原因::无;
}

// Remembers what the finished walk saved. Its videos count only when they were on from its
// start to its end.
void 记下完整遍历(const std::string& 用户uid, const 遍历结果& 结果, bool 开始时要视频, bool 开始时要评论, bool 只原创) {
  if (结果.走了图片墙) {
    保存记录设置(文字不全键(用户uid), "1");
  } else if (读取记录设置(文字不全键(用户uid)) == "1") {
    保存记录设置(文字不全键(用户uid), "");
  }
  const std::string 视频 = 开始时要视频 && 下载视频已开() ? "开" : "关";
  if (读取记录设置(视频键(用户uid)) != 视频) 保存记录设置(视频键(用户uid), 视频);
  const std::string 评论 = 开始时要评论 && 保存评论已开() ? "开" : "关";
  if (读取记录设置(评论键(用户uid)) != 评论) 保存记录设置(评论键(用户uid), 评论);
  if (读取记录设置(缺转发键(用户uid)) != (只原创 ? "1" : "")) 保存记录设置(缺转发键(用户uid), 只原创 ? "1" : "");
}

// The end of a download within a date range: an open end reads "最早" or "今天".
std::string 范围结局(const 日期范围& 范围) {
  return "日期范围内的图片已经下载完成（从 " + (范围.起.empty() ? std::string("最早") : 范围.起) + " 到 " +
         (范围.止.empty() ? std::string("今天") : 范围.止) + "）.";
}

// ", K个文件在微博上已不存在" when the walk met files the service no longer has.
std::string 不存在注(const 遍历结果& 结果) {
  return 结果.不存在文件数 > 0 ? "，" + std::to_string(结果.不存在文件数) + "个文件在微博上已不存在" : "";
}

// What an update brought: the failed files it fetched alone, or the new posts and files.
std::string 更新结局(const 遍历结果& 结果, int64_t 补下数) {
  const int64_t 新帖 = 进度新存帖数(), 新文件 = 进度新存文件数();
  std::string 文 = 新帖 == 0 && 补下数 > 0 && 新文件 == 补下数
                       ? "补下了" + std::to_string(补下数) + "个文件"
                       : "更新完成：" + std::to_string(新帖) + "条新微博，" + std::to_string(新文件) + "个文件";
  if (结果.失败文件数 > 0) 文 += "，" + std::to_string(结果.失败文件数) + "个文件下载失败（下次更新时再下）";
  return 文 + 不存在注(结果);
}

// What the download of an account starts from: the record's status, the choices read once
// when it starts, and how it walks.
struct 账号下载 {
  下载状态 状态 = 下载状态::无记录;
  bool 要视频 = false;
  bool 要评论 = false;
  下载选择 选择;
  整走原因 原因 = 整走原因::无;
  下载计划 计划;
};

// Records the start and decides how the account is walked. The login cookie is checked here
// for every download; a first download and a resume walk every page they have not walked anyway.
账号下载 准备下载(const std::string& 用户名, const std::string& 用户uid) {
  账号下载 下;
  下.状态 = 读下载状态(模具一一开始下载一保存入已下载的数据库(用户名, 用户uid));
  下.要视频 = 下载视频已开();
  下.要评论 = 保存评论已开();
  下.选择 = {取日期范围(), 只下原创已开()};
  下.原因 = 整走原因之(用户uid, 下.要视频, 下.要评论, 下.选择.只原创);
  if (下.状态 != 下载状态::已完成) 下.原因 = 整走原因::无;
  下.计划 = 定计划(用户uid, 下.状态, 下.原因 != 整走原因::无, 下.选择.范围.有());
  return 下;
}

// The notices of a walk that goes otherwise than the plain start says: videos fetched
// afresh, or a resume.
void 告知走法(const 账号下载& 下, const std::string& 用户名) {
  if (下.原因 == 整走原因::补下视频) 存通知(下载通知{true, "正在下载图片....（补下视频）", 用户名});
  if (下.原因 == 整走原因::补下评论) 存通知(下载通知{true, "正在下载图片....（补下评论）", 用户名});
  if (下.计划.续下) {
    进度说明("从上次停下的地方继续");
    存通知(下载通知{true, "正在下载图片....（从上次停下的地方继续）", 用户名});
  }
}

// Walks the account and counts the files the walk failed or found gone.
遍历结果 走并清点(const std::string& 用户名, const std::string& 用户uid, const 账号下载& 下) {
  遍历结果 结果 = 走账号(用户名, 用户uid, 下.计划, 下.选择);
  结果.失败文件数 = 进度失败文件数();
  结果.失败帖数 = 进度失败帖数();
  结果.不存在文件数 = 进度不存在文件数();
  return 结果;
}

// True when the walk read everything but left files: the next click fetches them and updates.
bool 只缺文件(const 遍历结果& 结果) { return 结果.结局 == 遍历结局::读完 && 结果.未读页数 == 0 && 结果.短缺帖数 == 0; }

// The end of a walk that did not save everything; the record stays "半道". An update that read
// every page and only failed files says what it brought.
void 结束未完成(const 遍历结果& 结果, const 账号下载& 下, int64_t 补下数, const std::string& 用户名) {
  if (只缺文件(结果) && 下.计划.是更新 && !下.选择.范围.有()) {
    结束于通知(下载通知{false, 更新结局(结果, 补下数) + 评论要登录注(), 用户名});
  } else {
    结束于通知(未完成通知(结果, 用户名));
  }
}

// The end notice of a walk that saved everything. A visitor saw every picture post through the
// picture wall, but the texts alone only of the first timeline page: the notice says so.
std::string 完成结局(const 遍历结果& 结果, const 账号下载& 下, int64_t 补下数) {
  std::string 结局 = 结果.走了图片墙 ? "已下载全部带图微博（游客只能看到第一页的纯文字微博；粘贴登录Cookie可补全文字）"
                     : 下.计划.是更新 ? 更新结局(结果, 补下数)
                     : 结果.不存在文件数 > 0
                         ? "图片已经下载完成（" + std::to_string(结果.不存在文件数) + "个文件在微博上已不存在）."
                         : "图片已经下载完成.";
  if (下.原因 == 整走原因::补下视频) 结局 += "（补下视频：每页都走了一遍，只下载了缺的）";
  if (下.原因 == 整走原因::补下评论) 结局 += "（补下评论：每页都走了一遍，只下载了缺的）";
  return 结局 + 评论要登录注();
}

// The end of a walk that saved everything: its finish recorded, with what it saved. A walk
// within a date range saw part of the account: the record stays "半道", so the next download
// without a range walks every page once.
void 结束完成(const 遍历结果& 结果, const 账号下载& 下, int64_t 补下数, const std::string& 用户名,
              const std::string& 用户uid) {
  if (下.选择.范围.有()) {
    结束于通知(下载通知{true, 范围结局(下.选择.范围) + 评论要登录注(), 用户名});
    return;
  }
  const std::string 结局 = 完成结局(结果, 下, 补下数);
  清除续点(用户uid);
  记下完整遍历(用户uid, 结果, 下.要视频, 下.要评论, 下.选择.只原创);
  存通知(下载通知{true, 结局, 用户名});
  模具一一下载完成一保存入已下载的数据库(用户名, 用户uid);
  进度结束(结局, 运行结果::完成);
}

void 下载一个账号(const std::string& 用户名, const std::string& 用户uid) {
  进度开始(用户名, 用户uid);
  const 账号下载 下 = 准备下载(用户名, 用户uid);
  告知走法(下, 用户名);
  // One pass over the account's folder finds every saved post by the link its text file ends
  // with, whatever rule named it.
  取已存索引(账号目录(用户名, 用户uid), true);
  int64_t 补下数 = 0;
  if (补下失败文件(用户名, 用户uid, 补下数)) {
    进度结束("已经停止下载", 运行结果::已停止);
    return;
  }
  const 遍历结果 结果 = 走并清点(用户名, 用户uid, 下);
  if (已停止()) {  // stopped: no notice, the record stays "半道"
    进度结束("已经停止下载", 运行结果::已停止);
    return;
  }
  if (只缺文件(结果) && !下.选择.范围.有()) 保存续点(用户uid, {"完", 0, "", "", true});
  if (!结果.完整()) {
    结束未完成(结果, 下, 补下数, 用户名);
    return;
  }
  结束完成(结果, 下, 补下数, 用户名, 用户uid);
}

bool 有排队() {
  std::lock_guard<std::mutex> 守(队列.锁);
  return !队列.等待.empty();
}

// Whatever escapes the walk of one account ends that account unfinished, never the program.
void 下载一个账号且不抛出(const std::string& 用户名, const std::string& 用户uid) {
  std::string 错误;
  try {
    下载一个账号(用户名, 用户uid);
    return;
  } catch (const std::exception& 错) {
    错误 = 错.what();
  } catch (...) {
    错误 = "?";
  }
  日志("下载任务出错，这个账号没有下载完 ：", 用户名, 错误);
  遍历结果 结果;
  结果.结局 = 遍历结局::失败;
  结果.原因 = "微博服务的回答无法读取";
  结束于通知(未完成通知(结果, 用户名));
}

// The task's thread: the account it was started for, then the queued ones, a second apart.
// The pause comes before the next account is taken, so a stop during it finds that account
// still in the queue, which it empties.
void 下载任务(账号 号) {
  任务位释放 释放;
  for (;;) {
    下载一个账号且不抛出(号.名, 号.uid);
    记下运行(进度运行记录());      // each account of a queue leaves its row in the history
    if (有排队()) 睡眠毫秒(1000);  // the page pause, between accounts too
    if (!取下一个(号, 释放)) return;
    存通知(开始通知(号.名));
  }
}

// Starts the task's thread; the slot is already held. On failure the slot is given back.
void 启动下载任务(账号 号) {
  std::lock_guard<std::mutex> 守(当前任务.锁);
  // The slot was free, so the previous task has finished its work; wait for its last steps.
  if (当前任务.线程.joinable()) 当前任务.线程.join();
  try {
    当前任务.线程 = std::thread(下载任务, std::move(号));
  } catch (const std::system_error& 错) {
    日志("下载任务无法启动 ：", 错.what());
    std::lock_guard<std::mutex> 队守(队列.锁);
    队列.运行uid.clear();
    存文本(&记录::下载任务占用一文本, "");
  }
}

// Queues an account, or starts it when no task runs; the notice says which. Under 队列.锁.
enum class 排入结果 { 已开始, 已排队, 已有 };
排入结果 排入(账号 号) {
  if (队列.已有(号.uid)) return 排入结果::已有;
  if (占用下载任务()) {
    队列.运行uid = 号.uid;
    // A stop from before this start is spent; one from any later moment must hold, so the
    // flag is emptied here, under the lock the stop action takes, not when the walk begins.
    存文本(&记录::停止下载一文本, "");
    return 排入结果::已开始;
  }
  队列.等待.push_back(std::move(号));
  队列.公布();
  return 排入结果::已排队;
}

}  // namespace

void 模具一一响应点击的下载图(const std::string& 传入用户名一文本, const std::string& 传入用户uid一文本) {
  // A uid is what every address of the account is made of: anything else is no account.
  if (!是uid(传入用户uid一文本)) {
    存通知(失败通知::输入错误);
    return;
  }
  账号 号{传入用户名一文本, 传入用户uid一文本};
  std::unique_lock<std::mutex> 守(队列.锁);
  switch (排入(号)) {
    case 排入结果::已有:
      存通知(失败通知::只允许一个任务);
      return;
    case 排入结果::已排队:
      存通知(排队通知{号.名, 队列.等待.size()});
      return;
    case 排入结果::已开始:
      守.unlock();
      存通知(开始通知(号.名));
      启动下载任务(std::move(号));
      return;
  }
}

int64_t 全部更新() {
  std::optional<账号> 首个;
  int64_t 排入数 = 0;
  {
    std::lock_guard<std::mutex> 守(队列.锁);
    for (const auto& 行 : 已下载账号按更新先后()) {
      if (!是uid(行.second)) continue;
      排入结果 果 = 排入({行.first, 行.second});
      if (果 == 排入结果::已有) continue;
      ++排入数;
      if (果 == 排入结果::已开始) 首个 = 账号{行.first, 行.second};
    }
  }
  if (首个) {
    存通知(开始通知(首个->名));
    启动下载任务(std::move(*首个));
  }
  return 排入数;
}

int64_t 停止下载并清空队列() {
  std::lock_guard<std::mutex> 守(队列.锁);
  int64_t 丢弃 = static_cast<int64_t>(队列.等待.size());
  队列.等待.clear();
  队列.公布();
  存文本(&记录::停止下载一文本, "停止");
  return 丢弃;
}

bool 移出队列(const std::string& uid) {
  std::lock_guard<std::mutex> 守(队列.锁);
  auto 处 = std::find_if(队列.等待.begin(), 队列.等待.end(), [&](const 账号& 号) { return 号.uid == uid; });
  if (处 == 队列.等待.end()) return false;
  队列.等待.erase(处);
  队列.公布();
  return true;
}

账号任务状态 查账号任务状态(const std::string& uid) {
  std::lock_guard<std::mutex> 守(队列.锁);
  if (!uid.empty() && uid == 队列.运行uid) return 账号任务状态::下载中;
  return 队列.已有(uid) ? 账号任务状态::排队中 : 账号任务状态::无;
}

void 等待下载任务结束() {
  std::lock_guard<std::mutex> 守(当前任务.锁);
  if (当前任务.线程.joinable()) 当前任务.线程.join();
}

void 模具一一遍历微博用户的页数(const std::string& 传入用户名一文本, const std::string& 传入网址uid一文本,
                                const std::string& 传入时间列下载状态一文本) {
  存文本(&记录::停止下载一文本, "");
  下载计划 计划;
  计划.时间线.刷新 = 计划.图片墙.刷新 = 计划.视频墙.刷新 = 读下载状态(传入时间列下载状态一文本) == 下载状态::已完成;
  计划.时间线.uid = 计划.图片墙.uid = 计划.视频墙.uid = 传入网址uid一文本;
  走账号(传入用户名一文本, 传入网址uid一文本, 计划, {});
}

bool 已停止() { return 取文本(&记录::停止下载一文本) == "停止"; }
