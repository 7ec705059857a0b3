// Reading the service's answers as data: timeline pages, single posts (statuses/show and the
// JSON inside a detail page), long texts and profiles, parsed as JSON with simdjson. What the
// rest of the program needs is copied out into plain records, so no parsed document outlives
// the call that parsed it, and one parser per thread serves every answer.
//
// How the service writes a post (2019-2026): a timeline page holds cards; a card of type 9
// carries one post in "mblog". A post has its mid and bid, its text (HTML), "created_at"
// ("Tue Jun 08 09:35:04 +0800 2021", in 2019 also "06-14", "6小时前", "昨天 18:12"), and its
// pictures in "pics" (a list, or an object keyed by position), each with a thumbnail "url" and
// the larger "large.url". Live photos come as a picture of type "livephoto" with a "videoSrc"
// (2024-2026), or as the post's "live_photo" list paired with its pictures through "pic_video"
// ("0:<id>,3:<id>", 2021-2023). A plain video is "page_info" of type "video", or pictures of
// type "video" when a post has several. "pic_num" may exceed the nine pictures listed. A repost
// carries the original post in "retweeted_status".
//
// Any field may be missing or of another type in some answer: such a field is absent. simdjson
// is used without exceptions, so every lookup is a result that is tested, and a conversion that
// could throw does not compile.
#define SIMDJSON_EXCEPTIONS 0
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// One parser a thread: its buffers grow to the largest answer seen and are reused.
simdjson::dom::parser& 解析器() {
  thread_local simdjson::dom::parser 器;
  return 器;
}

// A lone "\uD8xx".."\uDFxx" escape (half of a surrogate pair without its other half) makes the
// whole document invalid JSON; the service has sent such halves in cut texts. They become
// "\uFFFD", so one broken emoji costs one character, not the page.
std::string 修补孤立代理项(std::string_view 文本) {
  auto 代理项 = [&](size_t 位, bool 高) {
    if (位 + 6 > 文本.size() || 文本[位] != '\\' || 文本[位 + 1] != 'u') return false;
    char 首 = static_cast<char>(文本[位 + 2] | 0x20), 次 = static_cast<char>(文本[位 + 3] | 0x20);
    if (首 != 'd') return false;
    return 高 ? (次 >= '8' && 次 <= '9') || (次 >= 'a' && 次 <= 'b') : 次 >= 'c' && 次 <= 'f';
  };
  std::string 出;
  出.reserve(文本.size());
  for (size_t 位 = 0; 位 < 文本.size();) {
    if (文本[位] == '\\' && 位 + 1 < 文本.size() && 文本[位 + 1] != 'u') {
      出.append(文本.substr(位, 2));
      位 += 2;
    } else if (代理项(位, true) && 代理项(位 + 6, false)) {
      出.append(文本.substr(位, 12));
      位 += 12;
    } else if (代理项(位, true) || 代理项(位, false)) {
      出 += "\\uFFFD";
      位 += 6;
    } else {
      出 += 文本[位++];
    }
  }
  return 出;
}

static_assert(解析余量字节 >= simdjson::SIMDJSON_PADDING);

// The length of the JSON number at the start of a text, 0 when none starts there.
size_t 数长(std::string_view 文) {
  size_t 位 = 文.starts_with('-') ? 1 : 0;
  auto 数字 = [&] {
    const size_t 起 = 位;
    while (位 < 文.size() && 文[位] >= '0' && 文[位] <= '9') ++位;
    return 位 > 起;
  };
  if (!数字()) return 0;
  if (位 < 文.size() && 文[位] == '.') {
    ++位;
    if (!数字()) return 0;
  }
  if (位 < 文.size() && (文[位] == 'e' || 文[位] == 'E')) {
    ++位;
    if (位 < 文.size() && (文[位] == '+' || 文[位] == '-')) ++位;
    if (!数字()) return 0;
  }
  return 位;
}

// True for a JSON number that no field can hold: an integer beyond 64 bits, signed or not, or
// a number beyond the range of a double.
bool 数过大(std::string_view 数) {
  const char* 首 = 数.data();
  const char* 尾 = 首 + 数.size();
  if (数.find_first_of(".eE") != std::string_view::npos) {
    double 值 = 0;
    return std::from_chars(首, 尾, 值).ec == std::errc::result_out_of_range;
  }
  if (数.starts_with('-')) {
    int64_t 值 = 0;
    return std::from_chars(首, 尾, 值).ec == std::errc::result_out_of_range;
  }
  uint64_t 值 = 0;
  return std::from_chars(首, 尾, 值).ec == std::errc::result_out_of_range;
}

// One number too big for 64 bits makes the whole document unreadable to the parser. Such a
// number becomes null, so that it costs its own field (absent, as any null is) and no more.
std::string 修补过大数(std::string_view 文本) {
  std::string 出;
  出.reserve(文本.size());
  bool 串内 = false;
  for (size_t 位 = 0; 位 < 文本.size();) {
    const char 字 = 文本[位];
    if (串内) {
      const size_t 长 = 字 == '\\' && 位 + 1 < 文本.size() ? 2 : 1;
      if (字 == '"') 串内 = false;
      出.append(文本.substr(位, 长));
      位 += 长;
      continue;
    }
    const size_t 长 = 字 == '-' || (字 >= '0' && 字 <= '9') ? 数长(文本.substr(位)) : 0;
    if (长 > 0) {
      const std::string_view 数 = 文本.substr(位, 长);
      出 += 数过大(数) ? std::string_view("null") : 数;
      位 += 长;
      continue;
    }
    串内 = 字 == '"';
    出 += 字;
    ++位;
  }
  return 出;
}

// Parses an answer; false when it is not JSON. A text with the parser's padding spare after its
// end is read in place (the HTTP client leaves it so); another is copied once. A text that
// fails on a broken string or an oversized number is mended (修补孤立代理项, 修补过大数) and
// read once more.
bool 解析(const std::string& 文本, element& 根) {
  auto 错 = 解析器().parse(文本).get(根);
  if (错 == simdjson::STRING_ERROR || 错 == simdjson::NUMBER_ERROR) {
    // The parser copies every string into its own buffers: the mended text may go at return.
    std::string 修补 = 修补过大数(修补孤立代理项(文本));
    错 = 解析器().parse(修补.data(), 修补.size()).get(根);
  }
  return 错 == simdjson::SUCCESS;
}

// The text of a field, "" when the value or the field is missing or not a text.
std::string_view 取字串(simdjson::simdjson_result<element> 值, const char* 键) {
  std::string_view 文;
  return 值[键].get_string().get(文) == simdjson::SUCCESS ? 文 : std::string_view();
}
std::string_view 取字串(element 值, const char* 键) {
  return 取字串(simdjson::simdjson_result<element>(element(值)), 键);
}

// A value that may be written as a text or as a number, as text; "" for anything else.
std::string 文本或数(simdjson::simdjson_result<element> 结果) {
  element 值;
  if (结果.get(值) != simdjson::SUCCESS) return "";
  char 缓冲[32];
  switch (值.type()) {
    case element_type::STRING:
      return std::string(值.get_string().value_unsafe());
    case element_type::INT64:
      return std::to_string(值.get_int64().value_unsafe());
    case element_type::UINT64:
      return std::to_string(值.get_uint64().value_unsafe());
    case element_type::DOUBLE: {
      auto [尾, 错] = std::to_chars(缓冲, 缓冲 + sizeof 缓冲, 值.get_double().value_unsafe());
      return 错 == std::errc() ? std::string(缓冲, 尾) : "";
    }
    default:
      return "";
  }
}

int64_t 取整数(simdjson::simdjson_result<element> 结果, int64_t 缺省) {
  int64_t 数 = 0;
  return 读十进制整数(文本或数(结果), 数) ? 数 : 缺省;
}

// --- dates ---

bool 全数字(std::string_view 文, size_t 最少, size_t 最多) {
  return 文.size() >= 最少 && 文.size() <= 最多 && 文.find_first_not_of("0123456789") == std::string_view::npos;
}

// Days since 1970-01-01 as "YYYY-MM-DD" (the proleptic Gregorian calendar).
std::string 日序日期(int64_t 天) {
  天 += 719468;
  const int64_t 纪 = (天 >= 0 ? 天 : 天 - 146096) / 146097;
  const int64_t 纪内日 = 天 - 纪 * 146097;
  const int64_t 纪内年 = (纪内日 - 纪内日 / 1460 + 纪内日 / 36524 - 纪内日 / 146096) / 365;
  const int64_t 年内日 = 纪内日 - (365 * 纪内年 + 纪内年 / 4 - 纪内年 / 100);
  const int64_t 月序 = (5 * 年内日 + 2) / 153;
  const int64_t 日 = 年内日 - (153 * 月序 + 2) / 5 + 1;
  const int64_t 月 = 月序 < 10 ? 月序 + 3 : 月序 - 9;
  const int64_t 年 = 纪内年 + 纪 * 400 + (月 <= 2 ? 1 : 0);
  // Four digits of year at least, as ISO 8601 writes it ("0001-01-01").
  std::string 年文 = std::to_string(年);
  if (年 >= 0 && 年文.size() < 4) 年文.insert(0, 4 - 年文.size(), '0');
  char 月日[16];
  std::snprintf(月日, sizeof 月日, "-%02d-%02d", static_cast<int>(月), static_cast<int>(日));
  return 年文 + 月日;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (日序日期 backwards).
int64_t 日序(int64_t 年, int64_t 月, int64_t 日) {
  年 -= 月 <= 2 ? 1 : 0;
  const int64_t 纪 = (年 >= 0 ? 年 : 年 - 399) / 400;
  const int64_t 纪内年 = 年 - 纪 * 400;
  const int64_t 年内日 = (153 * (月 > 2 ? 月 - 3 : 月 + 9) + 2) / 5 + 日 - 1;
  return 纪 * 146097 + 纪内年 * 365 + 纪内年 / 4 - 纪内年 / 100 + 年内日 - 719468;
}

// A Unix second in ISO 8601 at an offset from UTC: "2022-12-02T18:00:00+08:00".
std::string ISO时刻(int64_t 秒, int64_t 偏移秒) {
  const int64_t 本地 = 秒 + 偏移秒;
  const int64_t 天 = (本地 >= 0 ? 本地 : 本地 - 86399) / 86400, 日内 = 本地 - 天 * 86400;
  const int64_t 偏 = 偏移秒 < 0 ? -偏移秒 : 偏移秒;
  char 缓冲[48];
  std::snprintf(缓冲, sizeof 缓冲, "T%02d:%02d:%02d%c%02d:%02d", static_cast<int>(日内 / 3600),
                static_cast<int>(日内 / 60 % 60), static_cast<int>(日内 % 60), 偏移秒 < 0 ? '-' : '+',
                static_cast<int>(偏 / 3600), static_cast<int>(偏 / 60 % 60));
  return 日序日期(天) + 缓冲;
}

// Two ASCII digits at 位 of a text as a number, -1 when they are not.
int 两位数(std::string_view 文, size_t 位) {
  if (位 + 2 > 文.size() || !全数字(文.substr(位, 2), 2, 2)) return -1;
  return (文[位] - '0') * 10 + (文[位 + 1] - '0');
}

// A post's time as "created_at" wrote it.
struct 发布时刻 {
  int64_t 秒 = 0;    // Unix second
  std::string 日期;  // "YYYY-MM-DD" at its own offset
  std::string ISO;   // ISO 8601 at its own offset ("2022-12-02T18:00:00+08:00")
};

// Days in a month of the proleptic Gregorian calendar.
int 月天数(int64_t 年, int 月) {
  static const int 天数[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool 闰年 = 年 % 4 == 0 && (年 % 100 != 0 || 年 % 400 == 0);
  return 月 == 2 && 闰年 ? 29 : 天数[月 - 1];
}

// "Tue Jun 08 09:35:04 +0800 2021" read once for the post's date, second and data file; false
// for any other form (the relative ones of 2019 among them) and for a time that never was or
// cannot be written so: a day past its month's end, hour 24, second 60, an offset beyond
// ±14:59, year 0000. The weekday is not checked: the rest says the same more exactly.
bool 读发布时刻(std::string_view 值, 发布时刻& 刻) {
  刻 = 发布时刻{};
  std::vector<std::string> 字段 = 切分(值, " ");
  if (字段.size() != 6) return false;
  const std::string 月文 = 月份数(字段[1]);
  const std::string& 时 = 字段[3];
  const std::string& 偏 = 字段[4];
  int64_t 年 = 0, 日 = 0;
  if (月文.empty() || !全数字(字段[2], 1, 2) || !读十进制整数(字段[2], 日) || !全数字(字段[5], 4, 4) ||
      !读十进制整数(字段[5], 年) || 年 < 1)
    return false;
  const int 月 = (月文[0] - '0') * 10 + (月文[1] - '0');
  if (日 < 1 || 日 > 月天数(年, 月)) return false;
  if (时.size() != 8 || 时[2] != ':' || 时[5] != ':' || 偏.size() != 5 || (偏[0] != '+' && 偏[0] != '-')) return false;
  const int 小时 = 两位数(时, 0), 分 = 两位数(时, 3), 秒数 = 两位数(时, 6), 偏时 = 两位数(偏, 1), 偏分 = 两位数(偏, 3);
  if (小时 < 0 || 小时 > 23 || 分 < 0 || 分 > 59 || 秒数 < 0 || 秒数 > 59 || 偏时 < 0 || 偏时 > 14 || 偏分 < 0 ||
      偏分 > 59)
    return false;
  const int64_t 偏移秒 = (偏[0] == '-' ? -1 : 1) * (偏时 * 3600 + 偏分 * 60);
  const int64_t 日序数 = 日序(年, 月, 日);
  刻.秒 = 日序数 * 86400 + 小时 * 3600 + 分 * 60 + 秒数 - 偏移秒;
  刻.日期 = 日序日期(日序数);
  刻.ISO = ISO时刻(刻.秒, 偏移秒);
  return true;
}

// The second a mid carries, 0 when it carries none that can be (before 2009, or past
// tomorrow). The service's ids carry their time: the bits above the lowest 22 count seconds
// from an epoch of its own.
int64_t mid推算秒(std::string_view mid) {
  int64_t 数 = 0;
  if (!读十进制整数(mid, 数) || 数 <= 0) return 0;
  const int64_t 秒 = (数 >> 22) + 515483463;
  constexpr int64_t 二零零九 = 1230739200;  // 2009-01-01 00:00 in UTC+8
  if (秒 < 二零零九 || 秒 > 当前秒时间() + 86400) return 0;
  return 秒;
}

// A previous date cut to "year-month" (and "-" when there is none), the date of a post whose
// own date cannot be read.
std::string 退而求其次的日期(const std::string& 前一日期) {
  std::vector<std::string> 片 = 切分(前一日期 + "--", "-");
  return 片[0] + "-" + 片[1];
}

// --- media ---

bool 有字(std::string_view 文, std::string_view 词) { return 文.find(词) != std::string_view::npos; }

// The entries of "pics", in position order: a list as it is; an object by its numeric keys,
// then any other keys (a "" key has held a live clip alone).
std::vector<element> 图片条目(element 博) {
  std::vector<element> 条目;
  element 图;
  if (博["pics"].get(图) != simdjson::SUCCESS) return 条目;
  array 列;
  object 表;
  if (图.get_array().get(列) == simdjson::SUCCESS) {
    for (element 项 : 列) 条目.push_back(项);
  } else if (图.get_object().get(表) == simdjson::SUCCESS) {
    std::vector<std::pair<int64_t, element>> 编号;
    std::vector<element> 其他;
    for (auto 对 : 表) {
      int64_t 号 = 0;
      if (读十进制整数(对.key, 号)) {
        编号.emplace_back(号, 对.value);
      } else {
        其他.push_back(对.value);
      }
    }
    std::stable_sort(编号.begin(), 编号.end(), [](const auto& 甲, const auto& 乙) { return 甲.first < 乙.first; });
    for (auto& [号, 项] : 编号) 条目.push_back(项);
    条目.insert(条目.end(), 其他.begin(), 其他.end());
  }
  return 条目;
}

// "pic_video": picture position -> live-photo id.
std::vector<std::pair<int64_t, std::string>> 实况配对(element 博) {
  std::vector<std::pair<int64_t, std::string>> 对;
  for (const std::string& 片 : 切分(取字串(博, "pic_video"), ",")) {
    size_t 冒号 = 片.find(':');
    int64_t 号 = 0;
    if (冒号 != std::string::npos && 冒号 + 1 < 片.size() && 读十进制整数(片.substr(0, 冒号), 号))
      对.emplace_back(号, 片.substr(冒号 + 1));
  }
  return 对;
}

// What a live clip is known by in either form: the name of the clip file that its player
// address carries ("...play?livephoto=<address of the .mov>"), or that its own address names.
std::string 实况键(std::string_view 址) {
  std::string 目标(址);
  if (size_t 起 = 址.find("livephoto="); 起 != std::string_view::npos) {
    std::string_view 值 = 址.substr(起 + 10);
    值 = 值.substr(0, 值.find('&'));
    if (!查询解码(值, 目标)) 目标 = std::string(值);
  }
  目标 = 目标.substr(0, 目标.find_first_of("?#"));
  return 目标.substr(目标.rfind('/') + 1);
}

// The height a quality's name tells: "1080p", "mp4_720p", "mp4_2160p_60fps_mp4" by their number
// before "p", "4K" and the like by what they stand for; 0 when it tells none.
int64_t 名中档(std::string_view 名) {
  const std::string 小 = 小写(名);
  for (const auto& [词, 档] :
       std::initializer_list<std::pair<const char*, int64_t>>{{"8k", 4320}, {"4k", 2160}, {"2k", 1440}})
    if (有字(小, 词)) return 档;
  for (size_t 位 = 0; 位 < 小.size(); ++位) {
    if (小[位] < '0' || 小[位] > '9' || (位 > 0 && 小[位 - 1] >= '0' && 小[位 - 1] <= '9')) continue;
    size_t 止 = 位;
    while (止 < 小.size() && 小[止] >= '0' && 小[止] <= '9') ++止;
    int64_t 数 = 0;
    if (止 < 小.size() && 小[止] == 'p' && 止 - 位 >= 3 && 止 - 位 <= 4 && 读十进制整数(小.substr(位, 止 - 位), 数))
      return 数;
  }
  return 0;
}

// The "label" field of a video address's query ("mp4_720p"), "" when none.
std::string 地址标签(std::string_view 址) {
  const size_t 问号 = 址.find('?');
  if (问号 == std::string_view::npos) return "";
  for (const std::string& 对 : 切分(址.substr(问号 + 1), "&"))
    if (对.starts_with("label=")) return 对.substr(6);
  return "";
}

// A video address known by its address alone: its quality from its label.
视频档 地址之档(std::string_view 址) {
  视频档 档;
  档.网址 = std::string(址);
  档.标签 = 地址标签(址);
  档.档 = 名中档(档.标签);
  return 档;
}

// The MP4 addresses a video "page_info" (or its media_info) names by their keys, the largest
// first, never a stream playlist. Answers of 2019 name their sizes in "media_info" only.
std::vector<视频档> 视频各档(element 页信息) {
  static const char* const 键[] = {"mp4_8k_mp4",          "mp4_4k_mp4",    "mp4_2160p_60fps_mp4", "mp4_2k_mp4",
                                   "mp4_1440p_60fps_mp4", "mp4_1440p_mp4", "mp4_1080p_mp4",       "mp4_720p_mp4",
                                   "mp4_hd_mp4",          "mp4_hd_url",    "hevc_mp4_hd",         "mp4_sd_url",
                                   "mp4_ld_mp4",          "stream_url_hd", "stream_url"};
  std::vector<视频档> 各档;
  std::set<std::string, std::less<>> 已有;
  for (const char* 名 : 键) {
    for (const char* 表 : {"urls", "media_info"}) {
      std::string_view 址 = 取字串(页信息[表], 名);
      // A playlist or a live stream is no file to save.
      std::string_view 路径 = 址.substr(0, 址.find('?'));
      if (址.empty() || 有字(路径, ".m3u8") || 有字(路径, ".flv") || !已有.insert(std::string(址)).second) continue;
      视频档 档 = 地址之档(址);
      档.标签 = 名;
      if (const int64_t 键档 = 名中档(名); 键档 > 0) 档.档 = 键档;
      各档.push_back(std::move(档));
    }
  }
  return 各档;
}

// The videos of a playback_list (play_info.type 1, or no type but a video mime), in its order.
void 读播放列表(element 页信息, std::vector<视频档>& 各档) {
  array 列;
  if (页信息["media_info"]["playback_list"].get_array().get(列) != simdjson::SUCCESS) return;
  for (element 项 : 列) {
    simdjson::simdjson_result<element> 播 = 项["play_info"], 元 = 项["meta"];
    const std::string 类型 = 文本或数(播["type"]);
    if (类型 != "1" && !(类型.empty() && 取字串(播, "mime").starts_with("video/"))) continue;
    视频档 档;
    档.网址 = std::string(取字串(播, "url"));
    if (档.网址.empty()) continue;
    档.画质名 = std::string(取字串(元, "quality_label"));
    档.标签 = std::string(取字串(元, "label"));
    档.宽 = std::max<int64_t>(取整数(播["width"], 0), 0);
    档.高 = std::max<int64_t>(取整数(播["height"], 0), 0);
    档.码率 = std::max<int64_t>(取整数(播["bitrate"], 0), 0);
    档.视频编码 = std::string(取字串(播, "video_codecs"));
    档.音频编码 = std::string(取字串(播, "audio_codecs"));
    档.档 = std::max<int64_t>(取整数(元["quality_index"], 0), 0);
    if (档.档 == 0) 档.档 = 名中档(档.画质名);
    if (档.档 == 0) 档.档 = 名中档(档.标签);
    if (档.档 == 0 && 档.宽 > 0 && 档.高 > 0) 档.档 = std::min(档.宽, 档.高);
    各档.push_back(std::move(档));
  }
}

void 加媒体(微博& 博, 媒体种类 种类, std::string_view 网址) {
  if (网址.empty()) return;
  博.媒体.push_back(读媒体地址(种类, 网址));
}

// The media of a post in saving order: each picture at its largest listed size followed by
// its live-photo clip, then clips that pair with no picture, then plain videos. A clip that
// both live forms name is taken once, after its picture. Returns how many entries of "pics"
// are videos (the service counts them in "pic_num").
int64_t 收集媒体(element 博元素, 微博& 博) {
  std::vector<element> 条目 = 图片条目(博元素);
  std::vector<std::pair<int64_t, std::string>> 配对 = 实况配对(博元素);
  std::vector<std::string> 实况, 无图实况;
  array 实况列;
  if (博元素["live_photo"].get_array().get(实况列) == simdjson::SUCCESS)
    for (element 项 : 实况列)
      if (std::string_view 址; 项.get_string().get(址) == simdjson::SUCCESS && !址.empty()) 实况.emplace_back(址);
  std::vector<bool> 实况已配(实况.size(), false);
  std::set<std::string, std::less<>> 已取实况;
  auto 取实况 = [&](std::string_view 址) {
    if (!址.empty() && 已取实况.insert(实况键(址)).second) 加媒体(博, 媒体种类::实况视频, 址);
  };
  std::vector<std::vector<视频档>> 视频;
  std::set<std::string, std::less<>> 已见pid;
  int64_t 视频条目 = 0;

  for (size_t 位 = 0; 位 < 条目.size(); ++位) {
    element 项 = 条目[位];
    std::string_view 类型 = 取字串(项, "type"), 视频源 = 取字串(项, "videoSrc");
    if (类型 == "video") {  // one of several videos: its picture is only a cover
      if (!视频源.empty()) 视频.push_back({地址之档(视频源)});
      ++视频条目;
      continue;
    }
    std::string_view pid = 取字串(项, "pid");
    if (!pid.empty() && !已见pid.insert(std::string(pid)).second) continue;  // listed twice
    std::string_view 图址 = 取字串(项["large"], "url");
    if (图址.empty()) 图址 = 取字串(项, "url");
    if (图址.empty()) {  // a clip without its picture
      if (!视频源.empty()) 无图实况.emplace_back(视频源);
      continue;
    }
    加媒体(博, 媒体种类::图片, 图址);
    ++博.列出图片数;
    媒体项& 图 = 博.媒体.back();
    图.pid = std::string(pid);
    // The size listed beside the address asked for: the large one's, or the listed one's.
    simdjson::simdjson_result<element> 尺寸 = 取字串(项["large"], "url").empty() ? 项["geo"] : 项["large"]["geo"];
    图.宽 = std::max<int64_t>(取整数(尺寸["width"], 0), 0);
    图.高 = std::max<int64_t>(取整数(尺寸["height"], 0), 0);
    if ((类型 == "livephoto" || 类型 == "livephotos") && !视频源.empty()) {
      取实况(视频源);
      continue;
    }
    for (const auto& [号, 编码] : 配对) {
      if (号 != static_cast<int64_t>(位)) continue;
      for (size_t k = 0; k < 实况.size(); ++k) {
        if (实况已配[k] || !有字(实况[k], 编码)) continue;
        实况已配[k] = true;
        取实况(实况[k]);
        break;
      }
    }
  }
  for (size_t k = 0; k < 实况.size(); ++k)
    if (!实况已配[k]) 取实况(实况[k]);
  for (const std::string& 址 : 无图实况) 取实况(址);

  element 页信息;
  if (博元素["page_info"].get(页信息) == simdjson::SUCCESS) {
    std::string_view 类型 = 取字串(页信息, "type");
    if (类型 == "video" || (类型 != "live" && 文本或数(页信息["object_type"]) == "11")) {
      std::vector<视频档> 各档 = 视频各档(页信息);
      if (!各档.empty()) 视频.insert(视频.begin(), std::move(各档));
    }
  }
  std::set<std::string> 已有视频;
  for (std::vector<视频档>& 各档 : 视频) {
    if (!已有视频.insert(各档.front().网址).second) continue;
    加媒体(博, 媒体种类::视频, 各档.front().网址);
    博.媒体.back().画质 = 各档.front();
    博.媒体.back().各档 = std::move(各档);
  }
  return 视频条目;
}

// The service marks a pinned post in one of three ways, as its answers of different years do:
// "isTop" 1 (or true), "mblogtype" 2, or a title "置顶".
bool 是置顶(element 博元素) {
  bool 真 = false;
  if (博元素["isTop"].get_bool().get(真) == simdjson::SUCCESS && 真) return true;
  if (文本或数(博元素["isTop"]) == "1" || 取整数(博元素["mblogtype"], 0) == 2) return true;
  return 取字串(博元素["title"], "text") == "置顶";
}

// A post's time from its mid (in China's time, as its date), when its answer gives none.
void 定于mid时刻(微博& 博) {
  博.秒时间 = mid推算秒(博.mid);
  博.资料.发布时间 = 博.秒时间 == 0 ? "" : ISO时刻(博.秒时间, 8 * 3600);
}

// A post's date, second and data-file time, all three from one source: its "created_at" when
// that is a time that can be, else its mid (in China's time), else none but the previous post's
// year and month as its date.
void 定日期与时刻(std::string_view 创建于, const std::string& 前一日期, 微博& 博) {
  发布时刻 刻;
  if (读发布时刻(创建于, 刻)) {
    博.日期 = std::move(刻.日期);
    博.秒时间 = 刻.秒;
    博.资料.发布时间 = std::move(刻.ISO);
    return;
  }
  博.日期 = mid推算日期(博.mid);
  if (博.日期.empty()) {
    博.日期 = 退而求其次的日期(前一日期);
    博.秒时间 = 0;
    博.资料.发布时间.clear();
    return;
  }
  定于mid时刻(博);
}

// What a post object says beside its text and media, for its data file.
void 读资料(element 博元素, 微博资料& 资料) {
  资料.id = 文本或数(博元素["id"]);
  资料.作者名 = std::string(取字串(博元素["user"], "screen_name"));
  资料.来源 = std::string(取字串(博元素, "source"));
  资料.地区 = std::string(取字串(博元素, "region_name"));
  资料.转发数 = 文本或数(博元素["reposts_count"]);
  资料.评论数 = 文本或数(博元素["comments_count"]);
  资料.点赞数 = 文本或数(博元素["attitudes_count"]);
}

// The fields of one post object; false when it has no mid (no post at all).
bool 读微博字段(element 博元素, const std::string& 前一日期, 微博& 博) {
  if (!博元素.is_object()) return false;
  博.mid = 文本或数(博元素["mid"]);
  if (博.mid.empty()) 博.mid = 文本或数(博元素["id"]);
  if (!是mid(博.mid)) return false;
  博.bid = std::string(取字串(博元素, "bid"));
  博.作者uid = 文本或数(博元素["user"]["id"]);
  const std::string_view 原文 = 取字串(博元素, "text");
  博.正文 = 微博正文(原文);
  bool 长文 = false;
  博.长文 = 博元素["isLongText"].get_bool().get(长文) == simdjson::SUCCESS && 长文;
  定日期与时刻(取字串(博元素, "created_at"), 前一日期, 博);
  博.置顶 = 是置顶(博元素);
  if (const std::string 公告 = 文本或数(博元素["is_show_bulletin"]); 是uid(公告)) 博.公告标志 = 公告;
  读资料(博元素, 博.资料);
  const int64_t 视频条目 = 收集媒体(博元素, 博);
  博.图片数 = std::max(取整数(博元素["pic_num"], 0) - 视频条目, 博.列出图片数);
  return true;
}

// A post of a timeline: it needs its bid too (its link and its names are made of it); false
// for a deleted original or anything that is no post.
bool 读微博(element 博元素, const std::string& 前一日期, 微博& 博) {
  return 读微博字段(博元素, 前一日期, 博) && 是bid(博.bid);
}

// A post answered on its own (statuses/show, a detail page): fields that the answer leaves
// out are the ones the timeline gave; false when it is no post or another one.
bool 读单条(element 博元素, const 微博& 已知, 微博& 博) {
  博 = 微博{};
  if (!读微博字段(博元素, 已知.日期, 博) || (!已知.mid.empty() && 博.mid != 已知.mid)) return false;
  if (!是bid(博.bid)) 博.bid = 已知.bid;
  if (博.作者uid.empty()) 博.作者uid = 已知.作者uid;
  if (博.正文.empty()) 博.正文 = 已知.正文;
  // The timeline named the post's folder: its date goes with the time it came from.
  if (!已知.日期.empty()) {
    博.日期 = 已知.日期;
    博.秒时间 = 已知.秒时间;
    博.资料.发布时间 = 已知.资料.发布时间;
  }
  if (博.资料.作者名.empty()) 博.资料.作者名 = 已知.资料.作者名;
  博.图片数 = std::max(博.图片数, 已知.图片数);
  博.是转发原文 = 已知.是转发原文;
  return true;
}

// The post of a statuses/show answer ({"ok":1,"data":{...post...}}); false when it holds none.
bool 单条之帖(const std::string& 正文, element& 博元素) {
  element 根;
  return 解析(正文, 根) && 文本或数(根["ok"]) == "1" && 根["data"].get(博元素) == simdjson::SUCCESS;
}

// Adds a timeline card's post to the list: a repost is a text of the account's own (its
// media cleared), followed by its original as a post of its own.
void 加入微博(element 博元素, std::string& 前一日期, std::vector<微博>& 列表) {
  微博 博;
  if (!读微博(博元素, 前一日期, 博)) return;
  前一日期 = 博.日期;
  element 原元素;
  const bool 有原文 = 博元素["retweeted_status"].get(原元素) == simdjson::SUCCESS && 原元素.is_object();
  if (有原文) {
    博.是转发 = true;
    博.资料.原mid = 文本或数(原元素["mid"]);
    if (博.资料.原mid.empty()) 博.资料.原mid = 文本或数(原元素["id"]);
    博.资料.原bid = std::string(取字串(原元素, "bid"));
    博.资料.原作者uid = 文本或数(原元素["user"]["id"]);
    博.资料.原作者名 = std::string(取字串(原元素["user"], "screen_name"));
    博.媒体.clear();
    博.图片数 = 博.列出图片数 = 0;
  }
  列表.push_back(std::move(博));
  微博 原;
  if (有原文 && 读微博(原元素, 前一日期, 原)) {
    原.是转发原文 = true;
    原.置顶 = 博.置顶;  // the card is pinned, not the original in its author's timeline
    前一日期 = 原.日期;
    列表.push_back(std::move(原));
  }
}

}  // namespace

std::string 月份数(std::string_view 缩写) {
  static const char* const 月[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (缩写 == 月[i]) return (i < 9 ? "0" : "") + std::to_string(i + 1);
  return "";
}

std::string mid推算日期(std::string_view mid) {
  // Its dates are read in China's time, UTC+8.
  const int64_t 秒 = mid推算秒(mid);
  return 秒 == 0 ? "" : 日序日期((秒 + 8 * 3600) / 86400);
}

时间线页 解析时间线页(const std::string& 正文) {
  时间线页 页;
  element 根;
  if (!解析(正文, 根)) return 页;
  const std::string 成 = 文本或数(根["ok"]);
  页.消息 = std::string(取字串(根, "msg"));
  if (成 == "0") {
    页.状态 = 有字(页.消息, "这里") ? 页状态::空 : 页状态::出错;
    return 页;
  }
  if (成 == "-100") 页.状态 = 页状态::拒绝;
  if (成 != "1") return 页;
  页.状态 = 页状态::有微博;
  // The marker begins with a quote, which a JSON answer is full of: a search that skips by
  // the whole marker reads a fraction of the bytes a find on its first character does.
  static const std::string_view 末页标记 = "\"visible_type\":";
  static const std::boyer_moore_horspool_searcher 末页查找(末页标记.begin(), 末页标记.end());
  页.末页 = std::search(正文.begin(), 正文.end(), 末页查找) != 正文.end();
  std::string 续 = 文本或数(根["data"]["cardlistInfo"]["since_id"]);
  if (是mid(续)) 页.续读号 = 续;
  页.总数 = 取整数(根["data"]["cardlistInfo"]["total"], -1);
  array 卡片;
  if (根["data"]["cards"].get_array().get(卡片) != simdjson::SUCCESS) return 页;
  std::string 前一日期;
  for (element 卡 : 卡片) {
    if (取整数(卡["card_type"], 0) != 9) continue;
    element 博元素;
    if (卡["mblog"].get(博元素) == simdjson::SUCCESS) 加入微博(博元素, 前一日期, 页.微博列表);
  }
  return 页;
}

时间线页 解析单条为页(const std::string& 正文, std::string_view 问mid, std::string_view uid) {
  时间线页 页;
  element 博元素;
  if (!单条之帖(正文, 博元素)) return 页;
  std::string 前一日期;
  加入微博(博元素, 前一日期, 页.微博列表);
  // An answer counts for the post asked only: a post of another account or another post is
  // none (only the original of a repost may be another account's).
  if (页.微博列表.empty()) return 页;
  const 微博& 博 = 页.微博列表.front();
  const bool 是所问 = 博.mid == 问mid || (!博.bid.empty() && 博.bid == mid转bid(问mid));
  if (!是所问 || !是uid(uid) || 博.作者uid != uid) {
    页.微博列表.clear();
    return 页;
  }
  页.状态 = 页状态::有微博;
  return 页;
}

namespace {

// The data of a wall's answer ("ok":1) and its list; false when it holds none.
bool 读墙(const std::string& 正文, element& 数据, array& 列) {
  element 根;
  return 解析(正文, 根) && 文本或数(根["ok"]) == "1" && 根["data"].get(数据) == simdjson::SUCCESS &&
         数据["list"].get_array().get(列) == simdjson::SUCCESS;
}

// Keeps an entry of a wall page, or counts it left out past 墙页最多条目.
void 加墙条目(墙页& 页, 墙条目 条) {
  if (页.条目.size() < 墙页最多条目) {
    页.条目.push_back(std::move(条));
  } else {
    ++页.略去条目;
  }
}

}  // namespace

墙页 解析图片墙(const std::string& 正文) {
  墙页 页;
  element 数据;
  array 列;
  if (!读墙(正文, 数据, 列)) return 页;
  页.可读 = true;
  std::string 续 = 文本或数(数据["since_id"]);
  if (是墙续读号(续)) 页.续读号 = 续;
  for (element 项 : 列) {
    墙条目 条;
    条.mid = 文本或数(项["mid"]);
    条.pid = std::string(取字串(项, "pid"));
    if (!是mid(条.mid) || 按pid原图网址(条.pid).empty()) continue;
    const std::string_view 类型 = 取字串(项, "type");
    if (类型 == "livephoto" || 类型 == "livephotos") 条.实况 = std::string(取字串(项, "video"));
    加墙条目(页, std::move(条));
  }
  return 页;
}

墙页 解析视频墙(const std::string& 正文) {
  墙页 页;
  element 数据;
  array 列;
  if (!读墙(正文, 数据, 列)) return 页;
  页.可读 = true;
  std::string 续 = 文本或数(数据["next_cursor"]);
  if (续 != "-1" && 是墙续读号(续)) 页.续读号 = 续;
  for (element 项 : 列) {
    墙条目 条;
    for (const char* 键 : {"mid", "idstr", "id"}) {
      条.mid = 文本或数(项[键]);
      if (是mid(条.mid)) break;
    }
    if (是mid(条.mid)) 加墙条目(页, std::move(条));
  }
  return 页;
}

微博 墙条目成帖(const std::string& mid, const std::vector<墙条目>& 条目) {
  微博 博;
  博.mid = mid;
  博.bid = mid转bid(mid);
  博.日期 = mid推算日期(mid);
  定于mid时刻(博);
  std::set<std::string> 已见pid;
  for (const 墙条目& 条 : 条目) {
    if (条.mid != mid || !已见pid.insert(条.pid).second) continue;
    const size_t 之前 = 博.媒体.size();
    加媒体(博, 媒体种类::图片, 按pid原图网址(条.pid));
    if (博.媒体.size() > 之前) 博.媒体.back().pid = 条.pid;
    ++博.列出图片数;
    加媒体(博, 媒体种类::实况视频, 条.实况);
  }
  博.图片数 = 博.列出图片数;
  博.正文 = "这条微博的文字无法读取";
  return 博;
}

bool 解析单条微博(const std::string& 正文, const 微博& 已知, 微博& 博) {
  博 = 微博{};
  element 博元素;
  return 单条之帖(正文, 博元素) && 读单条(博元素, 已知, 博);
}

bool 解析详情页(std::string_view 正文, const 微博& 已知, 微博& 博) {
  博 = 微博{};
  static constexpr std::string_view 标记 = "var $render_data = ";
  size_t 起 = 正文.find(标记);
  if (起 == std::string_view::npos) return false;
  起 = 正文.find('[', 起 + 标记.size());
  size_t 止 = 正文.find("][0]", 起);
  if (起 == std::string_view::npos || 止 == std::string_view::npos) return false;
  // One copy, with the parser's padding, which it then reads in place.
  std::string 数据;
  数据.reserve(止 + 1 - 起 + 解析余量字节);
  数据.assign(正文.substr(起, 止 + 1 - 起));
  element 根, 博元素;
  if (!解析(数据, 根) || 根.at(0)["status"].get(博元素) != simdjson::SUCCESS) return false;
  return 读单条(博元素, 已知, 博);
}

bool 解析登录配置(const std::string& 正文, bool& 已登录, std::string* uid) {
  element 根;
  if (!解析(正文, 根) || 文本或数(根["ok"]) != "1" || 根["data"]["login"].get_bool().get(已登录) != simdjson::SUCCESS)
    return false;
  if (uid != nullptr) *uid = 文本或数(根["data"]["uid"]);
  return true;
}

bool 解析站点配置(const std::string& 正文, std::string& uid) {
  element 根;
  if (!解析(正文, 根)) return false;
  uid = 文本或数(根["data"]["uid"]);
  if (!是uid(uid)) uid.clear();
  return 文本或数(根["ok"]) == "1";
}

bool 解析扫码图(const std::string& 正文, 扫码回答& 答) {
  答 = 扫码回答{};
  element 根;
  if (!解析(正文, 根)) return false;
  答.返回码 = 文本或数(根["retcode"]);
  if (答.返回码.empty()) return false;
  答.qrid = std::string(取字串(根["data"], "qrid"));
  // The picture's address carries what the code says in its "data" field: the program draws
  // the code itself from it.
  std::string_view 图 = 取字串(根["data"], "image");
  const size_t 问号 = 图.find('?');
  if (问号 != std::string_view::npos)
    for (const std::string& 对 : 切分(图.substr(问号 + 1), "&"))
      if (对.starts_with("data=") && !查询解码(std::string_view(对).substr(5), 答.扫码地址)) 答.扫码地址.clear();
  return true;
}

bool 解析扫码查询(const std::string& 正文, 扫码回答& 答) {
  答 = 扫码回答{};
  element 根;
  if (!解析(正文, 根)) return false;
  答.返回码 = 文本或数(根["retcode"]);
  答.跳转 = std::string(取字串(根["data"], "url"));
  return !答.返回码.empty();
}

bool 解析长文(const std::string& 正文, std::string& 全文) {
  全文.clear();
  element 根;
  if (!解析(正文, 根) || 文本或数(根["ok"]) != "1") return false;
  std::string_view 文;
  if (根["data"]["longTextContent"].get_string().get(文) != simdjson::SUCCESS || 文.empty()) return false;
  全文 = 微博正文(文);
  return true;
}

bool 解析用户资料(const std::string& 正文, 用户资料& 资料) {
  资料 = 用户资料{};
  element 根, 用户;
  if (!解析(正文, 根)) return false;
  if (根["data"]["userInfo"].get(用户) != simdjson::SUCCESS) 用户 = 根;
  std::string_view 名;
  if (用户["screen_name"].get_string().get(名) != simdjson::SUCCESS) return false;
  资料.名 = std::string(名);
  资料.头像 = std::string(取字串(用户, "profile_image_url"));
  资料.粉丝数 = 文本或数(用户["followers_count"]);
  资料.关注数 = 文本或数(用户["follow_count"]);
  return true;
}

namespace {

// The address of a picture at its original size, from its parts; "" as 原图网址 says.
std::string 原图于(const std::string& 网址, const 网址各部& 址) {
  // Only the picture servers know sizes; other hosts keep their addresses.
  if (!域匹配(址.主机, 设置主机名(设置().图片主机一文本))) return "";
  size_t 路起 = 网址.find('/', 网址.find("//") + 2);
  if (路起 == std::string::npos) return "";
  size_t 段止 = 网址.find('/', 路起 + 1);
  if (段止 == std::string::npos) return "";
  std::string_view 段 = std::string_view(网址).substr(路起 + 1, 段止 - 路起 - 1);
  auto 带数 = [&](std::string_view 前缀) { return 段.starts_with(前缀) && 全数字(段.substr(前缀.size()), 1, 5); };
  bool 是尺寸 = 段 == "large" || 段 == "bmiddle" || 段 == "square" || 段 == "woriginal" || 带数("mw") || 带数("orj") ||
                带数("thumb") || 带数("wap");
  if (!是尺寸 || 段 == "large") return "";
  return 网址.substr(0, 路起 + 1) + "large" + 网址.substr(段止);
}

// The extension of a media file: the text after the last "." of the address's last path
// segment when it names a picture or video type (in any case), else the kind's usual one; a
// clip is "mov" whatever its player address says. Any other type (".exe", ".html", ".lnk")
// would be one double-click from running in the user's folders: it goes to 弃用扩展名.
void 定扩展名(媒体项& 项, std::string_view 路径) {
  项.扩展名 = 项.种类 == 媒体种类::图片 ? "jpg" : "mp4";
  if (项.种类 == 媒体种类::实况视频) {
    项.扩展名 = "mov";
    return;
  }
  std::string_view 末段 = 路径.substr(路径.rfind('/') == std::string_view::npos ? 0 : 路径.rfind('/') + 1);
  size_t 点 = 末段.rfind('.');
  if (点 == std::string_view::npos || 点 + 1 == 末段.size()) return;
  std::string_view 扩展名 = 末段.substr(点 + 1);
  static const std::set<std::string, std::less<>> 媒体类型 = {"jpg", "jpeg", "png", "gif", "webp", "heic",
                                                              "bmp", "mov",  "mp4", "m4v", "webm"};
  if (媒体类型.count(小写(扩展名)) > 0) {
    项.扩展名 = std::string(扩展名);
  } else {
    项.弃用扩展名 = 扩展名.size() <= 16 ? std::string(扩展名) : std::string(扩展名.substr(0, 16));
  }
}

}  // namespace

std::string 原图网址(const std::string& 网址) {
  网址各部 址;
  return 拆分网址(网址, 址) ? 原图于(网址, 址) : "";
}

媒体项 读媒体地址(媒体种类 种类, std::string_view 网址) {
  媒体项 项;
  项.种类 = 种类;
  项.网址 = std::string(网址);
  网址各部 址;
  if (!拆分网址(项.网址, 址)) {
    项.不可用 = "地址无法使用";
    定扩展名(项, "");
    return 项;
  }
  定扩展名(项, 址.路径);
  // The service's own hosts serve https too: an http address of theirs (answers of 2019) is
  // asked for over https, never in clear. The address is written anew from the parts that
  // were checked, so what is asked for is what was checked.
  const bool 缺省端口 = 址.端口 == "443" || (址.方案 == "http" && 址.端口 == "80");
  址.方案 = "https";
  if (缺省端口) 址.端口 = "443";
  if (!是媒体网址(址)) {
    项.不可用 = "不是微博服务的地址";
    return 项;
  }
  项.网址 = "https://" + 址.主机 + (缺省端口 ? "" : ":" + 址.端口) + 址.路径 + (址.查询.empty() ? "" : "?" + 址.查询);
  if (种类 == 媒体种类::图片) 项.原图 = 原图于(项.网址, 址);
  return 项;
}

const 视频档* 最佳视频档(const std::vector<视频档>& 各档, int64_t 上限) {
  const 视频档* 最佳 = nullptr;
  for (const 视频档& 档 : 各档) {
    if (上限 > 0 && 档.档 > 上限) continue;
    // A quality told beats one that is not; then the higher quality, then the higher bitrate;
    // of equals the first listed.
    if (最佳 == nullptr || (最佳->档 == 0 && 档.档 > 0) ||
        (档.档 > 0 && (档.档 > 最佳->档 || (档.档 == 最佳->档 && 档.码率 > 最佳->码率))))
      最佳 = &档;
  }
  return 最佳;
}

媒体项 视频项于档(const 媒体项& 项, const 视频档& 档) {
  媒体项 新 = 读媒体地址(项.种类, 档.网址);
  新.扩展名 = 项.扩展名;
  新.弃用扩展名 = 项.弃用扩展名;
  新.pid = 项.pid;
  新.各档 = 项.各档;
  新.画质 = 档;
  return 新;
}

媒体项 限画质(const 媒体项& 项, int64_t 上限) {
  const 视频档* 档 = 最佳视频档(项.各档, 上限);
  if (档 == nullptr || 档->网址 == 项.网址) return 项;
  return 视频项于档(项, *档);
}

桌面帖 解析桌面帖(const std::string& 正文, std::string_view mid, std::string_view bid) {
  桌面帖 帖;
  element 根, 博元素;
  if (!解析(正文, 根) || !根.is_object()) return 帖;
  // The site answers the post itself with "ok":1 beside its fields; some answers wrap it in "data".
  const std::string 成 = 文本或数(根["ok"]);
  if (!成.empty() && 成 != "1") return 帖;
  博元素 = 根;
  if (element 数据; 文本或数(根["id"]).empty() && 根["data"].get(数据) == simdjson::SUCCESS && 数据.is_object())
    博元素 = 数据;
  bool 是所问 = !bid.empty() && 取字串(博元素, "mblogid") == bid;
  for (const char* 键 : {"idstr", "id", "mid"}) 是所问 = 是所问 || (!mid.empty() && 文本或数(博元素[键]) == mid);
  if (!是所问) return 帖;
  帖.可读 = true;
  auto 加视频 = [&](element 页信息) {
    std::vector<视频档> 各档;
    读播放列表(页信息, 各档);
    for (视频档& 档 : 视频各档(页信息)) 各档.push_back(std::move(档));
    if (element 媒信; 页信息["media_info"].get(媒信) == simdjson::SUCCESS)
      for (视频档& 档 : 视频各档(媒信))
        if (std::none_of(各档.begin(), 各档.end(), [&](const 视频档& 有) { return 有.网址 == 档.网址; }))
          各档.push_back(std::move(档));
    if (!各档.empty()) 帖.视频.push_back(std::move(各档));
  };
  if (element 页信息; 博元素["page_info"].get(页信息) == simdjson::SUCCESS) {
    const std::string_view 类型 = 取字串(页信息, "type");
    if (类型 == "video" || (类型 != "live" && 文本或数(页信息["object_type"]) == "11")) 加视频(页信息);
  }
  if (array 混合; 博元素["mix_media_info"]["items"].get_array().get(混合) == simdjson::SUCCESS)
    for (element 项 : 混合)
      if (element 数据; 取字串(项, "type") == "video" && 项["data"].get(数据) == simdjson::SUCCESS) 加视频(数据);
  if (object 图表; 博元素["pic_infos"].get_object().get(图表) == simdjson::SUCCESS) {
    for (auto 对 : 图表) {
      for (const char* 尺寸 : {"original", "largest"}) {
        simdjson::simdjson_result<element> 图 = 对.value[尺寸];
        const std::string_view 址 = 取字串(图, "url");
        if (址.empty()) continue;
        桌面帖::图 好{std::string(址), std::max<int64_t>(取整数(图["width"], 0), 0),
                      std::max<int64_t>(取整数(图["height"], 0), 0)};
        帖.图片.emplace_back(std::string(对.key), std::move(好));
        break;
      }
    }
  }
  return 帖;
}

namespace {

// One comment of a list, its replies within it; false when it is no comment (no id).
bool 读评论(element 元, 评论& 评, int 层) {
  if (!元.is_object()) return false;
  评.id = 文本或数(元["id"]);
  if (评.id.empty()) return false;
  if (发布时刻 刻; 读发布时刻(取字串(元, "created_at"), 刻)) {
    评.发布时间 = 刻.ISO;
    评.时间 = 刻.ISO.substr(0, 10) + " " + 刻.ISO.substr(11, 5);
  }
  评.用户名 = std::string(取字串(元["user"], "screen_name"));
  评.uid = 文本或数(元["user"]["id"]);
  评.正文 = 微博正文(取字串(元, "text"));
  评.赞 = std::max<int64_t>(取整数(元["like_count"], 取整数(元["like_counts"], 0)), 0);
  评.图片 = std::string(取字串(元["pic"]["large"], "url"));
  if (评.图片.empty()) 评.图片 = std::string(取字串(元["pic"], "url"));
  // Replies hold no replies of their own in the lists; deeper ones are not read.
  if (array 回复; 层 == 0 && 元["comments"].get_array().get(回复) == simdjson::SUCCESS)
    for (element 项 : 回复)
      if (评论 答; 读评论(项, 答, 1)) 评.回复.push_back(std::move(答));
  return true;
}

}  // namespace

评论页 解析评论页(const std::string& 正文) {
  评论页 页;
  element 根;
  if (!解析(正文, 根) || !根.is_object()) return 页;
  const std::string 成 = 文本或数(根["ok"]);
  array 列;
  std::string 续, 续类;
  if (根["data"].get_array().get(列) == simdjson::SUCCESS) {  // the site's list
    续 = 文本或数(根["max_id"]);
  } else if (根["data"]["data"].get_array().get(列) == simdjson::SUCCESS) {  // the mobile one
    续 = 文本或数(根["data"]["max_id"]);
    续类 = 文本或数(根["data"]["max_id_type"]);
  } else {
    // The mobile host answers a post without comments "ok":0 and no list.
    页.可读 = 成 == "0" && 根["data"].error() != simdjson::SUCCESS;
    return 页;
  }
  if (成 != "1") return 页;
  页.可读 = true;
  for (element 项 : 列)
    if (评论 评; 读评论(项, 评, 0)) 页.评论列表.push_back(std::move(评));
  if (是mid(续) && 续 != "0") 页.续读号 = 续类.empty() || !是uid(续类) ? 续 : 续 + ":" + 续类;
  return 页;
}
