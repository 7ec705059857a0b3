// Whole posts: the text of a long post (statuses/extend), the pictures of a post that lists
// fewer than it has (statuses/show, then its detail page), and the desktop answer of a post with
// videos (the site's ajax/statuses/show), which lists them at every quality and its pictures at
// their originals. Each answer is asked for like a timeline page (the service's cookies, a
// browser identity; the site's token) and followed by the page pause.
#include <algorithm>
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

// The media of a post with the desktop answer's better addresses: each video at the best
// quality under the cap that either answer lists (the desktop's by the video's place among the
// post's videos), each picture at the original the desktop answer names for its pid.
std::vector<媒体项> 按桌面帖(const 桌面帖& 桌, std::vector<媒体项> 媒体, int64_t 上限) {
  size_t 第 = 0;
  for (媒体项& 项 : 媒体) {
    if (项.种类 == 媒体种类::视频) {
      std::vector<视频档> 各档 = 桌.可读 && 第 < 桌.视频.size() ? 桌.视频[第] : std::vector<视频档>{};
      ++第;
      各档.insert(各档.end(), 项.各档.begin(), 项.各档.end());
      // An address that may not be asked for is no choice: the next best stands in for it.
      std::erase_if(各档, [](const 视频档& 档) { return !读媒体地址(媒体种类::视频, 档.网址).不可用.empty(); });
      const 视频档* 档 = 最佳视频档(各档, 上限);
      if (档 != nullptr && 档->网址 != 项.网址) 项 = 视频项于档(项, *档);
    } else if (项.种类 == 媒体种类::图片 && !项.pid.empty()) {
      for (const auto& [pid, 图] : 桌.图片) {
        if (pid != 项.pid) continue;
        const 媒体项 原 = 读媒体地址(媒体种类::图片, 图.网址);
        if (!原.不可用.empty()) break;
        项.原图 = 原.网址 == 项.网址 ? "" : 原.网址;
        if (图.宽 > 0 && 图.高 > 0) {
          项.宽 = 图.宽;
          项.高 = 图.高;
        }
        break;
      }
    }
  }
  return 媒体;
}

桌面帖 取桌面帖(const 微博& 博, 客户端& 传入客户端) {
  const std::string 网址 = 桌面单条网址(博.bid);
  if (网址.empty()) return {};
  网页回应 回应 = 客户端获取(传入客户端, 网址);
  节奏暂停(1000);
  if (判定网页回答(回应, 网页种类::单条).种 != 回答::成功) return {};
  return 解析桌面帖(模具一一网页正文解码(std::move(回应.正文)), 博.mid, 博.bid);
}

std::vector<媒体项> 重读帖媒体(const 微博& 博, const std::vector<媒体项>& 媒体, int64_t 上限, 客户端& 传入客户端,
                               bool 要视频) {
  const 桌面帖 桌 = 取桌面帖(博, 传入客户端);
  if (桌.可读) return 按桌面帖(桌, 媒体, 上限);
  微博 单条;
  if (!解析单条微博(取服务页(传入客户端, 单条网址(博.mid)), 博, 单条)) return {};
  std::vector<媒体项> 新;
  for (const 媒体项& 项 : 单条.媒体) {
    if (项.种类 != 媒体种类::视频) {
      新.push_back(项);
    } else if (要视频) {
      新.push_back(限画质(项, 上限));
    }
  }
  return 新;
}
