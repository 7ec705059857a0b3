// Decoding what the service sends: the body decoding rule (a body that is not structurally
// UTF-8 is taken as GBK) and the "\u" escapes of JSON text.
#include <charconv>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "weibo/gbk.h"
#include "weibo/internal.h"

namespace {

// The structural test: lead bytes announce 2 to 6 bytes, continuation bytes are 10xxxxxx.
// Overlong forms and encoded surrogates pass; only the shape is looked at.
bool 结构上是UTF8(std::string_view 正文) {
  int 待续 = 0;
  for (unsigned char 字节 : 正文) {
    if (待续 > 0) {
      if ((字节 & 0xC0) != 0x80) return false;
      --待续;
      continue;
    }
    if (字节 < 0x80) continue;
    int 一位数 = 0;
    for (unsigned char 位 = 0x80; 位 != 0 && (字节 & 位); 位 >>= 1) ++一位数;
    if (一位数 < 2 || 一位数 > 6) return false;
    待续 = 一位数 - 1;
  }
  return 待续 == 0;
}

bool 是转义(const std::string& 文本, size_t 位置) {
  if (位置 + 6 > 文本.size() || 文本[位置 + 1] != 'u') return false;
  for (size_t i = 位置 + 2; i < 位置 + 6; ++i)
    if (static_cast<unsigned char>(文本[i]) >= 0x80) return false;
  return true;
}

}  // namespace

void 追加UTF8字符(std::string& 结果, int64_t 码) {
  if (码 < 0 || 码 > 0x10FFFF || (码 >= 0xD800 && 码 <= 0xDFFF)) 码 = 0xFFFD;
  if (码 < 0x80) {
    结果 += static_cast<char>(码);
  } else if (码 < 0x800) {
    结果 += static_cast<char>(0xC0 | (码 >> 6));
    结果 += static_cast<char>(0x80 | (码 & 0x3F));
  } else if (码 < 0x10000) {
    结果 += static_cast<char>(0xE0 | (码 >> 12));
    结果 += static_cast<char>(0x80 | ((码 >> 6) & 0x3F));
    结果 += static_cast<char>(0x80 | (码 & 0x3F));
  } else {
    结果 += static_cast<char>(0xF0 | (码 >> 18));
    结果 += static_cast<char>(0x80 | ((码 >> 12) & 0x3F));
    结果 += static_cast<char>(0x80 | ((码 >> 6) & 0x3F));
    结果 += static_cast<char>(0x80 | (码 & 0x3F));
  }
}

std::string 模具一一网页正文解码(std::string 正文) {
  if (结构上是UTF8(正文)) return 正文;
  return GBK转UTF8(正文);
}

int64_t 模具一一un编码转换2(const std::string& 传入内容一文本) {
  size_t 起 = 传入内容一文本.find_first_not_of("\\u");
  if (起 == std::string::npos) return 0;
  std::string_view 数字 = std::string_view(传入内容一文本).substr(起);
  bool 负 = false;
  if (!数字.empty() && (数字[0] == '+' || 数字[0] == '-')) {
    负 = 数字[0] == '-';
    数字.remove_prefix(1);
  }
  int64_t 值 = 0;
  auto [尾, 错] = std::from_chars(数字.data(), 数字.data() + 数字.size(), 值, 16);
  if (数字.empty() || 错 != std::errc() || 尾 != 数字.data() + 数字.size()) return 0;
  if (负) 值 = -值;
  if (值 < INT32_MIN || 值 > INT32_MAX) return 0;
  return 值;
}

std::string 模具一一un编码转换(const std::string& un编码) {
  std::string 结果;
  结果.reserve(un编码.size());
  size_t 位置 = 0;
  while (位置 < un编码.size()) {
    size_t 反斜 = un编码.find('\\', 位置);
    if (反斜 == std::string::npos) break;
    结果.append(un编码, 位置, 反斜 - 位置);
    位置 = 反斜;
    // An escape is "\u" and four ASCII characters. A "\u" cut short at the very end, or one
    // whose six bytes would end inside a multi-byte character, stays as it is, so a valid
    // UTF-8 text stays valid.
    if (是转义(un编码, 位置)) {
      追加UTF8字符(结果, 模具一一un编码转换2(un编码.substr(位置, 6)));
      位置 += 6;
    } else {
      结果 += un编码[位置];
      ++位置;
    }
  }
  结果.append(un编码, 位置, std::string::npos);
  return 结果;
}
