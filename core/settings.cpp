// The program's settings: fixed values of the project, a few of which the environment may
// change for deployment and tests. Nothing else in the program spells a host, key or port.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include "build_keys.h"
#include "core/core.h"

namespace {

std::string 环境或默认(const char* 名称, std::string 默认值) {
  const char* 值 = std::getenv(名称);
  return (值 != nullptr && *值 != '\0') ? std::string(值) : 默认值;
}

// An integer setting from the environment within [最小, 最大], or its default.
int64_t 整数设置(const char* 名称, int64_t 默认值, int64_t 最小, int64_t 最大) {
  int64_t 值 = 0;
  return 读十进制整数(环境或默认(名称, std::to_string(默认值)), 值) && 值 >= 最小 && 值 <= 最大 ? 值 : 默认值;
}

// A current desktop Chrome, as the service expects of its visitors.
const char* const 默认用户代理 =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36";

// A User-Agent setting goes into a header as it stands: printable ASCII only, or the default.
std::string 用户代理设置() {
  std::string 值 = 环境或默认("KELOMI_USER_AGENT", 默认用户代理);
  for (char 字 : 值)
    if (字 < 0x20 || 字 > 0x7E) return 默认用户代理;
  return 值;
}

bool 是主机名字符(char 字) {
  return (字 >= 'a' && 字 <= 'z') || (字 >= 'A' && 字 <= 'Z') || (字 >= '0' && 字 <= '9') || 字 == '-' || 字 == '.' ||
         字 == '_';
}

// A host of a proxy address: a name or IPv4 address, or an IPv6 address in brackets.
bool 是代理主机(std::string_view 主机) {
  if (主机.size() > 2 && 主机.front() == '[' && 主机.back() == ']')
    return 主机.substr(1, 主机.size() - 2).find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  return !主机.empty() && std::all_of(主机.begin(), 主机.end(), 是主机名字符);
}

// The user part of a proxy address: printable ASCII without blanks, "/" or "@", a user first.
bool 是代理用户(std::string_view 用户) {
  if (用户.empty() || 用户.front() == ':') return false;
  return std::all_of(用户.begin(), 用户.end(),
                     [](char 字) { return 字 > 0x20 && 字 < 0x7F && 字 != '/' && 字 != '@'; });
}

// True for "scheme:" (letters, digits, "+", "-", "." after a first letter) or nothing: what may
// stand before the "//" of an address.
bool 是方案前缀(std::string_view 前缀) {
  if (前缀.empty()) return true;
  if (前缀.size() < 2 || 前缀.back() != ':' || !std::isalpha(static_cast<unsigned char>(前缀[0]))) return false;
  return std::all_of(前缀.begin(), 前缀.end() - 1, [](char 字) {
    return std::isalnum(static_cast<unsigned char>(字)) || 字 == '+' || 字 == '-' || 字 == '.';
  });
}

// A host, with ":port" of digits when 要端口.
bool 是主机与端口(std::string_view 文, bool 要端口) {
  if (!要端口) return 是代理主机(文);
  const size_t 冒号 = 文.rfind(':');
  if (冒号 == std::string_view::npos || 冒号 + 1 == 文.size()) return false;
  return 文.find_first_not_of("0123456789", 冒号 + 1) == std::string_view::npos && 是代理主机(文.substr(0, 冒号));
}

// The part of a setting's host and port the log may show. A host with or without a port shows;
// without a user part, a "host:port" that ends a longer text ("user:password:host:port", a ":"
// typed for "@") shows alone after "***:"; anything else could be a password and is "***".
std::string 可见主机端口(std::string_view 文, bool 无用户部分) {
  if (文.empty() || 是主机与端口(文, false) || 是主机与端口(文, true)) return std::string(文);
  if (无用户部分) {
    const size_t 端口冒号 = 文.rfind(':');
    const size_t 主机冒号 =
        端口冒号 == std::string_view::npos || 端口冒号 == 0 ? std::string_view::npos : 文.rfind(':', 端口冒号 - 1);
    if (主机冒号 != std::string_view::npos && 是主机与端口(文.substr(主机冒号 + 1), true))
      return "***" + std::string(文.substr(主机冒号));
  }
  return "***";
}

// KELOMI_PROXY: its address for the HTTP client and its name, or the mark that it is wrong
// (with the value, its password hidden, as the name).
void 读代理设置(程序设置& 值) {
  值.代理一网址 = 环境或默认("KELOMI_PROXY", "");
  if (值.代理一网址.empty()) return;
  值.代理有误一布尔 = !读代理地址(值.代理一网址, 值.代理名称一文本);
  if (值.代理有误一布尔) 值.代理名称一文本 = 遮住代理密码(值.代理一网址);
}

程序设置 读取设置() {
  程序设置 值;
  值.站点主机一文本 = 环境或默认("KELOMI_SITE_HOST", "weibo.com");
  值.移动主机一文本 = 环境或默认("KELOMI_MOBILE_HOST", "m.weibo.cn");
  值.图片主机一文本 = 环境或默认("KELOMI_IMAGE_HOST", "sinaimg.cn");
  值.视频主机一文本 = 环境或默认("KELOMI_VIDEO_HOST", "weibocdn.com");
  值.访客主机一文本 = 环境或默认("KELOMI_VISITOR_HOST", "visitor.passport.weibo.cn");
  值.通行证主机一文本 = 环境或默认("KELOMI_PASSPORT_HOST", "passport.weibo.com");
  值.登录主机一文本 = 环境或默认("KELOMI_LOGIN_HOST", "login.sina.com.cn");
  值.用户代理一文本 = 用户代理设置();
  // 0 is accepted for tests; a day is the longest wait that still makes sense.
  值.退避秒数一整数 = 整数设置("KELOMI_BACKOFF_SECONDS", 60, 0, 86400);
  值.评论上限一整数 = 整数设置("KELOMI_COMMENTS_MAX", 200, 0, 100000);
  值.登录复查秒数一整数 = 整数设置("KELOMI_LOGIN_CHECK_SECONDS", 600, 1, 86400);
  值.端口一整数 = 整数设置("KELOMI_PORT", 35768, 1, 65535);
  值.打开程序一文本 = 环境或默认("KELOMI_OPENER", 默认打开程序());
  值.证书文件一路径文本 = 环境或默认("KELOMI_CA_FILE", "");
  值.图片缓存字节一整数 = 整数设置("KELOMI_PICTURE_CACHE_MB", 200, 1, 100000) * 1024 * 1024;
  值.图库密钥一文本 = KELOMI_LIBRARY_KEY_VALUE;
  值.记录密钥一文本 = KELOMI_RECORD_KEY_VALUE;
  值.程序下载网址一文本 = "https://pan.kelomi.example/s/1kLmNoPqRsTu 密码:k7x2";
  值.默认更新网址一文本 =
      "https://pan.kelomi.example/s/1UpdAteLiNk1密码:a1b2|\n\t\t"
      "https://share.kelomi.example/d/library-latest密码:c3d4|\n\t\t"
      "https://mirror.kelomi.example/f/kelomi-db密码:e5f6|\n\t\t"
      "https://kelomi.example/library/";
  值.删除词组一列表 = {"Kelomi样例号甲", "Kelomi样例号乙", "Kelomi样例号丙"};
  读代理设置(值);
  return 值;
}

}  // namespace

bool 读代理地址(std::string_view 值, std::string& 名称) {
  名称.clear();
  const size_t 方案尾 = 值.find("://");
  if (方案尾 == std::string_view::npos) return false;
  std::string 方案(值.substr(0, 方案尾));
  std::transform(方案.begin(), 方案.end(), 方案.begin(), [](unsigned char 字) { return std::tolower(字); });
  static const char* const 方案表[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(std::begin(方案表), std::end(方案表), 方案) == std::end(方案表)) return false;
  std::string_view 余 = 值.substr(方案尾 + 3);
  const std::string_view 权威 = 余.substr(0, 余.find('/'));
  if (余.size() > 权威.size() + 1) return false;  // a path, query or anything else after "/"
  const size_t 艾特 = 权威.rfind('@');
  if (艾特 != std::string_view::npos && !是代理用户(权威.substr(0, 艾特))) return false;
  const std::string_view 主机端口 = 艾特 == std::string_view::npos ? 权威 : 权威.substr(艾特 + 1);
  const size_t 冒号 = 主机端口.rfind(':');
  if (冒号 == std::string_view::npos || 主机端口.find(']', 冒号) != std::string_view::npos) return false;
  int64_t 端口 = 0;
  const std::string_view 端口文 = 主机端口.substr(冒号 + 1);
  if (端口文.empty() || 端口文.find_first_not_of("0123456789") != std::string_view::npos ||
      !读十进制整数(端口文, 端口) || 端口 < 1 || 端口 > 65535)
    return false;
  if (!是代理主机(主机端口.substr(0, 冒号))) return false;
  名称 = 方案 + "://" + std::string(主机端口.substr(0, 冒号)) + ":" + std::to_string(端口);
  return true;
}

std::string 遮住代理密码(std::string_view 值) {
  const size_t 双斜线 = 值.find("//");
  const size_t 起 = 双斜线 != std::string_view::npos && 是方案前缀(值.substr(0, 双斜线)) ? 双斜线 + 2 : 0;
  std::string 出(值.substr(0, 起));
  std::string_view 余 = 值.substr(起);
  // Whatever precedes the last separator is the user part, or may be.
  size_t 分隔 = std::string_view::npos, 分隔长 = 0;
  for (std::string_view 符 : {"@", "＠", "﹫"}) {
    const size_t 位 = 余.rfind(符);
    if (位 != std::string_view::npos && (分隔 == std::string_view::npos || 位 > 分隔)) {
      分隔 = 位;
      分隔长 = 符.size();
    }
  }
  if (分隔 != std::string_view::npos) {
    出 += "***" + std::string(余.substr(分隔, 分隔长));
    余 = 余.substr(分隔 + 分隔长);
  }
  const std::string_view 主机端口 = 余.substr(0, 余.find_first_of("/?#"));
  出 += 可见主机端口(主机端口, 分隔 == std::string_view::npos);
  // A path or query is hidden after its first character: it has no business in the setting.
  if (主机端口.size() < 余.size())
    出 += 余[主机端口.size()] + std::string(余.size() - 主机端口.size() > 1 ? "***" : "");
  return 出;
}

const 程序设置& 设置() {
  static const 程序设置 值 = 读取设置();
  return 值;
}
