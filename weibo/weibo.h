// Weibo access: fetching as one consistent browser, decoding what comes back,
// finding an account from what the user typed, and taking timeline pages apart into posts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// --- the HTTP client (weibo/fetch.cpp) ---

// One HTTP client: TLS verified (plus the extra CA bundle setting), a connect timeout, a page
// that must arrive within a minute and media that must keep moving, a few redirects followed,
// each request carrying the one User-Agent of the settings, and cookies only where they
// belong (cookies.cpp). Names ending in ".localhost" resolve to the loopback address; the
// local page's own port is never connected to.
struct 客户端;
using 客户端指针 = std::unique_ptr<客户端, void (*)(客户端*)>;
// A new client with default settings.
客户端指针 新建客户端();
// Makes the client's transfers end within about a second once the stop flag holds "停止"
// (the download task's clients; a lookup runs to its end).
void 随停止中断(客户端& 传入客户端);

// How the service refused a request, if it did.
enum class 拒绝种类 {
  无,        // not refused
  要Cookie,  // 432, "ok":-100, a redirect to its visitor or sign-in pages, or 400/431 to cookies
  太频繁,    // 418: too many requests
};

// The outcome of one GET whose body is read whole.
struct 网页回应 {
  bool 已发送 = false;           // a response arrived (false: the request could not be made or sent)
  long 状态码 = 0;               // HTTP status of the response
  bool 读完 = false;             // the whole body arrived
  std::string 正文;              // the bytes read (all of them, or what arrived before a failure)
  拒绝种类 拒绝 = 拒绝种类::无;  // still refused after at most one renewal of the visitor cookies
  bool Cookie过大 = false;       // 400 or 431 to a request that carried cookies
};
// GETs a page through the client. A request the service refuses for want of a cookie renews
// the visitor cookies once and is sent again; one refused for its cookies' size drops the
// visitor cookies first.
网页回应 客户端获取(客户端& 传入客户端, const std::string& 网址);
// The same GET without the renewal (the handshake's own requests).
网页回应 客户端获取一次(客户端& 传入客户端, const std::string& 网址);
// POSTs a form body (application/x-www-form-urlencoded) through the client, without renewal.
网页回应 客户端提交表单(客户端& 传入客户端, const std::string& 网址, const std::string& 表单);

// The outcome of one GET whose body is streamed into a file.
struct 文件回应 {
  bool 已发送 = false;    // a response arrived
  long 状态码 = 0;        // HTTP status
  int64_t 字节数 = 0;     // body bytes received
  bool 读完 = false;      // the whole body arrived and was written
  bool 已建文件 = false;  // the file was created (false: no response, or it could not be created)
};
// GETs a media address through the client (the mobile site as Referer) and streams the body
// into the file at 文件路径, which it creates or empties.
文件回应 客户端下载到文件(客户端& 传入客户端, const std::string& 网址, const std::string& 文件路径);
// The time limits of clients made from now on. Tests shorten them; the defaults stand for
// fields left at 0.
struct 客户端时限 {
  int64_t 连接秒 = 0;        // a connection must be made within (default 30)
  int64_t 网页秒 = 0;        // a page, form or handshake answer must be whole within (default 60)
  int64_t 媒体低速秒 = 0;    // a media transfer below 媒体低速字节 a second for this long fails (30)
  int64_t 媒体低速字节 = 0;  // (default 1024)
};
void 设置客户端时限(const 客户端时限& 时限);
// Every request this thread makes while one lives must end by its deadline: later hops get
// what time is left, none is sent after it (a lookup, which the browser waits for).
class 限时 {
 public:
  explicit 限时(int64_t 毫秒);
  ~限时();
  限时(const 限时&) = delete;
  限时& operator=(const 限时&) = delete;
  // True when this thread has a deadline and it has passed.
  static bool 已过();
  // Milliseconds left before this thread's deadline, or -1 when it has none.
  static int64_t 剩余毫秒();
};
// An http or https address taken apart as a request uses it.
struct 网址各部 {
  std::string 方案;  // "http" or "https"
  std::string 主机;  // lower case, without the port
  std::string 端口;  // the port, the scheme's default when the address has none
  std::string 路径;
  std::string 查询;
};
// Takes an address apart; false when no request can be made of it.
bool 拆分网址(const std::string& 网址, 网址各部& 各部);
// The host of an http or https address, in lower case; "" when it is no such address.
std::string 网址主机名(const std::string& 网址);
// RFC 6265 domain matching: the host is the domain or a host below it.
bool 域匹配(const std::string& 主机, const std::string& 域);
// The host of a host setting ("m.weibo.cn:8443") without its port, in lower case.
std::string 设置主机名(const std::string& 设置值);
// The port of a host setting, "443" when it names none.
std::string 设置端口(const std::string& 设置值);
// True when the address is on the host and port of a host setting.
bool 是设置主机(const 网址各部& 址, const std::string& 设置值);
// True for https on the site, mobile or visitor host at its configured port: where a page's
// redirect may go, and the only answers whose cookies are kept.
bool 是服务网页地址(const 网址各部& 址);
// The refusal an answer stands for (status, body, or the address a redirect points to).
拒绝种类 判断拒绝(long 状态码, const std::string& 正文, const std::string& 跳转网址);

// --- cookies (weibo/cookies.cpp, weibo/visitor.cpp) ---

// Loads the service's cookies and the login cookie kept in the record database.
void 载入Cookie();
// True when the address is https on the configured host and port of the site or mobile
// host: the only places any cookie is sent to.
bool 是Cookie去处(const 网址各部& 址);
// Keeps a Set-Cookie header that an https answer of a service page host (site, mobile,
// visitor, on its configured port) sent for the request of that address.
void 记下SetCookie(const std::string& 网址, std::string_view 头值);
// The Cookie header for a request of the address: at most 8 KB, the oldest visitor cookies
// left out first; "" for any address that is not a cookie destination.
std::string Cookie请求头(const std::string& 网址);
// Writes the service's cookies to the record database when they changed.
void 保存服务Cookie若有变化();
// Counts renewals of the visitor cookies (and loads), so a refused request can tell whether
// another thread renewed them meanwhile.
int64_t 访客Cookie代数();
void 访客Cookie已更新();
// Drops the visitor cookies (kept and stored); the login cookie stays.
void 清除访客Cookie();
// While one lives, the cookies that its thread's requests receive wait in it: 收下() moves
// them into the store, and they are dropped with it otherwise (a handshake that failed).
class Cookie暂存 {
 public:
  Cookie暂存();
  ~Cookie暂存();
  Cookie暂存(const Cookie暂存&) = delete;
  Cookie暂存& operator=(const Cookie暂存&) = delete;
  void 收下();
  struct 列表;

 private:
  std::unique_ptr<列表> 列表_;
};
// Runs the visitor handshake, one at a time, unless the cookies were renewed since 看到的代数;
// true when the request is worth sending again.
bool 更新访客Cookie(int64_t 看到的代数);
// A pasted "name=value; name=value" text (an optional "Cookie:" before it) as pairs; empty
// when it is empty or any piece is not a cookie.
std::vector<std::pair<std::string, std::string>> 解析Cookie文本(std::string_view 文本);
// Why a pasted login cookie was not stored, if it was.
enum class 登录Cookie结果 { 已保存, 格式不对, 记录损坏 };
// Stores a pasted login cookie; 名称 gets the names saved.
登录Cookie结果 保存登录Cookie(const std::string& 传入Cookie一文本, std::vector<std::string>& 名称);
// Removes the login and the visitor cookies; false when the record database could not be changed.
bool 清除Cookie();

// --- fetching and decoding (weibo/fetch.cpp, weibo/identity.cpp, weibo/decode.cpp) ---

// Fetches a page with up to three attempts; the decoded body or "".
std::string 模具一一访问网页(const std::string& 传入网址一文本);
// The same fetch, telling also whether the service refused it (then no further attempt is made).
struct 网页结果 {
  std::string 文本;
  bool 被拒绝 = false;
};
网页结果 访问服务网页(const std::string& 传入网址一文本);
// How many attempts 模具一一访问网页 has begun in this process (tests count them).
int64_t 访问网页尝试次数();
// The visitor handshake's fingerprint of the browser that the User-Agent setting names.
std::string 浏览器指纹();
// A random number from 0 to n-1, reseeding the process-wide generator from the clock.
int64_t 模具一一去重字典随机数(int64_t 传入取值范围数一整数);
// The body decoding rule: UTF-8 bodies unchanged, anything else converted from GBK.
std::string 模具一一网页正文解码(std::string 正文);
// Replaces every "\u" escape of JSON text by its character.
std::string 模具一一un编码转换(const std::string& un编码);
// The code of one six-byte "\uXXXX" escape, 0 when it is not hexadecimal.
int64_t 模具一一un编码转换2(const std::string& 传入内容一文本);

// --- the service's answers read as data (weibo/answers.cpp) ---

// What a media address of a post holds.
enum class 媒体种类 {
  图片,      // a picture
  实况视频,  // the clip of a live photo, saved right after its picture
  视频,      // a plain video
};
struct 媒体项 {
  媒体种类 种类 = 媒体种类::图片;
  std::string 网址;
};
// One post as the service wrote it.
struct 微博 {
  std::string mid;
  std::string bid;           // the post's alphanumeric id, used in its link
  std::string 作者uid;       // the uid of its author, "" when the answer does not say
  std::string 日期;          // "YYYY-MM-DD" (or the year-month fallback when it cannot be told)
  std::string 正文;          // the text with its markup dropped (cut at "全文" when 长文)
  bool 长文 = false;         // the text is cut; statuses/extend has the whole of it
  int64_t 图片数 = 0;        // pictures the post has (pic_num)
  int64_t 列出图片数 = 0;    // pictures listed in this answer
  bool 是转发 = false;       // a repost: its own text only; the original follows it
  bool 是转发原文 = false;   // the original of the repost before it
  std::vector<媒体项> 媒体;  // pictures each with its live clip, clips without picture, videos
};
// What a timeline answer is.
enum class 页状态 {
  无法读取,  // not the interface's JSON, or an answer of another kind
  有微博,    // "ok":1: a page of posts (maybe none)
  空,        // "ok":0 with "这里还没有内容": nothing more to read
  拒绝,      // "ok":-100: the service wants a cookie
};
struct 时间线页 {
  页状态 状态 = 页状态::无法读取;
  bool 末页 = false;           // the page says it is the last ("visible_type")
  std::string 续读号;          // data.cardlistInfo.since_id (digits), or ""
  std::vector<微博> 微博列表;  // card_type 9 posts in page order, each repost followed by its original
};
// Reads a timeline answer (container 107603 + uid).
时间线页 解析时间线页(std::string_view 正文);
// Reads a statuses/show answer: the post itself; false when it holds none.
bool 解析单条微博(std::string_view 正文, 微博& 博);
// Reads the post out of a detail page's "var $render_data = [...]"; false when it holds none.
bool 解析详情页(std::string_view 正文, 微博& 博);
// Reads a statuses/extend answer: the whole text with its markup dropped; false when none.
bool 解析长文(std::string_view 正文, std::string& 全文);
// A profile as the lookup shows it.
struct 用户资料 {
  std::string 名, 头像, 粉丝数, 关注数;  // counts as the answer writes them ("145.5万", "321")
};
// Reads a profile answer (container 100505 + uid); false when it has no screen name.
bool 解析用户资料(std::string_view 正文, 用户资料& 资料);
// The date "YYYY-MM-DD" (UTC+8) that a mid's upper bits carry, or "" outside 2009 to tomorrow.
std::string mid推算日期(std::string_view mid);
// The address of a picture at its original size (its size segment as "large"), or "" when the
// address is not a sized one on the picture servers.
std::string 原图网址(const std::string& 网址);

// --- user lookup (weibo/lookup.cpp) ---

// Looks an account up from what the user typed; the outcome is the status notice.
void 模具一一搜微博用户(const std::string& 传入微博用户uid网址一文本);
// The uid of the account whose screen name follows "/n/", or "".
std::string 模具一一微博用户名转换为uid网址(const std::string& 传入微博用户uid网址一文本);

// --- names and texts from the service's data (weibo/posts.cpp) ---

// The date "year-month-day" the first post walk gave a post segment: its first "created_at",
// or the previous date cut to year-month.
std::string 模具一一清洗日期源码提取年月日(const std::string& 传入日期源码一文本,
                                           const std::string& 传入前一日期一文本);
// Removes the characters that cannot stand in a Windows file name, and U+FFFD; trims.
std::string 模具一一过滤不能新建目录名的字符(const std::string& 传入目录名一文本);
// A name filtered for a folder of the download tree (an account or a post): never empty (then
// the stand-in, such as the uid, or "_"), never "." or "..", at most 255 bytes.
std::string 安全目录名(const std::string& 传入用户名一文本, const std::string& 传入替代名一文本 = "");
// Drops HTML tags and two fixed phrases from a post text.
std::string 模具一一清洗网页正文的源码(const std::string& 传入微博文一文本);
// True when a media address is https on a server below the picture, video or site host, so a
// service answer cannot send the client anywhere else, nor in clear.
bool 媒体主机可信(const std::string& 网址);
// The page's own address of a picture of the service ("/tupian?u=<address>"), which the
// program fetches with the service's Referer; "" for "".
std::string 本地图片地址(const std::string& 网址);
// A post as the first post walk read it, for finding the names it gave.
struct 旧式名 {
  std::string mid, bid;
  std::string 日期;  // the date it named the post by (often the next post's)
  std::string 正文;  // the text as it decoded it (each half of an emoji as U+FFFD, "\/" kept)
};
// The posts of a timeline page as the first post walk read them, in its order.
std::vector<旧式名> 旧式分段名(std::string_view 页);
