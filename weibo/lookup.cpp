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

// The start of every Unicode decimal-digit (Nd) run above U+00FF, with its last character.
const char32_t 十进制数字区[][2] = {
    {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},     {0x966, 0x96F},     {0x9E6, 0x9EF},
    {0xA66, 0xA6F},     {0xAE6, 0xAEF},     {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},
    {0xCE6, 0xCEF},     {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
    {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},   {0x1810, 0x1819},
    {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},   {0x1B50, 0x1B59},
    {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},
    {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
    {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F}, {0x110F0, 0x110F9},
    {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9}, {0x11450, 0x11459}, {0x114D0, 0x114D9},
    {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x11739}, {0x118E0, 0x118E9}, {0x11950, 0x11959},
    {0x11C50, 0x11C59}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59}, {0x16A60, 0x16A69},
    {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149}, {0x1E2F0, 0x1E2F9},
    {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
};

bool 是十进制数字(char32_t 码) {
  if (码 <= 0xFF) return 码 >= '0' && 码 <= '9';
  for (const auto& 区 : 十进制数字区)
    if (码 >= 区[0] && 码 <= 区[1]) return true;
  return false;
}

bool 全是数字(const std::string& 文本) {
  for (size_t 位置 = 0; 位置 < 文本.size();)
    if (int32_t 码 = 读UTF8字符(文本, 位置); 码 < 0 || !是十进制数字(static_cast<char32_t>(码))) return false;
  return true;
}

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
  std::string 用户名网址一文本 = "https://" + 设置().移动主机一文本 + "/n/替换用户名";
  用户名网址一文本 = 全部替换(用户名网址一文本, "替换用户名", 百分号编码(用户名一文本));
  网页结果 结果 = 访问服务网页(用户名网址一文本);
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
    if (!全是数字(用户uid网址一文本)) {
      存通知(失败通知::输入错误);
      return;
    }
  }
  if (被拒绝) {
    存通知(失败通知::拒绝查询);
    return;
  }
  if (用户uid网址一文本.size() < 4) {
    存通知(失败通知::输入错误);
    return;
  }
  存通知(失败通知::读取错误);
  std::string 获取用户信息一网址文本 =
      全部替换("https://" + 设置().移动主机一文本 + "/api/container/getIndex?containerid=100505替换uid", "替换uid",
               用户uid网址一文本);
  网页结果 结果 = 访问服务网页(获取用户信息一网址文本);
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
