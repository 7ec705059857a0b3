// Decoding what the service sends: the body decoding rule (a body that is not structurally
// UTF-8 is taken as GBK) and the "\u" escapes of JSON text.
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "weibo/weibo.h"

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

#ifdef _WIN32
// Bytes of code page 936 as UTF-8; false when they are not characters there.
bool 代码页936转UTF8(const char* 字节, int 长, std::string& 结果) {
  wchar_t 宽[4];
  int 宽长 = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, 字节, 长, 宽, 4);
  if (宽长 <= 0) return false;
  char 缓冲[16];
  int 出长 = WideCharToMultiByte(CP_UTF8, 0, 宽, 宽长, 缓冲, sizeof 缓冲, nullptr, nullptr);
  结果.append(缓冲, 出长 > 0 ? 出长 : 0);
  return true;
}

// GBK to UTF-8 through the system's code page 936, a character at a time. A byte that does
// not start a valid character becomes U+FFFD and the next byte starts afresh, so the result
// is the same as on Linux: a bad pair never takes the ASCII byte after its lead with it.
std::string GBK转UTF8(const std::string& 正文) {
  std::string 结果;
  结果.reserve(正文.size() * 3 / 2 + 16);
  for (size_t 位置 = 0; 位置 < 正文.size();) {
    if (static_cast<unsigned char>(正文[位置]) < 0x80) {
      结果 += 正文[位置++];
    } else if (位置 + 1 < 正文.size() && 代码页936转UTF8(&正文[位置], 2, 结果)) {
      位置 += 2;
    } else {
      if (!代码页936转UTF8(&正文[位置], 1, 结果)) 结果 += "\xEF\xBF\xBD";
      位置 += 1;
    }
  }
  return 结果;
}
#else
struct 转换器 {
  iconv_t 句柄;
  explicit 转换器(const char* 源) : 句柄(iconv_open("UTF-8", 源)) {}
  ~转换器() {
    if (句柄 != reinterpret_cast<iconv_t>(-1)) iconv_close(句柄);
  }
  转换器(const 转换器&) = delete;
  转换器& operator=(const 转换器&) = delete;
  bool 可用() const { return 句柄 != reinterpret_cast<iconv_t>(-1); }
};

// GBK to UTF-8. A byte that does not start a valid GBK character becomes U+FFFD and the
// conversion goes on with the next byte, so the whole body always comes back.
std::string GBK转UTF8(const std::string& 正文) {
  转换器 转("GBK");
  if (!转.可用()) return 正文;
  std::string 结果;
  结果.reserve(正文.size() * 3 / 2 + 16);
  char* 入 = const_cast<char*>(正文.data());
  size_t 入余 = 正文.size();
  char 缓冲[4096];
  while (入余 > 0) {
    char* 出 = 缓冲;
    size_t 出余 = sizeof 缓冲;
    size_t 返回 = iconv(转.句柄, &入, &入余, &出, &出余);
    结果.append(缓冲, 出 - 缓冲);
    if (返回 != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a character cut off at the end): replace one byte and go on.
    结果 += "\xEF\xBF\xBD";
    ++入;
    --入余;
    iconv(转.句柄, nullptr, nullptr, nullptr, nullptr);
  }
  return 结果;
}
#endif

void 追加字符(std::string& 结果, int64_t 码) {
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

bool 是转义(const std::string& 文本, size_t 位置) {
  if (位置 + 6 > 文本.size() || 文本[位置 + 1] != 'u') return false;
  for (size_t i = 位置 + 2; i < 位置 + 6; ++i)
    if (static_cast<unsigned char>(文本[i]) >= 0x80) return false;
  return true;
}

}  // namespace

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
      追加字符(结果, 模具一一un编码转换2(un编码.substr(位置, 6)));
      位置 += 6;
    } else {
      结果 += un编码[位置];
      ++位置;
    }
  }
  结果.append(un编码, 位置, std::string::npos);
  return 结果;
}
