// Fuzzes the form field parser of the local page server with arbitrary query strings: no
// pair may come out of nothing, and a name may hold a "&" only where "%26" stood.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "page/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string query(reinterpret_cast<const char*>(data), size);
  表单数据 form = 解析表单(query);
  size_t pairs = 0;
  for (const auto& [name, values] : form) pairs += values.size();
  size_t pieces = std::count(query.begin(), query.end(), '&') + 1;
  if (pairs > pieces) fuzzcheck::fail("more fields than pieces of the query");
  bool encodedAmpersand = query.find("%26") != std::string::npos;
  for (const auto& [name, values] : form)
    if (!encodedAmpersand && name.find('&') != std::string::npos) fuzzcheck::fail("'&' inside a field name");
  return 0;
}
