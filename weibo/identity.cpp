// The browser the program shows itself as: the one User-Agent of the settings, the visitor
// handshake's fingerprint of that same browser, and the random draw of the handshake.
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

// The process-wide generator; each reseed and the draw after it happen under the lock.
std::mutex 随机锁;
std::mt19937_64 随机源;

int64_t 重播种并抽取(int64_t 范围) {
  std::lock_guard<std::mutex> 守(随机锁);
  随机源.seed(static_cast<uint64_t>(当前纳秒时间()));
  return std::uniform_int_distribution<int64_t>(0, 范围 - 1)(随机源);
}

}  // namespace

int64_t 模具一一去重字典随机数(int64_t 传入取值范围数一整数) {
  if (传入取值范围数一整数 < 1) return 0;  // every caller passes a fixed positive number
  int64_t 首值 = 重播种并抽取(传入取值范围数一整数);
  // Only the first value is remembered: the loop waits for the clock to move on to a seed
  // that draws something else, and gives up after 1000 further draws.
  std::unordered_set<int64_t> 去重一字典{首值};
  int64_t 值 = 首值;
  for (int 次 = 0; 次 < 1000; ++次) {
    值 = 重播种并抽取(传入取值范围数一整数);
    if (!去重一字典.contains(值)) return 值;
  }
  return 值;
}

std::string 浏览器指纹() {
  const std::string& 代理 = 设置().用户代理一文本;
  // The product that names the browser, in this order: Edge and Opera also write "Chrome/",
  // Chrome also writes "Safari/", Safari writes its version as "Version/".
  struct 产品 {
    std::string_view 标记, 名;
  };
  std::string 名 = "Chrome", 版本 = "0";
  for (const 产品& 品 : {产品{"Edg/", "Edge"}, 产品{"OPR/", "Opera"}, 产品{"Firefox/", "Firefox"},
                         产品{"Chrome/", "Chrome"}, 产品{"Version/", "Safari"}}) {
    size_t 位 = 代理.find(品.标记);
    if (位 == std::string::npos) continue;
    size_t 起 = 位 + 品.标记.size(), 止 = 代理.find_first_not_of("0123456789", 起);
    if (止 == 起) continue;
    名 = 品.名;
    版本 = 代理.substr(起, 止 - 起);
    break;
  }
  return "{\"os\":\"1\",\"browser\":\"" + 名 + 版本 +
         ",0,0,0\",\"fonts\":\"undefined\",\"screenInfo\":\"1920*1080*24\",\"plugins\":\"\"}";
}
