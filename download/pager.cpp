// The one pager: the loop that walks any paged list of the service (an account's timeline, its
// picture wall, its video wall, a post's comments), given how a page is asked and how its answer
// is read.
//
// DESIGN. What differs between the lists stays with them (download/task.cpp, download/wall.cpp):
// the address of page n after a continuation, and the reading of one answer, which also saves
// the posts it lists and says what the page was (read, last, empty, at the refresh point, its
// continuation). Everything else is here, once:
//
// - Pacing: a page each second at most (no pause after the last one); progress for the panel.
// - A page that fails (no answer, an error answer, an answer of another kind) is asked once
//   more after the page pause. A list whose pages can be asked by number (the timeline) then
//   passes it over and goes on, counting it unread; three failures in a row end the walk. A
//   list paged only by continuation (the walls) ends there: its next page is known only from
//   this one's answer.
// - A page refused for too many requests or for want of a cookie is asked again after waits
//   that double (退避秒数, four at most), the stop flag tested every second; still refused,
//   the walk ends refused. The login wall, and a service that lets no visitor in, end it at once.
// - The ends of a list: its end answer or last page (the reader says so), and for lists paged by
//   continuation no continuation, "0" (or the video wall's -1), one seen before, or an empty
//   list. A timeline whose answers give the account's post count is not walked far past its
//   last page. At most 最多页数 pages a task: the walk then ends with pages still to read.
// - An update (刷新) ends at the refresh point: a page with two posts saved before.
// - Resume: the record keeps, page by page, where the walk got to (the next page's number and
//   continuation, and the oldest post reached), until a page was passed over or a post saved
//   short, so that nothing before the point kept is left undone. A resume walks the new posts
//   from the top down to the refresh point, then jumps to the point kept and goes on. When the
//   answer there is no good (it fails, lists nothing, or lists posts not older than the oldest
//   reached), the walk goes on from the top and walks every page.
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/core.h"
#include "download/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

// At most this many waits for a refused page.
constexpr int 最多退避次数 = 4;

// Waits whole seconds, testing the stop flag each second; false when a stop ended the wait.
bool 可停止地等待(int64_t 秒) {
  for (int64_t i = 0; i < 秒; ++i) {
    if (已停止()) return false;
    睡眠毫秒(1000);
  }
  return !已停止();
}

页所得 未读(回答 种, std::string 原因) {
  页所得 得;
  得.判定 = {种, std::move(原因)};
  return 得;
}

bool 是失败(const 页所得& 得) { return 得.判定.种 == 回答::暂时失败 || 得.判定.种 == 回答::已不存在; }

// Asks a refused page again after waits that double; the last outcome (still refused, or
// stopped during a wait, when the stop flag says so).
页所得 退避后再读(页所得 得, const std::function<页所得()>& 读, const std::string& 用户名) {
  int64_t 秒 = 设置().退避秒数一整数;
  for (int 次 = 1; 次 <= 最多退避次数 && 得.判定.种 == 回答::被拒绝; ++次, 秒 *= 2) {
    std::string 再试 = 本地时间文本(当前秒时间() + 秒, "%H:%M:%S");
    日志("微博服务限制访问，等待秒数 ：", 秒);
    存通知(下载通知{false,
                    "微博服务正在限制访问，" + 再试 + " 再试（第" + std::to_string(次) + "次等待，最多" +
                        std::to_string(最多退避次数) + "次）",
                    用户名});
    进度等待(等待种类::退避, 秒 * 1000,
             "微博服务正在限制访问，" + 再试 + " 再试（第" + std::to_string(次) + "次等待）");
    if (!可停止地等待(秒)) return 得;
    得 = 读();
  }
  return 得;
}

// Reads a page through 读: once more after the page pause when it failed, then the refusals
// waited out.
页所得 坚持读页(const std::function<页所得()>& 读, const std::string& 用户名) {
  页所得 得 = 读();
  if (是失败(得) && !已停止()) {
    节奏暂停(1000);
    得 = 读();
  }
  if (得.判定.种 == 回答::被拒绝 && !已停止()) 得 = 退避后再读(std::move(得), 读, 用户名);
  return 得;
}

// The last page worth asking for when an account has 总数 posts: its pages of ten, a quarter
// more for pages the service leaves short, and two.
int64_t 页数上限(int64_t 总数) {
  const int64_t 页 = (总数 + 每页微博数 - 1) / 每页微博数;
  return 页 + 页 / 4 + 2;
}

// True when a continuation ends a list paged by continuation.
bool 是末续读号(const std::string& 续读号, std::set<std::string>& 见过) {
  return 续读号.empty() || 续读号 == "0" || 续读号 == "-1" || !见过.insert(续读号).second;
}

// What the walk does once a page was read.
enum class 页后 { 下一页, 跳转, 读完 };

// One walk over a list: the page it asks next and with which continuation, what it has seen,
// and whether it may keep its point.
struct 分页遍历 {
  const 分页列表& 列表;
  分页走法 走法;
  遍历结果& 结果;
  const std::string& 用户名;
  std::string 续读号, 界mid;
  std::string 跳点界mid;  // while the page asked is the resume point's: its posts must be older
  std::set<std::string> 见过续读号;
  int64_t 页数 = 1, 上限 = -1, 连续失败 = 0;
  bool 可记 = false;    // points are kept once the walk is past what it had
  bool 有缺口 = false;  // something before the next point is left undone

  分页遍历(const 分页列表& 列, 分页走法 法, 遍历结果& 果, const std::string& 名)
      : 列表(列), 走法(std::move(法)), 结果(果), 用户名(名), 可记(走法.记续点 && !走法.跳至) {}
  遍历结局 走();

  // Asks the page the walk is at, on a client of its own, as 坚持读页 does.
  页所得 读本页() const {
    const std::string 网址 = 列表.网址(页数, 续读号);
    const 页要求 要求{走法.刷新, 跳点界mid};
    return 坚持读页(
        [&] {
          客户端指针 端 = 新建客户端();
          if (!端) return 未读(回答::暂时失败, "无法连接微博服务");
          随停止中断(*端);
          return 列表.读页(*端, 网址, 要求);
        },
        用户名);
  }

  // The ending of a page the service refused, or showed to logged-in users only.
  std::optional<遍历结局> 拒绝结局(const 页所得& 得) {
    switch (得.判定.种) {
      case 回答::被拒绝:
        return 遍历结局::被拒绝;
      case 回答::登录墙:
        结果.原因 = 得.判定.原因;
        return 遍历结局::登录墙;
      case 回答::游客被拒:
        结果.原因 = 得.判定.原因;
        return 遍历结局::游客被拒;
      case 回答::暂时失败:
      case 回答::已不存在:
      case 回答::成功:
        break;
    }
    return std::nullopt;
  }

  // Back to the top, walking every page, when the resume point's page is no good.
  void 从头走() {
    日志(列表.路线, "续点的回答不对，从头走 ：", 页数);
    续读号.clear();
    见过续读号.clear();
    跳点界mid.clear();
    页数 = 1;
    走法.刷新 = false;
    走法.下面已全 = false;
    可记 = 走法.记续点;
  }

  // A page that could not be read: passed over on a list paged by number, the walk's end on
  // one paged by continuation or after too many in a row.
  std::optional<遍历结局> 记失败页(const 页所得& 得) {
    日志(列表.路线, "无法读取 ：", 页数, 得.判定.原因);
    ++结果.未读页数;
    有缺口 = true;
    if (!列表.按页数 || ++连续失败 >= 最多连续失败页) {
      结果.原因 = 得.判定.原因;
      return 遍历结局::失败;
    }
    续读号.clear();  // a page not read leaves none: the next is asked by its number alone
    return std::nullopt;
  }

  // The update has reached what the walk had before the resume point: on from there.
  void 跳到续点() {
    const 续点 点 = *走法.跳至;
    走法.跳至.reset();
    日志(列表.路线, "到了刷新点，跳到续点 ：", 点.页数);
    续读号 = 点.续读号;
    页数 = 点.页数;
    跳点界mid = 界mid = 点.界mid;
    走法.刷新 = 走法.下面已全 = 点.下面已全;
    可记 = 走法.记续点;
  }

  // A page read: what it leaves undone, the post count, and whether the list ends with it.
  页后 记读到的页(const 页所得& 得) {
    连续失败 = 0;
    if (!得.读完) ++结果.未读页数;
    有缺口 = 有缺口 || !得.读完 || 得.短缺帖数 > 0;
    if (!得.最旧mid.empty()) 界mid = 得.最旧mid;
    if (得.总数 >= 0) {
      上限 = std::max(页数上限(得.总数), 页数);
      进度总帖数(得.总数);
    }
    if (得.末) return 页后::读完;
    if (得.到刷新点 && 走法.刷新) {
      if (!走法.跳至) return 页后::读完;
      跳到续点();
      return 页后::跳转;
    }
    if (!列表.按页数 && (得.空 || 是末续读号(得.续读号, 见过续读号))) return 页后::读完;
    续读号 = 得.续读号;
    return 页后::下一页;
  }
};

遍历结局 分页遍历::走() {
  for (int64_t 本次 = 1;; ++本次) {
    if (已停止()) return 遍历结局::停止;  // a stop during the page pause asks for no page more
    if (列表.报进度) 进度页(页数, 列表.路线);
    const 页所得 得 = 读本页();
    结果.短缺帖数 += 得.短缺帖数;
    if (已停止()) return 遍历结局::停止;
    if (const std::optional<遍历结局> 终 = 拒绝结局(得)) return *终;
    if (!跳点界mid.empty() && (是失败(得) || 得.不符)) {
      从头走();
      节奏暂停(1000);
      continue;
    }
    跳点界mid.clear();
    if (是失败(得)) {
      if (const std::optional<遍历结局> 终 = 记失败页(得)) return *终;
    } else {
      switch (记读到的页(得)) {
        case 页后::读完:
          return 遍历结局::读完;
        case 页后::跳转:
          节奏暂停(1000);
          continue;
        case 页后::下一页:
          break;
      }
    }
    // Past the pages the post count makes, the account has no more.
    if (上限 >= 0 && 页数 >= 上限) return 遍历结局::读完;
    if (可记 && !有缺口) 保存续点(走法.uid, {列表.路线, 页数 + 1, 续读号, 界mid, 走法.下面已全});
    if (本次 >= 最多页数) {
      日志(列表.路线, "页数超过上限 ：", 最多页数);
      return 遍历结局::页数超限;
    }
    ++页数;
    节奏暂停(1000);
  }
}

}  // namespace

遍历结局 走分页(const 分页列表& 列表, 分页走法 走法, 遍历结果& 结果, const std::string& 用户名) {
  return 分页遍历(列表, std::move(走法), 结果, 用户名).走();
}

bool mid不早于(std::string_view 甲, std::string_view 乙) {
  auto 去前零 = [](std::string_view 文) {
    while (文.size() > 1 && 文.front() == '0') 文.remove_prefix(1);
    return 文;
  };
  甲 = 去前零(甲);
  乙 = 去前零(乙);
  return 甲.size() != 乙.size() ? 甲.size() > 乙.size() : 甲 >= 乙;
}
