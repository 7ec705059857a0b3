// GBK decoding on Windows, through the system's code page 936.
#include <windows.h>

#include <string>

#include "weibo/gbk.h"

namespace {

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

}  // namespace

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
