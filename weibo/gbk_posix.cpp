// GBK decoding on POSIX systems, through iconv.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "weibo/gbk.h"

namespace {

// An iconv descriptor from 源 to UTF-8, closed with the object.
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

}  // namespace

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
