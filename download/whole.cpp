// Whole posts: the text of a long post (statuses/extend) and the pictures of a post that lists
// fewer than it has (statuses/show, then its detail page). Each answer is asked for like a
// timeline page (the service's cookies, a browser identity) and followed by the page pause.
#include <atomic>
#include <string>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "weibo/weibo.h"

namespace {

// GETs a page of the service for a post; the decoded body, or "" when none came or the service
// refused it. The page pause follows every request.
std::string 取服务页(客户端& 传入客户端, const std::string& 网址, int64_t 上限字节 = 网页上限字节) {
  if (网址.empty()) return "";
  网页回应 回应 = 客户端获取(传入客户端, 网址, 上限字节);
  睡眠毫秒(1000);
  if (判定网页回答(回应, 网页种类::单条).种 != 回答::成功) return "";
  return 模具一一网页正文解码(std::move(回应.正文));
}

}  // namespace

std::string 取长微博全文(const 微博& 博, 客户端& 传入客户端) {
  std::string 全文;
  if (解析长文(取服务页(传入客户端, 长文网址(博.mid), 长文上限字节), 全文)) return 全文;
  日志("长微博全文无法读取，保存截断的正文 ：", 博.bid);
  return 博.正文;
}

std::vector<媒体项> 取多图微博媒体(const 微博& 博, const std::vector<媒体项>& 列出的, 客户端& 传入客户端) {
  微博 单条;
  bool 有单条 = 解析单条微博(取服务页(传入客户端, 单条网址(博.mid)), 博, 单条);
  if (有单条 && 单条.列出图片数 >= 博.图片数) return 单条.媒体;
  微博 详情;
  bool 有详情 = 解析详情页(取服务页(传入客户端, 详情网址(博.mid)), 博, 详情);
  // The answer that lists the most pictures, the timeline's own list included.
  const 微博* 较全 = &博;
  if (有单条 && 单条.列出图片数 > 较全->列出图片数) 较全 = &单条;
  if (有详情 && 详情.列出图片数 > 较全->列出图片数) 较全 = &详情;
  if (较全->列出图片数 < 博.图片数)
    日志("多图微博的图片无法读全 ：", 博.bid, "列出", 较全->列出图片数, "共", 博.图片数);
  return 较全 == &博 ? 列出的 : 较全->媒体;
}
