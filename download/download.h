// Downloading: the background task that walks an account's timeline, and the saving of post
// texts and media files into the download tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct 客户端;  // weibo/weibo.h

// Starts a download task for the form key "XiaZaiTu&name&uid", or leaves the refusal notice.
void 模具一一响应点击的下载图(const std::string& 传入用户名与用户uid一文本);
// The page loop over an account's timeline (at most 200 pages).
void 模具一一遍历微博用户的页数(const std::string& 传入用户名一文本, const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本);
// Fetches one timeline page and hands it to the post walk; returns the walk signal.
std::string 模具一一客户端多次访问微博用户页并继续下载(const std::string& 传入用户名一文本, const std::string& 传入网址一文本,
                                                       const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本);

// Writes a post's text file; 1 when it was present already, 0 when written now.
int64_t 模具一一保存微博文(const std::string& 传入日期微博文一目录文本, const std::string& 传入微博文一文本, const std::string& 传入日期一文本,
                          const std::string& 传入内容页字母域名一文本, const std::string& 传入纯字母域名一文本);
// Downloads a list of media addresses into a post folder as 1.ext, 2.ext, ...
void 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本, const std::vector<std::string>& 传入图片短视频网址一列表, 客户端& 传入客户端);
// Fetches a post's detail page and downloads the media listed on it.
void 模具一一客户端访问多图内容页并下载(const std::string& 传入多图内容页网址一文本, const std::string& 传入下载文件目录一路径文本);
// How many detail pages could not be read (or only in part) since the last call.
int64_t 取走多图页失败数();

// Waits until the thread of the last download task started has ended (tests, orderly exit).
void 等待下载任务结束();
