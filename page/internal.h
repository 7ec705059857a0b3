// Inside the page (page.h): the template and its requests, the form actions and keys, the
// listing pages, the notices' HTML and the library pictures, for the page folder and its
// tests; the rest of the program uses page.h only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "page/page.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

// The parsed form of one request: field name to the list of its values.
using 表单数据 = std::map<std::string, std::vector<std::string>>;

// Writes the redirect file that sends the browser to the page, and has the desktop open it.
void 模具一一保存默认浏览器打开网址自动跳转文件(const std::string& 传入文件保存一路径文本,
                                                const std::string& 传入网址链接一文本);
// Parses form fields from a query string; malformed pairs are skipped.
表单数据 解析表单(std::string_view 查询文本);
// Builds the whole page answered for "/" with these fields; runs the actions when 执行动作.
std::string 生成网页(const 表单数据& 表单, bool 执行动作);
// Tells whether a Host header names this server on its port.
bool 是本机主机(std::string_view 主机, int64_t 端口);

// Acts on the form fields of one request (switching, paging, searching, downloading...).
void A1模具一一提取网页表单数据(const 表单数据& 传入表单数据一组);
// Where the answer to a request that acted sends the browser: "/" unless an action of this
// request's thread chose another page of the program. Taking it resets it to "/".
void 设跳转目标(std::string 目标);
std::string 取走跳转目标();
// Returns the page with listing, button states, page number and update notice filled in.
std::string A1模具一一数据库目录路径生成首页网页源码(const std::string& 传入界面网页一源码文本);
// A listing page and the version of the listing cache it came from: 0 when it was built for this
// request only (已下载, whose rows are read each time, or a page that changed meanwhile).
struct 列表页 {
  std::string 源码;
  uint64_t 版本 = 0;
};
列表页 取列表页(const std::string& 传入界面网页一源码文本);
// The version of the cached listing when it is the one the current category and page show; 0
// when the next page would be built afresh.
uint64_t 当前列表页版本();

// --- the page's one escaping and the form keys (page/forms.cpp) ---
// Every text from outside that goes into the page: HTML-escaped, with no character left that
// a marker of the page is made of, so no later fill takes it for one.
std::string 页面文本(std::string_view 文本);
// The action words that begin the keys of an account's buttons.
inline constexpr char 下载动作词[] = "XiaZaiTu";
inline constexpr char 删除动作词[] = "ShanChu";
inline constexpr char 打开目录动作词[] = "KaiMuLu";
inline constexpr char 退出键[] = "TuiChu";
// The value of the confirming button of a destroying action (退出, 删除); any other value asks.
inline constexpr char 确定值[] = "确定";
// The escaped keys of an account's download and delete buttons and of its folder's button.
std::string 下载键(const std::string& 名, const std::string& uid);
std::string 删除键(const std::string& 名, const std::string& uid);
std::string 打开目录键(const std::string& 名);
// An account's key read from its ends: the uid after the last "&", the name between the first
// and the last (so a name holding "&" stays whole); false when the key has fewer than two "&".
bool 拆账号键(std::string_view 键, std::string& 名, std::string& uid);
// The name of an open-folder key: all that follows its first "&"; false without one.
bool 拆打开目录键(std::string_view 键, std::string& 名);

// An account's gallery button, a post folder's open button (from the gallery) and a queued
// account's button that takes it out of the queue.
inline constexpr char 看图动作词[] = "KanTu";
inline constexpr char 打开帖动作词[] = "DaKaiTie";
inline constexpr char 移出动作词[] = "YiChuDuiLie";
std::string 看图键(const std::string& 名, const std::string& uid);
std::string 帖目录键(const std::string& uid, const std::string& 帖);
std::string 移出键(const std::string& 名, const std::string& uid);
// A post folder's key read: the uid between its first and second "&", the folder all after.
bool 拆帖目录键(std::string_view 键, std::string& uid, std::string& 帖);

// --- what was saved (page/gallery.cpp) ---
// Posts a gallery page shows, and runs the history shows.
inline constexpr int64_t 每页帖数 = 20;
inline constexpr int64_t 最多记录条数 = 50;
// What an account's folder holds: posts saved (post folders and the texts in 无图), media
// files and their bytes.
struct 账号存量 {
  int64_t 帖数 = 0, 文件数 = 0, 字节 = 0;
};
账号存量 清点账号(const std::string& 名, const std::string& uid);
// How a run ended, in the page's words: 完成, 已停止, or 下载未完成 with its short reason.
std::string 运行结果文本(const 运行记录& 运行);
// The gallery of an account's saved posts, page 页 (from 1), newest first; the history of runs.
std::string 看图网页(const std::string& uid, int64_t 页);
std::string 下载记录网页();
// The full path of the file below 下载图 that a relative path names, when the page may serve
// it, and its type; "" when it may not (see gallery.cpp).
std::string 可送文件(std::string_view 相对, const char*& 类型);
// Opens a post folder of the account of the uid; false when there is no such folder.
bool 打开帖目录(const std::string& uid, const std::string& 帖);

// --- notices (page/notices.cpp) ---
// The HTML of a notice; "" for none.
std::string 通知HTML(const 页面通知& 通知);
// Takes the waiting notice, as 取走状态通知 does, and writes it out.
std::string 取走通知HTML();
// The search field's value on the page that shows the notice: the text of a failed lookup,
// escaped for the attribute; "" for any other notice.
std::string 搜索框值(const 页面通知& 通知);
// The download notice: message, the account's folder line and its open-folder button.
std::string 模具一一返回下载图一上部通知源码(const std::string& 传入成功或警告一文本, const std::string& 传入进度一文本,
                                             const std::string& 传入微博用户名一文本);
// How many update links the library file's age earns: 0, 1, 2, 3 or 20.
int64_t A2模具一一检测程序文件的修改时间(const std::string& 传入当前运行程序一路径文本);
// The library-update notice with links for the entries of the list below position N.
std::string 组装更新网址(const std::string& 列表, int64_t N);

// The listing rows of a library table and of the download record.
std::string 模具一一Kelomi一返回总展示内容源码(const std::vector<std::vector<std::string>>& 传入数据库一组列表);
std::string 模具一一已下载一返回总展示内容源码(const std::vector<std::vector<std::string>>& 传入数据库一组列表);
// Cuts a text into pieces of 每行 code points joined by "<br />" (bad bytes become U+FFFD).
std::string 按码点分行(std::string_view 文本, size_t 每行);

// --- library pictures through the program (page/pictures.cpp) ---

// A picture for the page: its bytes and type; 取到 is false for the placeholder.
struct 图片回应 {
  std::string 内容, 类型;
  bool 取到 = false;
};
// True for an https address on the image host (and its port): the only pictures fetched.
bool 是图库图片网址(const std::string& 网址);
// The picture of an address on the image host, from the cache or fetched into it with the
// service's Referer; the placeholder when it cannot be had.
图片回应 取图库图片(const std::string& 网址);
// The line under the cookie field (page/qrlogin.cpp): red when the login has expired, amber
// from three days before its end, a quiet "已登录" with the account and the date while it
// works, nothing otherwise; its words and class ("" for none).
struct 登录行 {
  std::string 文本, 类;
};
登录行 取登录行();
// That line as the page shows it.
std::string 登录状态HTML();
// Has the stored login cookie checked again, on a thread of its own, when the last check began
// 最长秒 or more ago and none runs: a page opened or polling asks, no request waits for it.
void 需要时复查登录(int64_t 最长秒);

// --- the login by QR code (page/qrlogin.cpp) ---

// The QR code that says 内容, as an SVG picture at five pixels a module with a light margin of
// four modules; "" for "" or a text too long for a code.
std::string 二维码SVG(std::string_view 内容);
// The words of a step of the login, their class, and whether a new code may be asked for.
struct 扫码文字 {
  std::string 文本, 类;
  bool 再来 = false;
};
扫码文字 扫码说明(const 扫码状况& 况);
// The login's state for the progress poll, and its box on the page (hidden while none runs).
std::string 扫码JSON();
std::string 扫码框HTML();
