// The page's one escaping, and the form keys of the page's buttons, built and read here only.
// An account's button is named "<action>&<name>&<uid>" (download, delete), its folder's button
// "KaiMuLu&<name>". The built keys go into HTML attributes, so name and uid are escaped there:
// none of their characters can change the key; the browser hands the key back unescaped.
#include "core/core.h"
#include "page/internal.h"

// HTML-escaped, and with no "|" or "替" left: every marker of the page holds one of them
// ("|...|" slots, "替换..." words), so a filled text is never taken for a marker by a later
// fill. The browser shows (and hands back) the characters as they were.
std::string 页面文本(std::string_view 文本) {
  return 全部替换(全部替换(HTML转义(文本), "|", "&#124;"), "替", "&#26367;");
}

namespace {

std::string 账号键(const char* 动作词, const std::string& 名, const std::string& uid) {
  return std::string(动作词) + "&" + 页面文本(名) + "&" + 页面文本(uid);
}

}  // namespace

std::string 下载键(const std::string& 名, const std::string& uid) { return 账号键(下载动作词, 名, uid); }

std::string 删除键(const std::string& 名, const std::string& uid) { return 账号键(删除动作词, 名, uid); }

std::string 打开目录键(const std::string& 名) { return std::string(打开目录动作词) + "&" + 页面文本(名); }

std::string 看图键(const std::string& 名, const std::string& uid) { return 账号键(看图动作词, 名, uid); }

std::string 移出键(const std::string& 名, const std::string& uid) { return 账号键(移出动作词, 名, uid); }

std::string 帖目录键(const std::string& uid, const std::string& 帖) {
  return std::string(打开帖动作词) + "&" + 页面文本(uid) + "&" + 页面文本(帖);
}

bool 拆帖目录键(std::string_view 键, std::string& uid, std::string& 帖) {
  const size_t 首 = 键.find('&');
  if (首 == std::string_view::npos) return false;
  const size_t 次 = 键.find('&', 首 + 1);
  if (次 == std::string_view::npos) return false;
  uid = std::string(键.substr(首 + 1, 次 - 首 - 1));
  帖 = std::string(键.substr(次 + 1));
  return true;
}

bool 拆账号键(std::string_view 键, std::string& 名, std::string& uid) {
  size_t 首 = 键.find('&'), 末 = 键.rfind('&');
  if (首 == std::string_view::npos || 首 == 末) return false;
  名 = std::string(键.substr(首 + 1, 末 - 首 - 1));
  uid = std::string(键.substr(末 + 1));
  return true;
}

bool 拆打开目录键(std::string_view 键, std::string& 名) {
  size_t 和 = 键.find('&');
  if (和 == std::string_view::npos) return false;
  名 = std::string(键.substr(和 + 1));
  return true;
}
