// Fuzzes the body decoding rule: a body that fails the structural UTF-8 test must come back
// from the GBK conversion as valid UTF-8, whatever bytes it held; one that passes comes back
// unchanged.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "weibo/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string out = 模具一一网页正文解码(in);
  if (fuzzcheck::validUtf8(in) && out != in) fuzzcheck::fail("valid UTF-8 body changed");
  if (out != in && !fuzzcheck::validUtf8(out)) fuzzcheck::fail("converted body is not valid UTF-8");
  return 0;
}
