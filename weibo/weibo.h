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
// local page's own port is never connected to. Every request goes through the proxy of
// KELOMI_PROXY when it is set (no_proxy aside), else through the one that https_proxy,
// all_proxy and no_proxy give, as libcurl reads them.
struct 客户端;
using 客户端指针 = std::unique_ptr<客户端, void (*)(客户端*)>;
// A new client with default settings.
客户端指针 新建客户端();
// Makes the client's transfers end within about a second once the stop flag holds "停止"
// (the download task's clients; a lookup runs to its end).
void 随停止中断(客户端& 传入客户端);
// Makes the client's transfers end within about a second once 条件 returns true.
void 随条件中断(客户端& 传入客户端, bool (*条件)());
// Adds a header to every request of the client ("Name: value").
void 加请求头(客户端& 传入客户端, const std::string& 头);

// How the service refused a request, if it did.
enum class 拒绝种类 {
  无,        // not refused
  要Cookie,  // 432, a redirect to its visitor pages, or 400/431 to cookies: wants a (visitor) cookie
  太频繁,    // 418 or 429: too many requests
  登录墙,    // shown to logged-in users only: a redirect to its sign-in page, "ok":-100, a 403
             // asking to log in, or an empty object where a list was asked
};

// Why a request went no further than the proxy it was sent through, if it did.
enum class 代理问题 {
  无,
  连不上,  // the proxy's name did not resolve, it refused the connection, or it would not tunnel (a
           // redirect or an error status to the CONNECT, a close before any answer, a failed handshake)
  要验证,  // the proxy asked for credentials (407), or refused those it was given
};

// The outcome of one GET whose body is read whole.
struct 网页回应 {
  bool 已发送 = false;           // a response arrived (false: the request could not be made or sent)
  long 状态码 = 0;               // HTTP status of the response
  bool 读完 = false;             // the whole body arrived
  std::string 正文;              // the bytes read (all of them, or what arrived before a failure)
  拒绝种类 拒绝 = 拒绝种类::无;  // still refused after at most one renewal of the visitor cookies
  bool Cookie过大 = false;       // 400 or 431 to a request that carried cookies
  bool 登出 = false;             // a Set-Cookie of "SUB=deleted": the service logged the cookies out
  代理问题 代理 = 代理问题::无;  // the request failed at its proxy
  std::string 代理名称;          // that proxy, without user or password ("" when none failed)
  bool 游客被拒 = false;         // refused as a visitor, and every visitor door the request tried refused
                                 // its handshake: only a login would let it in
  std::string 跳转去向;          // a redirect not followed (客户端获取一跳), "" otherwise
};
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
// The longest answer a page request reads: a timeline page is well below 1 MB.
constexpr int64_t 网页上限字节 = int64_t{64} << 20;
// GETs a page through the client. A request the service refuses for want of a cookie renews
// the visitor cookies once and is sent again; one refused for its cookies' size drops the
// visitor cookies first. A body longer than 上限字节 is refused when announced, or cut off.
网页回应 客户端获取(客户端& 传入客户端, const std::string& 网址, int64_t 上限字节 = 网页上限字节);

// Why a transfer into a file did not end well, as far as the client can tell.
enum class 传输问题 {
  无,
  连不上,    // no connection could be made (name, address or TLS)
  超时,      // the answer did not start, or stopped moving, within the limits
  跳转被拒,  // a redirect pointed somewhere media may not come from
  写入失败,  // the file could not be created or written
  磁盘已满,  // the file could not be written: no space left
  其他,      // the transfer broke off another way
};

// The outcome of one GET whose body is streamed into a file.
struct 文件回应 {
  bool 已发送 = false;           // a response arrived
  long 状态码 = 0;               // HTTP status
  int64_t 字节数 = 0;            // body bytes received
  bool 读完 = false;             // the whole body arrived and was written
  bool 已建文件 = false;         // the file was created (false: no response, or it could not be created)
  bool 超限 = false;             // the body was longer than the cap (announced, or counted): cut off
  std::string 类型;              // the answer's Content-Type, in lower case
  传输问题 问题 = 传输问题::无;  // why the body did not arrive whole (无 when it did, or was cut at the cap)
  代理问题 代理 = 代理问题::无;  // the request failed at its proxy (问题 is then 连不上)
  std::string 代理名称;          // that proxy, without user or password ("" when none failed)
};
// GETs a media address through the client (the mobile site as Referer) and streams the body
// into the file at 文件路径, which it creates or empties. A body longer than 上限字节 is
// refused as soon as its length is announced or counted; every redirect hop must be a media
// address (是媒体网址) as the first one was, or it is not followed.
文件回应 客户端下载到文件(客户端& 传入客户端, const std::string& 网址, const std::string& 文件路径,
                          int64_t 上限字节 = int64_t{4} << 30);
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
// RFC 6265 domain matching: the host is the domain or a host below it.
bool 域匹配(const std::string& 主机, const std::string& 域);
// The host of a host setting ("m.weibo.cn:8443") without its port, in lower case.
std::string 设置主机名(const std::string& 设置值);
// The port of a host setting, "443" when it names none.
std::string 设置端口(const std::string& 设置值);
// True for https below the picture, video or site host, at its configured port, but not the
// mobile or visitor host: the only places media come from, so neither an answer nor a
// redirect can send the client elsewhere.
bool 是媒体网址(const 网址各部& 址);

// --- cookies (weibo/cookies.cpp, weibo/visitor.cpp) ---

// Loads the service's cookies and the login cookie kept in the record database.
void 载入Cookie();
// Why a pasted login cookie was not stored, if it was.
enum class 登录Cookie结果 { 已保存, 格式不对, 记录损坏 };
// Stores a pasted login cookie; 名称 gets the names saved.
登录Cookie结果 保存登录Cookie(const std::string& 传入Cookie一文本, std::vector<std::string>& 名称);
// True when a login cookie is stored.
bool 有登录Cookie();
// How the stored login cookie fares with the service.
enum class 登录状态 {
  无,    // none stored
  未查,  // not asked about since it was stored or loaded
  有效,  // the service said it logs in
  失效,  // the service clearly refused it: it is no longer sent, requests go as a visitor's
};
登录状态 取登录状态();
// What the page's line under the field says of the login.
struct 登录概况 {
  登录状态 状态 = 登录状态::无;
  std::string 名称;    // the screen name of the account a QR-code login logged in, else its uid, "" when pasted
  int64_t 到期秒 = 0;  // when the login lapses, from its ALF cookie (Unix seconds), 0 when it does not say
};
登录概况 取登录概况();
// Asks the service once whether the stored login cookie logs in (the mobile host's api/config):
// a clear "no" (data.login false, the login wall) marks it expired, a check that cannot be made
// (no answer, an error, an unreadable body) leaves it as it was. The state after the check.
登录状态 检查登录Cookie();
// Removes the login and the visitor cookies; false when the record database could not be changed.
bool 清除Cookie();

// --- login by QR code (weibo/login.cpp) ---

// Where a login by QR code stands.
enum class 扫码阶段 {
  无,      // none started
  取码中,  // asking the service for a code
  待扫,    // the code is shown and waits for the phone app
  已扫,    // scanned: waiting for the person to confirm on the phone
  登录中,  // confirmed: following the service's hops and checking the login
  已登录,  // the login is stored
  已过期,  // the code expired or was refused, or no page asked for a minute: a new one is needed
  失败,    // it ended another way (扫码失败 says how)
};
enum class 扫码失败 {
  无,
  没有二维码,  // the service gave no code (返回码 says its retcode)
  连不上,      // the service did not answer
  跳转不对,    // a hop led to an address that is not the service's: nothing of it was kept
  没有接受,    // the service did not take the login
  记录损坏,    // the login could not be stored in the record
};
struct 扫码状况 {
  扫码阶段 阶段 = 扫码阶段::无;
  int64_t 序号 = 0;        // counts the logins started: each has a code of its own
  std::string 二维码内容;  // what the code of a 待扫 or 已扫 login says (the address the app opens), else ""
  扫码失败 失败 = 扫码失败::无;
  std::string 返回码;  // for 没有二维码: the service's retcode (or the HTTP status when it gave none)
};
// Starts a login by QR code in the background; one already running gives up for it.
void 开始扫码登录();
// How the login fares. A page asks it while it shows the code: a login that no page asked
// about for a minute stops polling.
扫码状况 看扫码状况();
// Ends the login's thread (at exit).
void 结束扫码登录();

// --- decoding (weibo/decode.cpp) ---

// The body decoding rule: UTF-8 bodies unchanged, anything else converted from GBK.
std::string 模具一一网页正文解码(std::string 正文);

// --- the service's answers read as data (weibo/answers.cpp) ---

// What a media address of a post holds.
enum class 媒体种类 {
  图片,      // a picture
  实况视频,  // the clip of a live photo, saved right after its picture
  视频,      // a plain video
};
// A video at one quality, as an answer lists it: the mobile answer's keys ("mp4_1080p_mp4"), or an
// item of the desktop answer's playback_list.
struct 视频档 {
  std::string 网址;
  int64_t 档 = 0;          // its quality as a height (2160, 1080, 720), 0 when the answer does not tell
  std::string 画质名;      // meta.quality_label ("1080p", "4K"), "" when none
  std::string 标签;        // meta.label ("mp4_1080p"), or the mobile answer's key
  int64_t 宽 = 0, 高 = 0;  // play_info's, 0 when not said
  int64_t 码率 = 0;        // play_info.bitrate, 0 when not said
  std::string 视频编码, 音频编码;
};
// A media address of an answer, read once where the answer is read: what the saving asks for
// and names its file by.
struct 媒体项 {
  媒体种类 种类 = 媒体种类::图片;
  std::string 网址;        // the address to ask for (an http address of the service's hosts as https)
  std::string 原图;        // a picture's address at its original size, "" when 网址 is that already
  std::string 扩展名;      // the file's extension: the address's when it is a picture or video type
                           // ("mov" for a clip), else "jpg" for a picture and "mp4" for a video
  std::string 弃用扩展名;  // the address's extension when it was not such a type ("exe"), or ""
  std::string 不可用;      // why it cannot be fetched ("" when it can): not the service's, or unusable
  std::string pid;         // a picture's id on the picture servers, "" when the answer names none
  int64_t 宽 = 0, 高 = 0;  // a picture's size at the address asked for, 0 when the answer does not say
  // A video's qualities as its answer listed them, the largest first (empty for a picture, or
  // when the answer named one address only), and the one 网址 is.
  std::vector<视频档> 各档;
  视频档 画质;
};
// Reads a media address: an https address below the picture, video or site host can be
// fetched (an http one there is taken as https, which those hosts serve too); any other is
// kept with the reason it cannot be.
媒体项 读媒体地址(媒体种类 种类, std::string_view 网址);
// The best of a video's qualities no higher than 上限 (a height; 0 for no cap): the highest quality,
// then the higher bitrate, among those the answer tells; one of unknown quality only when none is
// told. Null when none is left.
const 视频档* 最佳视频档(const std::vector<视频档>& 各档, int64_t 上限);
// A video item at another of its qualities: its address read as 读媒体地址 reads it, under the
// item's own extension (so the file keeps its name).
媒体项 视频项于档(const 媒体项& 项, const 视频档& 档);
// The video item at the best of its qualities under the cap, or the item itself when it lists none.
媒体项 限画质(const 媒体项& 项, int64_t 上限);
// True when a signed address of the video host says it has expired ("Expires=<Unix second>" in
// its query, past).
bool 签名已过期(const std::string& 网址);
// What a post's desktop answer (the site's ajax/statuses/show) lists beyond the mobile one.
struct 桌面帖 {
  bool 可读 = false;  // the answer held the post
  // Each video of the post in its order (page_info's first, then those of mix_media_info): its
  // playback_list items that are videos (play_info.type 1), and the sizes its media_info names.
  std::vector<std::vector<视频档>> 视频;
  // Pictures by pid: their original address (else the largest), with its size.
  struct 图 {
    std::string 网址;
    int64_t 宽 = 0, 高 = 0;
  };
  std::vector<std::pair<std::string, 图>> 图片;
};
// Reads a desktop answer of post mid (its id, or its mblogid being bid); 可读 false for another
// post, a refusal ("ok":-100) or anything that is not one.
桌面帖 解析桌面帖(const std::string& 正文, std::string_view mid, std::string_view bid);
// What a post says beside its text and media, for its data file; each text is "" when the
// answer does not say.
struct 微博资料 {
  std::string id;                      // "id" as the answer wrote it
  std::string 发布时间;                // ISO 8601 with its offset ("2022-12-02T18:00:00+08:00")
  std::string 作者名;                  // user.screen_name
  std::string 来源, 地区;              // "source", "region_name"
  std::string 转发数, 评论数, 点赞数;  // the counts, as numbers or as the texts the answer wrote ("100万+")
  // The post a repost passes on (its mid is "" when the post is no repost).
  std::string 原mid, 原bid, 原作者uid, 原作者名;
};
// One comment on a post as the service lists it, with its replies.
struct 评论 {
  std::string id;
  std::string 时间;      // "YYYY-MM-DD HH:MM" at its own offset, "" when its created_at cannot be read
  std::string 发布时间;  // ISO 8601 with its offset, for the data file ("" as 时间)
  std::string 用户名, uid;
  std::string 正文;  // decoded as a post's text is
  int64_t 赞 = 0;    // like_count (the desktop list) or like_counts (the mobile one)
  std::string 图片;  // its picture's address (pic.large.url), "" when it has none
  std::vector<评论> 回复;
};
// A page of a post's comments: the desktop list (buildComments) or the mobile one (hotflow).
struct 评论页 {
  bool 可读 = false;           // "ok":1 with a list, or the mobile "ok":0 of a post without comments
  std::vector<评论> 评论列表;  // in the list's order
  std::string 续读号;          // what the next page is asked with, "" at the end
};
评论页 解析评论页(const std::string& 正文);
// One post as the service wrote it.
struct 微博 {
  std::string mid;
  std::string bid;           // the post's alphanumeric id, used in its link
  std::string 作者uid;       // the uid of its author, "" when the answer does not say
  std::string 日期;          // "YYYY-MM-DD" (or the year-month fallback when it cannot be told)
  std::string 正文;          // the text as the post says it: tags dropped, entities decoded, line breaks kept
                             // (cut at "全文" when 长文)
                             // (entities kept, line breaks dropped), for finding the names they gave
  bool 长文 = false;         // the text is cut; statuses/extend has the whole of it
  int64_t 图片数 = 0;        // pictures the post has (pic_num)
  int64_t 列出图片数 = 0;    // pictures listed in this answer
  bool 是转发 = false;       // a repost: its own text only; the original follows it
  bool 是转发原文 = false;   // the original of the repost before it
  bool 置顶 = false;         // pinned to the head of the timeline (the original of a pinned repost too)
  std::vector<媒体项> 媒体;  // pictures each with its live clip, clips without picture, videos
  int64_t 秒时间 = 0;        // when it was posted, as a Unix second; 0 when neither the answer nor the mid says
  std::string 公告标志;      // its is_show_bulletin, which its comment list is asked with ("" when not said)
  微博资料 资料;
};
// What a timeline answer is.
enum class 页状态 {
  无法读取,  // not the interface's JSON, or an answer of another kind
  有微博,    // "ok":1: a page of posts (maybe none)
  空,        // "ok":0 with "这里还没有内容": nothing more to read
  拒绝,      // "ok":-100: the service wants a cookie
  出错,      // "ok":0 with another message: the service says the request was wrong
};
struct 时间线页 {
  页状态 状态 = 页状态::无法读取;
  bool 末页 = false;           // the page says it is the last ("visible_type")
  std::string 续读号;          // data.cardlistInfo.since_id (digits), or ""
  int64_t 总数 = -1;           // the account's posts (data.cardlistInfo.total), -1 when not given
  std::string 消息;            // the service's "msg", when it gave one
  std::vector<微博> 微博列表;  // card_type 9 posts in page order, each repost followed by its original
};
// Answers are read in place when their text has this many spare bytes of capacity after its
// end (the JSON parser reads that far ahead); any other text is copied once.
constexpr size_t 解析余量字节 = 64;
// Reads a timeline answer (container 107603 + uid).
时间线页 解析时间线页(const std::string& 正文);
// Reads a statuses/show answer, or the post out of a detail page's "var $render_data = [...]":
// the post itself, its fields missing there taken from 已知 (the same post as the timeline
// wrote it); false when it holds none, or another post.
bool 解析单条微博(const std::string& 正文, const 微博& 已知, 微博& 博);
bool 解析详情页(std::string_view 正文, const 微博& 已知, 微博& 博);
// Reads the statuses/show answer to the question for post 问mid of account uid as a timeline
// page of that post (a repost followed by its original, whose author may be another); 无法读取
// when it holds no post, or a post that is not the one asked (neither its mid nor its bid is
// the asked one's) or not the account's (its author is another, or not said).
时间线页 解析单条为页(const std::string& 正文, std::string_view 问mid, std::string_view uid);
// One entry of an account's picture or video wall: a picture (pid) of a post, or a post of
// the video wall (no pid).
struct 墙条目 {
  std::string mid, pid;
  std::string 实况;  // the player address of its live clip, "" for a still picture
};
// A page of the picture wall (the site's getImageWall) or of the video wall
// (getWaterFallContent).
// The entries of a wall page that are read: a page of more is cut there (a page of the
// service's own holds some dozens, and each of its posts is asked for on its own).
constexpr size_t 墙页最多条目 = 500;
struct 墙页 {
  bool 可读 = false;         // "ok":1 with a list
  std::string 续读号;        // the next page's since_id or cursor, "" when it gives none (or -1)
  std::vector<墙条目> 条目;  // in the wall's order (newest first), at most 墙页最多条目; pictures
                             // without pid, and entries without mid, left out
  int64_t 略去条目 = 0;      // entries past 墙页最多条目, not read
};
墙页 解析图片墙(const std::string& 正文);
// The video wall lists posts (their mids), paged by next_cursor until it is -1.
墙页 解析视频墙(const std::string& 正文);
// A post as the picture wall knows it, for when the service will not give the post itself:
// its pictures by pid at their original size and their clips, dated from its mid, without
// text.
微博 墙条目成帖(const std::string& mid, const std::vector<墙条目>& 条目);
// The date "YYYY-MM-DD" (UTC+8) that a mid's upper bits carry, or "" outside 2009 to tomorrow.
std::string mid推算日期(std::string_view mid);
// Reads an api/config answer: whether it says the request was logged in; false when it says
// neither.
bool 解析登录配置(const std::string& 正文, bool& 已登录, std::string* uid = nullptr);
// Reads a statuses/extend answer: the whole text as the post says it; false when none.
bool 解析长文(const std::string& 正文, std::string& 全文);
// The address of a picture at its original size (its size segment as "large"), or "" when the
// address is not a sized one on the picture servers.
std::string 原图网址(const std::string& 网址);

// --- the service's addresses (weibo/addresses.cpp) ---
// Each is "" when an id breaks its rule.

// A uid or a mid: 1 to 20 ASCII digits.
bool 是uid(std::string_view 文);
bool 是mid(std::string_view 文);
// A bid: 1 to 20 ASCII letters and digits.
bool 是bid(std::string_view 文);
// Page 页数 of an account's timeline (container 107603 + uid), after 续读号 when there is one.
std::string 时间线页网址(std::string_view uid, int64_t 页数, std::string_view 续读号);
// An account's profile (container 100505 + uid).
std::string 资料网址(std::string_view uid);
// The mobile name page of a screen name.
std::string 名字页网址(std::string_view 名);
// A post's whole text (statuses/extend), the post itself (statuses/show), its detail page.
std::string 长文网址(std::string_view mid);
// The longest statuses/extend answer worth reading: the service's long posts hold some
// thousands of characters (well below 1 MB even escaped); a longer answer is no such text, and
// reading it would cost several times its size.
constexpr int64_t 长文上限字节 = int64_t{4} << 20;
std::string 单条网址(std::string_view mid);
// A post's desktop answer on the site (ajax/statuses/show by its bid), which lists its videos at
// every quality and its pictures' originals.
std::string 桌面单条网址(std::string_view bid);
std::string 详情网址(std::string_view mid);
// A page of a post's hot comments on the site (buildComments, flow=0), after 续读号 ("" for the
// first page); 公告 is the post's is_show_bulletin.
std::string 评论网址(std::string_view mid, std::string_view uid, std::string_view 公告, std::string_view 续读号);
// The same list on the mobile host (comments/hotflow), after the 续读号 its last page gave.
std::string 移动评论网址(std::string_view mid, std::string_view 续读号);
// A post's link on the site: "https://<site>/<uid>/<bid>".
std::string 微博链接(std::string_view uid, std::string_view bid);
// The mobile host's api/config, which says whether the request's cookies log in.
std::string 登录配置网址();
// An account's page on the site: "https://<site>/u/<uid>".
std::string 主页网址(std::string_view uid);
// A since_id of the picture wall ("5056837555978965_4744462905118730|1034:4744..._-1") or a
// cursor of the video wall: at most 200 letters, digits and "_|:-".
bool 是墙续读号(std::string_view 文);
// A page of an account's picture wall on the site, after 续读号 ("" or "0": the first page).
std::string 图片墙网址(std::string_view uid, std::string_view 续读号);
// A page of an account's video wall on the site, at cursor 续读号 ("" or "0": the first page).
std::string 视频墙网址(std::string_view uid, std::string_view 续读号);
// A picture at its original size on the picture servers, from its pid.
std::string 按pid原图网址(std::string_view pid);
// A post's bid (its short id on the site) from its mid; "" for no mid.
std::string mid转bid(std::string_view mid);

// --- user lookup (weibo/lookup.cpp) ---

// Looks an account up from what the user typed; the outcome is the status notice.
void 模具一一搜微博用户(const std::string& 传入微博用户uid网址一文本);

// --- names and texts from the service's data (weibo/posts.cpp) ---

// Removes the characters that cannot stand in a Windows file name, and U+FFFD; control
// characters, line and paragraph separators and marks of text direction become blanks (they
// are invalid on Windows, or make a name read as another); trims; marks device names.
std::string 模具一一过滤不能新建目录名的字符(const std::string& 传入目录名一文本);
std::string 过滤名(const std::string& 名);
// A name filtered for a folder of the download tree (an account or a post): never empty (then
// the stand-in, such as the uid, or "_"), never "." or "..", at most 255 bytes.
std::string 安全目录名(const std::string& 传入用户名一文本, const std::string& 传入替代名一文本 = "");
// A file name of the download tree: the stem filtered, the whole at most 255 bytes.
std::string 安全文件名(const std::string& 主干, std::string_view 扩展名);
// The page's own address of a picture of the service ("/tupian?u=<address>"), which the
// program fetches with the service's Referer; "" for "".
std::string 本地图片地址(const std::string& 网址);
