// Downloading: the background task that walks an account's timeline, and the saving of post
// texts and media files into the download tree.
#pragma once

#include <cstdint>
#include <string>

// Starts or queues a download task for the account, or leaves the refusal notice.
void 模具一一响应点击的下载图(const std::string& 传入用户名一文本, const std::string& 传入用户uid一文本);
// Waits until the thread of the last download task started has ended (tests, orderly exit).
void 等待下载任务结束();
// Stops the running task and empties the queue; how many queued accounts were dropped.
int64_t 停止下载并清空队列();
// Queues every account of the record, the least recently updated first, and starts the
// first when no task runs; how many were queued.
int64_t 全部更新();

// Takes a queued account out of the queue, leaving the running one alone; false when it was
// not waiting there. It never ran, so it leaves no run in the history.
bool 移出队列(const std::string& uid);
// Where an account stands with the task: being downloaded, waiting in the queue, or neither.
enum class 账号任务状态 { 无, 下载中, 排队中 };
账号任务状态 查账号任务状态(const std::string& uid);

// Reads the download settings kept in the record database into the state record (start-up).
void 载入下载设置();
// Whether plain videos are saved (the page's video setting, from the state record: no database read).
bool 下载视频已开();
// Changes the video setting in the record database and then in the state record; false, and
// nothing changed, when the record database could not keep it.
bool 设置下载视频(bool 开);
// Whether reposts are skipped whole, their own text and the post they repost (the page's
// originals-only switch, from the state record).
bool 只下原创已开();
// Changes the originals-only setting as 设置下载视频 changes the video setting.
bool 设置只下原创(bool 开);
// The days of the posts a download saves, each "YYYY-MM-DD" or "" for no limit; both ends are
// included.
struct 日期范围 {
  std::string 起, 止;
  bool 有() const { return !起.empty() || !止.empty(); }
};
// The date range setting, from the state record.
日期范围 取日期范围();
// How a date range typed on the page fared.
enum class 日期范围结果 { 已保存, 格式不对, 颠倒, 无法保存 };
// Keeps a date range in the record database and then in the state record, when each end is
// empty or a calendar day "YYYY-MM-DD" and the start is not after the end; else nothing changes.
日期范围结果 设置日期范围(const std::string& 起, const std::string& 止);
// Whether each saved post gets its data file (the page's data setting), and its change, as for videos.
bool 保存资料已开();
bool 设置保存资料(bool 开);
// Whether videos are saved at 720p at most (the page's quality switch, "720p") rather than at the
// best quality the service lists ("最高"), and its change, as for videos.
bool 视频限720p已开();
bool 设置视频限720p(bool 开);
// Whether each saved post gets its comments (the page's comments switch), and its change.
bool 保存评论已开();
bool 设置保存评论(bool 开);

// The name of the account being downloaded, or "" when no task runs.
std::string 正在下载的账号();
// Clears the panel's last download when it was of this account (its record row is gone).
void 忘记上次下载(const std::string& uid);
// What the running task is doing, as a small JSON object for the page's panel (no cookie,
// no path).
std::string 进度JSON();
