// Inside the service access of weibo.h: the requests and cookies of the handshake, the
// parts of addresses, the page fetch with retries, the lookup's profile reading and the old
// text rules, for the weibo folder and its tests; other subsystems use weibo.h only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weibo/weibo.h"

// --- the HTTP client and addresses (weibo/fetch.cpp) ---

// The same GET without the renewal (the handshake's own requests).
网页回应 客户端获取一次(客户端& 传入客户端, const std::string& 网址);
// One hop of a GET, without the renewal: a redirect is not followed but handed back in
// 跳转去向 (a login follows its hops itself).
网页回应 客户端获取一跳(客户端& 传入客户端, const std::string& 网址);
// POSTs a form body (application/x-www-form-urlencoded) through the client, without renewal.
网页回应 客户端提交表单(客户端& 传入客户端, const std::string& 网址, const std::string& 表单);

// The time limits of clients made from now on. Tests shorten them; the defaults stand for
// fields left at 0.
struct 客户端时限 {
  int64_t 连接秒 = 0;        // a connection must be made within (default 30)
  int64_t 网页秒 = 0;        // a page, form or handshake answer must be whole within (default 60)
  int64_t 媒体低速秒 = 0;    // a media transfer below 媒体低速字节 a second for this long fails (30)
  int64_t 媒体低速字节 = 0;  // (default 1024)
};
void 设置客户端时限(const 客户端时限& 时限);
// 拆分网址 by libcurl's parser alone, which takes every form (拆分网址 takes the plain form of
// media addresses by hand first).
bool 拆分网址经解析器(const std::string& 网址, 网址各部& 各部);
// The text with its ASCII letters in lower case.
std::string 小写(std::string_view 文本);
// The host of an http or https address, in lower case; "" when it is no such address.
std::string 网址主机名(const std::string& 网址);
// True when the address is on the host and port of a host setting.
bool 是设置主机(const 网址各部& 址, const std::string& 设置值);
// True for https on the site, mobile, visitor or sign-in host at its configured port: where a
// page's redirect may go, and the only answers whose cookies are kept.
bool 是服务网页地址(const 网址各部& 址);
// True for https on a host of the domain of the site, mobile, sign-in or login host (its last
// two labels theirs: "passport.weibo.cn" is of "m.weibo.cn"'s), at that host's port: where a
// login's hops may go.
bool 是登录跳转地址(const 网址各部& 址);
// The refusal an answer stands for (status, body, or the address a redirect points to).
拒绝种类 判断拒绝(long 状态码, const std::string& 正文, const std::string& 跳转网址);

// The time a lookup may take in all (25 s); tests shorten it, 0 restores it.
void 设置查询时限(int64_t 毫秒);
// The waits of a login by QR code (tests shorten them).
struct 扫码时限 {
  int64_t 轮询毫秒;  // between two asks whether the code was scanned (2000)
  int64_t 有效秒;    // a code lives this long (240)
  int64_t 无人问秒;  // polling stops when no page asked for this long (60)
};
void 设置扫码时限(const 扫码时限& 时限);
// How the login fares, without counting as a page that asked.
扫码状况 扫码状况快照();

// --- cookies (weibo/cookies.cpp, weibo/visitor.cpp) ---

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
  // Moves them into the store, the visitor's SUB and SUBP as the newest, so that the store's
  // limits drop any other cookie of a flooding answer first.
  void 收下();
  // True when one of them has this name.
  bool 有(std::string_view 名) const;
  // Adds a cookie for the whole domain of the host setting (the handshake's answer named it in
  // its body but set no cookie for it).
  void 补(const std::string& 名, const std::string& 值, const std::string& 主机设置);
  struct 列表;

 private:
  std::unique_ptr<列表> 列表_;
};
// While one lives, the cookies that its thread's requests receive from the hosts a login
// passes through (是登录跳转地址) wait in it, each for its own domain, and they are that
// thread's login cookies: its requests carry them. 收下() makes them the login.
class 登录暂存 {
 public:
  登录暂存();
  ~登录暂存();
  登录暂存(const 登录暂存&) = delete;
  登录暂存& operator=(const 登录暂存&) = delete;
  // Stores them in the record as the login of the account uid (named 名) and sends them from
  // now on; false when the record could not be changed (nothing is kept then).
  bool 收下(const std::string& uid, const std::string& 名);
  bool 有(std::string_view 名) const;
  struct 列表;

 private:
  std::unique_ptr<列表> 列表_;
};
// The cookies a request of the address carries, in the order of its Cookie header.
std::vector<std::pair<std::string, std::string>> 请求Cookie对(const std::string& 网址);
// The value of the cookie of that name a request of the address carries, "" when none.
std::string 请求Cookie值(const std::string& 网址, std::string_view 名);
// True when a request of the address carries a login SUB.
bool 带登录Cookie(const std::string& 网址);
// The two visitor doors: the mobile site's handshake (its cookies taken by both sites), and
// the desktop site's own (genvisitor2), for when the site refuses the mobile visitor.
enum class 访客门 { 移动, 桌面 };
// Runs a visitor handshake through the door, one handshake of either door at a time, unless
// the cookies were renewed since 看到的代数; true when the request is worth sending again.
bool 更新访客Cookie(int64_t 看到的代数, 访客门 门 = 访客门::移动);
// The door the site's ajax requests renew their visitor cookies through: the desktop one
// once it let a visitor in during this run, the mobile one before.
访客门 站点访客门();
// A pasted "name=value; name=value" text (an optional "Cookie:" before it) as pairs; empty
// when it is empty or any piece is not a cookie.
std::vector<std::pair<std::string, std::string>> 解析Cookie文本(std::string_view 文本);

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
// Appends a character as UTF-8; U+FFFD for a surrogate or a code above U+10FFFF.
void 追加UTF8字符(std::string& 结果, int64_t 码);
// Replaces every "\u" escape of JSON text by its character.
std::string 模具一一un编码转换(const std::string& un编码);
// The code of one six-byte "\uXXXX" escape, 0 when it is not hexadecimal.
int64_t 模具一一un编码转换2(const std::string& 传入内容一文本);

// --- answers, lookup and the old text rules (answers.cpp, lookup.cpp, posts.cpp) ---

// The site's ajax/config/get_config: "ok":1, and the uid it is logged in as ("" for a visitor).
bool 解析站点配置(const std::string& 正文, std::string& uid);
// An answer of the sign-in host about a QR code.
struct 扫码回答 {
  std::string 返回码;    // "retcode", as text
  std::string qrid;      // the code's id (qrcode/image)
  std::string 扫码地址;  // what the code says: the address the phone app opens (qrcode/image)
  std::string 跳转;      // where a confirmed login goes on (qrcode/check's data.url)
};
// Reads a qrcode/image answer, a qrcode/check answer; false when it is not one.
bool 解析扫码图(const std::string& 正文, 扫码回答& 答);
bool 解析扫码查询(const std::string& 正文, 扫码回答& 答);

// A profile as the lookup shows it.
struct 用户资料 {
  std::string 名, 头像, 粉丝数, 关注数;  // counts as the answer writes them ("145.5万", "321")
};
// Reads a profile answer (container 100505 + uid); false when it has no screen name.
bool 解析用户资料(const std::string& 正文, 用户资料& 资料);
// The month number "01".."12" of an English month abbreviation ("Jan"), or "".
std::string 月份数(std::string_view 缩写);
// The uid of the account whose screen name follows "/n/", or "".
std::string 模具一一微博用户名转换为uid网址(const std::string& 传入微博用户uid网址一文本);
// The date "year-month-day" the first post walk gave a post segment: its first "created_at",
// or the previous date cut to year-month.
std::string 模具一一清洗日期源码提取年月日(const std::string& 传入日期源码一文本,
                                           const std::string& 传入前一日期一文本);
// Drops HTML tags and two fixed phrases from a post text (the rule of the previous versions,
// which named their folders by it).
std::string 模具一一清洗网页正文的源码(const std::string& 传入微博文一文本);
// A post's HTML text as the post says it: each line break ("<br />") a line feed, the other
// tags dropped, entities ("&amp;", "&#39;", "&#x4e00;") decoded, the two fixed phrases dropped.
std::string 微博正文(std::string_view 原文);
