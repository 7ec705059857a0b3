// The service's addresses: every address the program asks the service for, or writes down as
// a post's link, is built here from the host settings, with its ids checked by one rule
// (uids and mids are ASCII digits, a bid is ASCII letters and digits) and percent-encoded. An
// id that breaks the rule gives no address (""), so nothing from an answer or a form can
// change what is asked for.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

constexpr size_t 最长id = 20;  // uids have 10 digits, mids 16, bids 9 letters

bool 全是(std::string_view 文, std::string_view 字母表) {
  return !文.empty() && 文.size() <= 最长id && 文.find_first_not_of(字母表) == std::string_view::npos;
}

std::string 站点() { return "https://" + 设置().站点主机一文本; }
std::string 移动站() { return "https://" + 设置().移动主机一文本; }

}  // namespace

bool 是媒体网址(const 网址各部& 址) {
  // The pages' own hosts serve answers, never media, also where they lie below the site's.
  if (址.方案 != "https" || 是设置主机(址, 设置().移动主机一文本) || 是设置主机(址, 设置().访客主机一文本))
    return false;
  for (const std::string* 设 : {&设置().图片主机一文本, &设置().视频主机一文本, &设置().站点主机一文本})
    if (域匹配(址.主机, 设置主机名(*设)) && 址.端口 == 设置端口(*设)) return true;
  return false;
}

bool 是uid(std::string_view 文) { return 全是(文, "0123456789"); }

bool 是mid(std::string_view 文) { return 是uid(文); }

bool 是bid(std::string_view 文) { return 全是(文, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

std::string 时间线页网址(std::string_view uid, int64_t 页数, std::string_view 续读号) {
  if (!是uid(uid) || 页数 < 1 || (!续读号.empty() && !是mid(续读号))) return "";
  return 移动站() + "/api/container/getIndex?page=" + std::to_string(页数) + "&containerid=107603" + 百分号编码(uid) +
         (续读号.empty() ? "" : "&since_id=" + 百分号编码(续读号));
}

std::string 资料网址(std::string_view uid) {
  return 是uid(uid) ? 移动站() + "/api/container/getIndex?containerid=100505" + 百分号编码(uid) : "";
}

std::string 名字页网址(std::string_view 名) { return 名.empty() ? "" : 移动站() + "/n/" + 百分号编码(名); }

std::string 长文网址(std::string_view mid) {
  return 是mid(mid) ? 移动站() + "/statuses/extend?id=" + 百分号编码(mid) : "";
}

std::string 单条网址(std::string_view mid) {
  return 是mid(mid) ? 移动站() + "/statuses/show?id=" + 百分号编码(mid) : "";
}

std::string 桌面单条网址(std::string_view bid) {
  return 是bid(bid) ? 站点() + "/ajax/statuses/show?id=" + 百分号编码(bid) + "&locale=zh-CN" : "";
}

std::string 评论网址(std::string_view mid, std::string_view uid, std::string_view 公告, std::string_view 续读号) {
  if (!是mid(mid) || !是uid(uid) || (!公告.empty() && !是uid(公告)) || (!续读号.empty() && !是mid(续读号))) return "";
  return 站点() + "/ajax/statuses/buildComments?flow=0&is_reload=1&id=" + 百分号编码(mid) +
         "&is_show_bulletin=" + (公告.empty() ? "2" : 百分号编码(公告)) + "&is_mix=0" +
         (续读号.empty() ? "" : "&max_id=" + 百分号编码(续读号)) + "&count=20&uid=" + 百分号编码(uid) +
         "&fetch_level=0&locale=zh-CN";
}

std::string 移动评论网址(std::string_view mid, std::string_view 续读号) {
  if (!是mid(mid)) return "";
  // The mobile list's continuation is its max_id and max_id_type, kept as "<max_id>:<type>".
  const size_t 冒号 = 续读号.find(':');
  const std::string_view 号 = 续读号.substr(0, 冒号);
  const std::string_view 类 = 冒号 == std::string_view::npos ? "0" : 续读号.substr(冒号 + 1);
  if ((!号.empty() && !是mid(号)) || !是uid(类)) return "";
  return 移动站() + "/comments/hotflow?id=" + 百分号编码(mid) + "&mid=" + 百分号编码(mid) +
         (号.empty() ? "" : "&max_id=" + 百分号编码(号)) + "&max_id_type=" + 百分号编码(类);
}

bool 签名已过期(const std::string& 网址) {
  const size_t 问号 = 网址.find('?');
  if (问号 == std::string::npos) return false;
  for (const std::string& 对 : 切分(网址.substr(问号 + 1), "&")) {
    int64_t 秒 = 0;
    if (对.starts_with("Expires=") && 读十进制整数(对.substr(8), 秒)) return 秒 < 当前秒时间();
  }
  return false;
}

std::string 详情网址(std::string_view mid) { return 是mid(mid) ? 移动站() + "/detail/" + 百分号编码(mid) : ""; }

std::string 微博链接(std::string_view uid, std::string_view bid) {
  return 是uid(uid) && 是bid(bid) ? 站点() + "/" + 百分号编码(uid) + "/" + 百分号编码(bid) : "";
}

std::string 登录配置网址() { return 移动站() + "/api/config"; }

std::string 主页网址(std::string_view uid) { return 是uid(uid) ? 站点() + "/u/" + 百分号编码(uid) : ""; }

bool 是墙续读号(std::string_view 文) {
  return 文.size() <= 200 &&
         文.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_|:-") ==
             std::string_view::npos;
}

std::string 图片墙网址(std::string_view uid, std::string_view 续读号) {
  if (!是uid(uid) || !是墙续读号(续读号)) return "";
  return 站点() + "/ajax/profile/getImageWall?uid=" + 百分号编码(uid) +
         (续读号.empty() || 续读号 == "0" ? "" : "&sinceid=" + 百分号编码(续读号));
}

std::string 视频墙网址(std::string_view uid, std::string_view 续读号) {
  if (!是uid(uid) || !是墙续读号(续读号)) return "";
  return 站点() + "/ajax/profile/getWaterFallContent?uid=" + 百分号编码(uid) +
         "&cursor=" + (续读号.empty() ? "0" : 百分号编码(续读号));
}

std::string 按pid原图网址(std::string_view pid) {
  if (pid.empty() || pid.size() > 64 ||
      pid.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos)
    return "";
  return "https://wx1." + 设置().图片主机一文本 + "/large/" + std::string(pid) + ".jpg";
}

std::string mid转bid(std::string_view mid) {
  // The site's short id writes the mid in base 62, seven decimal digits at a time from the
  // right, each group as four characters (the first without its leading zeros).
  static constexpr std::string_view 字母 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (!是mid(mid)) return "";
  std::string bid;
  for (size_t 止 = mid.size(); 止 > 0;) {
    const size_t 起 = 止 >= 7 ? 止 - 7 : 0;
    int64_t 数 = 0;
    for (char 字 : mid.substr(起, 止 - 起)) 数 = 数 * 10 + (字 - '0');
    std::string 段;
    while (数 > 0) {
      段.insert(段.begin(), 字母[数 % 62]);
      数 /= 62;
    }
    if (起 > 0) 段.insert(0, 4 - std::min<size_t>(段.size(), 4), '0');
    bid.insert(0, 段);
    止 = 起;
  }
  return bid;
}
