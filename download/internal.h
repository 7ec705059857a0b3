// Inside downloading (download.h): the page loop, the post walk, the saving of texts and media
// and the progress the task reports, for the download folder and its tests; other
// subsystems use download.h only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "download/download.h"
#include "storage/storage.h"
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

// --- what an answer of the service means (download/verdict.cpp) ---

// What one answer means to a download, decided in one place for every request it makes.
enum class 回答 {
  成功,      // a page to read (its status is not examined), or a file whole with a 2xx status
  已不存在,  // 404 or 410 from the picture or video host, or to a single post: gone from the service
  暂时失败,  // no answer, a body cut off, 5xx, 403, 418 or 429 to a file, a full disk, a refused
             // redirect, a page the service would not give: worth asking again later
  被拒绝,    // a page refused for too many requests (418, 429) or for want of a cookie (432): worth a wait
  登录墙,    // a page the service shows to logged-in users only
  游客被拒,  // every visitor door refused the request: only a login opens the service
};
struct 回答判定 {
  回答 种 = 回答::暂时失败;
  std::string 原因;       // why it is no success, in the panel's words ("HTTP 404", "超时", ...)
  bool 地址过期 = false;  // a 403 to a signed address whose time has passed: its post gives a fresh one
};
// A media answer streamed into a file (改名失败: the whole body could not be put under its name)
// from the address 网址.
回答判定 判定媒体回答(const 文件回应& 回应, bool 改名失败 = false, const std::string& 网址 = "");
// What kind of page was asked: a page of a list (its answer's status is not examined: what it
// holds decides), or a single post (statuses/show, statuses/extend, a detail page).
enum class 网页种类 { 列表页, 单条 };
回答判定 判定网页回答(const 网页回应& 回应, 网页种类 种类);
// Why a request failed at its proxy, in the notice's words, naming the proxy.
std::string 代理失败原因(代理问题 问题, const std::string& 代理名称);

// --- the one pager (download/pager.cpp) ---

// How the walk over one list (or over an account) ended.
enum class 遍历结局 {
  读完,      // read to the list's end, or to the refresh point of an update
  停止,      // the stop flag ended it
  被拒绝,    // the service kept refusing a page (too many requests, no cookie it takes)
  登录墙,    // the list is shown to logged-in users only
  游客被拒,  // every visitor door refused: only a login opens the service
  失败,      // pages that could not be read ended it (原因 says why)
  页数超限,  // it stopped at 最多页数 with pages still to read
};
// How the walk over an account went: its ending and what it left undone.
struct 遍历结果 {
  遍历结局 结局 = 遍历结局::读完;
  std::string 原因;          // why pages could not be read, for 失败, 登录墙 and 游客被拒
  int64_t 未读页数 = 0;      // pages passed over or read only in part
  int64_t 短缺帖数 = 0;      // posts saved with fewer pictures than they have
  int64_t 失败文件数 = 0;    // media files that failed for now
  int64_t 失败帖数 = 0;      // posts with such files
  int64_t 不存在文件数 = 0;  // media files the service no longer has (they leave nothing undone)
  bool 走了图片墙 = false;   // the timeline stopped at the login wall; the picture wall was walked
  bool 完整() const { return 结局 == 遍历结局::读完 && 未读页数 == 0 && 短缺帖数 == 0 && 失败文件数 == 0; }
};

// How a list is walked: from its top, as an update (ending at two saved posts of one page, the
// refresh point) or whole; and, for a resume, where to go on once the refresh point is reached.
struct 分页走法 {
  bool 刷新 = false;
  std::optional<续点> 跳至;  // the resume point, when it is on this list
  bool 记续点 = false;       // keep where the walk got to in the record, page by page
  bool 下面已全 = false;     // what the points kept say of the posts below them
  std::string uid;
};
// What the pager hands the reader of a page.
struct 页要求 {
  bool 刷新 = false;   // end the page at two saved posts (the refresh point)
  std::string 须早于;  // the page is the resume point's: its posts must be older than this mid
};
// One page as its list's reader saw it.
struct 页所得 {
  回答判定 判定;          // what the answer means; the page was read when 判定.种 is 成功
  bool 读完 = true;       // the whole answer arrived
  bool 末 = false;        // the list ends here (its end answer, its last page, a start date passed)
  bool 到刷新点 = false;  // two saved posts on it: an update has reached what it had
  bool 不符 = false;      // it does not follow the resume point (no posts, or posts not older): not walked
  bool 空 = false;        // it lists nothing
  std::string 续读号;     // the continuation the next page is asked with, "" when it gives none
  int64_t 总数 = -1;      // the account's posts, when the answer says
  int64_t 短缺帖数 = 0;   // posts of it saved short
  std::string 最旧mid;    // the oldest of its own posts walked ("" when none)
};
// One paged list of the service: how to ask a page and how to read what comes back.
struct 分页列表 {
  std::string 路线;     // "时间线", "图片墙", "视频墙", "评论": for the panel and the resume point
  bool 报进度 = true;   // its pages are the walk's progress on the panel (a post's comments are not)
  bool 按页数 = false;  // a page can be asked by its number alone (the timeline): one not read is
                        // passed over; without, the next page is known only from this one
  std::function<std::string(int64_t 页数, const std::string& 续读号)> 网址;
  std::function<页所得(客户端& 端, const std::string& 网址, const 页要求& 要求)> 读页;
};
// Walks a list page by page: progress, pacing (a second between pages), a failed page asked once
// more then passed over (three in a row end the walk), refusals waited out with doubling waits,
// the login wall, the stop flag, the end forms (an end answer, no continuation, "0", a
// continuation seen before, an empty list), the account's post count and the cap of 最多页数;
// with a resume point, the jump to it at the refresh point, and the walk from the top when
// the answer there does not follow it. Adds what was left undone to 结果.
遍历结局 走分页(const 分页列表& 列表, 分页走法 走法, 遍历结果& 结果, const std::string& 用户名);

// The walk through the picture wall (and the video wall when videos are on) of an account whose
// timeline stops at the login wall: each post of a wall that is not saved yet is read on its
// own and saved as the timeline walk saves it.
// 结果 is what the timeline walk found before; the walls' ending becomes its ending.
void 走图片墙(const std::string& 用户名, const std::string& uid, const 分页走法& 图片墙法, const 分页走法& 视频墙法,
              遍历结果& 结果, const 下载选择& 选择 = {});
// True when post 甲 is not older than post 乙, by their mids (which grow with time).
bool mid不早于(std::string_view 甲, std::string_view 乙);
// The posts saved below an account's folder, found by the link that ends each text file (all
// its folders and 无图, whatever names they have): the link's last segment (a bid, or a mid) →
// the text file. Another file of the same post (a copy) may stand behind the one kept.
using 已存索引 = std::unordered_map<std::string, std::string>;
已存索引 读已存索引(const std::string& 用户目录);
// The index of an account's folder, read once and kept for the walks of its task; 重读 reads it
// again (a task starts).
std::shared_ptr<const 已存索引> 取已存索引(const std::string& 用户目录, bool 重读 = false);
// The account's folder below the download tree.
std::string 账号目录(const std::string& 用户名, const std::string& uid);
// The page loop over an account's timeline as the record's status text asks for it: an update
// of a finished account, else every page; it empties the stop flag first.
void 模具一一遍历微博用户的页数(const std::string& 传入用户名一文本, const std::string& 传入网址uid一文本,
                                const std::string& 传入时间列下载状态一文本);
// Whose post media belong to, for the record of the files that failed or are gone.
struct 帖身份 {
  std::string uid, mid;
};
// How the walk of one page of posts went.
struct 页走果 {
  bool 末 = false;        // the list ends here: the page says it is the last, or a start date was passed
  bool 到刷新点 = false;  // an update met two saved posts on it
};
// Walks one timeline page read by 解析时间线页: names and saves
// its posts. Posts the choice leaves out are passed over; with a start date, a page whose posts
// (pinned ones aside) are all older ends the walk. An update (刷新) ends the page at its second
// saved post; a pinned post never counts toward it.
页走果 走一页(const std::string& 传入用户名一文本, const 时间线页& 页, const std::string& 传入网址uid一文本, bool 刷新,
              客户端& 传入客户端, const 下载选择& 选择 = {});
// Reads a timeline page and walks it (走一页) as the record's status text asks; "遍历完成"
// when the walk over the timeline ends with it.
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
// With the post's 身份, a file the record knows gone is not asked for, and one that fails
// for now or turns out gone is kept in the record (one fetched is taken off it).
// A video whose signed address expired before it was fetched is asked for once more with the
// item that 重读 gives for its number (the post read again), when one is given.
using 视频重读 = std::function<std::optional<媒体项>(int64_t 序号)>;
bool 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本,
                            const std::vector<媒体项>& 传入图片短视频网址一列表, 客户端& 传入客户端, int64_t 帖时间 = 0,
                            const 帖身份* 身份 = nullptr, const 视频重读* 重读 = nullptr);
// What a video file's own header says: its video track's picture size and its length.
struct MP4信息 {
  int64_t 宽 = 0, 高 = 0;  // of the track whose handler is "vide", 0 when it has none
  double 秒 = 0;           // mvhd's duration over its timescale
};
// Reads the header of the MP4 (or QuickTime) file at 路径; false when it is not one, or is cut
// before its header ends.
bool 读MP4头(const std::string& 路径, MP4信息& 信息);
// Reads the contents of a "moov" box; false when its boxes do not fit or it has no mvhd.
bool 读MP4盒(std::string_view moov, MP4信息& 信息);
// The height a video's chosen quality caps it at, from the page's quality switch (0: the best).
int64_t 视频画质上限();
// True when a media file is there and is one: more than 2 bytes, not beginning as HTML, JSON
// or XML does (an error answer an older version saved under a media name).
bool 媒体文件在(const std::string& 路径);
// Fetches on their own the files of an account that failed for now in earlier walks; a video
// whose signed address has expired, or that fails again, is asked for through its post
// (statuses/show). 补下数 gets how many were saved; true when the stop flag ended it.
bool 补下失败文件(const std::string& 用户名, const std::string& uid, int64_t& 补下数);
// The kind of a media item as the record keeps it ("picture", "live", "video").
const char* 种类名(媒体种类 种类);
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
                const std::vector<已存媒体>& 媒体, const std::vector<评论>* 评论们 = nullptr, bool 有目录 = true);
// The whole text of a long post from statuses/extend, or its cut text when that fails.
std::string 取长微博全文(const 微博& 博, 客户端& 传入客户端);
// All media of a post that lists fewer pictures than it has, from statuses/show or its detail
// page: those of the answer that lists the most (the listed ones when neither lists more).
std::vector<媒体项> 取多图微博媒体(const 微博& 博, const std::vector<媒体项>& 列出的, 客户端& 传入客户端);
// A post's desktop answer (the site's ajax/statuses/show), read like a page and followed by the
// page pause; 可读 false when it could not be had.
桌面帖 取桌面帖(const 微博& 博, 客户端& 传入客户端);
// A post's media with the desktop answer's better addresses: each video at the best quality no
// higher than 上限 that either answer lists (the desktop's by the video's place among the post's
// videos), each picture at the original the desktop answer names for its pid.
std::vector<媒体项> 按桌面帖(const 桌面帖& 桌, std::vector<媒体项> 媒体, int64_t 上限);
// A post's media read afresh for addresses that expired: through its desktop answer, else its
// mobile one (statuses/show); empty when neither answers.
std::vector<媒体项> 重读帖媒体(const 微博& 博, const std::vector<媒体项>& 媒体, int64_t 上限, 客户端& 传入客户端,
                               bool 要视频);
// How saving a post's comments went.
enum class 评论结局 {
  无须,    // none to read: switched off, none said, or saved before
  已存,    // read and saved now
  要登录,  // the service shows them to logged-in users only (the post is counted for the end notice)
  失败,    // they could not be read (counted as a failed file)
  停止,    // the stop flag ended the reading
};
// Reads a post's hot comments (at most KELOMI_COMMENTS_MAX, replies not counted) through the one
// pager from the site's list, else the mobile one, unless its text file 文本路径 has its comment
// file beside it already or it says it has none; writes that file and fetches the comments'
// pictures (into the post's folder when 有目录, else beside its text). 评论们 gets what was read.
// 作者uid is the post's author.
评论结局 保存微博评论(const 微博& 博, const std::string& 作者uid, const std::string& 文本路径, bool 有目录,
                      客户端& 传入客户端, const std::string& 用户名, std::vector<评论>& 评论们);
// The name of comment picture number 号 of a post whose text file is 文本路径: "评论N.jpg" in its
// folder (有目录), else "<text file's name> 评论N.jpg" beside it; the name alone, without folder.
std::string 评论图片名(const std::string& 文本路径, bool 有目录, int64_t 号, const 媒体项& 项);
// Fetches one media item into the folder under 文件名 with the rules of the numbered media (present
// files kept, caps, hosts, pacing, failures counted); true when the stop flag ends it.
bool 下载命名文件(const std::string& 目录, const std::string& 文件名, const 媒体项& 项, 客户端& 传入客户端,
                  int64_t 帖时间);
// How many posts were saved with fewer pictures than they have since the last call.
int64_t 取走短缺帖数();

// --- progress of the running task, for the page's panel (download/progress.cpp) ---

enum class 等待种类 { 无, 节奏, 退避 };  // no wait, a pacing pause, a back-off after a refusal
enum class 文件结局 { 已存, 已有 };
// A media file that failed or is gone: where it belongs, the host it was asked of, and why.
struct 失败文件 {
  std::string 位置;  // "<post folder>/<file name>"
  std::string 主机;  // the host of its address ("" when the address has none)
  std::string 原因;  // "超时", "HTTP 500", "网址不在允许的主机", "磁盘已满", "微博上已不存在", ...
  std::string 网址;  // its address, for one the service no longer has ("" otherwise)
};
// The reason a gone file is listed with.
inline const char* const 已不存在原因 = "微博上已不存在";
// The failures the panel lists, the latest last.
constexpr size_t 最多列出失败 = 50;
// Posts to a page of the timeline: the account's post count over this is its pages.
constexpr int64_t 每页微博数 = 10;
// A task for this account starts: every count back to 0, the last outcome cleared.
void 进度开始(const std::string& 用户名, const std::string& uid = "");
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
// A post whose comments the service shows to logged-in users only; counted for the end notice.
void 进度评论要登录();
int64_t 进度评论要登录帖数();
// A media file the service no longer has; counted apart, and listed with the failures.
void 进度文件不存在(失败文件 件);
int64_t 进度不存在文件数();
// Posts saved anew and media files saved since the task started.
int64_t 进度新存帖数();
int64_t 进度新存文件数();
// A note for the panel on how the task goes ("从上次停下的地方继续"), "" for none.
void 进度说明(const std::string& 说明);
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
// posts (-1 when not known). On a wall, whose pages hold no fixed number of posts, the time left
// comes from the posts seen (已见帖数) against the account's post count.
时程 算时程(int64_t 已用秒, int64_t 页, int64_t 总帖数, const std::string& 路线, bool 运行, int64_t 已见帖数 = 0);
// The task ended so (a text for the panel, 成功 when it saved everything); shown until the
// next task starts.
void 进度结束(const std::string& 结局, 运行结果 果);
// The run the task last ended, for the history.
运行记录 进度运行记录();
// The names of the accounts waiting, in order.
void 进度队列(std::vector<std::string> 名单);
