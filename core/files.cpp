// File-system queries and folder creation, all in their non-throwing forms.
#include <filesystem>

#include "core/core.h"

namespace fs = std::filesystem;

namespace {
// A UTF-8 path text as a path object on every platform.
fs::path 路径对象(const std::string& 路径) { return fs::path(std::u8string(路径.begin(), 路径.end())); }
}  // namespace

bool 路径存在(const std::string& 路径) {
  std::error_code 错;
  return fs::exists(路径对象(路径), 错);
}

bool 是目录(const std::string& 路径) {
  std::error_code 错;
  return fs::is_directory(路径对象(路径), 错);
}

int64_t 文件大小(const std::string& 路径) {
  std::error_code 错;
  auto 大小 = fs::file_size(路径对象(路径), 错);
  return 错 ? -1 : static_cast<int64_t>(大小);
}

void 创建目录(const std::string& 路径) {
  std::error_code 错;
  fs::create_directories(路径对象(路径), 错);
}

bool 改名替换(const std::string& 原路径, const std::string& 新路径) {
  std::error_code 错;
  fs::rename(路径对象(原路径), 路径对象(新路径), 错);
  return !错;
}

void 删除文件(const std::string& 路径) {
  std::error_code 错;
  fs::remove(路径对象(路径), 错);
}
