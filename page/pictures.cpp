// The pictures of the library rows and of a lookup's profile card, served through the page's
// own server. The service's picture servers refuse a page on localhost (its Referer is
// another site's) and media requests without the service's own Referer, so the page points
// its <img> elements at "/tupian?u=<address>" and the program fetches the picture itself.
//
// DESIGN. Only https addresses on the image host (and its port) are fetched: anything else is
// 404, so the address cannot be used to reach loopback, the page itself or another site. A
// fetched picture is kept in 图片缓存/ beside the library, named by the SHA-256 of its address,
// written under a temporary name and renamed into place whole; the cache is held below its
// size cap by removing the oldest files first, never one being written or the one just
// written. A picture is served from the bytes read, so a trim meanwhile cannot turn it into a
// placeholder.
//
// The proxy must never hold the page: at most a few fetches run at once, each within a total
// deadline and under the 20 MB cap (checked as the body arrives); a few more requests may wait
// a few seconds for a fetch slot; any further one gets the placeholder at once. So picture
// requests occupy a handful of the server's workers at most, whatever the image host does.
// Every redirect hop is checked as the first address was (by the client), and only an answer
// that is an image by its type and by its first bytes is served or kept, never JSON or HTML.
// A picture that cannot be fetched gets a small placeholder (not kept), so the page shows a
// grey box instead of a broken image.
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <tuple>

#include "core/core.h"
#include "page/internal.h"
#include "weibo/weibo.h"

namespace {

constexpr int 同时最多 = 4;                          // fetches at once
constexpr int 最多等候 = 8;                          // requests waiting for a fetch slot
constexpr int64_t 等候毫秒 = 3000;                   // how long one waits at most
constexpr int64_t 取图时限毫秒 = 15000;              // a fetch's whole time, its redirects included
constexpr int64_t 单张上限字节 = int64_t{20} << 20;  // far above any profile or row picture

const char* const 占位图 =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"400\" viewBox=\"0 0 300 400\">"
    "<rect width=\"300\" height=\"400\" fill=\"#d8d2c6\"/><text x=\"150\" y=\"205\" font-size=\"28\" "
    "text-anchor=\"middle\" fill=\"#8a8274\">&#215;</text></svg>";

// Counts the fetches under way and the requests waiting for one to end.
struct 取图名额 {
  std::mutex 锁;
  std::condition_variable 有空;
  int 在取 = 0;
  int 在等 = 0;
};
取图名额& 名额() {
  static 取图名额 实例;
  return 实例;
}

// A fetch slot: taken at once when one is free, else after a wait of at most 等候毫秒 behind
// at most 最多等候 others; 有 is false when none came.
struct 名额守卫 {
  bool 有 = false;
  名额守卫() {
    取图名额& 额 = 名额();
    std::unique_lock<std::mutex> 守(额.锁);
    if (额.在取 >= 同时最多) {
      if (额.在等 >= 最多等候) return;
      ++额.在等;
      有 = 额.有空.wait_for(守, std::chrono::milliseconds(等候毫秒), [&] { return 额.在取 < 同时最多; });
      --额.在等;
      if (!有) return;
    }
    有 = true;
    ++额.在取;
  }
  ~名额守卫() {
    if (!有) return;
    {
      std::lock_guard<std::mutex> 守(名额().锁);
      --名额().在取;
    }
    名额().有空.notify_one();
  }
  名额守卫(const 名额守卫&) = delete;
  名额守卫& operator=(const 名额守卫&) = delete;
};

std::mutex 修剪锁;  // one trim of the cache at a time
std::atomic<int64_t> 临时序号{0};

std::string 缓存目录() { return 全局->当前目录一路径文本 + "/图片缓存"; }

// The cache file's name: the address's SHA-256 in hex.
std::string 缓存名(const std::string& 网址) {
  unsigned char 摘要[EVP_MAX_MD_SIZE];
  unsigned int 长 = 0;
  EVP_Digest(网址.data(), 网址.size(), 摘要, &长, EVP_sha256(), nullptr);
  static const char* const 十六进制 = "0123456789abcdef";
  std::string 名;
  for (unsigned int i = 0; i < 长; ++i) {
    名 += 十六进制[摘要[i] >> 4];
    名 += 十六进制[摘要[i] & 15];
  }
  return 名;
}

// The content type of a picture, told from its first bytes; "" for anything else.
std::string 图片类型(std::string_view 内容) {
  if (内容.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (内容.starts_with("\x89PNG")) return "image/png";
  if (内容.starts_with("GIF8")) return "image/gif";
  if (内容.size() > 12 && 内容.starts_with("RIFF") && 内容.substr(8, 4) == "WEBP") return "image/webp";
  return "";
}

// Removes the oldest files (by modification time, then name) until the cache is within its
// cap; the picture just written (保留) and files being written stay.
void 修剪缓存(const std::string& 保留) {
  std::lock_guard<std::mutex> 守(修剪锁);
  const int64_t 可用 = 设置().图片缓存字节一整数 - std::max<int64_t>(文件大小(缓存目录() + "/" + 保留), 0);
  struct 项 {
    int64_t 时间, 大小;
    std::string 名;
  };
  std::vector<项> 文件;
  int64_t 总 = 0;
  for (const std::string& 名 : 目录中的文件(缓存目录())) {
    if (名.starts_with(".") || 名 == 保留) continue;  // a picture being written, or the newest
    int64_t 时间 = 0, 大小 = 文件大小(缓存目录() + "/" + 名);
    if (大小 < 0 || !修改秒时间(缓存目录() + "/" + 名, 时间)) continue;
    文件.push_back({时间, 大小, 名});
    总 += 大小;
  }
  std::sort(文件.begin(), 文件.end(),
            [](const 项& 甲, const 项& 乙) { return std::tie(甲.时间, 甲.名) < std::tie(乙.时间, 乙.名); });
  for (const 项& 旧 : 文件) {
    if (总 <= 可用) break;
    删除文件(缓存目录() + "/" + 旧.名);
    总 -= 旧.大小;
  }
}

// A cached picture's bytes, or "" when there is none (or it is no image).
std::string 读缓存(const std::string& 路径) {
  std::string 内容 = 文件大小(路径) > 0 ? 读取文件尾(路径, 单张上限字节) : "";
  return 图片类型(内容).empty() ? "" : 内容;
}

// Fetches a picture into the cache: its bytes, or "" when it could not be fetched whole as an
// image, or no fetch slot came in time.
std::string 取进缓存(const std::string& 网址, const std::string& 路径) {
  名额守卫 守;
  if (!守.有) return "";
  if (std::string 已有 = 读缓存(路径); !已有.empty()) return 已有;  // another request brought it meanwhile
  创建目录(缓存目录());
  const std::string 临时 = 缓存目录() + "/." + 缓存名(网址) + "." + std::to_string(++临时序号) + ".part";
  文件回应 回应;
  {
    限时 守时(取图时限毫秒);
    客户端指针 端 = 新建客户端();
    回应 = 客户端下载到文件(*端, 网址, 临时, 单张上限字节);
  }
  const bool 完整 = 回应.读完 && 回应.状态码 >= 200 && 回应.状态码 <= 299 && 回应.字节数 > 0;
  std::string 内容 = 完整 && 回应.类型.starts_with("image/") ? 读取文件尾(临时, 单张上限字节) : "";
  if (图片类型(内容).empty()) {
    if (完整) 日志("图片地址的回答不是图片 ：", 网址, " ", 回应.类型);
    删除文件(临时);
    return "";
  }
  if (!改名替换(临时, 路径)) {
    删除文件(临时);
    return 内容;  // served, though not kept
  }
  修剪缓存(缓存名(网址));
  return 内容;
}

}  // namespace

bool 是图库图片网址(const std::string& 网址) {
  网址各部 址;
  const std::string& 图片主机 = 设置().图片主机一文本;
  return 拆分网址(网址, 址) && 址.方案 == "https" && 域匹配(址.主机, 设置主机名(图片主机)) &&
         址.端口 == 设置端口(图片主机);
}

图片回应 取图库图片(const std::string& 网址) {
  const std::string 路径 = 缓存目录() + "/" + 缓存名(网址);
  std::string 内容 = 读缓存(路径);
  if (内容.empty()) 内容 = 取进缓存(网址, 路径);
  if (内容.empty()) return {占位图, "image/svg+xml", false};
  std::string 类型 = 图片类型(内容);
  return {std::move(内容), std::move(类型), true};
}
