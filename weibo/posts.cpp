// Names and texts from the service's data: the name filter and the safe folder name, the
// cleaning of post texts, the hosts media may come from, and the names the first post walk
// gave (it cut a page into posts at every "mid" marker and read them by marker texts), which
// trees it wrote still carry.
//
// Every folder built from the service's data stays below the account's folder: a post
// folder's name "<date> <title>" passes the name filter as a whole (so a "/" in the date
// cannot make a sub-path), and a name made only of dots is never used as it is.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

bool 包含(std::string_view 文本, std::string_view 词) { return 文本.find(词) != std::string_view::npos; }

// The text after the first 标记, up to 终止 (or the end); "" when the marker is absent.
std::string_view 标记之后(std::string_view 文本, std::string_view 标记, std::string_view 终止) {
  size_t 起 = 文本.find(标记);
  if (起 == std::string_view::npos) return {};
  std::string_view 后 = 文本.substr(起 + 标记.size());
  return 后.substr(0, 后.find(终止));
}

// The device names of Windows, in any case, with or without an extension: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, and COM and LPT followed by a digit or a superscript one, two or three.
bool 是保留设备名(std::string_view 名) {
  std::string 主干(名.substr(0, 名.find('.')));
  for (char& 字 : 主干)
    if (字 >= 'a' && 字 <= 'z') 字 = static_cast<char>(字 - 'a' + 'A');
  while (!主干.empty() && 主干.back() == ' ') 主干.pop_back();
  if (主干 == "CON" || 主干 == "PRN" || 主干 == "AUX" || 主干 == "NUL" || 主干 == "CONIN$" || 主干 == "CONOUT$")
    return true;
  if (!主干.starts_with("COM") && !主干.starts_with("LPT")) return false;
  const std::string_view 尾 = std::string_view(主干).substr(3);
  return (尾.size() == 1 && 尾[0] >= '0' && 尾[0] <= '9') || 尾 == "\u00B9" || 尾 == "\u00B2" || 尾 == "\u00B3";
}

// Control characters (C0, DEL, C1), line and paragraph separators and the marks, embeddings,
// overrides and isolates of text direction, each as a blank.
std::string 控制字符成空格(const std::string& 名) {
  std::string 出;
  出.reserve(名.size());
  for (size_t i = 0; i < 名.size(); ++i) {
    const auto 字 = static_cast<unsigned char>(名[i]);
    const auto 后 = [&](size_t k) { return i + k < 名.size() ? static_cast<unsigned char>(名[i + k]) : 0; };
    size_t 长 = 0;
    if ((字 >= 0x01 && 字 <= 0x1F) || 字 == 0x7F) {
      长 = 1;
    } else if (字 == 0xC2 && 后(1) >= 0x80 && 后(1) <= 0x9F) {
      长 = 2;  // U+0080 to U+009F
    } else if (字 == 0xD8 && 后(1) == 0x9C) {
      长 = 2;  // U+061C
    } else if (字 == 0xE2 && 后(1) == 0x80 && (后(2) == 0x8E || 后(2) == 0x8F || (后(2) >= 0xA8 && 后(2) <= 0xAE))) {
      长 = 3;  // U+200E, U+200F, U+2028 to U+202E
    } else if (字 == 0xE2 && 后(1) == 0x81 && 后(2) >= 0xA6 && 后(2) <= 0xA9) {
      长 = 3;  // U+2066 to U+2069
    }
    if (长 == 0) {
      出 += 名[i];
    } else {
      出 += ' ';
      i += 长 - 1;
    }
  }
  return 出;
}

// A name cut to at most 最长 bytes, at a character's start, and trimmed.
std::string 截到字节(std::string 名, size_t 最长) {
  if (名.size() <= 最长) return 名;
  size_t 止 = 最长;
  while (止 > 0 && (static_cast<unsigned char>(名[止]) & 0xC0) == 0x80) --止;
  return 去空白(名.substr(0, 止));
}

// File systems take 255 bytes to a name.
constexpr size_t 名最长字节 = 255;

}  // namespace

std::string 安全目录名(const std::string& 传入用户名一文本, const std::string& 传入替代名一文本) {
  std::string 名 = 过滤名(传入用户名一文本);
  // A name that filters to nothing would put its posts straight into the download folder.
  if (名.empty()) 名 = 过滤名(传入替代名一文本);
  if (名.empty()) 名 = "_";
  // A name made only of dots would name the download folder itself or its parent.
  if (名.find_first_not_of('.') == std::string::npos) 名.insert(0, "_");
  return 截到字节(std::move(名), 名最长字节);
}

std::string 安全文件名(const std::string& 主干, std::string_view 扩展名) {
  const std::string 尾 = "." + std::string(扩展名);
  return 截到字节(过滤名(主干), 名最长字节 - std::min(尾.size(), 名最长字节)) + 尾;
}

std::string 过滤名(const std::string& 名) {
  std::string 结果 = 控制字符成空格(名);
  // U+0000 goes too: no file system takes it, and it would cut the path short.
  static const std::string_view 去除字[] = {"/", "\\", ":", "*", "?", "？", "\"", "<", ">", "|", "\uFFFD", {"\0", 1}};
  // Most names hold none of them: one look for their first bytes spares a search for each.
  static const std::string_view 首字节 = {"/\\:*?\xEF\"<>|\0", 11};
  if (结果.find_first_of(首字节) != std::string::npos)
    for (std::string_view 字 : 去除字) 结果 = 全部替换(std::move(结果), 字, "");
  结果 = 去空白(结果);
  // Windows drops dots and blanks at the end of a name and reserves the device names: both get
  // a form that every file system keeps as written, so the trees are alike everywhere.
  while (!结果.empty() && (结果.back() == '.' || 结果.back() == ' ')) 结果.pop_back();
  if (是保留设备名(结果)) 结果.insert(0, "_");
  return 结果;
}

std::string 模具一一过滤不能新建目录名的字符(const std::string& 传入目录名一文本) { return 过滤名(传入目录名一文本); }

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

namespace {

// The character an entity stands for, with its length; 0 when 文 does not begin with one.
// Named ones are those the service writes; numeric ones are decimal or hexadecimal.
int64_t 读实体(std::string_view 文, size_t& 长) {
  static const std::pair<std::string_view, int64_t> 命名[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                              {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''},
                                                              {"&nbsp;", ' '}};
  for (const auto& [名, 码] : 命名) {
    if (文.starts_with(名)) {
      长 = 名.size();
      return 码;
    }
  }
  if (!文.starts_with("&#")) return 0;
  const bool 十六 = 文.size() > 2 && (文[2] == 'x' || 文[2] == 'X');
  const size_t 起 = 十六 ? 3 : 2;
  size_t 止 = 文.find(';', 起);
  if (止 == std::string_view::npos || 止 == 起 || 止 - 起 > 7) return 0;
  int64_t 码 = 0;
  for (char 字 : 文.substr(起, 止 - 起)) {
    int 位值 = 字 >= '0' && 字 <= '9'                             ? 字 - '0'
               : 十六 && (字 | 0x20) >= 'a' && (字 | 0x20) <= 'f' ? (字 | 0x20) - 'a' + 10
                                                                  : -1;
    if (位值 < 0) return 0;
    码 = 码 * (十六 ? 16 : 10) + 位值;
  }
  长 = 止 + 1;
  return 码 == 0 ? 0xFFFD : 码;
}

// True when the tag text (between "<" and ">") is a line break: "br", "br/", "br /", any case.
bool 是换行标签(std::string_view 标签) {
  if (标签.size() < 2 || (标签[0] | 0x20) != 'b' || (标签[1] | 0x20) != 'r') return false;
  std::string_view 余 = 标签.substr(2);
  return 余.empty() || 余.find_first_not_of(" /") == std::string_view::npos || 余[0] == ' ';
}

}  // namespace

std::string 微博正文(std::string_view 原文) {
  // Tags first: a "<" that an entity decodes to is text, never the start of a tag.
  std::string 无标签;
  无标签.reserve(原文.size());
  for (size_t 位 = 0; 位 < 原文.size();) {
    size_t 开 = 原文.find('<', 位);
    无标签.append(原文.substr(位, 开 == std::string_view::npos ? std::string_view::npos : 开 - 位));
    if (开 == std::string_view::npos) break;
    size_t 闭 = 原文.find('>', 开);
    if (闭 == std::string_view::npos) break;  // a tag cut off at the end
    if (是换行标签(原文.substr(开 + 1, 闭 - 开 - 1))) 无标签 += '\n';
    位 = 闭 + 1;
  }
  std::string 文;
  文.reserve(无标签.size());
  for (size_t 位 = 0; 位 < 无标签.size();) {
    size_t 长 = 0;
    int64_t 码 = 无标签[位] == '&' ? 读实体(std::string_view(无标签).substr(位), 长) : 0;
    if (码 == 0) {
      文 += 无标签[位++];
      continue;
    }
    追加UTF8字符(文, 码);
    位 += 长;
  }
  文 = 全部替换(std::move(文), "传送门丨", "");
  return 全部替换(std::move(文), "传送门", "");
}

std::string 模具一一清洗日期源码提取年月日(const std::string& 传入日期源码一文本,
                                           const std::string& 传入前一日期一文本) {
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

std::string 本地图片地址(const std::string& 网址) { return 网址.empty() ? "" : "/tupian?u=" + 百分号编码(网址); }
