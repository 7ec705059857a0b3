// The program's settings: fixed values of the project, a few of which the environment may
// change for deployment and tests. Nothing else in the program spells a host, key or port.
#include <cstdlib>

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

程序设置 读取设置() {
  程序设置 值;
  值.站点主机一文本 = 环境或默认("KELOMI_SITE_HOST", "weibo.com");
  值.移动主机一文本 = 环境或默认("KELOMI_MOBILE_HOST", "m.weibo.cn");
  值.图片主机一文本 = 环境或默认("KELOMI_IMAGE_HOST", "sinaimg.cn");
  值.视频主机一文本 = 环境或默认("KELOMI_VIDEO_HOST", "weibocdn.com");
  值.访客主机一文本 = 环境或默认("KELOMI_VISITOR_HOST", "visitor.passport.weibo.cn");
  值.用户代理一文本 = 用户代理设置();
  // 0 is accepted for tests; a day is the longest wait that still makes sense.
  值.退避秒数一整数 = 整数设置("KELOMI_BACKOFF_SECONDS", 60, 0, 86400);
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
  return 值;
}

}  // namespace

const 程序设置& 设置() {
  static const 程序设置 值 = 读取设置();
  return 值;
}
