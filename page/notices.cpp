// The notices at the top of the page: every notice the subsystems leave as data, written out
// here as HTML, and the library-update notice, built once at start-up from the update-link list and the
// age of the installed library file (older files offer more links to newer editions).
#include "core/core.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

const char* const 下载通知格式 =
    "  <h4 class=\"%s\">&nbsp;&nbsp;&nbsp;&nbsp;%s<br />\n        <form  action=\"替换本页网址\" method=\"get\"> \n"
    "                图片保存在程序目录下：‘下载图’/%s \n            <input class=\"L-WuKuang\" "
    "value=\"&nbsp;打开目录&nbsp;\" "
    "name=\"%s\" type=\"submit\"  />\n            </form>\u200b\u200b\u200b\n\t\t</h4>";

// A failure of the lookup: its text goes in here.
const char* const 查询失败格式 = "  <h4 class=\"HongZI\">&nbsp;&nbsp;&nbsp;&nbsp;%s<br /></h4>";

const char* const 只允许一个任务通知 =
    "  <h4 class=\"HongZI\">&nbsp;&nbsp;下载失败，为了不过度下载Kelomi，只允许一个下载任务运行<br />\n"
    "       点击'停止下载'后，才能下载本次任务的图片.\n\t\t</h4>";

// The profile card; its six %s are avatar, name (the avatar's text), name, download key,
// followers, following.
const char* const 用户卡片格式 =
    " \n\t\t<img src=\"%s\" alt=\"%s\" width=\"120\" height=\"160\" />\n\t\t<form  action=\"替换本页网址\" "
    "method=\"get\" "
    "class=\"LuZi\" >\n\t\t&nbsp;%s&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n\t\t<input  class=\"L-WuKuang\"  type=\"submit\"  "
    "name=\"%s\" value=\"下载图\"/> \n\t\t</form>\n\t\t粉丝&nbsp;%s&nbsp;&nbsp;关注&nbsp;%s"
    "\u200b\u200b\u200b<br />\n\t\t";

// A post saved: the account, the post's folder and the account folder's button.
const char* const 完成目录格式 =
    "  <h4 class=\"LuZi\">&nbsp;&nbsp;完成目录下载 ：&nbsp;\"%s\"/%s\n\t<form  action=\"替换本页网址\" method=\"get\"> "
    "\n\t<input class=\"L-WuKuang\" value=\"&nbsp;打开目录&nbsp;\" name=\"%s\" type=\"submit\"  /></form></h4>"
    "\u200b\u200b\u200b";

// The question before exit or delete: its text, and the key of the button that confirms it.
const char* const 确认格式 =
    "<h4 class=\"HongZI\">&nbsp;&nbsp;%s<br />\n\t<form  action=\"替换本页网址\" method=\"get\">\n\t<input "
    "class=\"L-WuKuang\" type=\"submit\" name=\"%s\" value=\"%s\"/>\n\t<input class=\"L-WuKuang\" type=\"submit\" "
    "value=\"取消\"/>\n\t</form></h4>";

const char* const 图库错误格式 =
    "  <h4 class=\"HongZI\">&nbsp;&nbsp;Kelomi库错误，无法读取数据<br />\n\t请重新<a target=\"_blank\" href=\"%s"
    "\">下载Kelomi库(密码%s）</a> \n\t\t</h4>";

const char* 失败文本(失败通知 种类) {
  switch (种类) {
    case 失败通知::输入错误:
      return "输入错误的用户网址id";
    case 失败通知::输入为空:
      return "输入为空的用户网址id";
    case 失败通知::读取错误:
      return "读取微博用户网页错误";
    case 失败通知::拒绝查询:
      return "微博服务拒绝了这次查询，请稍后再试；粘贴登录Cookie可能有帮助";
    case 失败通知::查询超时:
      return "微博服务没有及时回应，这次查询已放弃，请稍后再试";
    case 失败通知::只允许一个任务:
    case 失败通知::未找到用户:
      break;
  }
  return "";
}

// One writer per kind of notice; every text that came from outside is escaped.
struct 通知写法 {
  std::string operator()(std::monostate) const { return ""; }
  std::string operator()(失败通知 种类) const {
    return 种类 == 失败通知::只允许一个任务 ? 只允许一个任务通知 : 填充格式(查询失败格式, {失败文本(种类)});
  }
  std::string operator()(const 查询失败通知& 知) const {
    if (知.种类 == 失败通知::未找到用户) return 填充格式(查询失败格式, {"没有找到微博用户：" + 页面文本(知.名)});
    return (*this)(知.种类);
  }
  std::string operator()(const 用户卡片通知& 卡) const {
    return 填充格式(用户卡片格式, {页面文本(本地图片地址(卡.头像)), 页面文本(卡.名), 页面文本(卡.名),
                                   下载键(卡.名, 卡.uid), 页面文本(卡.粉丝), 页面文本(卡.关注)});
  }
  std::string operator()(const 下载通知& 知) const {
    return 模具一一返回下载图一上部通知源码(知.成功 ? "成功" : "警告", 知.文本, 知.名);
  }
  std::string operator()(const 排队通知& 知) const {
    return "<h4 class=\"LuZi\">&nbsp;&nbsp;已加入下载队列（第" + std::to_string(知.第几) + "个）：" + 页面文本(知.名) +
           "<br />\n\t\t</h4>";
  }
  std::string operator()(const 完成目录通知& 知) const {
    return 填充格式(完成目录格式, {页面文本(知.名), 页面文本(知.目录名), 打开目录键(知.名)});
  }
  std::string operator()(const 删除通知& 知) const {
    if (!知.成功)
      return "<h4 class=\"HongZI\">&nbsp;&nbsp;无法删除 \"" + 页面文本(知.名) +
             "\"：已下载数据库无法写入<br />\n\t\t</h4>";
    return "<h4 class=\"LuZi\">&nbsp;&nbsp;已经删除 \"" + 页面文本(知.名) + "\".....&nbsp;&nbsp;<br />\n\t\t</h4>";
  }
  std::string operator()(const 图库错误通知& 知) const { return 填充格式(图库错误格式, {知.网址, 知.密码}); }
  std::string operator()(const 确认通知& 知) const {
    if (知.退出)
      return 填充格式(确认格式, {(知.名.empty() ? "" : "正在下载：" + 页面文本(知.名) + "，退出会停止下载。") +
                                     "确定退出Kelomi下载吗？",
                                 退出键, 确定值});
    return 填充格式(
        确认格式, {"确定删除" + 页面文本(知.名) + "的下载记录吗？已下载的图片会保留。", 删除键(知.名, 知.uid), 确定值});
  }
  std::string operator()(const 页面自写通知& 知) const { return 知.HTML; }
};

const char* const 原一上部A通知一文本 = "<p>收录最新美女校草的[Kelomi库]：<br />\n\t替换多更新网址</p>";

}  // namespace

std::string 模具一一返回下载图一上部通知源码(const std::string& 传入成功或警告一文本, const std::string& 传入进度一文本,
                                             const std::string& 传入微博用户名一文本) {
  const std::string 类 = 传入成功或警告一文本 == "成功" ? "LuZi" : "HongZI";
  // The name and the words come from the service (the words may quote its error message): they
  // go in as text, in the line and in the button's key alike; the browser hands the key back
  // unescaped.
  const std::string 名 = 页面文本(传入微博用户名一文本);
  return 填充格式(下载通知格式, {类, 页面文本(传入进度一文本), 名, 打开目录键(传入微博用户名一文本)});
}

std::string 通知HTML(const 页面通知& 通知) { return std::visit(通知写法{}, 通知); }

std::string 取走通知HTML() { return 通知HTML(取走状态通知()); }

std::string 搜索框值(const 页面通知& 通知) {
  const auto* 知 = std::get_if<查询失败通知>(&通知);
  if (知 == nullptr || 知->种类 == 失败通知::输入为空) return "";
  return 页面文本(知->输入);
}

int64_t A2模具一一检测程序文件的修改时间(const std::string& 传入当前运行程序一路径文本) {
  const std::string 路径 = 全局->当前目录一路径文本 + "/Kelomi库.db";
  int64_t 修改 = 0;
  if (!修改秒时间(路径, 修改)) {
    日志(路径, "文件不存在，返回");
    return 0;
  }
  const int64_t 现在 = 当前秒时间(), 时差 = 现在 - 修改, D = 全局->全天秒数一整数;
  if (传入当前运行程序一路径文本.find("吾爱") != std::string::npos) {
    if (现在 < 全局->禁绝秒时间一整数) {
      日志("程序路径包含吾爱，并且 当前秒时间 少于 禁绝秒时间一整数 ，不用展示通知");
      return 0;
    }
    if (时差 < 5 * D) {
      日志("程序路径包含吾爱，并且时间少于 5天，不用展示通知");
      return 0;
    }
  }
  struct 档 {
    int64_t 天;
    const char* 日志文本;
    int64_t 条数;
  } 表[] = {
      {5, "Kelomi库 时间少于 5天，不用展示通知", 0},
      {15, "Kelomi库 时间大于5天， 少于 15天，展示通知 1条", 1},
      {25, "Kelomi库 时间大于15天，少于 25 天，展示通知 2条", 2},
      {35, "Kelomi库 时间大于25天，少于 35 天，展示通知 3条", 3},
  };
  for (const 档& 行 : 表) {
    if (时差 < 行.天 * D) {
      日志(行.日志文本);
      return 行.条数;
    }
  }
  日志("Kelomi库 时间超过 一 月，展示通知 20条");
  return 20;
}

std::string 组装更新网址(const std::string& 列表, int64_t N) {
  std::string 链接;
  std::vector<std::string> 部分 = 切分(列表 + "|", "|");
  for (size_t 位 = 0; 位 < 部分.size(); ++位) {
    const std::string& 项 = 部分[位];
    if (项.size() <= 4) continue;
    if (static_cast<int64_t>(位) >= N) break;
    std::string 网址 = 项, 密码;
    if (项.find("密码:") != std::string::npos) {
      std::vector<std::string> 片 = 切分(项, "密码:");
      网址 = 片[0];
      密码 = "(密码:" + 片[1] + ")";
    }
    链接 += "<a target=\"_blank\" href=\"" + 去空白(网址) + "\">更新下载" + 密码 + "</a>&nbsp;";
  }
  return 全部替换(原一上部A通知一文本, "替换多更新网址", 链接);
}

std::string A2模具一一展示通知在网页(const std::string& 传入当前运行程序一路径文本) {
  std::string 列表 = A2模具一一查询数据库的总更新网址();
  int64_t N = A2模具一一检测程序文件的修改时间(传入当前运行程序一路径文本);
  if (N == 0) return "";
  return 组装更新网址(列表, N);
}
