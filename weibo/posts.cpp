// Taking a timeline page apart: the page is cut into posts at the "mid" marker, and each
// post gives its text, date, title, folder name and media addresses, read by searching for
// fixed marker texts (the service's JSON is never parsed). Each post is handed to the saving
// of the download subsystem; the page decides whether the walk over the timeline ends.
//
// Every folder built from the service's data stays below the account's folder: the post
// folder's name "<date> <title>" passes the name filter as a whole (so a "/" in the date
// cannot make a sub-path), and a name made only of dots is never used as it is.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "download/download.h"
#include "weibo/weibo.h"

namespace {

const char* const 完成 = "遍历完成";
const char* const 进度通知格式 =
    "  <h4 class=\"LuZi\">&nbsp;&nbsp;完成目录下载 ：&nbsp;\"%s\"/%s\n\t<form  action=\"替换本页网址\" method=\"get\"> "
    "\n\t<input class=\"L-WuKuang\" value=\"&nbsp;打开目录&nbsp;\" name=\"KaiMuLu&%s\" type=\"submit\"  /></form></h4>"
    "\u200b\u200b\u200b";

bool 包含(std::string_view 文本, std::string_view 词) { return 文本.find(词) != std::string_view::npos; }

// The text after the first 标记, up to 终止 (or the end); "" when the marker is absent.
std::string_view 标记之后(std::string_view 文本, std::string_view 标记, std::string_view 终止) {
  size_t 起 = 文本.find(标记);
  if (起 == std::string_view::npos) return {};
  std::string_view 后 = 文本.substr(起 + 标记.size());
  return 后.substr(0, 后.find(终止));
}


// Cuts the page at every "mid" marker; the text before the first one is not a post.
std::vector<std::string_view> 分段(std::string_view 页) {
  static constexpr std::string_view 标记 = "\"mid\":\"";
  std::vector<std::string_view> 段;
  size_t 起 = 页.find(标记);
  while (起 != std::string_view::npos) {
    起 += 标记.size();
    size_t 止 = 页.find(标记, 起);
    段.push_back(页.substr(起, 止 == std::string_view::npos ? std::string_view::npos : 止 - 起));
    起 = 止;
  }
  return 段;
}

std::string 月份数(std::string_view 缩写) {
  static const char* const 月[12][2] = {{"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"},
                                        {"May", "05"}, {"Jun", "06"}, {"Jul", "07"}, {"Aug", "08"},
                                        {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
  for (const auto& 项 : 月)
    if (缩写 == 项[0]) return 项[1];
  return "";
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any case, with or without an extension.
bool 是保留设备名(std::string_view 名) {
  std::string 主干(名.substr(0, 名.find('.')));
  for (char& 字 : 主干)
    if (字 >= 'a' && 字 <= 'z') 字 = static_cast<char>(字 - 'a' + 'A');
  while (!主干.empty() && 主干.back() == ' ') 主干.pop_back();
  if (主干 == "CON" || 主干 == "PRN" || 主干 == "AUX" || 主干 == "NUL") return true;
  return 主干.size() == 4 && (主干.starts_with("COM") || 主干.starts_with("LPT")) && 主干[3] >= '1' && 主干[3] <= '9';
}

}  // namespace

std::string 安全目录名(const std::string& 传入用户名一文本, const std::string& 传入替代名一文本) {
  std::string 名 = 模具一一过滤不能新建目录名的字符(传入用户名一文本);
  // A name that filters to nothing would put its posts straight into the download folder.
  if (名.empty()) 名 = 模具一一过滤不能新建目录名的字符(传入替代名一文本);
  if (名.empty()) 名 = "_";
  // A name made only of dots would name the download folder itself or its parent.
  if (名.find_first_not_of('.') == std::string::npos) 名.insert(0, "_");
  // File systems take 255 bytes to a name: a longer one is cut at a character's start.
  constexpr size_t 最长字节 = 255;
  if (名.size() > 最长字节) {
    size_t 止 = 最长字节;
    while (止 > 0 && (static_cast<unsigned char>(名[止]) & 0xC0) == 0x80) --止;
    名 = 去空白(名.substr(0, 止));
  }
  return 名;
}

std::string 模具一一过滤不能新建目录名的字符(const std::string& 传入目录名一文本) {
  std::string 名 = 传入目录名一文本;
  // U+0000 goes too: no file system takes it, and it would cut the path short.
  static const std::string_view 去除字[] = {"/", "\\", ":", "*", "?", "？", "\"", "<", ">", "|", "\uFFFD", {"\0", 1}};
  for (std::string_view 字 : 去除字) 名 = 全部替换(std::move(名), 字, "");
  名 = 去空白(名);
  // Windows drops dots and blanks at the end of a name and reserves the device names: both get
  // a form that every file system keeps as written, so the trees are alike everywhere.
  while (!名.empty() && (名.back() == '.' || 名.back() == ' ')) 名.pop_back();
  if (是保留设备名(名)) 名.insert(0, "_");
  return 名;
}

std::string 模具一一清洗网页正文的源码(const std::string& 传入微博文一文本) {
  std::string 文 = 传入微博文一文本;
  if (包含(文, "<")) {
    std::string 保留;
    for (const std::string& 片 : 切分(全部替换(std::move(文), ">", "><"), "<"))
      if (!片.empty() && !包含(片, ">")) 保留 += 片;
    文 = std::move(保留);
  }
  文 = 全部替换(std::move(文), "传送门丨", "");
  return 全部替换(std::move(文), "传送门", "");
}

std::string 模具一一清洗日期源码提取年月日(const std::string& 传入日期源码一文本, const std::string& 传入前一日期一文本) {
  if (包含(传入日期源码一文本, "\"created_at\":\"")) {
    std::string_view 值 = 标记之后(传入日期源码一文本, "\"created_at\":\"", "\"");
    std::vector<std::string> 字段 = 切分(值, " ");
    // The service always sends six fields; a shorter value reads its missing fields as empty.
    字段.resize(std::max<size_t>(字段.size(), 6));
    return 填充格式("%s-%s-%s", {字段[5], 月份数(字段[1]), 字段[2]});
  }
  std::vector<std::string> 片 = 切分(传入前一日期一文本 + "--", "-");
  return 填充格式("%s-%s", {片[0], 片[1]});
}

std::pair<std::vector<std::string>, int64_t> 模具一一清洗源码提取图片视频网址(const std::string& 传入分段源码一文本) {
  std::pair<std::vector<std::string>, int64_t> 结果{{}, 0};
  std::string 段 = 全部替换(传入分段源码一文本, "\"videoSrc\":\"", "\"url\":\"");
  if (!包含(段, "\"url\":\"")) return 结果;
  段 = 全部替换(std::move(段), "\\", "");
  std::vector<std::string> 片 = 切分(段, "\"url\":\"");
  for (size_t i = 1; i < 片.size(); ++i) {
    const std::string& 块 = 片[i];
    if (!是媒体地址片段(块)) continue;
    std::string 网址 = 块.substr(0, 块.find('"'));
    if (包含(网址, ".mov")) ++结果.second;
    结果.first.push_back(std::move(网址));
  }
  return 结果;
}

bool 是媒体地址片段(std::string_view 片段) {
  if (!包含(片段, "/large/") && !包含(片段, "/media/")) return false;
  return 包含(片段, "." + 设置().图片主机一文本 + "/") || 包含(片段, "." + 设置().站点主机一文本 + "/");
}

bool 媒体主机可信(const std::string& 网址) {
  const std::string 主机 = 网址主机名(网址);
  return !主机.empty() && (域匹配(主机, 设置主机名(设置().图片主机一文本)) || 域匹配(主机, 设置主机名(设置().站点主机一文本)));
}

bool 媒体扩展名安全(const std::string& 网址) {
  size_t 点 = 网址.rfind('.');
  std::string_view 扩展名 = 点 == std::string::npos ? std::string_view(网址) : std::string_view(网址).substr(点 + 1);
  return 扩展名.find_first_of("/\\") == std::string_view::npos && 扩展名.find('\0') == std::string_view::npos;
}

std::string 模具一一清洗网页源码并提取下载图的网址(const std::string& 传入用户名一文本, const std::string& 传入网页内容源码一文本,
                                                   const std::string& 传入网址uid一文本, const std::string& 传入时间列下载状态一文本,
                                                   客户端& 传入客户端) {
  const std::string 用户名 = 安全目录名(传入用户名一文本, 传入网址uid一文本);
  const std::string 用户目录 = 全部替换(全局->当前目录一路径文本 + "/下载图/" + 用户名, "\\", "/");
  const std::string 页结果 = 包含(传入网页内容源码一文本, "\"visible_type\":") ? 完成 : "";
  std::vector<std::string_view> 段列表 = 分段(传入网页内容源码一文本);
  if (段列表.empty()) return 页结果;

  int64_t 已保存数 = 0;
  std::string 前一日期;
  for (std::string_view 段视 : 段列表) {
    if (已保存数 >= 2 && 传入时间列下载状态一文本 != "半道") return 完成;
    if (!包含(段视, "bid\":\"") || !包含(段视, "\"text\":\"")) continue;
    const std::string 段(段视);
    std::string mid(段视.substr(0, 段视.find('"')));
    std::string bid(标记之后(段视, "bid\":\"", "\""));
    std::string 链接 = "https://" + 设置().站点主机一文本 + "/" + 传入网址uid一文本 + "/" + bid;
    std::string 正文 = 模具一一清洗网页正文的源码(模具一一un编码转换(std::string(标记之后(段视, "\"text\":\"", "\",\""))));
    std::string 日期 = 模具一一清洗日期源码提取年月日(段, 前一日期);
    前一日期 = 日期;
    std::string 标题 = 模具一一过滤不能新建目录名的字符(前几个字符(正文, 15));
    if (标题.empty()) 标题 = bid;
    auto [网址列表, mov数] = 模具一一清洗源码提取图片视频网址(段);

    if (网址列表.empty()) {
      已保存数 += 模具一一保存微博文(用户目录 + "/无图", 正文, 日期, 链接, bid);
      continue;
    }
    std::string 目录名 = 安全目录名(日期 + " " + 标题);
    std::string 微博目录 = 用户目录 + "/" + 目录名;
    已保存数 += 模具一一保存微博文(微博目录, 正文, 日期, 链接, bid);
    if (static_cast<int64_t>(网址列表.size()) - mov数 < 9) {
      模具一一下载图片与视频(微博目录, 网址列表, 传入客户端);
    } else {
      模具一一客户端访问多图内容页并下载("https://" + 设置().移动主机一文本 + "/detail/" + mid, 微博目录);
    }
    if (取文本(&记录::停止下载一文本) == "停止") return 页结果;
    存文本(&记录::网页上部通知一源码文本, 填充格式(进度通知格式, {HTML转义(用户名), HTML转义(目录名), HTML转义(用户名)}));
    睡眠毫秒(500);
  }
  return 页结果;
}
