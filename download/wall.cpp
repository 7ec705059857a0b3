// The walk through an account's picture wall, and its video wall when videos are on, for a
// visitor whose timeline stops at the login wall (the service shows visitors the first
// timeline page only, but every picture and video of the account on its site's walls).
//
// DESIGN. The picture wall lists pictures, newest first, each with the mid of its post; the
// video wall lists posts. Pages follow one another by the since_id or cursor each answer gives,
// until one gives none (or -1), "0", one seen before, or an empty list. The posts of a wall
// page are taken in the wall's order; a post met before on either wall is left out. A post
// whose bid (worked out from its mid) ends a text file of the account's folder is saved
// already and is not asked for; any other is read on its own (statuses/show) and saved by the
// timeline's post walk at once, before the next post is asked for, so its names, texts, dates,
// clips, originals and more-than-nine pictures are the timeline's and a long page is on disk
// as it is read. An answer counts only when it is the post asked for and the account's own
// (weibo/ decides; the original of a repost may be another's): a wall may list posts of other
// accounts, and nothing of theirs is saved under this one. A post the service will not give,
// or gives as another, is saved from the picture wall's own entries (its pictures by pid,
// dated from its mid, without text) and counted short; one of the video wall, which names no
// media, is only counted short. A page of more than 墙页最多条目 entries is read up to there
// and counted as read in part; a wall still going after 最多页数 pages stops there, and the
// download is unfinished either way.
//
// A date range is applied before a post is asked for, by the date its mid carries (China's
// time, which may differ by a day from the post's own offset); a wall page whose posts are all
// older than the start ends that wall. The posts read on their own pass the timeline walk's
// choices again (range and originals by their own answers). A post the service will not give
// cannot be told a repost: with only originals on, it is still saved from the picture wall. Pages are read,
// paced, retried and backed off as timeline pages; a refresh of a finished account ends each
// wall at two saved posts, as on the timeline.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "weibo/weibo.h"

namespace {

// One of the site's walls.
struct 墙种类 {
  const char* 路线;  // as the progress panel names it
  std::string (*网址)(std::string_view uid, std::string_view 续读号);
  墙页 (*解析)(const std::string& 正文);
};
constexpr 墙种类 图片墙{"图片墙", 图片墙网址, 解析图片墙};
constexpr 墙种类 视频墙{"视频墙", 视频墙网址, 解析视频墙};

// Reads one page of a wall into 墙.
一页结果 读墙页(客户端& 端, const 墙种类& 种, const std::string& 网址, 墙页& 墙) {
  网页回应 回应 = 客户端获取(端, 网址);
  if (回应.代理 != 代理问题::无) return 失败页(代理失败原因(回应.代理, 回应.代理名称));
  if (!回应.已发送) return 失败页("无法连接微博服务");
  if (回应.游客被拒) return {"", 页状况::游客被拒, "", -1, ""};
  if (回应.拒绝 == 拒绝种类::太频繁 || (回应.拒绝 == 拒绝种类::要Cookie && 回应.状态码 == 432))
    return {"", 页状况::被拒绝, "", -1, ""};
  if (回应.拒绝 != 拒绝种类::无) return 失败页(std::string("微博服务拒绝了") + 种.路线);
  墙 = 种.解析(模具一一网页正文解码(std::move(回应.正文)));
  if (!墙.可读) return 失败页("微博服务的回答无法读取");
  return {"", 回应.读完 ? 页状况::读完 : 页状况::未读完整, 墙.续读号, -1, ""};
}

// The posts of a wall page, each with its entries, in the wall's order; posts met on earlier
// pages are left out.
std::vector<std::pair<std::string, std::vector<墙条目>>> 按帖分组(const 墙页& 墙, std::set<std::string>& 见过mid) {
  std::vector<std::pair<std::string, std::vector<墙条目>>> 帖们;
  std::map<std::string, size_t> 位置;
  for (const 墙条目& 条 : 墙.条目) {
    auto 有 = 位置.find(条.mid);
    if (有 != 位置.end()) {
      帖们[有->second].second.push_back(条);
    } else if (见过mid.insert(条.mid).second) {
      位置[条.mid] = 帖们.size();
      帖们.push_back({条.mid, {条}});
    }
  }
  return 帖们;
}

// What a wall's walk shares with the walk of the other wall.
struct 墙上下文 {
  const std::string& 用户名;
  const std::string& uid;
  const std::string& 之前状态;
  客户端& 端;
  const 下载选择& 选择;
  std::set<std::string> 已存;     // bids of the posts saved before the walk
  std::set<std::string> 见过mid;  // posts met on either wall
};

// The post mid of the wall as the walk saves it: as its own answer gives it, when that answer
// is the post asked for and the account's; else from the wall's entries, when they name
// pictures (counted short either way). An empty page when nothing of it can be saved.
时间线页 读墙帖(墙上下文& 境, const std::string& mid, const std::vector<墙条目>& 条目, 遍历结果& 结果) {
  网页回应 回应 = 客户端获取(境.端, 单条网址(mid));
  时间线页 单 = 回应.已发送 && 回应.拒绝 == 拒绝种类::无
                    ? 解析单条为页(模具一一网页正文解码(std::move(回应.正文)), mid, 境.uid)
                    : 时间线页{};
  if (单.状态 == 页状态::有微博) return 单;
  ++结果.短缺帖数;
  const bool 有图 = std::any_of(条目.begin(), 条目.end(), [](const 墙条目& 条) { return !条.pid.empty(); });
  日志(有图 ? "单条微博无法读取（或不是所问的），按图片墙保存 ：" : "单条微博无法读取（或不是所问的） ：", mid);
  时间线页 批;
  批.状态 = 页状态::有微博;
  if (有图) 批.微博列表.push_back(墙条目成帖(mid, 条目));
  return 批;
}

// Walks one wall into 结果; false when the walk over the account must end (stopped, refused,
// or a page that could not be read).
bool 走墙(墙上下文& 境, const 墙种类& 种, 遍历结果& 结果) {
  const bool 刷新 = 是刷新(境.之前状态);
  std::set<std::string> 见过续读号;
  std::string 续读号;
  int64_t 已保存数 = 0;
  for (int64_t 页数 = 1; 页数 <= 最多页数; ++页数) {
    进度页(页数, 种.路线);
    const std::string 网址 = 种.网址(境.uid, 续读号);
    墙页 墙;
    一页结果 果 = 坚持读页([&] { return 读墙页(境.端, 种, 网址, 墙); }, 境.用户名);
    if (已停止()) return false;
    if (果.状况 == 页状况::被拒绝 || 果.状况 == 页状况::游客被拒) {
      (果.状况 == 页状况::被拒绝 ? 结果.被拒绝 : 结果.游客被拒) = true;
      return false;
    }
    if (果.状况 == 页状况::失败 || 果.状况 == 页状况::登录墙) {
      // The next page is known only from this one's answer.
      日志(种.路线, "无法读取 ：", 页数, 果.原因);
      ++结果.未读页数;
      结果.中止原因 = 果.原因;
      return false;
    }
    // A page cut off, or one of more entries than are read, is read in part.
    if (果.状况 == 页状况::未读完整 || 墙.略去条目 > 0) ++结果.未读页数;
    if (墙.略去条目 > 0) 日志(种.路线, "一页的条目太多，略去 ：", 页数, 墙.略去条目);

    const auto 帖们 = 按帖分组(墙, 境.见过mid);
    bool 全早于起始 = !境.选择.范围.起.empty() && !帖们.empty();
    // Whether every post handed to the post walk was older than the start by its own date.
    bool 交出的全早于起始 = true, 交出过 = false;
    for (auto& [mid, 条目] : 帖们) {
      if (已停止()) return false;
      // The date a mid carries tells, before the post is asked for, whether it is in the range.
      const std::string 日期 = mid推算日期(mid);
      全早于起始 = 全早于起始 && 是日历日(日期) && 日期 < 境.选择.范围.起;
      if (!在范围内(境.选择.范围, 日期)) continue;
      if (境.已存.count(mid转bid(mid)) > 0) {
        进度帖子(false);
        if (刷新 && ++已保存数 >= 2) break;
        continue;
      }
      节奏暂停(1000);
      if (已停止()) return false;
      const 时间线页 批 = 读墙帖(境, mid, 条目, 结果);
      if (批.微博列表.empty()) continue;
      // Saved at once: what was read is on disk before the next post is asked for.
      const std::string 信号 = 走一页(境.用户名, 批, "", 境.uid, 境.之前状态, 境.端, 境.选择);
      结果.短缺帖数 += 取走短缺帖数();
      if (已停止()) return false;
      交出过 = true;
      交出的全早于起始 = 交出的全早于起始 && 信号 == "遍历完成";
    }
    if (交出过 && 交出的全早于起始) return true;
    if (刷新 && 已保存数 >= 2) return true;
    if (全早于起始) return true;  // the wall is newest first
    if (墙.条目.empty() || 墙.续读号.empty() || 墙.续读号 == "0" || !见过续读号.insert(墙.续读号).second) return true;
    续读号 = 墙.续读号;
    节奏暂停(1000);
  }
  日志(种.路线, "页数超过上限 ：", 最多页数);
  结果.页数超限 = true;
  return true;
}

}  // namespace

遍历结果 走图片墙(const std::string& 用户名, const std::string& uid, const std::string& 之前状态, 遍历结果 结果,
                  const 下载选择& 选择) {
  结果.走了图片墙 = true;
  客户端指针 端 = 新建客户端();
  if (!端) {
    结果.中止原因 = "无法连接微博服务";
    return 结果;
  }
  随停止中断(*端);
  const std::vector<std::string> 已存列表 = 已存帖子bid(账号目录(用户名, uid));
  墙上下文 境{用户名, uid, 之前状态, *端, 选择, {已存列表.begin(), 已存列表.end()}, {}};
  if (走墙(境, 图片墙, 结果) && 下载视频已开()) 走墙(境, 视频墙, 结果);
  return 结果;
}
