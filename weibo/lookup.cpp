// Finding an account from what the user typed into the search field (a profile address, a
// "/n/" address or a bare screen name) and leaving its profile card, or the reason it could
// not be shown, as the status notice.
#include <string>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

const char* const 出错页标题 = "<title>微博-出错了</title>";
// The browser waits for a lookup: it gets its answer within this, whatever the service does.
constexpr int64_t 查询时限毫秒 = 25000;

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

// The uid of the name after "/n/", or ""; 被拒绝 tells whether the service refused to say.
std::string 按名查uid(const std::string& 传入微博用户uid网址一文本, bool& 被拒绝) {
  被拒绝 = false;
  std::string 用户名一文本 = 去空白(第二段(传入微博用户uid网址一文本, "/n/"));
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

}  // namespace

std::string 模具一一微博用户名转换为uid网址(const std::string& 传入微博用户uid网址一文本) {
  bool 被拒绝 = false;
  return 按名查uid(传入微博用户uid网址一文本, 被拒绝);
}

namespace {

void 查找用户(const std::string& 传入微博用户uid网址一文本) {
  std::string 输入一文本 = 去空白(传入微博用户uid网址一文本);
  存通知(失败通知::输入错误);
  if (输入一文本 == "https://" + 设置().站点主机一文本 + "/u/") {
    存通知(失败通知::输入为空);
    return;
  }
  std::string 用户uid网址一文本;
  bool 被拒绝 = false;
  if (包含(输入一文本, "/n/")) {
    用户uid网址一文本 = 按名查uid(输入一文本, 被拒绝);
  } else if (!包含(输入一文本, "/u/")) {
    用户uid网址一文本 = 按名查uid("/n/" + 输入一文本, 被拒绝);
  } else {
    用户uid网址一文本 = 第二段(输入一文本, "/u/");
    if (输入一文本.size() < 6) return;
  }
  if (被拒绝) {
    存通知(失败通知::拒绝查询);
    return;
  }
  // A uid is ASCII digits (full-width ones, say, are no account of the service).
  if (用户uid网址一文本.size() < 4 || !是uid(用户uid网址一文本)) {
    存通知(失败通知::输入错误);
    return;
  }
  存通知(失败通知::读取错误);
  网页结果 结果 = 访问服务网页(资料网址(用户uid网址一文本));
  if (结果.被拒绝) {
    存通知(失败通知::拒绝查询);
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
  限时 守(查询时限毫秒);
  查找用户(传入微博用户uid网址一文本);
  // Whatever the lookup left unfinished when its time ran out says so, not "input error".
  if (限时::已过() && std::holds_alternative<失败通知>(取通知())) 存通知(失败通知::查询超时);
}
