// The local page server: one page rebuilt for every request from the template, the two
// images of the embedded app/ folder, and the redirect file that opens the page at start.
// It listens on loopback only, answers only requests addressed to itself, and runs form
// actions only for requests that come from its own page or from the user.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <httplib.h>

#include "core/core.h"
#include "download/download.h"
#include "page/internal.h"
#include "weibo/weibo.h"

namespace {

// The HTTP library reads no form body (application/x-www-form-urlencoded, which the cookie
// field sends) above 8 KB: the same limit holds for every body, so the notice names it.
constexpr size_t 最大请求体字节 = 8 * 1024;
constexpr size_t 工作线程数 = 128;

// The last page after a confirmed exit, served before the program ends.
const std::string 已退出网页源码 =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1\">\n<title>Kelomi下载已退出</title>\n</head>\n<body>\n<main>\n"
    "<h1>Kelomi下载已退出</h1>\n<p>程序已经结束，可以关闭这个网页了。需要时请重新启动Kelomi下载。</p>\n</main>\n"
    "</body>\n</html>\n";

const char* const 跳转网页源码 =
    "<html> <head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\" /><title></title>"
    "<meta http-equiv=\"refresh\" content=\"0;URL=替换网址\"></head><body></body></html>";

// The template as every request starts from it; set up once.
void 准备网页模板() {
  if (全局->原一界面网页一源码文本.size() >= 5) return;
  std::string_view 模板;
  多文件打包一一读取("page.html", 模板);
  std::string 页 = 全部替换(std::string(模板), "替换版本号", 全局->版本号一文本);
  页 = 全部替换(页, "替换站点主机", 设置().站点主机一文本);
  全局->初始一界面网页一源码文本 = 页;
  全局->原一界面网页一源码文本 = 页;
}

// Serves "/app/..." from the embedded app/ folder, and nothing else of the embedded set.
void 回应静态文件(const httplib::Request& 请求, httplib::Response& 回应) {
  std::string 名称 = 请求.path.substr(1);
  std::string_view 内容;
  if (名称.rfind("app/", 0) != 0 || !多文件打包一一读取(名称, 内容)) {
    回应.status = 404;
    return;
  }
  const char* 类型 = 名称.ends_with(".png")  ? "image/png"
                     : 名称.ends_with(".js") ? "text/javascript; charset=utf-8"
                                             : "application/octet-stream";
  回应.set_content(std::string(内容), 类型);
}

// The headers of every answer. Every answer is what its type says: a browser never guesses a
// page out of a picture. Script runs only from the program's own files (the panel's), never
// from the page's text, so a text that slipped into the page unescaped could not act; no other
// site may show the page in a frame, where a click on its buttons would not be the user's; and
// the page's address is never handed to the sites it links to.
httplib::Headers 安全头(const std::string& 本页网址) {
  return {
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
       "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self' " +
           本页网址 + "; frame-ancestors 'none'"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
  };
}

// Form actions run only for the page itself or the user typing the address: a request that
// another site's page made the browser send is answered with the page, without its actions.
// Browsers without Fetch Metadata still name the page that sent a request in Origin or
// Referer: one that names another origin is foreign too. No header at all stays allowed (the
// redirect file, and browsers that send neither).
bool 是本页来源(const std::string& 网址, int64_t 端口) {
  for (const char* 名 : {"localhost", "127.0.0.1", "[::1]"}) {
    std::string 来源 = std::string("http://") + 名 + ":" + std::to_string(端口);
    if (网址 == 来源 || 网址.starts_with(来源 + "/")) return true;
  }
  return false;
}

// The page's own form posts carry "Origin: null" (its Referrer-Policy is no-referrer): that is
// taken from a browser whose Fetch Metadata says the request is the page's own, which no page
// can make it say falsely.
bool 允许执行动作(const httplib::Request& 请求) {
  const int64_t 端口 = 设置().端口一整数;
  const bool 有元数据 = 请求.has_header("Sec-Fetch-Site");
  const std::string 来源 = 请求.get_header_value("Sec-Fetch-Site");
  const bool 本页元数据 = 来源 == "same-origin" || 来源 == "none";
  for (const char* 头 : {"Origin", "Referer"}) {
    if (!请求.has_header(头)) continue;
    const std::string 值 = 请求.get_header_value(头);
    if (本页元数据 && std::string_view(头) == "Origin" && 值 == "null") continue;
    if (!是本页来源(值, 端口)) return false;
  }
  return !有元数据 || 本页元数据;
}

// A random text of 32 hexadecimal digits: the names of the notices carried over a redirect and
// of the pages' submissions, which no other page can guess.
std::string 随机号() {
  static std::mutex 锁;
  static std::mt19937_64 源{std::random_device{}() ^ (static_cast<uint64_t>(std::random_device{}()) << 32)};
  std::lock_guard<std::mutex> 守(锁);
  char 文[33];
  std::snprintf(文, sizeof 文, "%016llx%016llx", static_cast<unsigned long long>(源()),
                static_cast<unsigned long long>(源()));
  return 文;
}

// The notices of actions, kept for the page the browser asks for after the redirect: under a
// random name that goes back to that browser alone, in a cookie, and is taken once.
constexpr const char* 通知Cookie名 = "KelomiTongZhi";
constexpr size_t 最多转交通知 = 64;
struct 转交 {
  std::mutex 锁;
  std::deque<std::pair<std::string, 页面通知>> 项;
};
转交 转交通知;

std::string 存转交通知(页面通知 通知) {
  std::string 名 = 随机号();
  std::lock_guard<std::mutex> 守(转交通知.锁);
  转交通知.项.emplace_back(名, std::move(通知));
  if (转交通知.项.size() > 最多转交通知) 转交通知.项.pop_front();
  return 名;
}

页面通知 取转交通知(const std::string& 名) {
  std::lock_guard<std::mutex> 守(转交通知.锁);
  for (auto 项 = 转交通知.项.begin(); 项 != 转交通知.项.end(); ++项) {
    if (项->first != 名) continue;
    页面通知 通知 = std::move(项->second);
    转交通知.项.erase(项);
    return 通知;
  }
  return {};
}

// The value of one cookie of the request, or "".
std::string 读Cookie(const httplib::Request& 请求, std::string_view 名) {
  for (const std::string& 段 : 切分(请求.get_header_value("Cookie"), ";")) {
    const std::string 对 = 去空白(段);
    if (对.size() > 名.size() && 对.compare(0, 名.size(), 名) == 0 && 对[名.size()] == '=')
      return 对.substr(名.size() + 1);
  }
  return "";
}

// Every page served names its submissions: the page's script adds the name to each form it
// sends. A name is taken once, so the same submission sent again (a double click, a request
// repeated) acts only once; a request without one (an address typed or kept) acts as ever.
constexpr const char* 次号字段 = "CiHao";
constexpr size_t 最多次号 = 4096;
struct 次号表 {
  std::mutex 锁;
  std::deque<std::string> 未用;
};
次号表 次号;

std::string 发次号() {
  std::string 号 = 随机号();
  std::lock_guard<std::mutex> 守(次号.锁);
  次号.未用.push_back(号);
  if (次号.未用.size() > 最多次号) 次号.未用.pop_front();
  return 号;
}

// True when the name was handed out and not yet taken; it is taken.
bool 用次号(const std::string& 号) {
  std::lock_guard<std::mutex> 守(次号.锁);
  auto 处 = std::find(次号.未用.begin(), 次号.未用.end(), 号);
  if (处 == 次号.未用.end()) return false;
  次号.未用.erase(处);
  return true;
}

// The page after the program ended, sent whole before the program ends: it ends when the answer
// is released, after its bytes were written (or could not be).
void 回应已退出(httplib::Response& 回应) {
  回应.set_header("Connection", "close");
  回应.set_content_provider(
      已退出网页源码.size(), "text/html; charset=utf-8",
      [](size_t 起, size_t 长, httplib::DataSink& 槽) { return 槽.write(已退出网页源码.data() + 起, 长); },
      [](bool) { 结束进程(0); });
}

// A request with form fields acts, and is answered with a redirect to the page (or to the page
// an action chose), so that the address the browser keeps acts no more: a reload, the back
// button or a bookmark asks for the page only. The notice the actions left goes along under a
// cookie of this browser's and is shown once by the page that follows.
void 执行并转向(表单数据 表单, httplib::Response& 回应) {
  auto 项 = 表单.find(次号字段);
  const std::string 号 = 项 == 表单.end() || 项->second.empty() ? std::string() : 项->second.front();
  if (项 != 表单.end()) 表单.erase(项);
  取走跳转目标();
  if (号.empty() || 用次号(号)) A1模具一一提取网页表单数据(表单);
  if (全局->退出已确认.load()) return 回应已退出(回应);
  页面通知 通知 = 取走状态通知(false);
  if (!std::holds_alternative<std::monostate>(通知)) {
    回应.set_header("Set-Cookie", std::string(通知Cookie名) + "=" + 存转交通知(std::move(通知)) +
                                      "; Path=/; HttpOnly; SameSite=Strict");
  }
  回应.set_redirect(取走跳转目标(), 303);
}

void A1模具一一刷新网页内容并获取表单数据(const httplib::Request& 请求, httplib::Response& 回应) {
  请求通知范围 本请求;
  if (请求.path != "/") {
    回应.status = 200;
    return;
  }
  size_t 问号 = 请求.target.find('?');
  std::string 查询 = 问号 == std::string::npos ? "" : 请求.target.substr(问号 + 1);
  表单数据 表单 = 解析表单(查询);
  if (请求.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    for (auto& [名, 值] : 解析表单(请求.body)) {
      auto& 列 = 表单[名];
      列.insert(列.end(), 值.begin(), 值.end());
    }
  }
  const bool 允许 = 允许执行动作(请求);
  if (允许 && !表单.empty()) return 执行并转向(std::move(表单), 回应);
  // The notice the last action of this browser left before its redirect.
  const std::string 转交名 = 允许 ? 读Cookie(请求, 通知Cookie名) : "";
  if (!转交名.empty()) {
    存通知(取转交通知(转交名));
    回应.set_header("Set-Cookie", std::string(通知Cookie名) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
  }
  // The login line is checked again when a page is opened, unless a check began within the minute.
  if (允许) 需要时复查登录(std::min<int64_t>(60, 设置().登录复查秒数一整数));
  回应.status = 200;
  // A page is never kept: going back to it asks again, with a name of its own for its forms.
  回应.set_header("Cache-Control", "no-store");
  回应.set_content(生成网页(表单, 允许), "text/html; charset=utf-8");
}

// The progress panel's data: for the page itself only, like its actions.
void 回应进度(const httplib::Request& 请求, httplib::Response& 回应) {
  if (!允许执行动作(请求)) {
    回应.status = 403;
    return;
  }
  回应.set_header("Cache-Control", "no-store");
  需要时复查登录(设置().登录复查秒数一整数);
  // The download's progress, and how a login by QR code fares.
  std::string 文 = 进度JSON();
  文.insert(文.size() - 1, ",\"login\":" + 扫码JSON());
  回应.set_content(文, "application/json; charset=utf-8");
}

// The QR code of the login that runs, drawn by the program: for the page itself only.
void 回应二维码(const httplib::Request& 请求, httplib::Response& 回应) {
  if (!允许执行动作(请求)) {
    回应.status = 403;
    return;
  }
  回应.set_header("Cache-Control", "no-store");
  std::string 图 = 二维码SVG(看扫码状况().二维码内容);
  if (图.empty()) {
    回应.status = 404;
    return;
  }
  回应.set_content(图, "image/svg+xml");
}

// A picture of the library or a profile card, through the program: for the page itself only,
// and only from the image host.
void 回应图片(const httplib::Request& 请求, httplib::Response& 回应) {
  if (!允许执行动作(请求)) {
    回应.status = 403;
    return;
  }
  const std::string 网址 = 请求.get_param_value("u");
  if (!是图库图片网址(网址)) {
    回应.status = 404;
    return;
  }
  图片回应 图 = 取图库图片(网址);
  回应.set_header("Cache-Control", 图.取到 ? "max-age=86400" : "no-store");
  回应.set_content(std::move(图.内容), 图.类型);
}

// The gallery of an account and the history of runs: pages that only read, for the page's own
// browser only, like the progress.
void 回应看图(const httplib::Request& 请求, httplib::Response& 回应) {
  if (!允许执行动作(请求)) {
    回应.status = 403;
    return;
  }
  int64_t 页 = 1;
  if (!读十进制整数(请求.get_param_value("p"), 页)) 页 = 1;
  回应.set_header("Cache-Control", "no-store");
  回应.set_content(看图网页(请求.get_param_value("uid"), 页), "text/html; charset=utf-8");
}

void 回应下载记录(const httplib::Request& 请求, httplib::Response& 回应) {
  if (!允许执行动作(请求)) {
    回应.status = 403;
    return;
  }
  回应.set_header("Cache-Control", "no-store");
  回应.set_content(下载记录网页(), "text/html; charset=utf-8");
}

// A saved picture or clip at full size, streamed from the download tree; 404 for any path the
// page may not serve.
void 回应文件(const httplib::Request& 请求, httplib::Response& 回应) {
  if (!允许执行动作(请求)) {
    回应.status = 403;
    return;
  }
  const char* 类型 = nullptr;
  const std::string 路径 = 可送文件(请求.get_param_value("f"), 类型);
  const int64_t 大小 = 路径.empty() ? -1 : 文件大小(路径);
  std::shared_ptr<std::FILE> 文件(大小 < 0 ? nullptr : 打开文件(路径, "rb"), [](std::FILE* 件) {
    if (件 != nullptr) std::fclose(件);
  });
  if (!文件) {
    回应.status = 404;
    return;
  }
  回应.set_header("Cache-Control", "private, max-age=3600");
  回应.set_content_provider(static_cast<size_t>(大小), 类型, [文件](size_t 起, size_t 长, httplib::DataSink& 槽) {
    char 块[64 * 1024];
    if (std::fseek(文件.get(), static_cast<long>(起), SEEK_SET) != 0) return false;
    const size_t 读 = std::fread(块, 1, std::min(长, sizeof 块), 文件.get());
    return 读 > 0 && 槽.write(块, 读);
  });
}

// A form body above the limit is not read: the page comes back with a red notice instead of
// a bare "413", so the user sees what happened.
httplib::Server::HandlerResponse 回应过大请求(const httplib::Request& 请求, httplib::Response& 回应) {
  if (回应.status != 413) return httplib::Server::HandlerResponse::Unhandled;
  请求通知范围 本请求;
  const bool 允许 = 允许执行动作(请求);
  if (允许) {
    存通知(页面自写通知{"<h4 class=\"HongZI\">&nbsp;&nbsp;提交的内容超过 " + std::to_string(最大请求体字节 / 1024) +
                        " KB，没有处理<br />\n\t\t</h4>"});
  }
  回应.status = 200;
  回应.set_content(生成网页({}, 允许), "text/html; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

// True when something answers at localhost's IPv6 address on the port: this program listens
// on 127.0.0.1 only, so that is another program, which a browser sent to "localhost" may
// reach instead of the page.
bool IPv6本机有别的程序(int64_t 端口) {
  httplib::Client 客户("::1", static_cast<int>(端口));
  客户.set_connection_timeout(1, 0);
  客户.set_read_timeout(1, 0);
  auto 果 = 客户.Get("/");
  return 果 || (果.error() != httplib::Error::Connection && 果.error() != httplib::Error::ConnectionTimeout);
}

// The program says who it is at a path of its own, so that a second start can tell its own
// program on the port from another.
constexpr const char* 身份路径 = "/kelomi-shenfen";
constexpr const char* 身份头 = "X-Kelomi-Program";
constexpr const char* 身份值 = "Kelomi";

void 回应身份(const httplib::Request&, httplib::Response& 回应) {
  回应.set_header(身份头, 身份值);
  回应.set_header("Cache-Control", "no-store");
  回应.set_content("Kelomi下载 " + 全局->版本号一文本, "text/plain; charset=utf-8");
}

// True when what listens on the port answers as this program does.
bool 端口上是本程序(int64_t 端口) {
  httplib::Client 客户("127.0.0.1", static_cast<int>(端口));
  客户.set_connection_timeout(1, 0);
  客户.set_read_timeout(2, 0);
  auto 果 = 客户.Get(身份路径, {{"Host", "localhost:" + std::to_string(端口)}});
  return 果 && 果->status == 200 && 果->get_header_value(身份头) == 身份值 && 果->body.rfind("Kelomi下载", 0) == 0;
}

}  // namespace

表单数据 解析表单(std::string_view 查询文本) {
  表单数据 表单;
  for (const std::string& 对 : 切分(查询文本, "&")) {
    if (对.empty() || 对.find(';') != std::string::npos) continue;
    size_t 等号 = 对.find('=');
    std::string 名, 值;
    if (!查询解码(std::string_view(对).substr(0, 等号), 名)) continue;
    if (等号 != std::string::npos && !查询解码(std::string_view(对).substr(等号 + 1), 值)) continue;
    表单[名].push_back(值);
  }
  return 表单;
}

namespace {

// The page last served without a notice, under what it was filled from: the listing cache's
// version and the values of the fills. Most requests (reloads, the panel's page, a browser's
// second tab) find it and cost one copy.
struct 成页缓存 {
  std::mutex 锁;
  uint64_t 列表版本 = 0;
  std::vector<std::string> 填值;
  std::string 页;
};
成页缓存 成页;

// Each marker of the page with its value, in order. The settings can change without the listing
// changing: they are filled every time, from the state record (serving the page reads no
// database). What was typed comes after them, the field and then the notice, which may quote
// it, so that no setting's marker is taken from it; the page's address comes last, as the
// notices' forms name it by its marker too.
std::vector<std::pair<const char*, std::string>> 页面填写(const 页面通知& 通知) {
  const 日期范围 范围 = 取日期范围();
  return {
      {"替换视频按下", 下载视频已开() ? "true" : "false"},
      {"替换原创按下", 只下原创已开() ? "true" : "false"},
      {"替换资料按下", 保存资料已开() ? "true" : "false"},
      {"替换画质按下", 视频限720p已开() ? "false" : "true"},  // pressed: the best quality
      {"替换评论按下", 保存评论已开() ? "true" : "false"},
      {"替换怎么用展开", 全局->总已下载库序号一整数.load() == 0 ? "open" : ""},
      {"替换视频设置", 下载视频已开() ? "开" : "关"},
      {"替换原创设置", 只下原创已开() ? "开" : "关"},
      {"替换资料设置", 保存资料已开() ? "开" : "关"},
      {"替换画质设置", 视频限720p已开() ? "720p" : "最高"},
      {"替换评论设置", 保存评论已开() ? "开" : "关"},
      {"|替换起始日期|", 范围.起},  // calendar days or "": nothing to escape
      {"|替换截止日期|", 范围.止},
      {"|替换登录状态|", 登录状态HTML()},
      {"|替换扫码框|", 扫码框HTML()},
      {"|替换搜索文本|", 搜索框值(通知)},
      {"|替换上部B通知|", 通知HTML(通知)},
      {"替换本页网址", 全局->本地网页网址一文本},
  };
}

std::vector<std::string> 填写值(const std::vector<std::pair<const char*, std::string>>& 填) {
  std::vector<std::string> 值们;
  for (const auto& [记号, 值] : 填) 值们.push_back(值);
  return 值们;
}

}  // namespace

std::string 生成网页(const 表单数据& 表单, bool 执行动作) {
  if (!表单.empty() && 执行动作) A1模具一一提取网页表单数据(表单);
  // A notice is shown once: only a page without one is kept, and found again while no notice
  // waits. A request refused its actions shows only what it caused itself: the notice waiting
  // in the state record is the user's, not a foreign page's to take.
  if (std::holds_alternative<std::monostate>(取通知(执行动作))) {
    const uint64_t 版本 = 当前列表页版本();
    const std::vector<std::string> 值们 = 填写值(页面填写({}));
    std::lock_guard<std::mutex> 守(成页.锁);
    if (版本 != 0 && 成页.列表版本 == 版本 && 成页.填值 == 值们) return 全部替换(成页.页, "替换次号", 发次号());
  }
  // The listing before the notice: building it may leave one (a database that cannot be read).
  列表页 列 = 取列表页(全局->初始一界面网页一源码文本);
  const 页面通知 通知 = 取走状态通知(执行动作);
  const auto 填 = 页面填写(通知);
  std::string 页 = std::move(列.源码);
  for (const auto& [记号, 值] : 填) 页 = 全部替换(std::move(页), 记号, 值);
  if (std::holds_alternative<std::monostate>(通知) && 列.版本 != 0) {
    std::lock_guard<std::mutex> 守(成页.锁);
    成页.列表版本 = 列.版本;
    成页.填值 = 填写值(填);
    成页.页 = 页;
  }
  return 全部替换(std::move(页), "替换次号", 发次号());
}

bool 是本机主机(std::string_view 主机, int64_t 端口) {
  std::string 端口文本 = ":" + std::to_string(端口);
  for (const char* 名 : {"localhost", "127.0.0.1", "[::1]"}) {
    if (主机 == std::string(名) + 端口文本) return true;
  }
  return false;
}

void 模具一一保存默认浏览器打开网址自动跳转文件(const std::string& 传入文件保存一路径文本,
                                                const std::string& 传入网址链接一文本) {
  std::string 下载链接跳转网址网页源码 = 全部替换(跳转网页源码, "替换网址", 传入网址链接一文本);
  模具一一文件保存(传入文件保存一路径文本, 下载链接跳转网址网页源码);
  模具一一资源管理器打开文件(传入文件保存一路径文本);
}

void A1模具一一开启网页服务器() {
  const int64_t 端口 = 设置().端口一整数;
  std::string 端口一文本 = ":" + std::to_string(端口);
  全局->本地网页网址一文本 = "http://localhost" + 端口一文本;
  准备网页模板();
  std::string 文件保存一路径文本 = 全局->当前目录一路径文本 + "/Kelomi-首页.html";

  httplib::Server 服务器;
  服务器.set_pre_routing_handler([端口](const httplib::Request& 请求, httplib::Response& 回应) {
    if (是本机主机(请求.get_header_value("Host"), 端口)) return httplib::Server::HandlerResponse::Unhandled;
    回应.status = 403;
    return httplib::Server::HandlerResponse::Handled;
  });
  // Address reuse only: a second copy of the program must fail to listen, not share the port.
  // No Nagle delay: the headers and the body of an answer go out as separate writes.
  服务器.set_socket_options([](socket_t 套接字) {
    int 是 = 1;
#ifdef _WIN32
    // There SO_REUSEADDR would let a second copy take the port: exclusive use instead.
    setsockopt(套接字, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&是), sizeof 是);
#else
    setsockopt(套接字, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&是), sizeof 是);
#endif
    setsockopt(套接字, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&是), sizeof 是);
  });
  服务器.set_tcp_nodelay(true);
  服务器.set_default_headers(安全头(全局->本地网页网址一文本));
  // Other programs of the same machine must not be able to hold the page: bodies are small
  // (the page's forms are GETs but for the login cookie), reads and idle connections time
  // out soon, and workers are many, so idle or slow sockets leave room for the browser.
  服务器.set_payload_max_length(最大请求体字节);
  服务器.set_error_handler(httplib::Server::HandlerWithResponse(回应过大请求));
  服务器.set_read_timeout(2, 0);
  服务器.set_write_timeout(5, 0);
  服务器.set_keep_alive_timeout(2);
  服务器.set_keep_alive_max_count(50);
  服务器.new_task_queue = [] { return new httplib::ThreadPool(工作线程数); };
  服务器.Get(R"(/app/.*)", 回应静态文件);
  服务器.Get("/jindu", 回应进度);
  服务器.Get(身份路径, 回应身份);
  服务器.Get("/kantu", 回应看图);
  服务器.Get("/jilu", 回应下载记录);
  服务器.Get("/wenjian", 回应文件);
  服务器.Get("/erweima.svg", 回应二维码);
  服务器.Get("/tupian", 回应图片);
  服务器.Get(R"(.*)", A1模具一一刷新网页内容并获取表单数据);
  服务器.Post(R"(.*)", A1模具一一刷新网页内容并获取表单数据);
  // The browser is sent to the page only once the port is this program's: held here on the
  // loopback address, and with nothing else behind localhost's IPv6 address, which a browser
  // may try first. Another program's page must never be shown as ours (it could ask for the
  // login cookie).
  if (服务器.bind_to_port("127.0.0.1", static_cast<int>(端口)) && !IPv6本机有别的程序(端口)) {
    std::thread(模具一一保存默认浏览器打开网址自动跳转文件, 文件保存一路径文本, 全局->本地网页网址一文本).detach();
    服务器.listen_after_bind();
  } else if (端口上是本程序(端口)) {
    // Started again while running: the browser is sent to the page of the running program.
    模具一一保存默认浏览器打开网址自动跳转文件(文件保存一路径文本, 全局->本地网页网址一文本);
    日志("Kelomi下载已经在运行", "，已打开它的网页", 全局->本地网页网址一文本);
    结束进程(0);
  } else {
    日志("端口", 端口, "已被其他程序占用，没有打开网页；请换一个端口（设置 KELOMI_PORT）后再启动");
  }
  睡眠毫秒(3000);
  日志致命("网页服务器无法监听", 端口一文本);
}
