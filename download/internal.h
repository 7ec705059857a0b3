// Inside downloading (download.h): the page loop, the post walk, the saving of texts and media
// and the progress the task reports, for the download folder and its tests; other
// subsystems use download.h only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "download/download.h"
#include "weibo/weibo.h"

// True when the stop flag asks the running task to end.
bool 已停止();

// At most this many pages of a walk per task (the timeline, or each wall); a walk stopped there
// is unfinished.
constexpr int64_t 最多页数 = 200;
// A walk ends after this many pages in a row that could not be read.
constexpr int64_t 最多连续失败页 = 3;

// What a task saves, read from the settings once when it starts and handed down to its walks.
struct 下载选择 {
  日期范围 范围;
  bool 只原创 = false;
};
// True for a day "YYYY-MM-DD" of the calendar.
bool 是日历日(std::string_view 文);
// True when a post of that day belongs to the range; a day that could not be told (a
// "YYYY-MM" stand-in) does.
bool 在范围内(const 日期范围& 范围, const std::string& 日期);

// How one page of a walk went (a timeline page, a page of the picture wall).
enum class 页状况 {
  读完,      // read whole: its posts were handled, or it ended the walk
  未读完整,  // its answer was cut off: the posts that arrived were handled
  被拒绝,    // the service refused it (too many requests, or no cookie it takes)
  登录墙,    // the service shows it to logged-in users only
  游客被拒,  // refused as a visitor, and no visitor door let one in: only a login would
  失败,      // no answer, an error answer, or an answer of another kind
};
struct 一页结果 {
  std::string 信号;  // the walk signal
  页状况 状况 = 页状况::失败;
  std::string 续读号;  // the since_id the next page is asked with, or ""
  int64_t 总数 = -1;   // the account's posts, when the answer says
  std::string 原因;    // why it failed
};
// A page that could not be read, and why.
一页结果 失败页(std::string 原因);
// Why a request failed at its proxy, in the notice's words, naming the proxy.
std::string 代理失败原因(代理问题 问题, const std::string& 代理名称);
// Reads a page through 读: once more after the page pause when it failed, again after waits
// that double (the stop flag tested every second) when the service refused it.
一页结果 坚持读页(const std::function<一页结果()>& 读, const std::string& 用户名);

// How the walk over an account ended, beyond the stop flag.
struct 遍历结果 {
  bool 被拒绝 = false;      // it ended on a page the service kept refusing
  std::string 中止原因;     // it ended on pages that could not be read, for this reason
  int64_t 未读页数 = 0;     // pages passed over or read only in part
  int64_t 短缺帖数 = 0;     // posts saved with fewer pictures than they have
  int64_t 失败文件数 = 0;   // media files that could not be saved
  int64_t 失败帖数 = 0;     // posts with such files
  bool 走了图片墙 = false;  // the timeline stopped at the login wall; the picture wall was walked
  bool 页数超限 = false;    // a walk stopped at 最多页数 with pages still to read
  bool 游客被拒 = false;    // it ended where no visitor door let a visitor in
  bool 完整() const {
    return !被拒绝 && !游客被拒 && 中止原因.empty() && 未读页数 == 0 && 短缺帖数 == 0 && 失败文件数 == 0 && !页数超限;
  }
};
// The walk through the picture wall (and the video wall when videos are on) of an account whose
// timeline stops at the login wall: each post of a wall that is not saved yet is read on its
// own and saved as the timeline walk saves it. 结果 is what the timeline walk found before.
遍历结果 走图片墙(const std::string& 用户名, const std::string& uid, const std::string& 之前状态, 遍历结果 结果,
                  const 下载选择& 选择 = {});
// The bids of the posts saved below an account's folder (their text files end with their links).
std::vector<std::string> 已存帖子bid(const std::string& 用户目录);
// True for the walk of an account whose last download finished (the record holds its finish
// time): it ends at two saved posts. A first download and a resume ("半道") walk every page.
bool 是刷新(const std::string& 之前状态);
// The account's folder below the download tree.
std::string 账号目录(const std::string& 用户名, const std::string& uid);
// The page loop over an account's timeline (at most 200 pages); it empties the stop flag first.
void 模具一一遍历微博用户的页数(const std::string& 传入用户名一文本, const std::string& 传入网址uid一文本,
                                const std::string& 传入时间列下载状态一文本);

// Walks one timeline page read by 解析时间线页 (原文: the page as it arrived): names and saves
// its posts; "遍历完成" when the walk over the timeline is finished. Posts the choice leaves out
// are passed over; with a start date, a page whose posts (pinned ones aside) are all older ends
// the walk. A pinned post never counts toward a refresh's two saved posts.
std::string 走一页(const std::string& 传入用户名一文本, const 时间线页& 页, std::string_view 原文,
                   const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本,
                   客户端& 传入客户端, const 下载选择& 选择 = {});
// Reads a timeline page and walks it (走一页).
std::string 模具一一清洗网页源码并提取下载图的网址(const std::string& 传入用户名一文本,
                                                   const std::string& 传入网页内容源码一文本,
                                                   const std::string& 传入网址uid一文本,
                                                   const std::string& 传入时间列下载状态一文本, 客户端& 传入客户端);

// The modification time a post's files get: its Unix second, or 0 (the time of writing) when
// it has none or lies more than a day ahead of this machine's clock, where no post can be.
int64_t 文件时间(const 微博& 博);
// Writes a post's text file: its text, a line break and its link; creates its folder. A 帖时间
// above 0 (the post's Unix second) is the file's modification time.
void 写微博文(const std::string& 文本路径, const std::string& 正文, const std::string& 链接, int64_t 帖时间 = 0);
// Downloads a post's media into its folder as 1.ext, 2.ext, ...; true when the stop flag
// asked the walk to end. Each file fetched gets 帖时间 as its modification time (when above 0).
bool 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本,
                            const std::vector<媒体项>& 传入图片短视频网址一列表, 客户端& 传入客户端,
                            int64_t 帖时间 = 0);
// The name of media file number 序号 of a post ("3.jpg").
std::string 媒体文件名(int64_t 序号, const 媒体项& 项);
// A media file of a post that is there: its name and the item it was fetched from.
struct 已存媒体 {
  std::string 文件;
  const 媒体项* 项;
};
// Writes a post's data file whole: what the answer said of the post, its text as its text file
// holds it, its link and the media files it has, as JSON in UTF-8, with 文件时间 as the
// file's modification time. False when it could not be written.
bool 写微博资料(const std::string& 路径, const 微博& 博, const std::string& 正文, const std::string& 链接,
                const std::vector<已存媒体>& 媒体);
// The whole text of a long post from statuses/extend, or its cut text when that fails.
std::string 取长微博全文(const 微博& 博, 客户端& 传入客户端);
// All media of a post that lists fewer pictures than it has, from statuses/show or its detail
// page: those of the answer that lists the most (the listed ones when neither lists more).
std::vector<媒体项> 取多图微博媒体(const 微博& 博, const std::vector<媒体项>& 列出的, 客户端& 传入客户端);
// How many posts were saved with fewer pictures than they have since the last call.
int64_t 取走短缺帖数();

// --- progress of the running task, for the page's panel (download/progress.cpp) ---

enum class 等待种类 { 无, 节奏, 退避 };  // no wait, a pacing pause, a back-off after a refusal
enum class 文件结局 { 已存, 已有 };
// A media file that failed: where it belongs, the host it was asked of, and why.
struct 失败文件 {
  std::string 位置;  // "<post folder>/<file name>"
  std::string 主机;  // the host of its address ("" when the address has none)
  std::string 原因;  // "HTTP 404", "超时", "网址不在允许的主机", "磁盘已满", ...
};
// The failures the panel lists, the latest last.
constexpr size_t 最多列出失败 = 50;
// Posts to a page of the timeline: the account's post count over this is its pages.
constexpr int64_t 每页微博数 = 10;
// A task for this account starts: every count back to 0, the last outcome cleared.
void 进度开始(const std::string& 用户名);
// The page being read, and on which route ("时间线", "图片墙", "视频墙").
void 进度页(int64_t 页, const std::string& 路线 = "时间线");
// A post walked; 新存 when it was not saved before.
void 进度帖子(bool 新存);
// A media file done, and the bytes its answers brought.
void 进度文件(文件结局 结局, int64_t 字节数);
// A media file failed; counted, and listed with the last 最多列出失败.
void 进度文件失败(失败文件 失败);
// Media files that failed since the task started.
int64_t 进度失败文件数();
// The posts that have a failed file since the task started.
int64_t 进度失败帖数();
// The last failures, the oldest first.
std::vector<失败文件> 进度失败列表();
// The account's post count, as its first timeline answer gives it.
void 进度总帖数(int64_t 总数);
// The file being fetched ("" for none).
void 进度当前文件(const std::string& 文件);
// A wait begins now and lasts this long; the reason is shown with a back-off.
void 进度等待(等待种类 种类, int64_t 毫秒, const std::string& 原因 = "");
// A pacing pause of the task: shown on the panel, then slept through the sleep seam.
void 节奏暂停(int64_t 毫秒);
// How far a walk is and how long it has run, for the panel.
struct 时程 {
  int64_t 总页数 = 0;   // the timeline pages the account's post count makes, 0 when not known
  int64_t 已用秒 = 0;   // since the task started (until it ended)
  int64_t 预计秒 = -1;  // left at the pace so far, -1 before 最少估计页数 pages were read
};
// Pages read before the time left is estimated.
constexpr int64_t 最少估计页数 = 2;
// The horizon of a walk on route 路线 at page 页 (the one being read) of an account of 总帖数
// posts (-1 when not known).
时程 算时程(int64_t 已用秒, int64_t 页, int64_t 总帖数, const std::string& 路线, bool 运行);
// The task ended so (a text for the panel, 成功 when it saved everything); shown until the
// next task starts.
void 进度结束(const std::string& 结局, bool 成功 = false);
// The names of the accounts waiting, in order.
void 进度队列(std::vector<std::string> 名单);
