// Weibo access: fetching with a randomised browser identity, decoding what comes back,
// finding an account from what the user typed, and taking timeline pages apart into posts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// --- the HTTP client (weibo/fetch.cpp) ---

// One HTTP client: TLS verified (plus the extra CA bundle setting), a connect timeout and a
// low-speed abort but no overall time limit, a few redirects followed, each request carrying
// the cookies of the store that belong to its host. Names ending in ".localhost" resolve to
// the loopback address; the local page's own port is never connected to.
struct 客户端;
using 客户端指针 = std::unique_ptr<客户端, void (*)(客户端*)>;
// A new client with default settings.
客户端指针 新建客户端();
// Makes the client's transfers end within about a second once the stop flag holds "停止"
// (the download task's clients; a lookup runs to its end).
void 随停止中断(客户端& 传入客户端);

// How the service refused a request, if it did.
enum class 拒绝种类 {
  无,      // not refused
  要Cookie,  // 432, "ok":-100, or a redirect to its visitor or sign-in pages
  太频繁,  // 418: too many requests
};

// The outcome of one GET whose body is read whole.
struct 网页回应 {
  bool 已发送 = false;   // a response arrived (false: the request could not be made or sent)
  long 状态码 = 0;       // HTTP status of the response
  bool 读完 = false;     // the whole body arrived
  std::string 正文;      // the bytes read (all of them, or what arrived before a failure)
  拒绝种类 拒绝 = 拒绝种类::无;  // still refused after at most one renewal of the visitor cookies
};
// GETs an address through the client; an empty User-Agent sends none of our own. A request
// the service refuses for want of a cookie renews the visitor cookies once and is sent again.
网页回应 客户端获取(客户端& 传入客户端, const std::string& 网址, const std::string& 用户代理);
// The same GET without the renewal (the handshake's own requests).
网页回应 客户端获取一次(客户端& 传入客户端, const std::string& 网址, const std::string& 用户代理);
// POSTs a form body (application/x-www-form-urlencoded) through the client, without renewal.
网页回应 客户端提交表单(客户端& 传入客户端, const std::string& 网址, const std::string& 用户代理, const std::string& 表单);

// The outcome of one GET whose body is streamed into a file.
struct 文件回应 {
  bool 已发送 = false;   // a response arrived
  long 状态码 = 0;       // HTTP status
  int64_t 字节数 = 0;    // body bytes received
  bool 读完 = false;     // the whole body arrived and was written
  bool 已建文件 = false;  // the file was created (false: no response, or it could not be created)
};
// GETs a media address through the client (no User-Agent of our own, the mobile site as
// Referer) and streams the body into the file at 文件路径, which it creates or empties.
文件回应 客户端下载到文件(客户端& 传入客户端, const std::string& 网址, const std::string& 文件路径);
// Changes the connect timeout and the low-speed abort of clients made from now on (tests);
// 0 restores the defaults of 30 and 120 seconds.
void 设置客户端时限(int64_t 连接秒, int64_t 低速秒);
// The host of an http or https address, in lower case; "" when it is no such address.
std::string 网址主机名(const std::string& 网址);
// RFC 6265 domain matching: the host is the domain or a host below it.
bool 域匹配(const std::string& 主机, const std::string& 域);
// The host of a host setting ("m.weibo.cn:8443") without its port, in lower case.
std::string 设置主机名(const std::string& 设置值);
// The refusal an answer stands for (status, body, or the address a redirect points to).
拒绝种类 判断拒绝(long 状态码, const std::string& 正文, const std::string& 跳转网址);

// --- cookies (weibo/cookies.cpp, weibo/visitor.cpp) ---

// Loads the service's cookies and the login cookie kept in the record database.
void 载入Cookie();
// True when the host (no port) is one of the service's page hosts: site, mobile or visitor.
bool 是服务网页主机(const std::string& 主机);
// Keeps a Set-Cookie header that a service page host sent for a request of that path.
void 记下SetCookie(const std::string& 主机, const std::string& 请求路径, std::string_view 头值);
// The Cookie header for a request to a host (no port) and path; "" for any other host.
std::string Cookie请求头(const std::string& 主机, const std::string& 请求路径);
// Writes the service's cookies to the record database when they changed.
void 保存服务Cookie若有变化();
// Counts renewals of the visitor cookies (and loads), so a refused request can tell whether
// another thread renewed them meanwhile.
int64_t 访客Cookie代数();
void 访客Cookie已更新();
// Runs the visitor handshake, one at a time, unless the cookies were renewed since 看到的代数;
// true when the request is worth sending again.
bool 更新访客Cookie(int64_t 看到的代数);
// A pasted "name=value; name=value" text (an optional "Cookie:" before it) as pairs; empty
// when it is empty or any piece is not a cookie.
std::vector<std::pair<std::string, std::string>> 解析Cookie文本(std::string_view 文本);
// Stores a pasted login cookie; the names saved, or empty when it was refused or not stored.
std::vector<std::string> 保存登录Cookie(const std::string& 传入Cookie一文本);
// Removes the login cookie; false when the record database could not be changed.
bool 清除登录Cookie();

// --- fetching and decoding (weibo/fetch.cpp, weibo/identity.cpp, weibo/decode.cpp) ---

// Fetches a page with up to three attempts and one User-Agent; the decoded body or "".
std::string 模具一一访问网页(const std::string& 传入网址一文本);
// The same fetch, telling also whether the service refused it (then no further attempt is made).
struct 网页结果 {
  std::string 文本;
  bool 被拒绝 = false;
};
网页结果 访问服务网页(const std::string& 传入网址一文本);
// How many attempts 模具一一访问网页 has begun in this process (tests count them).
int64_t 访问网页尝试次数();
// A random desktop-browser User-Agent from the 44 templates.
std::string 模具一一电脑端随机浏览器();
// A random number from 0 to n-1, reseeding the process-wide generator from the clock.
int64_t 模具一一去重字典随机数(int64_t 传入取值范围数一整数);
// The body decoding rule: UTF-8 bodies unchanged, anything else converted from GBK.
std::string 模具一一网页正文解码(std::string 正文);
// Replaces every "\u" escape of JSON text by its character.
std::string 模具一一un编码转换(const std::string& un编码);
// The code of one six-byte "\uXXXX" escape, 0 when it is not hexadecimal.
int64_t 模具一一un编码转换2(const std::string& 传入内容一文本);

// --- user lookup (weibo/lookup.cpp) ---

// Looks an account up from what the user typed; the outcome is the status notice.
void 模具一一搜微博用户(const std::string& 传入微博用户uid网址一文本);
// The uid of the account whose screen name follows "/n/", or "".
std::string 模具一一微博用户名转换为uid网址(const std::string& 传入微博用户uid网址一文本);

// --- post extraction (weibo/posts.cpp) ---

// Walks one timeline page: saves its posts and returns "遍历完成" when the walk is finished.
std::string 模具一一清洗网页源码并提取下载图的网址(const std::string& 传入用户名一文本, const std::string& 传入网页内容源码一文本,
                                                   const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本,
                                                   客户端& 传入客户端);
// A post's date "year-month-day" from its segment, or the previous date cut to year-month.
std::string 模具一一清洗日期源码提取年月日(const std::string& 传入日期源码一文本, const std::string& 传入前一日期一文本);
// Removes the characters that cannot stand in a Windows file name, and U+FFFD; trims.
std::string 模具一一过滤不能新建目录名的字符(const std::string& 传入目录名一文本);
// A name filtered for a folder of the download tree (an account or a post): never empty (then
// the stand-in, such as the uid, or "_"), never "." or "..", at most 255 bytes.
std::string 安全目录名(const std::string& 传入用户名一文本, const std::string& 传入替代名一文本 = "");
// Drops HTML tags and two fixed phrases from a post text.
std::string 模具一一清洗网页正文的源码(const std::string& 传入微博文一文本);
// The media addresses of one post segment and how many of them contain ".mov".
std::pair<std::vector<std::string>, int64_t> 模具一一清洗源码提取图片视频网址(const std::string& 传入分段源码一文本);
// The media address rule: a piece after "url":" that names a large picture or a video on the
// picture servers or the site.
bool 是媒体地址片段(std::string_view 片段);
// True when a media address is on a server below the picture host or the site host, so a
// service answer cannot send the client anywhere else.
bool 媒体主机可信(const std::string& 网址);
// True when a media address's extension is safe to use in a file name (no "/" or "\").
bool 媒体扩展名安全(const std::string& 网址);
