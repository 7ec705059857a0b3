// The form actions: each field of one request is tested against the rules in their order
// and the first rule that matches acts. Only the action word (the key before its first "&")
// decides the rule, so account names carried in compound keys never pick an action.
#include <cassert>

#include "core/core.h"
#include "download/download.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

void 存页面通知(std::string HTML) { 存通知(页面自写通知{std::move(HTML)}); }

const char* const 停止通知 =
    "<h4 class=\"LuZi\">&nbsp;&nbsp;已经停止下载图片.....&nbsp;&nbsp;<br />\n\t<br />"
    "重新下载图片,在'已下载'栏目选择原微博用户名，点击'更新下载图'\n\t\t</h4>";

// The page index and row count of the current category; null index for another text.
struct 类别位置 {
  std::atomic<int64_t>* 页数 = nullptr;
  int64_t 总数 = 0;
};

类别位置 当前类别位置() {
  std::string 类型 = 取文本(&记录::当前Kelomi类型一文本);
  if (类型 == "女图类") return {&全局->女库页数一整数, 全局->总女库序号一整数.load()};
  if (类型 == "男图类") return {&全局->男库页数一整数, 全局->总男库序号一整数.load()};
  if (类型 == "已下载") return {&全局->已下载库页数一整数, 全局->总已下载库序号一整数.load()};
  return {};
}

// The first page index below 0, in the order of the categories, is set to 0.
void 负页数归零() {
  for (auto* 页数 : {&全局->女库页数一整数, &全局->男库页数一整数, &全局->已下载库页数一整数}) {
    if (页数->load() < 0) {
      页数->store(0);
      return;
    }
  }
}

void 翻页(int64_t 步) {
  if (auto* 页数 = 当前类别位置().页数) 页数->fetch_add(步);
  负页数归零();
}

// Jumps to page n (counted from 1); false when the value is no integer.
bool 跳页(const std::string& 值文本) {
  int64_t n = 0;
  if (!读十进制整数(值文本, n)) return false;
  assert(全局->内容展示条一整数 > 0);  // set at start-up, before the server takes a request
  类别位置 位置 = 当前类别位置();
  int64_t 总库条目序号一整数 = 位置.总数;
  int64_t 跳转页数一整数 = 0, 乘积 = 0;
  if (__builtin_sub_overflow(n, 1, &跳转页数一整数)) 跳转页数一整数 = -1;  // below every page
  // A product that overflows 64 bits lies past the end like any other too large number.
  bool 溢出 = __builtin_mul_overflow(跳转页数一整数, 全局->内容展示条一整数, &乘积);
  if ((溢出 && 跳转页数一整数 > 0) || (!溢出 && 乘积 >= 总库条目序号一整数))
    跳转页数一整数 = 总库条目序号一整数 / 全局->内容展示条一整数;
  if (位置.页数 != nullptr) 位置.页数->store(跳转页数一整数);
  负页数归零();
  return true;
}

// Opens the account's folder below 下载图; false when the key carries no "&".
bool 打开目录(const std::string& 键) {
  std::string 名;
  if (!拆打开目录键(键, 名)) return false;
  // A name that filters to nothing was downloaded under its uid, which the record knows; with
  // no such account, 下载图 itself is opened, where every account's folder is.
  std::string 微博名目录一路径文本 = 全局->当前目录一路径文本 + "/下载图";
  if (模具一一过滤不能新建目录名的字符(名).empty()) {
    行组 行 = 模具一一内嵌一数据库查询("SELECT `用户uid网址列` FROM `已下载一表` WHERE `用户名列` = ? LIMIT 1", {名},
                                       全局->内嵌一已下载一数据库连接池.get());
    if (!行.empty() && !行[0].empty()) 微博名目录一路径文本 += "/" + 安全目录名(名, 行[0][0]);
  } else {
    微博名目录一路径文本 += "/" + 安全目录名(名);
  }
  if (!路径存在(微博名目录一路径文本)) 创建目录(微博名目录一路径文本);
  // Only a folder is handed to the opener: it would run a file of the same name.
  if (是目录(微博名目录一路径文本)) 模具一一资源管理器打开文件(微博名目录一路径文本);
  return true;
}

// Saves the pasted login cookie and says which cookies it holds (never their values).
void 保存登录Cookie动作(const 表单数据& 表单) {
  auto 项 = 表单.find("CookieWenBen");
  std::string 文本 = 项 == 表单.end() || 项->second.empty() ? std::string() : 项->second.front();
  std::vector<std::string> 名称;
  登录Cookie结果 果 = 保存登录Cookie(文本, 名称);
  if (果 == 登录Cookie结果::格式不对) {
    存页面通知(
        "<h4 class=\"HongZI\">&nbsp;&nbsp;Cookie没有保存：请粘贴已登录的微博手机版网页的Cookie请求头，"
        "形如 名称=值; 名称=值<br />\n\t\t</h4>");
    return;
  }
  if (果 == 登录Cookie结果::记录损坏) {
    存页面通知(
        "<h4 class=\"HongZI\">&nbsp;&nbsp;Cookie没有保存：下载图/已下载库.db 无法写入，可能已损坏<br />\n\t\t</h4>");
    return;
  }
  std::string 列表;
  for (const std::string& 名 : 名称) 列表 += (列表.empty() ? "" : ", ") + 页面文本(名);
  // The line under the field says at once whether it logs in; a cookie the service refuses gets
  // one red notice, not a green one beside the red line.
  if (检查登录Cookie() == 登录状态::失效) {
    存页面通知("<h4 class=\"HongZI\">&nbsp;&nbsp;微博不接受这个登录Cookie（" + 列表 +
               "）：它已失效，请重新粘贴或扫码登录<br />\n\t\t</h4>");
    return;
  }
  存页面通知("<h4 class=\"LuZi\">&nbsp;&nbsp;已保存登录Cookie：" + 列表 + "<br />\n\t\t</h4>");
}

void 清除Cookie动作() {
  存页面通知(清除Cookie() ? "<h4 class=\"LuZi\">&nbsp;&nbsp;已清除登录Cookie和访客Cookie<br />\n\t\t</h4>"
                          : "<h4 class=\"HongZI\">&nbsp;&nbsp;Cookie无法清除<br />\n\t\t</h4>");
}

// The video button shows the setting as the page had it; a click sets the other one, so a
// second click from the same stale page changes nothing.
// An on/off button: it shows the value now, so a click sets the other one; a notice says how
// it went.
void 切换开关(const std::string& 页上的值, bool (*设置)(bool), const char* 名, const char* 失败文) {
  const bool 开 = 页上的值 != "开";
  存页面通知(设置(开)
                 ? std::string("<h4 class=\"LuZi\">&nbsp;&nbsp;") + 名 + "：" + (开 ? "开" : "关") + "<br />\n\t\t</h4>"
                 : std::string("<h4 class=\"HongZI\">&nbsp;&nbsp;") + 失败文 + "<br />\n\t\t</h4>");
}

void 切换下载视频(const std::string& 页上的值) { 切换开关(页上的值, 设置下载视频, "下载视频", "视频设置无法保存"); }

// The originals-only button, as the video button.
void 切换只下原创(const std::string& 页上的值) { 切换开关(页上的值, 设置只下原创, "只下原创", "只下原创设置无法保存"); }

// Keeps the two date fields as the download's date range; a notice says how it went. What
// was typed is not quoted: a malformed range is only named as such.
void 保存日期范围动作(const 表单数据& 表单) {
  auto 值 = [&](const char* 名) {
    auto 项 = 表单.find(名);
    return 项 == 表单.end() || 项->second.empty() ? std::string() : 去空白(项->second.front());
  };
  const std::string 起 = 值("QiShiRiQi"), 止 = 值("JieZhiRiQi");
  // A refused range keeps what was typed: the notice carries it for the page's script, which
  // puts it back into the fields and marks them.
  const std::string 红 = "<h4 class=\"HongZI\" data-qishi=\"" + 页面文本(起) + "\" data-jiezhi=\"" + 页面文本(止) +
                         "\">&nbsp;&nbsp;日期范围没有保存：";
  switch (设置日期范围(起, 止)) {
    case 日期范围结果::已保存:
      存页面通知("<h4 class=\"LuZi\">&nbsp;&nbsp;日期范围：" +
                 (起.empty() && 止.empty() ? std::string("不限")
                                           : "从 " + (起.empty() ? std::string("最早") : 起) + " 到 " +
                                                 (止.empty() ? std::string("今天") : 止)) +
                 "<br />\n\t\t</h4>");
      return;
    case 日期范围结果::格式不对:
      存页面通知(std::string(红) + "日期要写成 YYYY-MM-DD，并且是日历上有的一天；空着表示不限<br />\n\t\t</h4>");
      return;
    case 日期范围结果::颠倒:
      存页面通知(std::string(红) + "开始的日期晚于结束的日期<br />\n\t\t</h4>");
      return;
    case 日期范围结果::无法保存:
      存页面通知(std::string(红) + "设置无法写入<br />\n\t\t</h4>");
      return;
  }
}

// The data-file button, as the video button.
void 切换保存资料(const std::string& 页上的值) { 切换开关(页上的值, 设置保存资料, "保存资料", "资料设置无法保存"); }

// The video-quality button: the page shows the quality in force ("最高" or "720p"); pressing it
// chooses the other.
void 切换视频画质(const std::string& 页上的值) {
  const bool 限 = 页上的值 != "720p";
  存页面通知(设置视频限720p(限) ? std::string("<h4 class=\"LuZi\">&nbsp;&nbsp;视频画质：") + (限 ? "720p" : "最高") +
                                      "<br />\n\t\t</h4>"
                                : std::string("<h4 class=\"HongZI\">&nbsp;&nbsp;画质设置无法保存<br />\n\t\t</h4>"));
}

// The comments button, as the video button.
void 切换保存评论(const std::string& 页上的值) { 切换开关(页上的值, 设置保存评论, "保存评论", "评论设置无法保存"); }

// Stops the running task and empties the queue; the notice says how many queued were dropped.
void 停止动作() {
  if (取文本(&记录::下载任务占用一文本).empty()) {
    存页面通知("<h4 class=\"LuZi\">&nbsp;&nbsp;没有正在进行的下载<br />\n\t\t</h4>");
    return;
  }
  int64_t 丢弃 = 停止下载并清空队列();
  存页面通知(丢弃 == 0 ? std::string(停止通知)
                       : 全部替换(停止通知, ".....&nbsp;&nbsp;<br />",
                                  ".....&nbsp;&nbsp;已取消下载队列中的" + std::to_string(丢弃) + "个账号<br />"));
}

// Queues every account of the record; the first starts when no task runs.
void 全部更新动作() {
  int64_t 数 = 全部更新();
  std::string 通知 =
      "<h4 class=\"LuZi\">&nbsp;&nbsp;全部更新：已加入下载队列" + std::to_string(数) + "个账号<br />\n\t\t</h4>";
  // The first account started shows its own notice; the count goes in front of it.
  存页面通知(通知 + 取走通知HTML());
}

// A field's name, its first value and the whole form, as the handlers take them.
struct 字段 {
  const std::string& 名;
  const std::string& 值;
  const 表单数据& 表单;
};

// One rule of the dispatch: the field it takes and what it does. A handler returns false to
// leave the remaining fields of the request unread.
struct 动作规则 {
  bool 全名;  // the key is the whole field name; else a part of the action word
  const char* 键;
  bool (*处理)(const 字段& 项);
};

// The listing of downloaded accounts starts again at its first page, built afresh.
void 回到已下载首页() {
  全局->已下载库页数一整数 = 0;
  存文本(&记录::当前页网页一源码文本, "");
}

// The first value of a field of the form, or "".
std::string 字段值(const 表单数据& 表单, const char* 名) {
  auto 项 = 表单.find(名);
  return 项 == 表单.end() || 项->second.empty() ? std::string() : 项->second.front();
}

// In order: the first rule that matches a field acts on it.
const 动作规则 动作表[] = {
    // The gallery is a page of its own: the browser is sent there.
    {false, 看图动作词,
     [](const 字段& 项) {
       std::string 名, uid;
       if (拆账号键(项.名, 名, uid) && 是uid(uid)) 设跳转目标("/kantu?uid=" + uid);
       return true;
     }},
    {false, 打开帖动作词,
     [](const 字段& 项) {
       std::string uid, 帖;
       if (!拆帖目录键(项.名, uid, 帖) || !是uid(uid)) return true;
       打开帖目录(uid, 帖);
       int64_t 页 = 1;
       if (!读十进制整数(字段值(项.表单, "YeMa"), 页)) 页 = 1;
       设跳转目标("/kantu?uid=" + uid + "&p=" + std::to_string(页));
       return true;
     }},
    {false, 移出动作词,
     [](const 字段& 项) {
       std::string 名, uid;
       if (!拆账号键(项.名, 名, uid)) return true;
       存页面通知(移出队列(uid)
                      ? "<h4 class=\"LuZi\">&nbsp;&nbsp;已移出下载队列：" + 页面文本(名) + "<br />\n\t\t</h4>"
                      : "<h4 class=\"HongZI\">&nbsp;&nbsp;" + 页面文本(名) + " 不在下载队列中<br />\n\t\t</h4>");
       存文本(&记录::当前页网页一源码文本, "");
       return true;
     }},
    {true, "BaoCunCookie",
     [](const 字段& 项) {
       保存登录Cookie动作(项.表单);
       return true;
     }},
    {true, "QingChuCookie",
     [](const 字段&) {
       清除Cookie动作();
       return true;
     }},
    {true, "SaoMaDengLu",
     [](const 字段&) {
       开始扫码登录();  // the page shows the code and follows the login through its progress poll
       return true;
     }},
    {true, "ShiPin",
     [](const 字段& 项) {
       切换下载视频(项.值);
       return true;
     }},
    {true, "YuanChuang",
     [](const 字段& 项) {
       切换只下原创(项.值);
       return true;
     }},
    {true, "BaoCunRiQi",
     [](const 字段& 项) {
       保存日期范围动作(项.表单);
       return true;
     }},
    {true, "ZiLiao",
     [](const 字段& 项) {
       切换保存资料(项.值);
       return true;
     }},
    {true, "HuaZhi",
     [](const 字段& 项) {
       切换视频画质(项.值);
       return true;
     }},
    {true, "PingLun",
     [](const 字段& 项) {
       切换保存评论(项.值);
       return true;
     }},
    {true, "SouYongHu",
     [](const 字段& 项) {
       模具一一搜微博用户(项.值);
       return true;
     }},
    {false, 下载动作词,
     [](const 字段& 项) {
       std::string 名, uid;
       if (拆账号键(项.名, 名, uid)) 模具一一响应点击的下载图(名, uid);
       return true;
     }},
    {false, "XiaYe",
     [](const 字段&) {
       翻页(1);
       return true;
     }},
    {false, "ShangYe",
     [](const 字段&) {
       翻页(-1);
       return true;
     }},
    {false, "WeiTu",
     [](const 字段&) {
       存文本(&记录::当前Kelomi类型一文本, "女图类");
       return true;
     }},
    {false, "NanTu",
     [](const 字段&) {
       存文本(&记录::当前Kelomi类型一文本, "男图类");
       return true;
     }},
    {false, "YiXia2Zai",
     [](const 字段&) {
       存文本(&记录::当前Kelomi类型一文本, "已下载");
       回到已下载首页();
       return true;
     }},
    {false, "QuanBuGengXin",
     [](const 字段&) {
       全部更新动作();
       return true;
     }},
    {false, "TingZhi",
     [](const 字段&) {
       回到已下载首页();
       停止动作();
       return true;
     }},
    // Exit and delete ask first; only their confirming button acts. The server answers the
    // confirmed exit with a page that says the program has ended, then ends it.
    {false, 退出键,
     [](const 字段& 项) {
       if (项.值 != 确定值) {
         存通知(确认通知{true, 正在下载的账号(), ""});
         return true;
       }
       全局->退出已确认 = true;
       return false;
     }},
    // The delete lowers the count when a row went.
    {false, 删除动作词,
     [](const 字段& 项) {
       std::string 名, uid;
       if (!拆账号键(项.名, 名, uid)) return true;
       if (项.值 != 确定值) {
         存通知(确认通知{false, 名, uid});
         return true;
       }
       回到已下载首页();
       模具一一删除已下载的数据库条目(名, uid);
       忘记上次下载(uid);
       return true;
     }},
    {false, 打开目录动作词, [](const 字段& 项) { return 打开目录(项.名); }},
    {false, "TiaoYe", [](const 字段& 项) { return 跳页(项.值); }},
};

bool 匹配(const 动作规则& 规则, const std::string& 名, const std::string& 动作词) {
  return 规则.全名 ? 名 == 规则.键 : 动作词.find(规则.键) != std::string::npos;
}

}  // namespace

namespace {
thread_local std::string 跳转目标;
}  // namespace

void 设跳转目标(std::string 目标) { 跳转目标 = std::move(目标); }

std::string 取走跳转目标() {
  std::string 目标 = 跳转目标.empty() ? std::string("/") : std::move(跳转目标);
  跳转目标.clear();
  return 目标;
}

void A1模具一一提取网页表单数据(const 表单数据& 传入表单数据一组) {
  for (const auto& [字典键一文本, 值列表] : 传入表单数据一组) {
    const std::string 值 = 值列表.empty() ? std::string() : 值列表.front();
    const std::string 动作词 = 字典键一文本.substr(0, 字典键一文本.find('&'));
    for (const 动作规则& 规则 : 动作表) {
      if (!匹配(规则, 字典键一文本, 动作词)) continue;
      if (!规则.处理({字典键一文本, 值, 传入表单数据一组})) return;
      break;
    }
  }
}
