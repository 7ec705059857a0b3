// Fuzzes the per-page post walk (the page read as JSON, its posts named) with the saving
// replaced by recording stand-ins. Input: one byte choosing the previous status, the user name
// up to the first line feed, then the page. Every text file and media folder the walk hands to
// the saving must stay inside the account's folder, every post folder must be one name below
// it, and the walk's result must be one of its two.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "download/internal.h"
#include "fuzz/fuzz_common.h"
#include "tests/weibo/recording_saves.h"
#include "weibo/internal.h"

namespace {

const std::string kRoot = "/cwd/下载图";

bool inside(const std::string& normal, const std::string& base) {
  return normal.rfind(base + "/", 0) == 0 && normal.size() > base.size() + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* setting : {"KELOMI_SITE_HOST=weibo.localhost:8443", "KELOMI_MOBILE_HOST=m.weibo.localhost:8443",
                              "KELOMI_IMAGE_HOST=sinaimg.localhost:8443"}) {
    putenv(const_cast<char*>(setting));  // the texts live as long as the program
  }
  全局->当前目录一路径文本 = "/cwd";
  设置睡眠接缝([](int64_t) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const statuses[] = {"", "半道", "2023-01-01 10:00:00"};
  std::string status = statuses[data[0] % 3];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t line = rest.find('\n');
  std::string user = line == std::string::npos ? "示例" : rest.substr(0, line);
  std::string body = line == std::string::npos ? rest : rest.substr(line + 1);
  if (user.size() > 64) return 0;

  recording::reset();
  recording::setVideos(data[0] & 4);
  存文本(&记录::停止下载一文本, "");
  客户端指针 client = 新建客户端();
  std::string result = 模具一一清洗网页源码并提取下载图的网址(user, body, "1669879400", status, *client);
  if (result != "" && result != "遍历完成") fuzzcheck::fail("walk result");

  // Below the download tree: the account's folder (the uid's when the name filters to nothing),
  // then one post folder (or "无图").
  const size_t depth = 1;
  for (const recording::Call& c : recording::calls()) {
    if (c.kind != "text" && c.kind != "media") continue;
    // A text file lies in its post folder: the folder is what must stay one level down.
    std::string folder = c.kind == "media" ? c.folder : c.path.substr(0, c.path.rfind('/'));
    // Through UTF-8 and forward slashes, as the folder text is, on every platform.
    std::string normal = 路径文本(路径对象(folder).lexically_normal());
    if (!inside(normal, kRoot)) fuzzcheck::fail("folder outside the download tree");
    std::string below = normal.substr(kRoot.size() + 1);
    if (static_cast<size_t>(std::count(below.begin(), below.end(), '/')) != depth) fuzzcheck::fail("folder depth");
    if (normal != folder && folder.find("//") == std::string::npos) fuzzcheck::fail("folder with . or .. names");
    if (c.kind == "text" && c.path.substr(c.path.rfind('/') + 1).find_first_of("\\:*?\"<>|") != std::string::npos)
      fuzzcheck::fail("text file name with a character no file system takes");
  }
  存通知({});
  return 0;
}
