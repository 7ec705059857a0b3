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
// cannot be told a repost: with only originals on, it is still saved from the picture wall. The
// one pager (pager.cpp) asks, paces, retries and backs off the pages, ends each wall at its
// end forms and, on an update, at two saved posts of one page, and keeps where a walk stopped
// (the wall's continuation) for the next click.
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
  const 下载选择& 选择;
  std::set<std::string> 已存;     // bids of the posts saved before the walk
  std::set<std::string> 见过mid;  // posts met on either wall
};

// The post mid of the wall as the walk saves it: as its own answer gives it, when that answer
// is the post asked for and the account's; else from the wall's entries, when they name
// pictures (counted short either way). An empty page when nothing of it can be saved.
时间线页 读墙帖(墙上下文& 境, 客户端& 端, const std::string& mid, const std::vector<墙条目>& 条目, int64_t& 短缺帖数) {
  网页回应 回应 = 客户端获取(端, 单条网址(mid));
  时间线页 单 = 判定网页回答(回应, 网页种类::单条).种 == 回答::成功
                    ? 解析单条为页(模具一一网页正文解码(std::move(回应.正文)), mid, 境.uid)
                    : 时间线页{};
  if (单.状态 == 页状态::有微博) return 单;
  ++短缺帖数;
  const bool 有图 = std::any_of(条目.begin(), 条目.end(), [](const 墙条目& 条) { return !条.pid.empty(); });
  日志(有图 ? "单条微博无法读取（或不是所问的），按图片墙保存 ：" : "单条微博无法读取（或不是所问的） ：", mid);
  时间线页 批;
  批.状态 = 页状态::有微博;
  if (有图) 批.微博列表.push_back(墙条目成帖(mid, 条目));
  return 批;
}

// What a page of a wall holds once read: its posts walked, how it ends the wall.
页所得 走墙页(墙上下文& 境, 客户端& 端, const 墙页& 墙, const 页要求& 要求) {
  页所得 得;
  得.判定 = {回答::成功, ""};
  const auto 帖们 = 按帖分组(墙, 境.见过mid);
  bool 全早于起始 = !境.选择.范围.起.empty() && !帖们.empty();
  // Whether every post handed to the post walk was older than the start by its own date.
  bool 交出的全早于起始 = true, 交出过 = false;
  int64_t 已保存数 = 0;
  for (auto& [mid, 条目] : 帖们) {
    if (已停止()) return 得;
    // The date a mid carries tells, before the post is asked for, whether it is in the range.
    const std::string 日期 = mid推算日期(mid);
    全早于起始 = 全早于起始 && 是日历日(日期) && 日期 < 境.选择.范围.起;
    if (!在范围内(境.选择.范围, 日期)) continue;
    if (境.已存.count(mid转bid(mid)) > 0) {
      进度帖子(false);
      if (要求.刷新 && ++已保存数 >= 2) {
        得.到刷新点 = true;
        return 得;
      }
      continue;
    }
    节奏暂停(1000);
    if (已停止()) return 得;
    const 时间线页 批 = 读墙帖(境, 端, mid, 条目, 得.短缺帖数);
    if (批.微博列表.empty()) continue;
    // Saved at once: what was read is on disk before the next post is asked for.
    const 页走果 走 = 走一页(境.用户名, 批, 境.uid, false, 端, 境.选择);
    得.短缺帖数 += 取走短缺帖数();
    if (已停止()) return 得;
    交出过 = true;
    交出的全早于起始 = 交出的全早于起始 && 走.末;
  }
  // The wall is newest first: past the start date, there is nothing more of the range.
  得.末 = (交出过 && 交出的全早于起始) || 全早于起始;
  return 得;
}

// One of the walls as the pager walks it.
分页列表 墙列表(墙上下文& 境, const 墙种类& 种) {
  分页列表 列表;
  列表.路线 = 种.路线;
  列表.网址 = [&境, &种](int64_t, const std::string& 续读号) { return 种.网址(境.uid, 续读号); };
  列表.读页 = [&境, &种](客户端& 端, const std::string& 网址, const 页要求& 要求) {
    网页回应 回应 = 客户端获取(端, 网址);
    回答判定 判定 = 判定网页回答(回应, 网页种类::列表页);
    // The walls are what a visitor is left with: any refusal but a wait's ends them.
    if (判定.种 == 回答::登录墙 || (判定.种 == 回答::暂时失败 && 回应.拒绝 != 拒绝种类::无))
      判定 = {回答::暂时失败, std::string("微博服务拒绝了") + 种.路线};
    if (判定.种 != 回答::成功) {
      页所得 得;
      得.判定 = 判定;
      return 得;
    }
    const 墙页 墙 = 种.解析(模具一一网页正文解码(std::move(回应.正文)));
    页所得 得;
    if (!墙.可读) {
      得.判定 = {回答::暂时失败, "微博服务的回答无法读取"};
      return 得;
    }
    if (墙.略去条目 > 0) 日志(种.路线, "一页的条目太多，略去 ：", 墙.略去条目);
    if (!要求.须早于.empty() && (墙.条目.empty() || std::any_of(墙.条目.begin(), 墙.条目.end(), [&](const 墙条目& 条) {
                                   return mid不早于(条.mid, 要求.须早于);
                                 }))) {
      得.不符 = true;
      return 得;
    }
    得 = 走墙页(境, 端, 墙, 要求);
    // A page cut off, or one of more entries than are read, is read in part.
    得.读完 = 回应.读完 && 墙.略去条目 == 0;
    得.续读号 = 墙.续读号;
    得.空 = 墙.条目.empty();
    if (!墙.条目.empty()) 得.最旧mid = 墙.条目.back().mid;
    return 得;
  };
  return 列表;
}

}  // namespace

void 走图片墙(const std::string& 用户名, const std::string& uid, const 分页走法& 图片墙法, const 分页走法& 视频墙法,
              遍历结果& 结果, const 下载选择& 选择) {
  // Read again: the timeline's first page was saved by this task.
  std::set<std::string> 已存;
  for (const auto& [号, 路径] : *取已存索引(账号目录(用户名, uid), true)) 已存.insert(号);
  墙上下文 境{用户名, uid, 选择, std::move(已存), {}};
  结果.结局 = 走分页(墙列表(境, 图片墙), 图片墙法, 结果, 用户名);
  if (结果.结局 == 遍历结局::读完 && 下载视频已开()) 结果.结局 = 走分页(墙列表(境, 视频墙), 视频墙法, 结果, 用户名);
}
