// Recording stand-ins (see recording_saves.h). Linked before the program's library, their
// definitions take the place of the real ones.
#include "tests/weibo/recording_saves.h"

#include "download/internal.h"

namespace recording {
namespace {
std::vector<Call> recorded;
std::function<std::vector<媒体项>(const 微博&, const std::vector<媒体项>&)> more;
bool videos = false;
}  // namespace

std::vector<Call>& calls() { return recorded; }
void setMore(std::function<std::vector<媒体项>(const 微博&, const std::vector<媒体项>&)> answer) {
  more = std::move(answer);
}
void setVideos(bool on) { videos = on; }
// The null assignment empties the function, which brings back the default answer.
void reset() {
  recorded.clear();
  more = nullptr;
  videos = false;
}

}  // namespace recording

void 写微博文(const std::string& 文本路径, const std::string& 正文, const std::string& 链接, int64_t) {
  recording::Call c;
  c.kind = "text";
  c.path = 文本路径;
  c.text = 正文;
  c.link = 链接;
  recording::recorded.push_back(c);
}

bool 模具一一下载图片与视频(const std::string& 目录, const std::vector<媒体项>& 列表, 客户端&, int64_t, const 帖身份*,
                            const 视频重读*) {
  recording::Call c;
  c.kind = "media";
  c.folder = 目录;
  c.media = 列表;
  recording::recorded.push_back(c);
  return false;
}

// The suffix marks an expanded text: "abc" comes back as "abc（全文）".
std::string 取长微博全文(const 微博& 博, 客户端&) {
  recording::Call c;
  c.kind = "long";
  c.mid = 博.mid;
  recording::recorded.push_back(c);
  return 博.正文 + "（全文）";
}

// Recorded before the answer runs, so a callback reading calls() finds this call last.
std::vector<媒体项> 取多图微博媒体(const 微博& 博, const std::vector<媒体项>& 列出的, 客户端&) {
  recording::Call c;
  c.kind = "more";
  c.mid = 博.mid;
  recording::recorded.push_back(c);
  return recording::more ? recording::more(博, 列出的) : 列出的;
}

bool 下载视频已开() { return recording::videos; }
// Shares its flag with setVideos(), so a change made here lasts until reset().
bool 设置下载视频(bool 开) {
  recording::videos = 开;
  return true;
}

// No desktop answer: the walk keeps the mobile answer's media.
桌面帖 取桌面帖(const 微博&, 客户端&) { return {}; }

std::vector<媒体项> 按桌面帖(const 桌面帖&, std::vector<媒体项> 媒体, int64_t) { return 媒体; }

// Leaves no entry in calls() and ignores the media passed in.
std::vector<媒体项> 重读帖媒体(const 微博&, const std::vector<媒体项>&, int64_t, 客户端&, bool) { return {}; }
