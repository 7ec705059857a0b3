// Finding an account from what the user typed into the search field (a profile address of the
// site or mobile host, a "/n/" address, a bare uid, "@" and a screen name, or a bare screen
// name) and leaving its profile card, or the reason it could not be shown with what was typed,
// as the status notice.
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

const char* const 出错页标题 = "<title>微博-出错了</title>";
// The browser waits for a lookup: it gets its answer within this, whatever the service does.
// Tests shorten it.
std::atomic<int64_t> 查询时限毫秒{25000};

bool 包含(const std::string& 文本, std::string_view 词) { return 文本.find(词) != std::string::npos; }

// The text between the first occurrence of 分隔 and the next (or the end); "" when absent.
std::string 第二段(const std::string& 文本, std::string_view 分隔) {
  size_t 起 = 文本.find(分隔);
  if (起 == std::string::npos) return "";
  起 += 分隔.size();
  size_t 止 = 文本.find(分隔, 起);
  return 文本.substr(起, 止 == std::string::npos ? std::string::npos : 止 - 起);
}

// The cut rule: after the first 标记, up to the next double quote or the next 标记.
std::string 切取(const std::string& 答复, std::string_view 标记) {
  std::string 段 = 第二段(答复, 标记);
  return 段.substr(0, 段.find('"'));
}

// The uid of the account with this screen name, or ""; 被拒绝 tells whether the service refused
// to say.
std::string 按名查uid(const std::string& 用户名一文本, bool& 被拒绝) {
  被拒绝 = false;
  if (用户名一文本.size() < 2) return "";
  网页结果 结果 = 访问服务网页(名字页网址(用户名一文本));
  被拒绝 = 结果.被拒绝;
  const std::string& 返回网页内容一文本 = 结果.文本;
  if (返回网页内容一文本.size() < 2 || 包含(返回网页内容一文本, 出错页标题) ||
      !包含(返回网页内容一文本, "\"value\":\"")) {
    return "";
  }
  return 切取(返回网页内容一文本, "\"value\":\"");
}

// What the typed text asks for: nothing, something that names no account, a uid or a name.
struct 查询目标 {
  enum class 种类 { 空, 错误, 按uid, 按名 } 类 = 种类::错误;
  std::string 值;
};

constexpr size_t 名最多字符 = 30;                    // the service's screen names are shorter
constexpr size_t 裸uid最短 = 5, 裸uid最长 = 12;      // a number typed alone is a uid of this length
constexpr size_t 网址uid最短 = 4, 网址uid最长 = 20;  // a uid in an address, as it always was

// True for text that may be a screen name: letters, digits, "_" and "-" of ASCII and any other
// character but blanks and controls, 2 bytes to 30 characters of valid UTF-8.
bool 像名字(std::string_view 名) {
  if (名.size() < 2) return false;
  size_t 位置 = 0, 字数 = 0;
  while (位置 < 名.size()) {
    const int32_t 码 = 读UTF8字符(名, 位置);
    const bool 可用 = 码 < 0x80 ? std::isalnum(码) != 0 || 码 == '_' || 码 == '-'
                                : 码 > 0xA0 && 码 != 0x1680 && !(码 >= 0x2000 && 码 <= 0x200F) &&
                                      !(码 >= 0x2028 && 码 <= 0x202F) && 码 != 0x205F && 码 != 0x3000 && 码 != 0xFEFF;
    if (码 < 0 || !可用 || ++字数 > 名最多字符) return false;
  }
  return true;
}

查询目标 名目标(const std::string& 名) { return 像名字(名) ? 查询目标{查询目标::种类::按名, 名} : 查询目标{}; }

查询目标 uid目标(const std::string& uid, size_t 最短, size_t 最长) {
  return 是uid(uid) && uid.size() >= 最短 && uid.size() <= 最长 ? 查询目标{查询目标::种类::按uid, uid} : 查询目标{};
}

// The hosts of the service's profile pages, from the settings (with "www." before the site's).
bool 是服务主机(std::string_view 主机) {
  const std::string 址 = 小写(主机), 站点 = 小写(设置().站点主机一文本);
  return 址 == 站点 || 址 == "www." + 站点 || 址 == 小写(设置().移动主机一文本);
}

// The path of a profile address: "/u/<uid>", "/<uid>", "/profile/<uid>" or "/n/<name>" (the
// name percent-encoded or not), a "/" at the end allowed; "/u/" alone is no input at all.
查询目标 解读路径(std::string_view 路径) {
  std::vector<std::string> 段 = 切分(路径.substr(1), "/");
  if (段.size() > 1 && 段.back().empty()) 段.pop_back();
  if (段.size() == 1 && 段[0] == "u") return {查询目标::种类::空, ""};
  if (段.size() == 1) return uid目标(段[0], 网址uid最短, 网址uid最长);
  if (段.size() != 2) return {};
  if (段[0] == "u" || 段[0] == "profile") return uid目标(段[1], 网址uid最短, 网址uid最长);
  if (段[0] != "n") return {};
  std::string 名;
  if (!查询解码(全部替换(段[1], "+", "%2B"), 名)) 名 = 段[1];
  return 名目标(去空白(名));
}

// Reads the typed text: blanks, a profile address of the site or mobile host (with or without
// scheme, query or fragment; "/u/" without uid, the search field's old initial value, counts
// as nothing typed), "@" and a name, a bare uid, or a bare name.
查询目标 解读输入(const std::string& 输入) {
  std::string 文 = 去空白(输入);
  if (文.empty()) return {查询目标::种类::空, ""};
  const std::string 小写文 = 小写(文);
  const size_t 方案长 = 小写文.starts_with("https://") ? 8 : 小写文.starts_with("http://") ? 7 : 0;
  if (方案长 > 0 || 文.find('/') != std::string::npos) {
    std::string_view 址 = std::string_view(文).substr(方案长);
    址 = 址.substr(0, 址.find_first_of("?#"));
    const size_t 斜杠 = 址.find('/');
    const std::string_view 主机 = 址.substr(0, 斜杠);
    // A path alone ("/u/<uid>") is taken as on the site; any other host names no account here.
    if (斜杠 == std::string_view::npos || (主机.empty() ? 方案长 > 0 : !是服务主机(主机))) return {};
    return 解读路径(址.substr(斜杠));
  }
  for (std::string_view at : {"@", "\uff20"}) {
    if (文.starts_with(at)) return 名目标(去空白(std::string_view(文).substr(at.size())));
  }
  if (文.find_first_not_of("0123456789") == std::string::npos) return uid目标(文, 裸uid最短, 裸uid最长);
  return 名目标(文);
}

}  // namespace

void 设置查询时限(int64_t 毫秒) { 查询时限毫秒.store(毫秒 > 0 ? 毫秒 : 25000); }

std::string 模具一一微博用户名转换为uid网址(const std::string& 传入微博用户uid网址一文本) {
  bool 被拒绝 = false;
  return 按名查uid(去空白(第二段(传入微博用户uid网址一文本, "/n/")), 被拒绝);
}

namespace {

void 查找用户(const std::string& 传入微博用户uid网址一文本) {
  // Every failure keeps what was typed, so that the page can give it back in the field.
  auto 失败 = [&](失败通知 种类, std::string 名 = "") {
    存通知(查询失败通知{种类, 传入微博用户uid网址一文本, std::move(名)});
  };
  const 查询目标 目标 = 解读输入(传入微博用户uid网址一文本);
  if (目标.类 == 查询目标::种类::空) {
    失败(失败通知::输入为空);
    return;
  }
  if (目标.类 == 查询目标::种类::错误) {
    失败(失败通知::输入错误);
    return;
  }
  std::string 用户uid网址一文本 = 目标.值;
  if (目标.类 == 查询目标::种类::按名) {
    bool 被拒绝 = false;
    用户uid网址一文本 = 按名查uid(目标.值, 被拒绝);
    if (被拒绝) {
      失败(失败通知::拒绝查询);
      return;
    }
    // The name page names no account: no answer, the error page, or no uid in it.
    if (用户uid网址一文本.size() < 网址uid最短 || !是uid(用户uid网址一文本)) {
      失败(失败通知::未找到用户, 目标.值);
      return;
    }
  }
  失败(失败通知::读取错误);
  网页结果 结果 = 访问服务网页(资料网址(用户uid网址一文本));
  if (结果.被拒绝) {
    失败(失败通知::拒绝查询);
    return;
  }
  const std::string& 返回网页内容一文本 = 结果.文本;
  用户资料 资料;
  if (返回网页内容一文本.size() < 2 || 包含(返回网页内容一文本, 出错页标题) || !解析用户资料(返回网页内容一文本, 资料))
    return;
  std::string 关注数一文本 = 全部替换(资料.关注数, ",", "");
  存通知(用户卡片通知{资料.头像, 资料.名, 用户uid网址一文本, 资料.粉丝数, 关注数一文本});
}

}  // namespace

void 模具一一搜微博用户(const std::string& 传入微博用户uid网址一文本) {
  限时 守(查询时限毫秒.load());
  查找用户(传入微博用户uid网址一文本);
  // Whatever the lookup left unfinished when its time ran out says so, not "input error".
  if (!限时::已过()) return;
  页面通知 通知 = 取通知();
  if (auto* 知 = std::get_if<查询失败通知>(&通知)) {
    知->种类 = 失败通知::查询超时;
    存通知(std::move(通知));
  }
}
