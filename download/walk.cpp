// The per-page walk: the posts of one timeline page, read as data by weibo/, are named, saved
// and paced here.
//
// DESIGN. Each post gets a folder "<date> <title>" below the account's folder (or "无图" when
// it has no media) and a text file "<date> <short title>.txt" holding its text and its link.
// The text file is how a post is recognised later: a post counts as saved when a text file
// under its name ends with its link. Earlier versions named posts otherwise: the previous one
// by a text with its entities still escaped and its line breaks dropped, the first walk also
// by another date (the next post's) and another decoding of the text. Whatever the name, the
// index read when the walk begins (every text file of the account's folder by the link it
// ends with) finds the post, which is completed where it is, so an old tree is resumed without
// a second copy. Two different posts whose names clash get their bid appended to the later
// one's folder and text file.
//
// A post is short when fewer pictures are listed than it has, even after its own answers were
// asked: the walk counts it, and the task ends the download unfinished so a later one tries
// again.
//
// A refresh of an account that finished before (the record holds a finish time) ends as soon
// as two posts of one page turn out to be saved; a first download or a resume walks on. Plain
// videos are saved only when the user switched them on, and so are the posts' data files; each
// choice is kept in the record and, read at start-up, in the state record, which is what the
// walk and the page read. A data file lists the media files that are there: it is written when
// missing and again when the walk added one of them. The date range and the originals-only
// switch are kept so too, but the task reads them once when it starts and hands them to the
// walk: a post outside the range, or a repost with its original when only originals are
// wanted, is passed over as if the page did not hold it. A pinned post is saved as any other
// but never counts toward a refresh's two saved posts.
//
// A post with a video not saved yet has its desktop answer read right before its media: its
// videos are taken at the best quality that answer or the mobile one lists, under the quality
// switch, and its pictures at the originals it names, under the same numbers. With comments on,
// each post walked gets its comment file when it has none yet.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

// Posts saved with fewer pictures than they have, since the task last took the count.
std::atomic<int64_t> 短缺帖数{0};

// Where a post goes.
struct 帖名 {
  std::string 目录;      // its post folder, or the account's "无图"
  std::string 文本路径;  // its text file
  std::string 资料路径;  // its data file, named as its text file
};

// The index of the account whose posts are walked, read once per task.
struct 索引缓存 {
  std::mutex 锁;
  std::string 用户目录;
  std::shared_ptr<const 已存索引> 索引;
};
索引缓存& 缓存() {
  static 索引缓存 实例;
  return 实例;
}

// The last path segment of the link that ends a text file (its bid, or a mid), or "".
std::string 链接尾(const std::string& 文本路径) {
  const std::string 尾 = 读取文件尾(文本路径, 256);
  const size_t 斜杠 = 尾.rfind('/');
  if (斜杠 == std::string::npos) return "";
  std::string 号 = 尾.substr(斜杠 + 1);
  return 是bid(号) ? 号 : "";
}

// What the walk of one page knows beside its posts.
struct 页上下文 {
  std::shared_ptr<const 已存索引> 已存;  // the account's text files by the link they end with
  std::string 用户目录;
  std::string uid;
  bool 有无图 = false;  // the account's "无图" folder was there when the page began
  bool 要视频 = false;  // plain videos are saved
  bool 要资料 = false;  // each post gets its data file
  bool 要评论 = false;  // each post gets its comments
  std::string 用户名;   // the account's, for the notices of its comment lists
};

// The names the rules give a post from a date and a text; 后缀 (" <bid>") parts clashing posts.
// A line break of the text stands as a blank in a name.
帖名 按规则命名(const std::string& 用户目录, bool 有媒体, const std::string& 日期, const std::string& 全文,
                const std::string& bid, const std::string& 后缀) {
  帖名 名;
  const std::string 正文 = 全部替换(前几个字符(全文, 15), "\n", " ");
  std::string 标题 = 过滤名(正文);
  if (标题.empty()) 标题 = bid;
  名.目录 = 有媒体 ? 用户目录 + "/" + 安全目录名(日期 + " " + 标题 + 后缀, "") : 用户目录 + "/无图";
  std::string 短标题 = 过滤名(前几个字符(正文, 8));
  if (短标题.empty()) 短标题 = bid;
  // The date and the bid come from the service too: the whole name passes the filter.
  名.文本路径 = 名.目录 + "/" + 安全文件名(日期 + " " + 短标题 + 后缀, "txt");
  名.资料路径 = 名.目录 + "/" + 安全文件名(日期 + " " + 短标题 + 后缀, "json");
  return 名;
}

// True when the text file is there and ends with one of the post's links.
bool 属于本帖(const std::string& 文本路径, const std::vector<std::string>& 链接们) {
  if (文件大小(文本路径) <= 2) return false;
  std::string 内容 = 读取文件尾(文本路径, 4096);
  for (const std::string& 链接 : 链接们)
    if (内容.size() >= 链接.size() && 内容.compare(内容.size() - 链接.size(), 链接.size(), 链接) == 0) return true;
  return false;
}

// The text file of the post that the index found, when it is still there and ends with one of
// its links; "" else. One in 无图 counts only for a post without media (one with media moves it).
std::string 索引中的文本(const 页上下文& 上下文, const 微博& 博, bool 有媒体, const std::vector<std::string>& 链接们) {
  if (!上下文.已存) return "";
  for (const std::string* 号 : {&博.bid, &博.mid}) {
    auto 有 = 上下文.已存->find(*号);
    if (号->empty() || 有 == 上下文.已存->end()) continue;
    const std::string& 路径 = 有->second;
    const bool 在无图 = 路径.starts_with(上下文.用户目录 + "/无图/");
    if (在无图 == 有媒体 || !属于本帖(路径, 链接们)) continue;
    return 路径;
  }
  return "";
}

// The names of a post saved under a text file of its own, whatever rule named it.
帖名 按文本文件(const std::string& 文本路径) {
  帖名 名;
  名.目录 = 文本路径.substr(0, 文本路径.rfind('/'));
  名.文本路径 = 文本路径;
  名.资料路径 = 文本路径.substr(0, 文本路径.size() - 4) + ".json";
  return 名;
}

// Decides the post's names; 已保存 tells whether its text file is there already.
帖名 定名(const 页上下文& 上下文, const 微博& 博, bool 有媒体, const std::vector<std::string>& 链接们, bool& 已保存) {
  帖名 新名 = 按规则命名(上下文.用户目录, 有媒体, 博.日期, 博.正文, 博.bid, "");
  const bool 名被占 = 文件大小(新名.文本路径) > 2;
  已保存 = 名被占 && 属于本帖(新名.文本路径, 链接们);
  if (已保存) return 新名;
  // A text file ending with the post's link, whatever its folder and name (this version's
  // rule, an earlier one's, the first walk's next-post dates): the post is saved there, and
  // its media are completed beside it. The index was read when the walk began, and what the
  // walk writes since goes under this version's names, which are looked at first.
  if (const std::string 路径 = 索引中的文本(上下文, 博, 有媒体, 链接们); !路径.empty()) {
    已保存 = true;
    return 按文本文件(路径);
  }
  if (!名被占) return 新名;
  帖名 带bid = 按规则命名(上下文.用户目录, 有媒体, 博.日期, 博.正文, 博.bid, " " + 博.bid);
  已保存 = 属于本帖(带bid.文本路径, 链接们);
  return 带bid;
}

// The post's media that this download saves: plain videos only when the user asked for them.
std::vector<媒体项> 要保存的媒体(std::vector<媒体项> 媒体, bool 要视频) {
  if (要视频) return 媒体;
  std::erase_if(媒体, [](const 媒体项& 项) { return 项.种类 == 媒体种类::视频; });
  return 媒体;
}

// A post saved while its only media were videos that were off has its text file in 无图; once
// it is saved with its videos, that file moves into its folder, so the text is neither kept
// twice nor asked for again. False when there is no such file or it cannot be moved.
bool 移来无图文本(const 页上下文& 上下文, const 微博& 博, const std::vector<std::string>& 链接们, const 帖名& 名) {
  帖名 无图名 = 按规则命名(上下文.用户目录, false, 博.日期, 博.正文, 博.bid, "");
  if (!上下文.有无图 || !属于本帖(无图名.文本路径, 链接们)) {
    const std::string 路径 = 索引中的文本(上下文, 博, false, 链接们);
    if (路径.empty()) return false;
    无图名 = 按文本文件(路径);
  }
  if (!路径存在(名.目录)) 创建目录(名.目录);
  if (路径存在(无图名.资料路径)) 改名替换(无图名.资料路径, 名.资料路径);  // rewritten with the media below
  return 改名替换(无图名.文本路径, 名.文本路径);
}

// How saving one post went.
struct 一帖结果 {
  bool 已保存 = false;  // its text file was there already
  bool 有媒体 = false;  // it has a post folder
  bool 停 = false;      // the stop flag asked the walk to end during its media
  std::string 目录名;   // its post folder's name
};

// The media files of a post that are in its folder, in their order.
std::vector<已存媒体> 在的媒体(const std::string& 目录, const std::vector<媒体项>& 媒体) {
  std::vector<已存媒体> 在;
  for (size_t i = 0; i < 媒体.size(); ++i) {
    std::string 文件 = 媒体文件名(static_cast<int64_t>(i + 1), 媒体[i]);
    if (媒体文件在(目录 + "/" + 文件)) 在.push_back({std::move(文件), &媒体[i]});
  }
  return 在;
}

// The text a text file holds before its line break and link; "" when it cannot be read.
std::string 文本文件的正文(const std::string& 文本路径) {
  const std::string 内容 = 读取文件尾(文本路径, 长文上限字节);
  const size_t 断 = 内容.rfind("\r\n");
  return 断 == std::string::npos ? "" : 内容.substr(0, 断);
}

// True when a video of the media is not in the post's folder yet.
bool 缺视频(const std::string& 目录, const std::vector<媒体项>& 媒体) {
  for (size_t i = 0; i < 媒体.size(); ++i)
    if (媒体[i].种类 == 媒体种类::视频 && !媒体文件在(目录 + "/" + 媒体文件名(static_cast<int64_t>(i + 1), 媒体[i])))
      return true;
  return false;
}

// The item of number 序号 of 原 among 新 (a post's media read again): the video in the same place
// among the videos, or the item of the same number and kind.
std::optional<媒体项> 同位媒体(const std::vector<媒体项>& 原, const std::vector<媒体项>& 新, int64_t 序号) {
  if (序号 < 1 || static_cast<size_t>(序号) > 原.size()) return std::nullopt;
  const size_t 位 = static_cast<size_t>(序号 - 1);
  if (原[位].种类 != 媒体种类::视频) {
    if (位 < 新.size() && 新[位].种类 == 原[位].种类) return 新[位];
    return std::nullopt;
  }
  const auto 第 = std::count_if(原.begin(), 原.begin() + static_cast<std::ptrdiff_t>(位),
                                [](const 媒体项& 项) { return 项.种类 == 媒体种类::视频; });
  int64_t 数 = 0;
  for (const 媒体项& 项 : 新)
    if (项.种类 == 媒体种类::视频 && 数++ == 第) return 项;
  return std::nullopt;
}

// Saves one post: its text file, then its media, then (when asked for) its data file, which
// is written when it is missing or when this walk added a file it would list. A post with
// videos has its desktop answer read right before its media are fetched.
一帖结果 保存一帖(页上下文& 上下文, const 微博& 博, 客户端& 传入客户端) {
  const std::string 作者 = 博.是转发原文 && 是uid(博.作者uid) ? 博.作者uid : 上下文.uid;
  // The first walk linked every post, originals of reposts too, under the account's uid.
  const std::vector<std::string> 链接们 = {微博链接(作者, 博.bid), 微博链接(上下文.uid, 博.bid)};
  std::vector<媒体项> 媒体 = 要保存的媒体(博.媒体, 上下文.要视频);
  一帖结果 结果;
  结果.有媒体 = !媒体.empty();
  帖名 名 = 定名(上下文, 博, 结果.有媒体, 链接们, 结果.已保存);
  结果.目录名 = 名.目录.substr(名.目录.rfind('/') + 1);
  std::optional<std::string> 正文;  // the text as this walk wrote it
  if (!结果.已保存 && !(结果.有媒体 && 移来无图文本(上下文, 博, 链接们, 名))) {
    正文 = 博.长文 ? 取长微博全文(博, 传入客户端) : 博.正文;
    写微博文(名.文本路径, *正文, 链接们[0], 文件时间(博));
  }
  size_t 之前的文件 = 0;
  if (结果.有媒体) {
    if (博.图片数 > 博.列出图片数) {
      媒体 = 要保存的媒体(取多图微博媒体(博, 媒体, 传入客户端), 上下文.要视频);
      auto 图片 = std::count_if(媒体.begin(), 媒体.end(), [](const 媒体项& 项) { return 项.种类 == 媒体种类::图片; });
      if (图片 < 博.图片数) 短缺帖数.fetch_add(1);
    }
    const std::vector<媒体项> 基础 = 媒体;
    const int64_t 上限 = 视频画质上限();
    if (缺视频(名.目录, 媒体)) 媒体 = 按桌面帖(取桌面帖(博, 传入客户端), 媒体, 上限);
    if (上下文.要资料) 之前的文件 = 在的媒体(名.目录, 媒体).size();
    const 帖身份 身份{上下文.uid, 博.mid};
    // An address that expired before its turn: the post is read again, once for all its videos.
    std::optional<std::vector<媒体项>> 重读的;
    const 视频重读 重读 = [&](int64_t 序号) -> std::optional<媒体项> {
      if (!重读的) 重读的 = 重读帖媒体(博, 基础, 上限, 传入客户端, 上下文.要视频);
      return 同位媒体(基础, *重读的, 序号);
    };
    结果.停 = 模具一一下载图片与视频(名.目录, 媒体, 传入客户端, 文件时间(博), &身份, &重读);
  }
  std::vector<评论> 评论们;
  bool 有新评论 = false;
  if (上下文.要评论 && !结果.停) {
    const 评论结局 评结 = 保存微博评论(博, 作者, 名.文本路径, 结果.有媒体, 传入客户端, 上下文.用户名, 评论们);
    结果.停 = 评结 == 评论结局::停止;
    有新评论 = 评结 == 评论结局::已存;
  }
  if (!上下文.要资料) return 结果;
  std::vector<已存媒体> 在 = 在的媒体(名.目录, 媒体);
  if (!正文 && 在.size() == 之前的文件 && !有新评论 && 文件大小(名.资料路径) > 2) return 结果;
  if (!写微博资料(名.资料路径, 博, 正文 ? *正文 : 文本文件的正文(名.文本路径), 链接们[0], 在,
                  有新评论 ? &评论们 : nullptr, 结果.有媒体))
    日志("资料文件无法写入：", 名.资料路径);
  return 结果;
}

// True when a start date is set and every post of the page that is dated (pinned posts and
// the originals of reposts aside) is older: the posts behind it are older still.
bool 全早于起始(const 日期范围& 范围, const 时间线页& 页) {
  if (范围.起.empty()) return false;
  bool 有 = false;
  for (const 微博& 博 : 页.微博列表) {
    if (博.置顶 || 博.是转发原文 || !是日历日(博.日期)) continue;
    if (博.日期 >= 范围.起) return false;
    有 = true;
  }
  return 有;
}

}  // namespace

页走果 走一页(const std::string& 传入用户名一文本, const 时间线页& 页, const std::string& 传入网址uid一文本, bool 刷新,
              客户端& 传入客户端, const 下载选择& 选择) {
  const std::string 用户名 = 安全目录名(传入用户名一文本, 传入网址uid一文本);
  页上下文 上下文;
  上下文.用户目录 = 账号目录(传入用户名一文本, 传入网址uid一文本);
  上下文.已存 = 取已存索引(上下文.用户目录);
  上下文.uid = 传入网址uid一文本;
  上下文.有无图 = 路径存在(上下文.用户目录 + "/无图");
  上下文.要视频 = 下载视频已开();
  上下文.要资料 = 保存资料已开();
  上下文.要评论 = 保存评论已开();
  上下文.用户名 = 传入用户名一文本;
  页走果 果;
  果.末 = 页.末页;
  if (全早于起始(选择.范围, 页)) return {true, false};
  int64_t 已保存数 = 0;
  std::string 卡日期;  // the original of a repost goes with its repost: the account posted it that day
  for (const 微博& 博 : 页.微博列表) {
    if (刷新 && 已保存数 >= 2) return {false, true};
    if (!博.是转发原文) 卡日期 = 博.日期;
    if (选择.只原创 && (博.是转发 || 博.是转发原文)) continue;
    if (!在范围内(选择.范围, 卡日期)) continue;  // neither saved nor counted
    一帖结果 结果 = 保存一帖(上下文, 博, 传入客户端);
    // A pinned post heads the timeline whatever its age: it says nothing about what is new.
    已保存数 += 结果.已保存 && !博.置顶 ? 1 : 0;
    进度帖子(!结果.已保存);
    if (结果.停 || 已停止()) return 果;
    if (!结果.有媒体) continue;  // no notice and no pause for a text alone
    存通知(完成目录通知{用户名, 结果.目录名});
    节奏暂停(500);
  }
  return 果;
}

std::string 模具一一清洗网页源码并提取下载图的网址(const std::string& 传入用户名一文本,
                                                   const std::string& 传入网页内容源码一文本,
                                                   const std::string& 传入网址uid一文本,
                                                   const std::string& 传入时间列下载状态一文本, 客户端& 传入客户端) {
  时间线页 页 = 解析时间线页(传入网页内容源码一文本);
  const bool 刷新 = 读下载状态(传入时间列下载状态一文本) == 下载状态::已完成;
  const 页走果 果 = 走一页(传入用户名一文本, 页, 传入网址uid一文本, 刷新, 传入客户端);
  return 果.末 || 果.到刷新点 ? "遍历完成" : "";
}

int64_t 取走短缺帖数() { return 短缺帖数.exchange(0); }

std::string 账号目录(const std::string& 用户名, const std::string& uid) {
  return 全部替换(全局->当前目录一路径文本 + "/下载图/" + 安全目录名(用户名, uid), "\\", "/");
}

已存索引 读已存索引(const std::string& 用户目录) {
  已存索引 索引;
  auto 读目录 = [&](const std::string& 目录) {
    for (const std::string& 名 : 目录中的文件(目录)) {
      if (!名.ends_with(".txt")) continue;
      const std::string 路径 = 目录 + "/" + 名;
      std::string 号 = 链接尾(路径);
      if (!号.empty()) 索引.emplace(std::move(号), 路径);
    }
  };
  读目录(用户目录 + "/无图");
  for (const std::string& 子 : 目录中的子目录(用户目录))
    if (子 != "无图") 读目录(用户目录 + "/" + 子);
  return 索引;
}

std::shared_ptr<const 已存索引> 取已存索引(const std::string& 用户目录, bool 重读) {
  索引缓存& 存 = 缓存();
  std::lock_guard<std::mutex> 守(存.锁);
  if (重读 || !存.索引 || 存.用户目录 != 用户目录) {
    存.索引 = std::make_shared<const 已存索引>(读已存索引(用户目录));
    存.用户目录 = 用户目录;
  }
  return 存.索引;
}

bool 是日历日(std::string_view 文) {
  if (文.size() != 10 || 文[4] != '-' || 文[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (文[i] < '0' || 文[i] > '9') return false;
  auto 数 = [&](size_t 起, size_t 长) {
    int 值 = 0;
    for (size_t i = 起; i < 起 + 长; ++i) 值 = 值 * 10 + (文[i] - '0');
    return 值;
  };
  const int 年 = 数(0, 4), 月 = 数(5, 2), 日 = 数(8, 2);
  if (月 < 1 || 月 > 12 || 日 < 1) return false;
  static const int 月天数[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool 闰年 = (年 % 4 == 0 && 年 % 100 != 0) || 年 % 400 == 0;
  return 日 <= 月天数[月 - 1] + (月 == 2 && 闰年 ? 1 : 0);
}

bool 在范围内(const 日期范围& 范围, const std::string& 日期) {
  if (!是日历日(日期)) return true;
  return (范围.起.empty() || 日期 >= 范围.起) && (范围.止.empty() || 日期 <= 范围.止);
}

namespace {

const char* const 视频设置名 = "下载视频";
const char* const 原创设置名 = "只下原创";
const char* const 资料设置名 = "保存资料";
const char* const 画质设置名 = "视频画质";  // "最高" or "720p"
const char* const 评论设置名 = "保存评论";
// Kept as "<from>~<until>", so that both ends change in one write.
const char* const 日期范围设置名 = "日期范围";
// Orders the changes of each setting, so that memory ends as the record does.
std::mutex 视频设置锁, 原创设置锁, 资料设置锁, 日期范围设置锁, 画质设置锁, 评论设置锁;

// A range as it is kept; an unreadable one reads as none.
日期范围 读日期范围(const std::string& 值) {
  const size_t 分 = 值.find('~');
  if (分 == std::string::npos) return {};
  日期范围 范围{值.substr(0, 分), 值.substr(分 + 1)};
  for (const std::string* 端 : {&范围.起, &范围.止})
    if (!端->empty() && !是日历日(*端)) return {};
  return 范围.起.empty() || 范围.止.empty() || 范围.起 <= 范围.止 ? 范围 : 日期范围{};
}

void 存日期范围(const 日期范围& 范围) {
  std::lock_guard<std::mutex> 守(全局->锁);  // both ends together, as one task reads them
  全局->起始日期一文本 = 范围.起;
  全局->截止日期一文本 = 范围.止;
}

// Keeps an on/off setting in the record, then in memory: memory keeps what the record keeps.
bool 设置开关(std::mutex& 锁, const char* 名, std::atomic<bool>& 开关, bool 开) {
  std::lock_guard<std::mutex> 守(锁);
  if (!保存记录设置(名, 开 ? "开" : "关")) return false;
  开关 = 开;
  return true;
}

}  // namespace

void 载入下载设置() {
  全局->下载视频一开关 = 读取记录设置(视频设置名) == "开";
  全局->只下原创一开关 = 读取记录设置(原创设置名) == "开";
  全局->保存资料一开关 = 读取记录设置(资料设置名) == "开";
  全局->视频限720一开关 = 读取记录设置(画质设置名) == "720p";
  全局->保存评论一开关 = 读取记录设置(评论设置名) == "开";
  存日期范围(读日期范围(读取记录设置(日期范围设置名)));
}

bool 只下原创已开() { return 全局->只下原创一开关.load(); }

bool 设置只下原创(bool 开) { return 设置开关(原创设置锁, 原创设置名, 全局->只下原创一开关, 开); }

日期范围 取日期范围() {
  std::lock_guard<std::mutex> 守(全局->锁);
  return {全局->起始日期一文本, 全局->截止日期一文本};
}

日期范围结果 设置日期范围(const std::string& 起, const std::string& 止) {
  if ((!起.empty() && !是日历日(起)) || (!止.empty() && !是日历日(止))) return 日期范围结果::格式不对;
  if (!起.empty() && !止.empty() && 起 > 止) return 日期范围结果::颠倒;
  std::lock_guard<std::mutex> 守(日期范围设置锁);
  if (!保存记录设置(日期范围设置名, 起 + "~" + 止)) return 日期范围结果::无法保存;
  存日期范围({起, 止});
  return 日期范围结果::已保存;
}

bool 下载视频已开() { return 全局->下载视频一开关.load(); }

bool 设置下载视频(bool 开) { return 设置开关(视频设置锁, 视频设置名, 全局->下载视频一开关, 开); }

bool 保存资料已开() { return 全局->保存资料一开关.load(); }

bool 设置保存资料(bool 开) { return 设置开关(资料设置锁, 资料设置名, 全局->保存资料一开关, 开); }

bool 视频限720p已开() { return 全局->视频限720一开关.load(); }

bool 设置视频限720p(bool 开) {
  std::lock_guard<std::mutex> 守(画质设置锁);
  if (!保存记录设置(画质设置名, 开 ? "720p" : "最高")) return false;
  全局->视频限720一开关 = 开;
  return true;
}

int64_t 视频画质上限() { return 视频限720p已开() ? 720 : 0; }

bool 保存评论已开() { return 全局->保存评论一开关.load(); }

bool 设置保存评论(bool 开) { return 设置开关(评论设置锁, 评论设置名, 全局->保存评论一开关, 开); }
