// The pictures of the library rows and of a lookup's profile card, served through the page's
// own server. The service's picture servers refuse a page on localhost (its Referer is
// another site's) and media requests without the service's own Referer, so the page points
// its <img> elements at "/tupian?u=<address>" and the program fetches the picture itself.
//
// DESIGN. Only https addresses on the image host (and its port) are fetched: anything else is
// 404, so the address cannot be used to reach loopback, the page itself or another site. A
// fetched picture is kept in 图片缓存/ beside the library, named by the SHA-256 of its address,
// written under a temporary name and renamed into place whole; the cache is held below its
// size cap by removing the oldest files first. At most a few fetches run at once; further
// requests wait for one to end. A picture that cannot be fetched gets a small placeholder (not
// kept), so the page shows a grey box instead of a broken image.
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <tuple>

#include "core/core.h"
#include "page/internal.h"
#include "weibo/weibo.h"

namespace {

constexpr int 同时最多 = 4;
constexpr int64_t 单张上限字节 = int64_t{20} << 20;  // far above any profile or row picture

const char* const 占位图 =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"400\" viewBox=\"0 0 300 400\">"
    "<rect width=\"300\" height=\"400\" fill=\"#d8d2c6\"/><text x=\"150\" y=\"205\" font-size=\"28\" "
    "text-anchor=\"middle\" fill=\"#8a8274\">&#215;</text></svg>";

// Counts the fetches under way, so that no more than 同时最多 run at once.
struct 取图名额 {
  std::mutex 锁;
  std::condition_variable 有空;
  int 在取 = 0;
};
取图名额& 名额() {
  static 取图名额 实例;
  return 实例;
}

struct 名额守卫 {
  名额守卫() {
    std::unique_lock<std::mutex> 守(名额().锁);
    名额().有空.wait(守, [] { return 名额().在取 < 同时最多; });
    ++名额().在取;
  }
  ~名额守卫() {
    {
      std::lock_guard<std::mutex> 守(名额().锁);
      --名额().在取;
    }
    名额().有空.notify_one();
  }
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

// The content type of a picture, told from its first bytes.
std::string 图片类型(std::string_view 内容) {
  if (内容.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (内容.starts_with("\x89PNG")) return "image/png";
  if (内容.starts_with("GIF8")) return "image/gif";
  if (内容.size() > 12 && 内容.starts_with("RIFF") && 内容.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

// Removes the oldest files (by modification time, then name) until the cache is within its
// cap; the picture just written (保留) stays.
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

// Fetches a picture into the cache; false when it could not be fetched whole.
bool 取进缓存(const std::string& 网址, const std::string& 路径) {
  名额守卫 守;
  if (文件大小(路径) > 0) return true;  // another request brought it meanwhile
  创建目录(缓存目录());
  const std::string 临时 = 缓存目录() + "/." + 缓存名(网址) + "." + std::to_string(++临时序号) + ".part";
  客户端指针 端 = 新建客户端();
  文件回应 回应 = 客户端下载到文件(*端, 网址, 临时);
  bool 完整 = 回应.读完 && 回应.状态码 >= 200 && 回应.状态码 <= 299 && 回应.字节数 > 0 && 回应.字节数 <= 单张上限字节;
  if (!完整 || !改名替换(临时, 路径)) {
    删除文件(临时);
    return false;
  }
  修剪缓存(缓存名(网址));
  return true;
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
  if (文件大小(路径) <= 0 && !取进缓存(网址, 路径)) return {占位图, "image/svg+xml", false};
  std::string 内容 = 读取文件尾(路径, 单张上限字节);
  if (内容.empty()) return {占位图, "image/svg+xml", false};
  std::string 类型 = 图片类型(内容);
  return {std::move(内容), std::move(类型), true};
}
