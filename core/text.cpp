// Small text helpers that every subsystem shares.
#include <charconv>
#include <cstdio>

#include "core/core.h"

// An empty 旧 changes nothing. Inserted text is not searched again, and matches do not overlap:
// "aaa" with "aa" replaced by "b" gives "ba".
std::string 全部替换(std::string 文本, std::string_view 旧, std::string_view 新) {
  size_t 位置 = 旧.empty() ? std::string::npos : 文本.find(旧);
  if (位置 == std::string::npos) return 文本;  // nothing to replace: no copy
  std::string 结果;
  结果.reserve(文本.size());
  size_t 起 = 0;
  for (; 位置 != std::string::npos; 起 = 位置 + 旧.size(), 位置 = 文本.find(旧, 起)) {
    结果.append(文本, 起, 位置 - 起);
    结果.append(新);
  }
  结果.append(文本, 起, std::string::npos);
  return 结果;
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" on "," gives "a", "", "b", and
// an empty text gives one empty piece.
std::vector<std::string> 切分(std::string_view 文本, std::string_view 分隔) {
  std::vector<std::string> 片;
  if (分隔.empty()) return {std::string(文本)};
  size_t 起 = 0;
  for (size_t 位置; (位置 = 文本.find(分隔, 起)) != std::string_view::npos; 起 = 位置 + 分隔.size())
    片.emplace_back(文本.substr(起, 位置 - 起));
  片.emplace_back(文本.substr(起));
  return 片;
}

namespace {

bool 是空白(int32_t 码) {
  return (码 >= 0x09 && 码 <= 0x0D) || 码 == 0x20 || 码 == 0x85 || 码 == 0xA0 || 码 == 0x1680 ||
         (码 >= 0x2000 && 码 <= 0x200A) || 码 == 0x2028 || 码 == 0x2029 || 码 == 0x202F || 码 == 0x205F || 码 == 0x3000;
}

}  // namespace

std::string 去空白(std::string_view 文本) {
  size_t 起 = 0, 止 = 文本.size();
  // Leading white space.
  while (起 < 止) {
    size_t 下 = 起;
    // A malformed byte reads as -1, which is not blank, so trimming stops there and keeps it.
    if (!是空白(读UTF8字符(文本, 下))) break;
    起 = 下;
  }
  // Trailing white space: walk forward and remember where the last non-blank ends.
  size_t 位置 = 起, 末 = 起;
  // UTF-8 is decoded from a character's first byte, hence no backward scan. A text of blanks alone
  // leaves 末 at 起 and gives "".
  while (位置 < 止) {
    int32_t 码 = 读UTF8字符(文本, 位置);
    if (!是空白(码)) 末 = 位置;
  }
  return std::string(文本.substr(起, 末 - 起));
}

// One pass over the input, so the "&" of an entity just written is not escaped again.
std::string HTML转义(std::string_view 文本) {
  std::string 结果;
  结果.reserve(文本.size());
  for (char 字 : 文本) {
    switch (字) {
      case '&':
        结果 += "&amp;";
        break;
      case '<':
        结果 += "&lt;";
        break;
      case '>':
        结果 += "&gt;";
        break;
      case '"':
        结果 += "&#34;";
        break;
      case '\'':
        结果 += "&#39;";
        break;
      default:
        结果 += 字;
    }
  }
  return 结果;
}

// A malformed byte counts as one character; a valid one is not cut in half.
std::string 前几个字符(std::string_view 文本, size_t 数) {
  size_t 位置 = 0;
  for (size_t 已 = 0; 已 < 数 && 位置 < 文本.size(); ++已) 读UTF8字符(文本, 位置);
  return std::string(文本.substr(0, 位置));
}

// from_chars takes "-" but not "+", so a plus is skipped by hand and "+-5" refused. Blanks,
// trailing text, an empty text or overflow give false and leave 值 as it was.
bool 读十进制整数(std::string_view 文本, int64_t& 值) {
  const char* 起 = 文本.data();
  const char* 止 = 起 + 文本.size();
  if (起 != 止 && *起 == '+') {
    ++起;
    if (起 == 止 || *起 == '-') return false;
  }
  int64_t 结果 = 0;
  auto [尾, 错] = std::from_chars(起, 止, 结果);
  if (错 != std::errc() || 尾 != 止) return false;
  值 = 结果;
  return true;
}

std::string 百分号编码(std::string_view 文本) {
  static const char 十六进制[] = "0123456789ABCDEF";
  std::string 结果;
  // Unsigned bytes keep the shift below within 0 to 15; a UTF-8 character becomes one escape per
  // byte.
  for (unsigned char 字 : 文本) {
    bool 保留 = (字 >= 'A' && 字 <= 'Z') || (字 >= 'a' && 字 <= 'z') || (字 >= '0' && 字 <= '9') || 字 == '-' ||
                字 == '.' || 字 == '_' || 字 == '~';
    if (保留) {
      结果 += static_cast<char>(字);
    } else {
      结果 += '%';
      结果 += 十六进制[字 >> 4];
      结果 += 十六进制[字 & 0xF];
    }
  }
  return 结果;
}

// 位置 must be below the text's size. It moves forward by at least one byte even on failure, so
// loops that call this end.
int32_t 读UTF8字符(std::string_view 文本, size_t& 位置) {
  unsigned char 首 = 文本[位置];
  size_t 长 = 首 < 0x80 ? 1 : (首 >> 5) == 6 ? 2 : (首 >> 4) == 14 ? 3 : (首 >> 3) == 30 ? 4 : 0;
  bool 有效 = 长 > 0 && 位置 + 长 <= 文本.size();
  // The mask drops the length bits of the first byte. For E4 B8 AD, 长 is 3 and the mask 0x0F: 4,
  // then 0x138, then 0x4E2D.
  int32_t 码 = 长 == 1 ? 首 : 首 & (0x7F >> 长);
  for (size_t i = 1; 有效 && i < 长; ++i) {
    unsigned char 续 = 文本[位置 + i];
    有效 = (续 >> 6) == 2;
    码 = (码 << 6) | (续 & 0x3F);
  }
  // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8 either.
  static const int32_t 最小[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80, for example, decodes to 0, below the 0x80 a two-byte form must reach, and is refused.
  if (有效 && 长 > 1) 有效 = 码 >= 最小[长] && !(码 >= 0xD800 && 码 <= 0xDFFF) && 码 <= 0x10FFFF;
  if (!有效) {
    // Only one byte is skipped, so a valid character right after a broken one is still read.
    ++位置;
    return -1;
  }
  位置 += 长;
  return 码;
}

namespace {

int 十六进制值(char 字) {
  if (字 >= '0' && 字 <= '9') return 字 - '0';
  if (字 >= 'a' && 字 <= 'f') return 字 - 'a' + 10;
  if (字 >= 'A' && 字 <= 'F') return 字 - 'A' + 10;
  return -1;
}

}  // namespace

// On false, 结果 holds what was decoded before the bad escape.
bool 查询解码(std::string_view 文本, std::string& 结果) {
  结果.clear();
  for (size_t i = 0; i < 文本.size(); ++i) {
    if (文本[i] == '+') {
      结果 += ' ';
    } else if (文本[i] != '%') {
      结果 += 文本[i];
    } else {
      // Both digits must be inside the text, so "%4" at its end fails. A bad first digit makes 低
      // -1 too, and one test covers both.
      int 高 = i + 2 < 文本.size() ? 十六进制值(文本[i + 1]) : -1;
      int 低 = 高 >= 0 ? 十六进制值(文本[i + 2]) : -1;
      if (低 < 0) return false;
      结果 += static_cast<char>(高 * 16 + 低);
      i += 2;
    }
  }
  return true;
}

// Values fill the "%s" marks in order; surplus values are dropped and surplus marks stay.
std::string 填充格式(std::string 格式, std::initializer_list<std::string_view> 值) {
  size_t 位置 = 0;
  for (std::string_view 项 : 值) {
    位置 = 格式.find("%s", 位置);
    if (位置 == std::string::npos) break;
    格式.replace(位置, 2, 项);
    位置 += 项.size();  // what went in is never filled again
  }
  return 格式;
}

std::string 规范资源管理器路径(const std::string& 路径) {
  // Slashes are turned first, so a mixed pair such as "/\" also collapses to one backslash below.
  std::string 反斜杠 = 全部替换(路径, "/", "\\");
  std::string 结果;
  结果.reserve(反斜杠.size());
  for (size_t i = 0; i < 反斜杠.size(); ++i) {
    结果 += 反斜杠[i];
    if (反斜杠[i] == '\\' && i + 1 < 反斜杠.size() && 反斜杠[i + 1] == '\\') ++i;
  }
  return 结果;
}

std::string JSON文本(std::string_view 文本, bool 网页用) {
  std::string 结果 = "\"";
  for (size_t 位 = 0; 位 < 文本.size();) {
    const size_t 起 = 位;
    const int32_t 字 = 读UTF8字符(文本, 位);
    if (字 < 0) {
      结果 += "\xEF\xBF\xBD";  // U+FFFD for a byte that begins no character
    } else if (字 == '"' || 字 == '\\') {
      结果 += '\\';
      结果 += static_cast<char>(字);
    } else if (字 == '\n' || 字 == '\r' || 字 == '\t') {
      结果 += 字 == '\n' ? "\\n" : 字 == '\r' ? "\\r" : "\\t";
    } else if (字 < 0x20 || (网页用 && (字 == '<' || 字 == '>' || 字 == '&'))) {
      char 码[12];
      std::snprintf(码, sizeof 码, "\\u%04x", static_cast<unsigned>(字));
      结果 += 码;
    } else {
      结果.append(文本.substr(起, 位 - 起));
    }
  }
  return 结果 + "\"";
}
