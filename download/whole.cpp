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

// Posts whose media could not be read whole, since the task last took the count.
std::atomic<int64_t> 多图页失败数{0};

// GETs a page of the service for a post; the decoded body, or "" when none came or the service
// refused it. The page pause follows every request.
std::string 取服务页(客户端& 传入客户端, const std::string& 网址) {
  网页回应 回应 = 客户端获取(传入客户端, 网址);
  睡眠毫秒(1000);
  if (!回应.已发送 || 回应.拒绝 != 拒绝种类::无 || 回应.状态码 < 200 || 回应.状态码 > 299) return "";
  return 模具一一网页正文解码(std::move(回应.正文));
}

}  // namespace

std::string 取长微博全文(const 微博& 博, 客户端& 传入客户端) {
  std::string 全文;
  std::string 答复 =
      取服务页(传入客户端, "https://" + 设置().移动主机一文本 + "/statuses/extend?id=" + 百分号编码(博.mid));
  if (解析长文(答复, 全文)) return 全文;
  日志("长微博全文无法读取，保存截断的正文 ：", 博.bid);
  return 博.正文;
}

std::vector<媒体项> 取多图微博媒体(const 微博& 博, const std::vector<媒体项>& 列出的, 客户端& 传入客户端) {
  const std::string 移动站 = "https://" + 设置().移动主机一文本;
  微博 单条;
  bool 有单条 = 解析单条微博(取服务页(传入客户端, 移动站 + "/statuses/show?id=" + 百分号编码(博.mid)), 单条);
  if (有单条 && 单条.列出图片数 >= 博.图片数) return 单条.媒体;
  微博 详情;
  bool 有详情 = 解析详情页(取服务页(传入客户端, 移动站 + "/detail/" + 百分号编码(博.mid)), 详情);
  const 微博* 较全 = nullptr;
  if (有单条) 较全 = &单条;
  if (有详情 && (较全 == nullptr || 详情.列出图片数 > 较全->列出图片数)) 较全 = &详情;
  if (较全 != nullptr && 较全->列出图片数 >= 博.列出图片数) return 较全->媒体;
  日志("多图微博的图片无法读全，只保存列出的 ：", 博.bid);
  多图页失败数.fetch_add(1);
  return 列出的;
}

int64_t 取走多图页失败数() { return 多图页失败数.exchange(0); }
