// Reads the embedded file set that resources/CMakeLists.txt compiles into the program.
#include "core/core.h"

struct kelomi_embedded_file {
  std::string_view name;
  const char* begin;
  const char* end;
};
extern const kelomi_embedded_file kelomi_embedded_files[];

bool 多文件打包一一读取(std::string_view 名称, std::string_view& 返回内容) {
  for (const kelomi_embedded_file* 项 = kelomi_embedded_files; 项->begin != nullptr; ++项) {
    if (项->name == 名称) {
      返回内容 = std::string_view(项->begin, 项->end - 项->begin);
      return true;
    }
  }
  返回内容 = {};
  return false;
}
