// The HTTP client on libcurl and the page fetch with three attempts.
//
// A 客户端 is one curl easy handle: the connections it opens are reused by the requests made
// through it (a timeline page and the media of its posts), and nothing else is kept between
// requests (no cookie engine). Every client follows redirects, verifies TLS against the
// system's CA store plus the extra bundle of the settings, and sends names ending in
// ".localhost" to 127.0.0.1. There is no overall time limit: a large video may take long.
// Instead a connection that cannot be made within 30 seconds, or a transfer that moves less
// than one byte a second for two minutes, fails, so a dead connection cannot hold a download
// for ever.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/core.h"
#include "weibo/weibo.h"

struct 客户端 {
  CURL* 句柄 = nullptr;
};

namespace {

std::atomic<int64_t> 连接时限秒{30};
std::atomic<int64_t> 低速时限秒{120};
std::atomic<int64_t> 尝试计数{0};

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

struct 解析网址 {
  std::string 主机;
  std::string 端口;
};

// Parses an address the way the request will use it; false when no request can be made of it.
bool 解析(const std::string& 网址, 解析网址& 结果) {
  CURLU* 句柄 = curl_url();
  if (句柄 == nullptr) return false;
  bool 成功 = false;
  char* 方案 = nullptr;
  char* 主机 = nullptr;
  char* 端口 = nullptr;
  if (curl_url_set(句柄, CURLUPART_URL, 网址.c_str(), 0) == CURLUE_OK &&
      curl_url_get(句柄, CURLUPART_SCHEME, &方案, 0) == CURLUE_OK &&
      curl_url_get(句柄, CURLUPART_HOST, &主机, 0) == CURLUE_OK &&
      curl_url_get(句柄, CURLUPART_PORT, &端口, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::string 方案文本 = 方案;
    成功 = (方案文本 == "https" || 方案文本 == "http") && *主机 != '\0';
    结果.主机 = 主机;
    结果.端口 = 端口;
  }
  curl_free(方案);
  curl_free(主机);
  curl_free(端口);
  curl_url_cleanup(句柄);
  return 成功;
}

bool 是本机名(const std::string& 主机) {
  return 主机 == "localhost" || (主机.size() > 10 && 主机.ends_with(".localhost"));
}

// Per-request settings shared by both kinds of GET; the returned list must outlive the request.
struct 请求设置 {
  curl_slist* 解析表 = nullptr;
  ~请求设置() { curl_slist_free_all(解析表); }
};

bool 准备请求(客户端& 端, const std::string& 网址, const std::string& 用户代理, 请求设置& 设) {
  解析网址 址;
  if (!解析(网址, 址)) return false;
  if (是本机名(址.主机)) {
    std::string 条目 = 址.主机 + ":" + 址.端口 + ":127.0.0.1";
    设.解析表 = curl_slist_append(设.解析表, 条目.c_str());
  }
  CURL* 句 = 端.句柄;
  curl_easy_setopt(句, CURLOPT_URL, 网址.c_str());
  curl_easy_setopt(句, CURLOPT_RESOLVE, 设.解析表);
  curl_easy_setopt(句, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(句, CURLOPT_USERAGENT, 用户代理.empty() ? nullptr : 用户代理.c_str());
  return true;
}

size_t 写入文本(char* 数据, size_t 大小, size_t 个数, void* 目标) {
  static_cast<std::string*>(目标)->append(数据, 大小 * 个数);
  return 大小 * 个数;
}

// The body file is created when the response's body starts (or at its end when it is empty),
// so a request that gets no response leaves no file behind.
struct 文件写入 {
  std::string 路径;
  FILE* 文件 = nullptr;
  bool 打开失败 = false;
  int64_t 字节数 = 0;
  bool 打开() {
    if (文件 == nullptr && !打开失败) {
      文件 = std::fopen(路径.c_str(), "wb");
      打开失败 = 文件 == nullptr;
    }
    return 文件 != nullptr;
  }
  ~文件写入() {
    if (文件 != nullptr) std::fclose(文件);
  }
};

size_t 写入文件(char* 数据, size_t 大小, size_t 个数, void* 目标) {
  auto* 写 = static_cast<文件写入*>(目标);
  size_t 长 = 大小 * 个数;
  if (!写->打开()) return 0;  // curl ends the transfer with a write error
  if (长 > 0 && std::fwrite(数据, 1, 长, 写->文件) != 长) return 0;
  写->字节数 += static_cast<int64_t>(长);
  return 长;
}

long 状态码(CURL* 句) {
  long 码 = 0;
  curl_easy_getinfo(句, CURLINFO_RESPONSE_CODE, &码);
  return 码;
}

}  // namespace

std::unique_ptr<客户端, void (*)(客户端*)> 新建客户端() {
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
  curl_easy_setopt(句, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(句, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(句, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(句, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(句, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(句, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(句, CURLOPT_SSL_CTX_FUNCTION, 加入额外证书);
  curl_easy_setopt(句, CURLOPT_CONNECTTIMEOUT, static_cast<long>(连接时限秒.load()));
  curl_easy_setopt(句, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(句, CURLOPT_LOW_SPEED_TIME, static_cast<long>(低速时限秒.load()));
  // A kept-alive connection that sat idle through a pause may have been closed by the server.
  // This curl gives up after meeting a few such dead connections in one handle, losing the
  // next file; a connection idle for a second or more is therefore never reused.
  curl_easy_setopt(句, CURLOPT_MAXAGE_CONN, 0L);
  return 端;
}

void 设置客户端时限(int64_t 连接秒, int64_t 低速秒) {
  连接时限秒 = 连接秒 > 0 ? 连接秒 : 30;
  低速时限秒 = 低速秒 > 0 ? 低速秒 : 120;
}

网页回应 客户端获取(客户端& 传入客户端, const std::string& 网址, const std::string& 用户代理) {
  网页回应 回应;
  请求设置 设;
  if (传入客户端.句柄 == nullptr || !准备请求(传入客户端, 网址, 用户代理, 设)) return 回应;
  CURL* 句 = 传入客户端.句柄;
  curl_easy_setopt(句, CURLOPT_WRITEFUNCTION, 写入文本);
  curl_easy_setopt(句, CURLOPT_WRITEDATA, &回应.正文);
  CURLcode 结果 = curl_easy_perform(句);
  curl_easy_setopt(句, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(句, CURLOPT_RESOLVE, nullptr);
  回应.状态码 = 状态码(句);
  回应.已发送 = 回应.状态码 != 0;
  回应.读完 = 结果 == CURLE_OK;
  return 回应;
}

文件回应 客户端下载到文件(客户端& 传入客户端, const std::string& 网址, const std::string& 文件路径) {
  文件回应 回应;
  请求设置 设;
  if (传入客户端.句柄 == nullptr || !准备请求(传入客户端, 网址, "", 设)) return 回应;
  CURL* 句 = 传入客户端.句柄;
  文件写入 写{文件路径};
  curl_easy_setopt(句, CURLOPT_WRITEFUNCTION, 写入文件);
  curl_easy_setopt(句, CURLOPT_WRITEDATA, &写);
  CURLcode 结果 = curl_easy_perform(句);
  curl_easy_setopt(句, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(句, CURLOPT_RESOLVE, nullptr);
  回应.状态码 = 状态码(句);
  回应.已发送 = 回应.状态码 != 0;
  if (回应.已发送) 写.打开();  // an empty body still makes its (empty) file
  if (写.文件 != nullptr && std::fflush(写.文件) != 0) 结果 = CURLE_WRITE_ERROR;
  回应.已建文件 = 写.文件 != nullptr;
  回应.字节数 = 写.字节数;
  回应.读完 = 结果 == CURLE_OK && 回应.已建文件;
  return 回应;
}

std::string 模具一一访问网页(const std::string& 传入网址一文本) {
  std::string 浏览器一文本 = 模具一一电脑端随机浏览器();
  for (int 次 = 0; 次 < 3; ++次) {
    ++尝试计数;
    解析网址 址;
    if (!解析(传入网址一文本, 址)) return "";  // no request can be made of it: no further attempt
    客户端指针 端 = 新建客户端();
    网页回应 回应 = 客户端获取(*端, 传入网址一文本, 浏览器一文本);
    if (!回应.已发送 || 回应.状态码 != 200 || !回应.读完) continue;
    return 模具一一网页正文解码(std::move(回应.正文));
  }
  return "";
}

int64_t 访问网页尝试次数() { return 尝试计数.load(); }
