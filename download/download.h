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
// Whether each saved post gets its data file (the page's data setting), and its change, as for videos.
bool 保存资料已开();
bool 设置保存资料(bool 开);

// What the running task is doing, as a small JSON object for the page's panel (no cookie,
// no path).
std::string 进度JSON();
