// Fuzzes the "\u" escape conversion: it must never read past its input, a text without
// "\u" must come back unchanged, and valid UTF-8 must stay valid UTF-8.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "weibo/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string out = 模具一一un编码转换(in);
  if (in.find("\\u") == std::string::npos && out != in) fuzzcheck::fail("text without escapes changed");
  if (fuzzcheck::validUtf8(in) && !fuzzcheck::validUtf8(out)) fuzzcheck::fail("valid UTF-8 became invalid");
  if (size >= 6) 模具一一un编码转换2(in.substr(0, 6));
  return 0;
}
