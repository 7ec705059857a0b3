// The listing pages: the category buttons, the previous and next buttons, one page of rows
// of the current category, the page number and, on every fourth page, the library-update
// notice. The last page of the library built is kept and handed out again while neither the
// category nor the page index has changed and no action has emptied it; the downloaded list
// is built from the record each time it is shown, since the task changes it as it runs.
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "core/core.h"
#include "download/download.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

struct 类别 {
  const char* 类型;      // category text
  const char* 表名;      // its table
  const char* 排序列;    // the column the listing orders by, highest first
  const char* 类占位;    // class placeholder of its button in the template
  const char* 名称属性;  // name attribute of its button in the template
  std::atomic<int64_t> 记录::*总数;
  std::atomic<int64_t> 记录::*页数;
  std::shared_ptr<数据库连接池> 记录::*库;
  bool 已下载;  // rows of the download record rather than the library
};
const 类别 类别表[] = {
    {"女图类", "微博女图一表", "uid", "替换Kelomi搜索按钮", "name=\"WeiTu\"", &记录::总女库序号一整数,
     &记录::女库页数一整数, &记录::内嵌一数据库连接池, false},
    {"男图类", "微博男图一表", "uid", "替换男图搜索按钮", "name=\"NanTu\"", &记录::总男库序号一整数,
     &记录::男库页数一整数, &记录::内嵌一数据库连接池, false},
    {"已下载", "已下载一表", "更新秒时间列", "替换已下载搜索按钮", "name=\"YiXia2Zai\"", &记录::总已下载库序号一整数,
     &记录::已下载库页数一整数, &记录::内嵌一已下载一数据库连接池, true},
};

const char* const 分隔条源码一文本 = "<hr class=\"L-FenGeTiao\" />";
const char* const 禁用按钮 = "class=\"L-AnNiu-NO\" name=\"\"";

const char* const 图库行格式 =
    "%s"
    "<form  action=\"替换本页网址\" method=\"get\">\n\t <span>粉丝：%s"
    "</span>\n\t<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"%s"
    "\" value=\"下载图\"/> \n\t</form>\u200b\u200b\u200b<br />\n\t<img src=\"%s"
    "\" alt=\"%s\" width=\"300\" height=\"400\"/>\n\t<img src=\"%s"
    "\" alt=\"%s\" width=\"300\" height=\"400\"/>\n\t<img src=\"%s"
    "\" alt=\"%s\" width=\"300\" height=\"400\"/>\n\t";

const char* const 已下载行格式 =
    "%s"
    "<br />\n\t更新：%s"
    "<br />\n\t%s"
    "\n\t<form  action=\"替换本页网址\" method=\"get\">\n\t\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  "
    "name=\"%s"
    "\" value=\"更新下载图\"/> \n\t\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"%s"
    "\" value=\"打开目录\"/> \n\t\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"%s"
    "\" value=\"看图\"/> %s\n\t\t\t<a target=\"_blank\" href=\"%s"
    "\">查看微博</a> \n\t\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"%s"
    "\" value=\"删除\"/> \n\t\t</form>\n\t";

const 类别& 查类别(const std::string& 类型) {
  for (const 类别& 类 : 类别表)
    if (类型 == 类.类型) return 类;
  return 类别表[0];  // the current category is always one of the three
}

}  // namespace

// Cuts a text into pieces of 50 code points joined by "<br />"; a byte that is not valid
// UTF-8 counts as one code point and comes out as U+FFFD.
std::string 按码点分行(std::string_view 文本, size_t 每行) {
  std::string 结果;
  size_t 位置 = 0, 计数 = 0;
  while (位置 < 文本.size()) {
    if (计数 == 每行) {
      结果 += "<br />";
      计数 = 0;
    }
    size_t 起 = 位置;
    if (读UTF8字符(文本, 位置) < 0) {
      结果 += "\uFFFD";
    } else {
      结果.append(文本.substr(起, 位置 - 起));
    }
    ++计数;
  }
  return 结果;
}

std::string 模具一一Kelomi一返回总展示内容源码(const 行组& 传入数据库一组列表) {
  std::vector<std::string> 片段;
  for (const auto& 行 : 传入数据库一组列表) {
    if (行.size() < 6 || 行[5].find('.') == std::string::npos) continue;
    std::string 行文 = 按码点分行(全部替换(行[4], "\n", "\u200b\u200b\u200b<br />"), 50);
    std::vector<std::string> 图 = 切分(行[5], "|");
    图.resize(std::max<size_t>(图.size(), 3));  // fewer than three addresses leave empty pictures
    // The name and uid make the button's key: escaped, no character of theirs can change it.
    // The pictures come through the program, which sends the service's Referer.
    // Each picture is named after its account, for those who hear the page rather than see it.
    const std::string 名 = 页面文本(行[1]);
    片段.push_back(填充格式(图库行格式, {行文, 页面文本(行[3]), 下载键(行[1], 行[2]), 本地图片地址(图[0]), 名,
                                         本地图片地址(图[1]), 名, 本地图片地址(图[2]), 名}));
  }
  std::string 列表;
  for (size_t i = 0; i < 片段.size(); ++i) 列表 += (i ? 分隔条源码一文本 : "") + 片段[i];
  列表 = 全部替换(std::move(列表), "传送门丨", "");
  列表 = 全部替换(std::move(列表), "传送门", "");
  for (const std::string& 词 : 设置().删除词组一列表) 列表 = 全部替换(std::move(列表), 词, "");
  return 列表;
}

// The button that queues every downloaded account, above the listing of 已下载.
const char* const 全部更新按钮 =
    "<form  action=\"替换本页网址\" method=\"get\">\n\t<input  class=\"L-WuKuang\"  type=\"submit\"  "
    "name=\"QuanBuGengXin\" value=\"全部更新\"/> <a href=\"/jilu\">下载记录</a>\n\t</form>\n\t";

namespace {

// What an account holds and how its last run ended: "已存：3条微博，12个文件（4567字节）
// 上次：完成（2026-12-18 07:50）".
std::string 存量行(const std::string& 名, const std::string& uid) {
  const 账号存量 量 = 清点账号(名, uid);
  std::string 行 = "已存：" + std::to_string(量.帖数) + "条微博，" + std::to_string(量.文件数) + "个文件（" +
                   std::to_string(量.字节) + "字节）";
  if (std::optional<运行记录> 运行 = 账号最近运行(uid)) {
    const char* 类 = 运行->结果 == 运行结果::未完成 ? " class=\"HongZI\"" : "";
    行 += "　上次：<span" + std::string(类) + ">" + 页面文本(运行结果文本(*运行)) + "</span>（" +
          本地时间文本(运行->结束秒, "%Y-%m-%d %H:%M") + "）";
  }
  return 行;
}

}  // namespace

// What an unfinished row means and what to do about it, once above the rows that show one.
const char* const 半道说明 = "<p>半道：没有下载完，点'更新下载图'继续</p>\n\t";

std::string 模具一一已下载一返回总展示内容源码(const 行组& 传入数据库一组列表) {
  std::string 行文, 说明;
  bool 首 = true;
  for (const auto& 行 : 传入数据库一组列表) {
    if (行.size() < 4) continue;
    std::string 名 = 页面文本(行[1]);
    // The task's own view comes first: a row it is working on reads "半道" in the record too.
    std::string 状态, 移出;
    switch (查账号任务状态(行[2])) {
      case 账号任务状态::下载中:
        状态 = "<strong>下载中</strong>";
        break;
      case 账号任务状态::排队中:
        状态 = "<strong>排队中</strong>";
        移出 =
            "<input  class=\"L-WuKuang\"  type=\"submit\"  name=\"" + 移出键(行[1], 行[2]) + "\" value=\"移出队列\"/> ";
        break;
      case 账号任务状态::无:
        if (行[3] == "半道") 说明 = 半道说明;
        状态 = 行[3] == "半道" ? "<span class=\"HongZI\">&nbsp;半道</span>" : 页面文本(行[3]);
        break;
    }
    std::string 主页 = 页面文本(主页网址(行[2]));
    行文 += (首 ? "" : 分隔条源码一文本) +
            填充格式(已下载行格式, {名, 状态, 存量行(行[1], 行[2]), 下载键(行[1], 行[2]), 打开目录键(行[1]),
                                    看图键(行[1], 行[2]), 移出, 主页, 删除键(行[1], 行[2])});
    首 = false;
  }
  return 传入数据库一组列表.empty() ? "" : 全部更新按钮 + 说明 + 行文;
}

namespace {

const char* const 图库损坏通知 =
    "<h4 class=\"HongZI\">&nbsp;&nbsp;读取数据库错误：Kelomi库.db 文件已损坏，这一页无法显示<br />\n\t\t</h4>";
const char* const 记录损坏通知 =
    "<h4 class=\"HongZI\">&nbsp;&nbsp;读取数据库错误：下载图/已下载库.db 文件已损坏，这一页无法显示<br />\n\t\t</h4>";

// Gives freed memory back to the system on a thread of its own, at most one at a time: pages
// built in a quick run must not pile up threads, and a thread that cannot be started is
// simply not started.
std::atomic<bool> 回收进行中{false};
void 回收内存一次() {
  if (回收进行中.exchange(true)) return;
  try {
    std::thread([] {
      模具一一回收内存();
      回收进行中 = false;
    }).detach();
  } catch (const std::system_error&) {
    回收进行中 = false;
  }
}

// Fills the listing of page P of a category into the page.
std::string 构建列表页(const std::string& 传入界面网页一源码文本, const 类别& 类, int64_t P) {
  const int64_t 总 = (全局->*类.总数).load(), 条 = 全局->内容展示条一整数;
  std::string 页 = 传入界面网页一源码文本, 列表;
  if (P <= 0) 页 = 全部替换(std::move(页), "class=\"L-AnNiu\" name=\"ShangYe\"", 禁用按钮);
  if (条 * (P + 1) >= 总) 页 = 全部替换(std::move(页), "class=\"L-AnNiu\" name=\"XiaYe\"", 禁用按钮);
  数据库连接池* 库 = (全局->*类.库).get();
  bool 失败 = false;
  行组 行 = 查询并告知失败("SELECT * FROM `" + std::string(类.表名) + "` ORDER BY `" + 类.排序列 + "` DESC LIMIT " +
                               std::to_string(条) + "  OFFSET " + std::to_string(P * 条),
                           {}, 库, 失败);
  // A page that cannot be read is said so; the rows of another page would be a wrong answer.
  if (失败) {
    // A notice already waiting says more (a library never written).
    if (std::holds_alternative<std::monostate>(取通知())) 存通知(页面自写通知{类.已下载 ? 记录损坏通知 : 图库损坏通知});
  }
  if (行.empty() && !失败)
    行 = 模具一一内嵌一数据库查询(
        "SELECT * FROM `" + std::string(类.表名) + "` ORDER BY uid DESC LIMIT " + std::to_string(条), {}, 库);
  if (!行.empty()) {
    列表 = 类.已下载 ? 模具一一已下载一返回总展示内容源码(行) : 模具一一Kelomi一返回总展示内容源码(行);
    页 = 全部替换(std::move(页), "placeholder=\"页\"", "placeholder=\"" + std::to_string(P + 1) + "页\"");
    if (P % 4 == 0) {
      页 = 全部替换(std::move(页), "|替换上部A通知|", 全局->上部A通知一文本);
      回收内存一次();
    }
  }
  页 = 全部替换(std::move(页), "|多行页面内容|", 列表);
  return 全部替换(std::move(页), "|替换上部A通知|", "");
}

}  // namespace

namespace {

// Counts the pages the listing cache has held, so that a page filled from a cached listing can
// be kept under the listing it was filled from. Guarded by 全局->锁.
uint64_t 列表页版本计数 = 0;

// True when the cached listing is the one that category 当前 at page P shows. Under 全局->锁.
bool 缓存是当前页(const std::string& 当前, int64_t P) {
  return P == 全局->上次库页数一整数.load() && 当前 == 全局->上次图类型一文本 && !全局->当前页网页一源码文本.empty();
}

}  // namespace

uint64_t 当前列表页版本() {
  const std::string 当前 = 取文本(&记录::当前Kelomi类型一文本);
  const 类别& 类 = 查类别(当前);
  if (类.已下载) return 0;
  const int64_t P = (全局->*类.页数).load();
  std::lock_guard<std::mutex> 守(全局->锁);
  return 缓存是当前页(当前, P) ? 列表页版本计数 : 0;
}

列表页 取列表页(const std::string& 传入界面网页一源码文本) {
  const std::string 当前 = 取文本(&记录::当前Kelomi类型一文本);
  const 类别& 类 = 查类别(当前);
  // Category and page are read once; the page built for them is kept only when they are still
  // current, with its key in the same step, so no page is ever kept under another's key. The
  // cache is looked at before the template is touched: a page served from it costs one copy.
  const int64_t P = (全局->*类.页数).load();
  if (!类.已下载) {
    std::lock_guard<std::mutex> 守(全局->锁);
    if (缓存是当前页(当前, P)) return {全局->当前页网页一源码文本, 列表页版本计数};
  }
  std::string 页 = 全部替换(传入界面网页一源码文本, 类.类占位, "L-AnNiu-NO");
  页 = 全部替换(std::move(页), 类.名称属性, "name=\"\"");
  for (const 类别& 其他 : 类别表) 页 = 全部替换(std::move(页), 其他.类占位, "L-AnNiu");
  std::string 新页 = 构建列表页(页, 类, P);
  if (类.已下载) return {std::move(新页), 0};  // the record's rows are read each time they are shown
  std::lock_guard<std::mutex> 守(全局->锁);
  if (全局->当前Kelomi类型一文本 != 当前 || (全局->*类.页数).load() != P) return {std::move(新页), 0};
  全局->当前页网页一源码文本 = 新页;
  全局->上次图类型一文本 = 当前;
  全局->上次库页数一整数 = P;
  return {std::move(新页), ++列表页版本计数};
}

std::string A1模具一一数据库目录路径生成首页网页源码(const std::string& 传入界面网页一源码文本) {
  return 取列表页(传入界面网页一源码文本).源码;
}
