// Inside downloading (download.h): the page loop, the post walk, the saving of texts and media
// and the progress the task reports, for the download folder and its tests; other
// subsystems use download.h only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "download/download.h"
#include "weibo/weibo.h"

// True when the stop flag asks the running task to end.
bool 已停止();
// The page loop over an account's timeline (at most 200 pages); it empties the stop flag first.
void 模具一一遍历微博用户的页数(const std::string& 传入用户名一文本, const std::string& 传入网址uid一文本,
                                const std::string& 传入时间列下载状态一文本);

// Walks one timeline page read by 解析时间线页 (原文: the page as it arrived): names and saves
// its posts; "遍历完成" when the walk over the timeline is finished.
std::string 走一页(const std::string& 传入用户名一文本, const 时间线页& 页, std::string_view 原文,
                   const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本,
                   客户端& 传入客户端);
// Reads a timeline page and walks it (走一页).
std::string 模具一一清洗网页源码并提取下载图的网址(const std::string& 传入用户名一文本,
                                                   const std::string& 传入网页内容源码一文本,
                                                   const std::string& 传入网址uid一文本,
                                                   const std::string& 传入时间列下载状态一文本, 客户端& 传入客户端);

// Writes a post's text file: its text, a line break and its link; creates its folder.
void 写微博文(const std::string& 文本路径, const std::string& 正文, const std::string& 链接);
// Downloads a post's media into its folder as 1.ext, 2.ext, ...; true when the stop flag
// asked the walk to end.
bool 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本,
                            const std::vector<媒体项>& 传入图片短视频网址一列表, 客户端& 传入客户端);
// The whole text of a long post from statuses/extend, or its cut text when that fails.
std::string 取长微博全文(const 微博& 博, 客户端& 传入客户端);
// All media of a post that lists fewer pictures than it has, from statuses/show or its detail
// page: those of the answer that lists the most (the listed ones when neither lists more).
std::vector<媒体项> 取多图微博媒体(const 微博& 博, const std::vector<媒体项>& 列出的, 客户端& 传入客户端);
// How many posts were saved with fewer pictures than they have since the last call.
int64_t 取走短缺帖数();

// --- progress of the running task, for the page's panel (download/progress.cpp) ---

enum class 等待种类 { 无, 节奏, 退避 };  // no wait, a pacing pause, a back-off after a refusal
enum class 文件结局 { 已存, 已有, 失败 };
// A task for this account starts: every count back to 0, the last outcome cleared.
void 进度开始(const std::string& 用户名);
void 进度页(int64_t 页);
// A post walked; 新存 when it was not saved before.
void 进度帖子(bool 新存);
// A media file done, and the bytes its answers brought.
void 进度文件(文件结局 结局, int64_t 字节数);
// Media files that failed since the task started.
int64_t 进度失败文件数();
// The file being fetched ("" for none).
void 进度当前文件(const std::string& 文件);
// A wait begins now and lasts this long; the reason is shown with a back-off.
void 进度等待(等待种类 种类, int64_t 毫秒, const std::string& 原因 = "");
// A pacing pause of the task: shown on the panel, then slept through the sleep seam.
void 节奏暂停(int64_t 毫秒);
// The task ended so (a text for the panel); shown until the next task starts.
void 进度结束(const std::string& 结局);
// The names of the accounts waiting, in order.
void 进度队列(std::vector<std::string> 名单);
