// File-system queries and folder creation, all in their non-throwing forms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/core.h"

namespace fs = std::filesystem;

// The character type tells the path constructor the encoding, so copying the bytes unchanged into
// a u8string is enough to have them read as UTF-8.
fs::path 路径对象(const std::string& 路径) { return fs::path(std::u8string(路径.begin(), 路径.end())); }

std::string 路径文本(const fs::path& 路径) {
  std::u8string 文本 = 路径.generic_u8string();
  return std::string(文本.begin(), 文本.end());
}

bool 路径存在(const std::string& 路径) {
  std::error_code 错;
  // An error also yields false, so a path that cannot be examined counts as absent.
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
  // 模具一一文件保存 keeps its temporary file in the target's folder because a rename does not copy across
  // file systems; it fails there.
  fs::rename(路径对象(原路径), 路径对象(新路径), 错);
  return !错;
}

void 删除文件(const std::string& 路径) {
  std::error_code 错;
  // An empty folder would be removed too, a filled one not.
  fs::remove(路径对象(路径), 错);
}

bool 修改秒时间(const std::string& 路径, int64_t& 秒) {
  std::error_code 错;
  auto 时刻 = fs::last_write_time(路径对象(路径), 错);
  if (错) return false;
  // The file clock's epoch differs between standard libraries, so the time is moved to the system
  // clock before seconds are counted.
  auto 系统时刻 = std::chrono::file_clock::to_sys(时刻);
  秒 = std::chrono::duration_cast<std::chrono::seconds>(系统时刻.time_since_epoch()).count();
  return true;
}

std::string 读取文件尾(const std::string& 路径, int64_t 最多字节) {
  std::FILE* 文件 = 打开文件(路径, "rb");
  if (文件 == nullptr) return "";
  std::string 内容;
  if (std::fseek(文件, 0, SEEK_END) == 0) {
    long 长 = std::ftell(文件);
    // With a limit of 300, a 1000-byte file is read from offset 700 and a 200-byte one from 0. A
    // failed ftell gives -1, which the next test rejects.
    long 起 = 长 > 最多字节 ? 长 - static_cast<long>(最多字节) : 0;
    if (长 >= 0 && std::fseek(文件, 起, SEEK_SET) == 0) {
      内容.resize(static_cast<size_t>(长 - 起));
      // Cut to the bytes actually read, in case the read falls short.
      内容.resize(std::fread(内容.data(), 1, 内容.size(), 文件));
    }
  }
  std::fclose(文件);
  return 内容;
}

std::string 读取文件头(const std::string& 路径, int64_t 最多字节) {
  std::FILE* 文件 = 打开文件(路径, "rb");
  if (文件 == nullptr) return "";
  // The buffer takes the full limit whatever the file's size, so callers should keep the limit
  // modest; a negative one counts as 0.
  std::string 内容(static_cast<size_t>(std::max<int64_t>(最多字节, 0)), '\0');
  内容.resize(std::fread(内容.data(), 1, 内容.size(), 文件));
  std::fclose(文件);
  return 内容;
}

namespace {

// The names of the entries of a folder that are files (or folders); empty when it cannot be read.
std::vector<std::string> 目录中的(const std::string& 目录, bool 要目录) {
  std::vector<std::string> 名单;
  std::error_code 错;
  // An error while advancing ends the loop, and the names gathered so far are still returned, in
  // no particular order.
  for (auto 项 = fs::directory_iterator(路径对象(目录), 错); !错 && 项 != fs::directory_iterator(); 项.increment(错)) {
    // A separate error code lets an entry of unreadable type be skipped without ending the
    // listing. Symbolic links are judged by their target.
    std::error_code 类错;
    if (要目录 ? !项->is_directory(类错) : !项->is_regular_file(类错)) continue;
    std::u8string 名 = 项->path().filename().u8string();
    名单.emplace_back(名.begin(), 名.end());
  }
  return 名单;
}

}  // namespace

std::vector<std::string> 目录中的文件(const std::string& 目录) { return 目录中的(目录, false); }

std::vector<std::string> 目录中的子目录(const std::string& 目录) { return 目录中的(目录, true); }
