// The HTTP client on libcurl and the page fetch with three attempts.
//
// A 客户端 is one curl easy handle: the connections it opens are reused by the requests made
// through it (a timeline page and the media of its posts). Every client verifies TLS against
// the system's CA store plus the extra bundle of the settings, and sends names ending in
// ".localhost" to 127.0.0.1. Every request carries the one User-Agent of the settings and
// the Accept headers a browser sends with its kind, so the service sees one browser.
//
// Slow servers are dropped: a connection must be made within 30 seconds, a page (or form)
// answer must be whole within 60, and a media transfer fails once it stays below 1 KB a
// second for 30 seconds (a large video may take long, a trickle may not). A thread may set a
// deadline of its own (限时) that every hop keeps to.
//
// Redirects are followed here, a few at most, rather than inside curl: each hop then carries
// the cookies of its own address only (cookies.cpp: https to the service's page hosts), a hop
// to the service's visitor or sign-in pages is not followed but reported as a refusal, and a
// page's hop that leaves https or the service's page hosts, or a media hop that leaves https
// or its media hosts (是媒体网址), is not followed at all. What a
// client may reach is bounded: http and https only, never the local page's own port on a
// loopback address (a service answer must not be able to press the page's buttons), and
// bodies of a sane size.
//
// Proxies: with KELOMI_PROXY set, every request goes through it and no_proxy is not read, so
// nothing of the service can go around it; without it, libcurl reads https_proxy, all_proxy
// and no_proxy itself. A request that fails at its proxy (its name does not resolve, it
// refuses the connection or the tunnel, it wants credentials) says so in its outcome, with
// the proxy named without user or password, so the download can name it rather than the
// service.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "core/core.h"
#include "weibo/internal.h"

struct 客户端 {
  CURL* 句柄 = nullptr;
  bool 随停止中断 = false;
  bool (*中断条件)() = nullptr;     // ends its transfers once it holds
  std::vector<std::string> 附加头;  // further headers of its every request
  bool 已访首页 = false;            // it has asked the site's home page for the token
};

namespace {

std::atomic<int64_t> 连接时限秒{30};
std::atomic<int64_t> 网页时限秒{60};
std::atomic<int64_t> 媒体低速秒{30};
std::atomic<int64_t> 媒体低速字节{1024};
std::atomic<int64_t> 尝试计数{0};

using 时钟 = std::chrono::steady_clock;
thread_local std::optional<时钟::time_point> 本线程期限;  // see 限时

constexpr int 最多跳转 = 5;
constexpr int64_t 媒体上限字节 = int64_t{4} << 30;  // longer than any video the service keeps

void 全局初始化() {
  static std::once_flag 一次;
  std::call_once(一次, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Adds the certificates of the extra CA bundle to the store of the TLS context that curl
// has set up with the system's CA store, so both are trusted.
CURLcode 加入额外证书(CURL*, void* 上下文, void*) {
  const std::string& 证书文件 = 设置().证书文件一路径文本;
  if (证书文件.empty()) return CURLE_OK;
  X509_STORE* 仓库 = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(上下文));
  if (仓库 == nullptr || X509_STORE_load_file(仓库, 证书文件.c_str()) != 1) {
    日志("额外证书文件无法读取", 证书文件);
  }
  return CURLE_OK;
}

std::string 取部分(CURLU* 句柄, CURLUPart 部分, unsigned int 标志 = 0) {
  char* 值 = nullptr;
  if (curl_url_get(句柄, 部分, &值, 标志) != CURLUE_OK) return "";
  std::string 结果 = 值 != nullptr ? 值 : "";
  curl_free(值);
  return 结果;
}

bool 是本机名(const std::string& 主机) {
  return 主机 == "localhost" || (主机.size() > 10 && 主机.ends_with(".localhost"));
}

// True for an address through which a connection reaches this machine's loopback.
bool 是回环地址(std::string_view 地址) {
  if (地址.starts_with("::ffff:")) 地址.remove_prefix(7);
  return 地址.starts_with("127.") || 地址 == "::1" || 地址 == "0.0.0.0" || 地址 == "::";
}

// Refuses, after the connection is made and before anything is sent, to talk to the local
// page: its actions must never be reachable through an address taken from the service.
int 连接前检查(void*, char* 对方地址, char*, int 对方端口, int) {
  if (对方端口 == 设置().端口一整数 && 是回环地址(对方地址)) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

enum class 请求种类 { 网页, 媒体, 表单 };

// Per-request settings shared by every kind; the lists must outlive the request.
struct 请求设置 {
  curl_slist* 解析表 = nullptr;
  curl_slist* 头表 = nullptr;
  ~请求设置() {
    curl_slist_free_all(解析表);
    curl_slist_free_all(头表);
  }
  void 加头(const std::string& 头) { 头表 = curl_slist_append(头表, 头.c_str()); }
};

// The uid in the containerid of a container request ("100505" or "107603" and the uid), or "".
std::string 容器uid(const std::string& 查询) {
  for (const std::string& 对 : 切分(查询, "&")) {
    if (!对.starts_with("containerid=")) continue;
    std::string 值 = 对.substr(12);
    if (值.size() <= 6 || (!值.starts_with("100505") && !值.starts_with("107603"))) return "";
    std::string uid = 值.substr(6);
    return 是uid(uid) ? uid : "";
  }
  return "";
}

bool 是站点接口(const 网址各部& 址) { return 是设置主机(址, 设置().站点主机一文本) && 址.路径.starts_with("/ajax/"); }

bool 是接口路径(const std::string& 路径) {
  return 路径 == "/api/container/getIndex" || 路径.starts_with("/statuses/") || 路径.starts_with("/ajax/");
}

// The uid of an address's "uid=" field (the site's ajax requests), or "".
std::string 查询uid(const std::string& 查询) {
  for (const std::string& 对 : 切分(查询, "&"))
    if (对.starts_with("uid=") && 是uid(std::string_view(对).substr(4))) return 对.substr(4);
  return "";
}

// The headers a browser sends with each kind of request, as the service's own pages make it.
void 加服务请求头(请求种类 种类, const 网址各部& 址, 请求设置& 设) {
  const std::string 移动站 = "https://" + 设置().移动主机一文本 + "/";
  设.加头("Accept-Language: zh-CN,zh;q=0.9,en;q=0.8");
  if (种类 == 请求种类::媒体) {
    const bool 是视频 = 址.路径.ends_with(".mp4") || 址.路径.ends_with(".mov");
    设.加头(是视频 ? "Accept: */*" : "Accept: image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8");
    设.加头("Referer: " + 移动站);
    return;
  }
  if (种类 == 请求种类::表单 || 是接口路径(址.路径)) {
    设.加头(种类 == 请求种类::表单 ? "Accept: */*" : "Accept: application/json, text/plain, */*");
  } else {
    设.加头("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8");
  }
  // The site's own pages ask its ajax interface from the account's page.
  if (是站点接口(址)) {
    const std::string uid = 查询uid(址.查询);
    设.加头("Referer: " + (uid.empty() ? "https://" + 设置().站点主机一文本 + "/" : 主页网址(uid)));
    设.加头("X-Requested-With: XMLHttpRequest");
    return;
  }
  if (址.主机 != 设置主机名(设置().移动主机一文本) || 址.路径 != "/api/container/getIndex") return;
  std::string uid = 容器uid(址.查询);
  设.加头("Referer: " + 移动站 + (uid.empty() ? "" : "u/" + uid));
  设.加头("X-Requested-With: XMLHttpRequest");
  设.加头("MWeibo-Pwa: 1");
}

// The body file is created when the response's body starts (or at its end when it is empty),
// so a request that gets no response leaves no file behind.
struct 文件写入 {
  std::string 路径;
  FILE* 文件 = nullptr;
  bool 打开失败 = false;
  int 错误号 = 0;  // errno of the failed open or write, 0 when none failed
  bool 打开() {
    if (文件 == nullptr && !打开失败) {
      errno = 0;
      文件 = 打开文件(路径, "wb");
      打开失败 = 文件 == nullptr;
      if (打开失败) 错误号 = errno != 0 ? errno : EIO;
    }
    return 文件 != nullptr;
  }
  ~文件写入() {
    if (文件 != nullptr) std::fclose(文件);
  }
};

// Where the body of the answer goes, and what the callbacks of one hop need to know.
struct 接收 {
  客户端* 端 = nullptr;
  std::string* 文本 = nullptr;  // a page body, or
  文件写入* 文件 = nullptr;     // a media body
  int64_t 上限 = 0;
  int64_t 字节数 = 0;
  bool 超限 = false;
  std::string 网址;       // of the current hop, for the cookies it sets
  bool 带Cookie = false;  // the current hop carried cookies
  bool 登出 = false;      // an answer set "SUB=deleted": the service logged the request out
};

// The body of a redirect is not the answer: it is dropped.
bool 是跳转回应(CURL* 句) {
  long 码 = 0;
  char* 去向 = nullptr;
  curl_easy_getinfo(句, CURLINFO_RESPONSE_CODE, &码);
  curl_easy_getinfo(句, CURLINFO_REDIRECT_URL, &去向);
  return 码 >= 300 && 码 <= 399 && 去向 != nullptr;
}

// Makes room for 长 more bytes of a page body, with the JSON parser's padding spare after it,
// so the answer is parsed where it lies. The announced length is reserved at once; a body of
// unknown length grows by doubling. Either way the room never exceeds the limit and the
// padding, so a capped answer costs the limit once.
void 预留正文(接收& 收, size_t 长) {
  std::string& 文本 = *收.文本;
  const size_t 需要 = 文本.size() + 长 + 解析余量字节;
  if (文本.capacity() >= 需要) return;
  const size_t 最多 = static_cast<size_t>(收.上限) + 解析余量字节;
  curl_off_t 宣称 = -1;
  curl_easy_getinfo(收.端->句柄, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &宣称);
  size_t 目标 = std::max(需要, 文本.capacity() * 2);
  if (宣称 > 0 && 文本.empty()) 目标 = std::max(需要, static_cast<size_t>(宣称) + 解析余量字节);
  文本.reserve(std::min(目标, 最多));
}

size_t 写入正文(char* 数据, size_t 大小, size_t 个数, void* 目标) {
  auto* 收 = static_cast<接收*>(目标);
  size_t 长 = 大小 * 个数;
  if (是跳转回应(收->端->句柄)) return 长;
  if (收->字节数 + static_cast<int64_t>(长) > 收->上限) {
    收->超限 = true;
    return 0;  // curl ends the transfer with a write error
  }
  if (收->文件 != nullptr) {
    if (!收->文件->打开()) return 0;
    if (长 > 0 && std::fwrite(数据, 1, 长, 收->文件->文件) != 长) {
      收->文件->错误号 = errno != 0 ? errno : EIO;
      return 0;
    }
  } else {
    预留正文(*收, 长);
    收->文本->append(数据, 长);
  }
  收->字节数 += static_cast<int64_t>(长);
  return 长;
}

// Hands every Set-Cookie header of the hop to the cookie store (which keeps only those of
// the service's page hosts).
size_t 读取头(char* 数据, size_t 大小, size_t 个数, void* 目标) {
  auto* 收 = static_cast<接收*>(目标);
  std::string_view 行(数据, 大小 * 个数);
  constexpr std::string_view 名 = "set-cookie:";
  if (行.size() > 名.size()) {
    bool 是 = true;
    for (size_t i = 0; i < 名.size() && 是; ++i) 是 = (行[i] | 0x20) == 名[i];
    if (是) {
      const std::string 值 = 去空白(行.substr(名.size()));
      if (值.starts_with("SUB=deleted") && (值.size() == 11 || 值[11] == ';' || 值[11] == ' ')) 收->登出 = true;
      记下SetCookie(收->网址, 值);
    }
  }
  return 大小 * 个数;
}

// Ends a transfer of a download task's client soon after the stop flag is set.
int 传输进度(void* 目标, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* 收 = static_cast<接收*>(目标);
  if (收->端->中断条件 != nullptr && 收->端->中断条件()) return 1;
  return 收->端->随停止中断 && 取文本(&记录::停止下载一文本) == "停止" ? 1 : 0;
}

long 状态码(CURL* 句) {
  long 码 = 0;
  curl_easy_getinfo(句, CURLINFO_RESPONSE_CODE, &码);
  return 码;
}

// The time limit of a hop in milliseconds (0: none): its kind's, or what is left before the
// thread's deadline when that is sooner.
int64_t 一跳时限毫秒(请求种类 种类) {
  int64_t 毫秒 = 种类 == 请求种类::媒体 ? 0 : 网页时限秒.load() * 1000;
  int64_t 剩余 = 限时::剩余毫秒();
  if (剩余 < 0) return 毫秒;
  剩余 = std::max<int64_t>(剩余, 1);  // 0 would mean no limit at all
  return 毫秒 == 0 ? 剩余 : std::min(毫秒, 剩余);
}

// Sets up one hop of a request; false when no request can be made of the address or no
// time is left for it.
bool 准备一跳(客户端& 端, const std::string& 网址, 请求种类 种类, 请求设置& 设, 接收& 收) {
  网址各部 址;
  if (!拆分网址(网址, 址) || 限时::已过()) return false;
  if (是本机名(址.主机)) 设.解析表 = curl_slist_append(设.解析表, (址.主机 + ":" + 址.端口 + ":127.0.0.1").c_str());
  加服务请求头(种类, 址, 设);
  // The site's ajax interface wants its XSRF-TOKEN cookie repeated as a header.
  if (种类 != 请求种类::媒体 && 是站点接口(址)) {
    if (std::string 令牌 = 请求Cookie值(网址, "XSRF-TOKEN"); !令牌.empty()) 设.加头("X-XSRF-TOKEN: " + 令牌);
  }
  for (const std::string& 头 : 端.附加头) 设.加头(头);
  std::string 饼干 = Cookie请求头(网址);
  收.网址 = 网址;
  收.带Cookie = !饼干.empty();
  CURL* 句 = 端.句柄;
  curl_easy_setopt(句, CURLOPT_URL, 网址.c_str());
  curl_easy_setopt(句, CURLOPT_RESOLVE, 设.解析表);
  curl_easy_setopt(句, CURLOPT_HTTPHEADER, 设.头表);
  curl_easy_setopt(句, CURLOPT_COOKIE, 饼干.empty() ? nullptr : 饼干.c_str());
  curl_easy_setopt(句, CURLOPT_USERAGENT, 设置().用户代理一文本.c_str());
  curl_easy_setopt(句, CURLOPT_TIMEOUT_MS, static_cast<long>(一跳时限毫秒(种类)));
  const bool 是媒体 = 种类 == 请求种类::媒体;
  curl_easy_setopt(句, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(是媒体 ? 媒体低速字节.load() : 1));
  curl_easy_setopt(句, CURLOPT_LOW_SPEED_TIME, static_cast<long>(是媒体 ? 媒体低速秒.load() : 网页时限秒.load()));
  // A body announced longer than the cap is refused before its first byte.
  curl_easy_setopt(句, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(收.上限));
  curl_easy_setopt(句, CURLOPT_WRITEFUNCTION, 写入正文);
  curl_easy_setopt(句, CURLOPT_WRITEDATA, &收);
  curl_easy_setopt(句, CURLOPT_HEADERFUNCTION, 读取头);
  curl_easy_setopt(句, CURLOPT_HEADERDATA, &收);
  curl_easy_setopt(句, CURLOPT_XFERINFOFUNCTION, 传输进度);
  curl_easy_setopt(句, CURLOPT_XFERINFODATA, &收);
  curl_easy_setopt(句, CURLOPT_NOPROGRESS, 0L);
  return true;
}

// Clears what pointed into the hop's lists and buffers, which end with it.
void 收尾一跳(CURL* 句) {
  curl_easy_setopt(句, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(句, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(句, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(句, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(句, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(句, CURLOPT_NOPROGRESS, 1L);
}

// What went wrong with a transfer into a file: a write's own error first, then curl's.
传输问题 传输问题于(CURLcode 结果, int 错误号, bool 被拦截) {
  if (错误号 == ENOSPC) return 传输问题::磁盘已满;
  if (错误号 != 0) return 传输问题::写入失败;
  if (被拦截) return 传输问题::跳转被拒;
  switch (结果) {
    case CURLE_OPERATION_TIMEDOUT:
      return 传输问题::超时;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return 传输问题::连不上;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return 传输问题::跳转被拒;
    case CURLE_WRITE_ERROR:
      return 传输问题::写入失败;
    default:
      return 传输问题::其他;
  }
}

// The value of the first of the environment variables that is set and not empty, and its name.
std::pair<std::string, std::string> 首个环境值(std::initializer_list<const char*> 名称) {
  for (const char* 名 : 名称) {
    const char* 值 = std::getenv(名);
    if (值 != nullptr && *值 != '\0') return {名, 值};
  }
  return {"", ""};
}

// True when no_proxy (or NO_PROXY) names the host: "*", the host itself, or a domain above it.
bool 环境免代理(std::string 主机) {
  if (主机.starts_with("[") && 主机.ends_with("]")) 主机 = 主机.substr(1, 主机.size() - 2);
  if (主机.ends_with(".")) 主机.pop_back();
  for (std::string 项 : 切分(全部替换(首个环境值({"no_proxy", "NO_PROXY"}).second, " ", ","), ",")) {
    项 = 小写(去空白(项));
    if (项 == "*") return true;
    if (项.starts_with(".")) 项.erase(0, 1);
    if (项.empty()) continue;
    if (主机 == 项 || (主机.size() > 项.size() && 主机.ends_with("." + 项))) return true;
  }
  return false;
}

// The proxy a request to the address goes through, named without user or password; "" for
// none. Without KELOMI_PROXY this is the environment's, chosen as libcurl chooses it.
std::string 所用代理(const std::string& 网址) {
  if (!设置().代理一网址.empty()) return 设置().代理名称一文本;
  网址各部 址;
  if (!拆分网址(网址, 址) || 环境免代理(址.主机)) return "";
  auto [变量, 值] = 址.方案 == "https" ? 首个环境值({"https_proxy", "HTTPS_PROXY"}) : 首个环境值({"http_proxy"});
  if (值.empty()) std::tie(变量, 值) = 首个环境值({"all_proxy", "ALL_PROXY"});
  if (值.empty()) return "";
  std::string 名称;
  if (读代理地址(值.find("://") == std::string::npos ? "http://" + 值 : 值, 名称)) return 名称;
  return 变量;  // an address this program cannot take apart is named by its variable
}

// True when a request to the address goes through the proxy of that name in a CONNECT tunnel:
// an HTTP(S) proxy and an https address.
bool 经隧道(const std::string& 代理名称, const std::string& 网址) {
  return (代理名称.starts_with("http://") || 代理名称.starts_with("https://")) && 网址.starts_with("https://");
}

// Whether a request that ended so failed at its proxy (when it went through one). 隧道: the
// proxy is an HTTP(S) one and the address https, so the request began with a CONNECT.
代理问题 代理问题于(CURL* 句, CURLcode 结果, bool 隧道) {
  long 连接码 = 0;
  curl_easy_getinfo(句, CURLINFO_HTTP_CONNECTCODE, &连接码);
  if (连接码 == 407 || 状态码(句) == 407) return 代理问题::要验证;
  // The proxy answered the CONNECT: with 2xx it tunnelled and what failed lies beyond it; with
  // anything else (a redirect, an error status) it opened no tunnel.
  if (连接码 != 0) return 连接码 / 100 == 2 ? 代理问题::无 : 代理问题::连不上;
  if (结果 == CURLE_COULDNT_RESOLVE_PROXY || 结果 == CURLE_COULDNT_CONNECT) return 代理问题::连不上;
  if (结果 == CURLE_PROXY) {
    long 细节 = 0;
    curl_easy_getinfo(句, CURLINFO_PROXY_ERROR, &细节);
    const bool 凭据被拒 = 细节 == CURLPX_NO_AUTH || 细节 == CURLPX_USER_REJECTED || 细节 == CURLPX_SEND_AUTH ||
                          细节 == CURLPX_RECV_AUTH || 细节 == CURLPX_LONG_USER || 细节 == CURLPX_LONG_PASSWD;
    return 凭据被拒 ? 代理问题::要验证 : 代理问题::连不上;
  }
  // A CONNECT on a new connection that got no answer at all: the proxy closed or broke off
  // before it tunnelled (on a kept connection the tunnel was made before, and no CONNECT went).
  long 新连接 = 0;
  curl_easy_getinfo(句, CURLINFO_NUM_CONNECTS, &新连接);
  if (隧道 && 新连接 > 0 && 结果 != CURLE_ABORTED_BY_CALLBACK) return 代理问题::连不上;
  return 代理问题::无;
}

struct 发送结果 {
  long 状态码 = 0;
  CURLcode 结果 = CURLE_COULDNT_CONNECT;
  std::string 拦截网址;   // a redirect to the visitor or sign-in pages, not followed
  std::string 去向;       // a redirect not followed because the caller follows them itself
  bool 带Cookie = false;  // the last hop carried cookies
  代理问题 代理 = 代理问题::无;
  std::string 代理名称;  // the proxy the failed hop went through
};

// True for the path of one of the service's sign-in pages, where it sends visitors away from
// what only users see.
bool 是登录路径(const std::string& 路径) {
  return 路径.find("/signin") != std::string::npos || 路径.ends_with("/login.php");
}

bool 是登录页(const std::string& 网址) {
  网址各部 址;
  return 拆分网址(网址, 址) && 是登录路径(址.路径);
}

// True for the service's visitor and sign-in pages, where it sends clients without cookies.
bool 是访客或登录页(const std::string& 网址) {
  网址各部 址;
  return 拆分网址(网址, 址) && (址.路径.starts_with("/visitor/") || 是登录路径(址.路径));
}

// Sends a request and follows its redirects by hand; a POST becomes a GET after the first hop.
// With 跟随 false, a redirect is not followed: its address is handed back in 去向.
发送结果 发送(客户端& 端, std::string 网址, 请求种类 种类, const std::string& 表单, 接收& 收, bool 跟随 = true) {
  发送结果 果;
  CURL* 句 = 端.句柄;
  for (int 跳 = 0;; ++跳) {
    请求设置 设;
    网址各部 去处;
    // A page's hop stays on the service's page hosts, a media hop on its media hosts.
    if (跳 > 0 && !(拆分网址(网址, 去处) && (种类 == 请求种类::媒体 ? 是媒体网址(去处) : 是服务网页地址(去处)))) {
      日志("跳转去处不是微博服务的地址，没有跟随 ：", 网址);
      果.结果 = CURLE_UNSUPPORTED_PROTOCOL;
      return 果;
    }
    if (!准备一跳(端, 网址, 种类, 设, 收)) {
      if (跳 > 0) 果.结果 = CURLE_UNSUPPORTED_PROTOCOL;  // a redirect to an address we do not follow
      return 果;
    }
    if (种类 == 请求种类::表单 && 跳 == 0) {
      curl_easy_setopt(句, CURLOPT_COPYPOSTFIELDS, 表单.c_str());
    } else {
      curl_easy_setopt(句, CURLOPT_HTTPGET, 1L);
    }
    果.结果 = curl_easy_perform(句);
    果.状态码 = 状态码(句);
    果.带Cookie = 收.带Cookie;
    char* 去向指针 = nullptr;
    curl_easy_getinfo(句, CURLINFO_REDIRECT_URL, &去向指针);
    std::string 去向 = 去向指针 != nullptr ? 去向指针 : "";
    收尾一跳(句);
    保存服务Cookie若有变化();
    if (std::string 代理 = 果.结果 == CURLE_OK && 果.状态码 != 407 ? "" : 所用代理(网址);
        !代理.empty() && (果.代理 = 代理问题于(句, 果.结果, 经隧道(代理, 网址))) != 代理问题::无) {
      日志("代理没有转达请求 ：", 代理, curl_easy_strerror(果.结果));
      果.代理名称 = std::move(代理);
      return 果;
    }
    if (果.结果 != CURLE_OK || 果.状态码 < 300 || 果.状态码 > 399 || 去向.empty()) return 果;
    if (!跟随) {
      果.去向 = 去向;
      return 果;
    }
    if (是访客或登录页(去向)) {
      果.拦截网址 = 去向;
      return 果;
    }
    if (跳 >= 最多跳转) {
      果.结果 = CURLE_TOO_MANY_REDIRECTS;
      return 果;
    }
    网址 = 去向;
  }
}

网页回应 取网页(客户端& 端, const std::string& 网址, 请求种类 种类, const std::string& 表单,
                int64_t 上限字节 = 网页上限字节, bool 跟随 = true) {
  网页回应 回应;
  if (端.句柄 == nullptr) return 回应;
  接收 收;
  收.端 = &端;
  收.文本 = &回应.正文;
  收.上限 = 上限字节;
  发送结果 果 = 发送(端, 网址, 种类, 表单, 收, 跟随);
  回应.状态码 = 果.状态码;
  回应.已发送 = 果.状态码 != 0;
  回应.跳转去向 = std::move(果.去向);
  回应.读完 = 果.结果 == CURLE_OK;
  回应.登出 = 收.登出;
  回应.代理 = 果.代理;
  回应.代理名称 = 果.代理名称;
  if (收.超限) 日志("网页过大，已放弃 ：", 网址);
  if (果.结果 == CURLE_OPERATION_TIMEDOUT) 日志("网页没有及时读完，已放弃 ：", 网址);
  回应.拒绝 = 回应.已发送 ? 判断拒绝(果.状态码, 回应.正文, 果.拦截网址) : 拒绝种类::无;
  // Servers answer 400 or 431 to a Cookie header they find too large: refused for its cookies.
  回应.Cookie过大 = 果.带Cookie && (果.状态码 == 400 || 果.状态码 == 431);
  if (回应.Cookie过大) 回应.拒绝 = 拒绝种类::要Cookie;
  return 回应;
}

}  // namespace

namespace {

bool 是小写字母(char 字) { return 字 >= 'a' && 字 <= 'z'; }
bool 是数字(char 字) { return 字 >= '0' && 字 <= '9'; }
bool 是十六进制(char 字) { return 是数字(字) || (字 >= 'a' && 字 <= 'f') || (字 >= 'A' && 字 <= 'F'); }
// The characters a path or a query may hold as they are, with nothing to encode or normalize.
bool 是平常字符(char 字) {
  return 是小写字母(字) || (字 >= 'A' && 字 <= 'Z') || 是数字(字) ||
         std::string_view("-._~!$&'()*+,;=:@/").find(字) != std::string_view::npos;
}

// A host of lower-case labels of letters, digits and hyphens, the last starting with a letter
// (so that no form of an IPv4 number, which libcurl rewrites, is one).
bool 是平常主机(std::string_view 主机) {
  if (主机.empty() || 主机.size() > 253) return false;
  size_t 起 = 0;
  while (true) {
    const size_t 点 = 主机.find('.', 起);
    const std::string_view 段 = 主机.substr(起, 点 == std::string_view::npos ? std::string_view::npos : 点 - 起);
    if (段.empty()) return false;
    for (char 字 : 段)
      if (!是小写字母(字) && !是数字(字) && 字 != '-') return false;
    if (点 == std::string_view::npos) return 是小写字母(段[0]);
    起 = 点 + 1;
  }
}

// Takes apart an address of the plain form the service writes media addresses in: "http://" or
// "https://", a plain host, a port of digits or none, a path of plain characters with no
// segment starting with a dot, a query of plain characters and "%XX" escapes, no fragment.
// False for any other form, which libcurl's parser then takes; on the plain form both give the
// same parts, without the parser's allocations for every address of a page.
bool 拆分平常网址(std::string_view 网址, 网址各部& 结果) {
  std::string_view 方案;
  if (网址.starts_with("https://"))
    方案 = "https";
  else if (网址.starts_with("http://"))
    方案 = "http";
  else
    return false;
  std::string_view 余 = 网址.substr(方案.size() + 3);
  const size_t 主机尾 = std::min(余.find_first_of(":/?"), 余.size());
  const std::string_view 主机 = 余.substr(0, 主机尾);
  if (!是平常主机(主机)) return false;
  余.remove_prefix(主机尾);
  std::string_view 端口 = 方案 == "https" ? "443" : "80";
  if (余.starts_with(':')) {
    const size_t 尾 = std::min(余.find_first_of("/?", 1), 余.size());
    端口 = 余.substr(1, 尾 - 1);
    if (端口.empty() || 端口.size() > 5 || 端口[0] == '0' || !std::all_of(端口.begin(), 端口.end(), 是数字) ||
        std::stoi(std::string(端口)) > 65535)
      return false;
    余.remove_prefix(尾);
  }
  if (!余.empty() && 余[0] != '/') return false;
  const size_t 问号 = std::min(余.find('?'), 余.size());
  const std::string_view 路径 = 余.substr(0, 问号);
  if (!std::all_of(路径.begin(), 路径.end(), 是平常字符) || 路径.find("/.") != std::string_view::npos) return false;
  const std::string_view 查询 = 问号 < 余.size() ? 余.substr(问号 + 1) : std::string_view();
  for (size_t i = 0; i < 查询.size(); ++i) {
    if (查询[i] == '%') {
      if (i + 2 >= 查询.size() || !是十六进制(查询[i + 1]) || !是十六进制(查询[i + 2])) return false;
      i += 2;
    } else if (!是平常字符(查询[i]) && 查询[i] != '?') {
      return false;
    }
  }
  结果.方案 = 方案;
  结果.主机 = 主机;
  结果.端口 = 端口;
  结果.路径 = 路径.empty() ? "/" : std::string(路径);
  结果.查询 = 查询;
  return true;
}

}  // namespace

bool 拆分网址(const std::string& 网址, 网址各部& 结果) {
  return 拆分平常网址(网址, 结果) || 拆分网址经解析器(网址, 结果);
}

bool 拆分网址经解析器(const std::string& 网址, 网址各部& 结果) {
  CURLU* 句柄 = curl_url();
  if (句柄 == nullptr) return false;
  bool 成功 = curl_url_set(句柄, CURLUPART_URL, 网址.c_str(), 0) == CURLUE_OK;
  结果.方案 = 成功 ? 取部分(句柄, CURLUPART_SCHEME) : "";
  结果.主机 = 成功 ? 小写(取部分(句柄, CURLUPART_HOST)) : "";
  结果.端口 = 成功 ? 取部分(句柄, CURLUPART_PORT, CURLU_DEFAULT_PORT) : "";
  结果.路径 = 成功 ? 取部分(句柄, CURLUPART_PATH) : "";
  结果.查询 = 成功 ? 取部分(句柄, CURLUPART_QUERY) : "";
  curl_url_cleanup(句柄);
  return 成功 && (结果.方案 == "https" || 结果.方案 == "http") && !结果.主机.empty() && !结果.端口.empty();
}

std::string 网址主机名(const std::string& 网址) {
  网址各部 址;
  return 拆分网址(网址, 址) ? 址.主机 : "";
}

bool 是设置主机(const 网址各部& 址, const std::string& 设置值) {
  return 址.主机 == 设置主机名(设置值) && 址.端口 == 设置端口(设置值);
}

bool 是服务网页地址(const 网址各部& 址) {
  const 程序设置& 设 = 设置();
  return 址.方案 == "https" && (是设置主机(址, 设.站点主机一文本) || 是设置主机(址, 设.移动主机一文本) ||
                                是设置主机(址, 设.访客主机一文本) || 是设置主机(址, 设.通行证主机一文本));
}

namespace {

// The last two labels of a host name ("weibo.cn" of "passport.weibo.cn"), the name itself
// when it has fewer.
std::string_view 末两段(std::string_view 主机) {
  size_t 点 = 主机.rfind('.');
  if (点 == std::string_view::npos || 点 == 0) return 主机;
  size_t 前点 = 主机.rfind('.', 点 - 1);
  return 前点 == std::string_view::npos ? 主机 : 主机.substr(前点 + 1);
}

}  // namespace

bool 是登录跳转地址(const 网址各部& 址) {
  if (址.方案 != "https") return false;
  const 程序设置& 设 = 设置();
  for (const std::string* 设置值 : {&设.站点主机一文本, &设.移动主机一文本, &设.通行证主机一文本, &设.登录主机一文本}) {
    const std::string 主机 = 设置主机名(*设置值);
    if (主机.find('.') != std::string::npos && 域匹配(址.主机, std::string(末两段(主机))) &&
        址.端口 == 设置端口(*设置值))
      return true;
  }
  return false;
}

std::string 设置端口(const std::string& 设置值) {
  size_t 起 = 设置值.starts_with("[") ? 设置值.find(']') : 0;
  size_t 冒号 = 起 == std::string::npos ? std::string::npos : 设置值.find(':', 起);
  return 冒号 == std::string::npos ? "443" : 设置值.substr(冒号 + 1);
}

限时::限时(int64_t 毫秒) { 本线程期限 = 时钟::now() + std::chrono::milliseconds(毫秒); }

限时::~限时() { 本线程期限.reset(); }

bool 限时::已过() { return 本线程期限.has_value() && 时钟::now() >= *本线程期限; }

int64_t 限时::剩余毫秒() {
  if (!本线程期限.has_value()) return -1;
  auto 剩 = std::chrono::duration_cast<std::chrono::milliseconds>(*本线程期限 - 时钟::now()).count();
  return std::max<int64_t>(剩, 0);
}

std::string 设置主机名(const std::string& 设置值) {
  return 小写(设置值.starts_with("[") ? 设置值.substr(0, 设置值.find(']') + 1) : 设置值.substr(0, 设置值.find(':')));
}

客户端指针 新建客户端() {
  全局初始化();
  auto 释放 = [](客户端* 端) {
    if (端 != nullptr) curl_easy_cleanup(端->句柄);
    delete 端;
  };
  客户端指针 端(new 客户端, 释放);
  CURL* 句 = curl_easy_init();
  端->句柄 = 句;
  if (句 == nullptr) return 端;
  curl_easy_setopt(句, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(句, CURLOPT_FOLLOWLOCATION, 0L);  // followed by hand, see 发送
  curl_easy_setopt(句, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(句, CURLOPT_PREREQFUNCTION, 连接前检查);
  curl_easy_setopt(句, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(句, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(句, CURLOPT_SSL_CTX_FUNCTION, 加入额外证书);
#ifdef _WIN32
  curl_easy_setopt(句, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));        // the system's store
  curl_easy_setopt(句, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));  // an https proxy's too
#endif
  curl_easy_setopt(句, CURLOPT_CONNECTTIMEOUT, static_cast<long>(连接时限秒.load()));
  // Without KELOMI_PROXY nothing is set: libcurl then reads the proxy variables itself.
  if (!设置().代理一网址.empty()) {
    curl_easy_setopt(句, CURLOPT_PROXY, 设置().代理一网址.c_str());
    curl_easy_setopt(句, CURLOPT_NOPROXY, "");  // no_proxy must not send the service around it
  }
  // A kept-alive connection that sat idle through a pause may have been closed by the server.
  // This curl gives up after meeting a few such dead connections in one handle, losing the
  // next file; a connection idle for a second or more is therefore never reused.
  curl_easy_setopt(句, CURLOPT_MAXAGE_CONN, 0L);
  return 端;
}

void 随停止中断(客户端& 传入客户端) { 传入客户端.随停止中断 = true; }

void 随条件中断(客户端& 传入客户端, bool (*条件)()) { 传入客户端.中断条件 = 条件; }

void 加请求头(客户端& 传入客户端, const std::string& 头) { 传入客户端.附加头.push_back(头); }

void 设置客户端时限(const 客户端时限& 时限) {
  连接时限秒 = 时限.连接秒 > 0 ? 时限.连接秒 : 30;
  网页时限秒 = 时限.网页秒 > 0 ? 时限.网页秒 : 60;
  媒体低速秒 = 时限.媒体低速秒 > 0 ? 时限.媒体低速秒 : 30;
  媒体低速字节 = 时限.媒体低速字节 > 0 ? 时限.媒体低速字节 : 1024;
}

拒绝种类 判断拒绝(long 状态码, const std::string& 正文, const std::string& 跳转网址) {
  if (状态码 == 418 || 状态码 == 429) return 拒绝种类::太频繁;
  if (!跳转网址.empty()) return 是登录页(跳转网址) ? 拒绝种类::登录墙 : 拒绝种类::要Cookie;
  if (状态码 == 432) return 拒绝种类::要Cookie;
  // The login wall: what the service shows only to a logged-in user. A post's text cannot hold
  // the interface's refusal: the quotes inside a JSON text are escaped.
  if (状态码 == 403 && 正文.find("请登录后使用") != std::string::npos) return 拒绝种类::登录墙;
  if (正文.find("{\"ok\":-100") != std::string::npos || 去空白(正文) == "{}") return 拒绝种类::登录墙;
  return 拒绝种类::无;
}

网页回应 客户端获取一次(客户端& 传入客户端, const std::string& 网址) {
  return 取网页(传入客户端, 网址, 请求种类::网页, "");
}

网页回应 客户端获取一跳(客户端& 传入客户端, const std::string& 网址) {
  return 取网页(传入客户端, 网址, 请求种类::网页, "", 网页上限字节, false);
}

namespace {

// Asks the site's home page, which sets its XSRF-TOKEN (and the cookies its pages want); what
// it answers is not read.
void 访问站点首页(客户端& 端) {
  端.已访首页 = true;
  取网页(端, "https://" + 设置().站点主机一文本 + "/", 请求种类::网页, "");
}

// True when the site's ajax interface turned a visitor away: a refusal, or a bare 403.
bool 站点拒绝访客(const 网页回应& 回应) {
  return 回应.拒绝 != 拒绝种类::太频繁 && (回应.拒绝 != 拒绝种类::无 || 回应.状态码 == 403);
}

}  // namespace

网页回应 客户端获取(客户端& 传入客户端, const std::string& 网址, int64_t 上限字节) {
  网址各部 址;
  const bool 站点接口 = 拆分网址(网址, 址) && 是站点接口(址);
  const bool 带登录 = 带登录Cookie(网址);
  const bool 作为访客 = 站点接口 && !带登录;
  // Without the site's token its ajax interface answers 403: the home page sets it.
  if (站点接口 && !传入客户端.已访首页 && 请求Cookie值(网址, "XSRF-TOKEN").empty()) 访问站点首页(传入客户端);
  int64_t 代数 = 访客Cookie代数();
  网页回应 回应 = 取网页(传入客户端, 网址, 请求种类::网页, "", 上限字节);
  std::optional<访客门> 试过;  // the door whose handshake this request ran
  bool 有门可开 = false;       // the last handshake it ran succeeded
  auto 开门再问 = [&](访客门 门) {
    试过 = 门;
    有门可开 = 更新访客Cookie(代数, 门);
    if (!有门可开) return;
    回应 = 取网页(传入客户端, 网址, 请求种类::网页, "", 上限字节);
  };
  if (回应.拒绝 == 拒绝种类::要Cookie) {
    if (回应.Cookie过大) {
      日志("Cookie请求头被拒绝，已清除访客Cookie");
      清除访客Cookie();
      代数 = 访客Cookie代数();
    }
    开门再问(站点接口 ? 站点访客门() : 访客门::移动);
  }
  if (作为访客 && 站点拒绝访客(回应)) {
    // The site refuses a visitor all the same: once more after its home page, then through
    // its own visitor door (unless this request has just been through it).
    访问站点首页(传入客户端);
    代数 = 访客Cookie代数();
    回应 = 取网页(传入客户端, 网址, 请求种类::网页, "", 上限字节);
    if (站点拒绝访客(回应) && 试过 != 访客门::桌面) 开门再问(访客门::桌面);
  }
  const bool 仍被拒 = 站点接口 ? 站点拒绝访客(回应) : 回应.拒绝 == 拒绝种类::要Cookie;
  回应.游客被拒 = 试过.has_value() && !有门可开 && 仍被拒 && !带登录;
  return 回应;
}

网页回应 客户端提交表单(客户端& 传入客户端, const std::string& 网址, const std::string& 表单) {
  return 取网页(传入客户端, 网址, 请求种类::表单, 表单);
}

文件回应 客户端下载到文件(客户端& 传入客户端, const std::string& 网址, const std::string& 文件路径, int64_t 上限字节) {
  文件回应 回应;
  if (传入客户端.句柄 == nullptr) return 回应;
  文件写入 写{文件路径};
  接收 收;
  收.端 = &传入客户端;
  收.文件 = &写;
  收.上限 = std::min(上限字节, 媒体上限字节);
  发送结果 果 = 发送(传入客户端, 网址, 请求种类::媒体, "", 收);
  CURLcode 结果 = 果.结果;
  回应.超限 = 收.超限 || 结果 == CURLE_FILESIZE_EXCEEDED;
  if (回应.超限) 日志("文件超过上限，已放弃 ：", 网址);
  char* 类型 = nullptr;
  if (curl_easy_getinfo(传入客户端.句柄, CURLINFO_CONTENT_TYPE, &类型) == CURLE_OK && 类型 != nullptr)
    回应.类型 = 小写(类型);
  回应.状态码 = 果.状态码;
  回应.已发送 = 回应.状态码 != 0;
  if (回应.已发送) 写.打开();  // an empty body still makes its (empty) file
  if (写.文件 != nullptr && std::fflush(写.文件) != 0) {
    写.错误号 = errno != 0 ? errno : EIO;
    结果 = CURLE_WRITE_ERROR;
  }
  回应.已建文件 = 写.文件 != nullptr;
  回应.字节数 = 收.字节数;
  回应.读完 = 结果 == CURLE_OK && 回应.已建文件 && 果.拦截网址.empty();
  if (!回应.读完 && !回应.超限) 回应.问题 = 传输问题于(结果, 写.错误号, !果.拦截网址.empty());
  回应.代理 = 果.代理;
  回应.代理名称 = 果.代理名称;
  if (回应.代理 != 代理问题::无) 回应.问题 = 传输问题::连不上;
  return 回应;
}

网页结果 访问服务网页(const std::string& 传入网址一文本) {
  for (int 次 = 0; 次 < 3 && !限时::已过(); ++次) {
    ++尝试计数;
    网址各部 址;
    if (!拆分网址(传入网址一文本, 址)) return {};  // no request can be made of it: no further attempt
    客户端指针 端 = 新建客户端();
    网页回应 回应 = 客户端获取(*端, 传入网址一文本);
    if (回应.拒绝 != 拒绝种类::无) return {"", true};  // asking again at once would not help
    if (!回应.已发送 || 回应.状态码 != 200 || !回应.读完) continue;
    return {模具一一网页正文解码(std::move(回应.正文)), false};
  }
  return {};
}

std::string 模具一一访问网页(const std::string& 传入网址一文本) { return 访问服务网页(传入网址一文本).文本; }

int64_t 访问网页尝试次数() { return 尝试计数.load(); }
