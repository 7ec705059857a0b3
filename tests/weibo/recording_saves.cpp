// Recording stand-ins for the saving operations (see recording_saves.h). Linked before the
// program's library, their definitions take the place of the real ones.
#include "tests/weibo/recording_saves.h"


#include "download/download.h"
#include "weibo/weibo.h"

namespace recording {
namespace {
std::vector<Call> recorded;
std::function<int64_t(const Call&)> present;
}  // namespace

std::vector<Call>& calls() { return recorded; }
void setTextPresent(std::function<int64_t(const Call&)> decide) { present = std::move(decide); }
void reset() {
  recorded.clear();
  present = nullptr;
}

}  // namespace recording

int64_t 模具一一保存微博文(const std::string& 传入日期微博文一目录文本, const std::string& 传入微博文一文本, const std::string& 传入日期一文本,
                          const std::string& 传入内容页字母域名一文本, const std::string& 传入纯字母域名一文本) {
  recording::Call c;
  c.kind = "text";
  c.folder = 传入日期微博文一目录文本;
  c.text = 传入微博文一文本;
  c.date = 传入日期一文本;
  c.link = 传入内容页字母域名一文本;
  c.bid = 传入纯字母域名一文本;
  recording::recorded.push_back(c);
  return recording::present ? recording::present(c) : 0;
}

void 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本, const std::vector<std::string>& 传入图片短视频网址一列表, 客户端&) {
  recording::Call c;
  c.kind = "media";
  c.folder = 传入下载文件目录一路径文本;
  c.addresses = 传入图片短视频网址一列表;
  recording::recorded.push_back(c);
}

void 模具一一客户端访问多图内容页并下载(const std::string& 传入多图内容页网址一文本, const std::string& 传入下载文件目录一路径文本) {
  recording::Call c;
  c.kind = "detail";
  c.folder = 传入下载文件目录一路径文本;
  c.detailAddress = 传入多图内容页网址一文本;
  recording::recorded.push_back(c);
}
