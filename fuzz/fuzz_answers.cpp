// Fuzzes the readers of the service's answers (timeline pages, single posts, detail pages,
// long texts, profiles, the picture and video walls). Input: one byte choosing the reader, then the answer. No answer
// may end the program; what the readers hand on must hold: every post has a mid of digits and (on a timeline) a bid of
// letters and digits, its texts are valid UTF-8, and every media address is either one to ask for over https or carries
// the reason it is not asked for.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "fuzz/fuzz_common.h"
#include "weibo/internal.h"

namespace {

void checkPost(const 微博& 博, bool needsBid) {
  if (!是mid(博.mid)) fuzzcheck::fail("post without a mid of digits");
  if (needsBid && !是bid(博.bid)) fuzzcheck::fail("timeline post without a bid");
  if (!fuzzcheck::validUtf8(博.正文)) fuzzcheck::fail("text not UTF-8");
  if (博.列出图片数 > 博.图片数) fuzzcheck::fail("more pictures listed than the post has");
  for (const 媒体项& 项 : 博.媒体) {
    if (项.不可用.empty() && 项.网址.rfind("https://", 0) != 0) fuzzcheck::fail("media address to ask for in clear");
    if (项.扩展名.empty() || 项.扩展名.find_first_of("/\\.") != std::string::npos) fuzzcheck::fail("extension");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* setting :
       {"KELOMI_SITE_HOST=weibo.localhost:8443", "KELOMI_MOBILE_HOST=m.weibo.localhost:8443",
        "KELOMI_IMAGE_HOST=sinaimg.localhost:8443", "KELOMI_VIDEO_HOST=weibocdn.localhost:8443"}) {
    putenv(const_cast<char*>(setting));  // the texts live as long as the program
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The body as the HTTP client leaves it: with the parser's padding spare after its end.
  std::string body;
  body.reserve(size - 1 + 解析余量字节);
  body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  微博 known;
  known.mid = "4851234567890123";
  known.bid = "Mabcde1";
  known.图片数 = 12;
  微博 post;
  switch (data[0] % 5) {
    case 0: {
      时间线页 page = 解析时间线页(body);
      if (page.状态 != 页状态::有微博 && !page.微博列表.empty()) fuzzcheck::fail("posts of a page that is none");
      if (!page.续读号.empty() && !是mid(page.续读号)) fuzzcheck::fail("since_id");
      for (const 微博& 博 : page.微博列表) checkPost(博, true);
      break;
    }
    case 1:
      if (解析单条微博(body, known, post)) checkPost(post, false);
      break;
    case 2:
      if (解析详情页(body, known, post)) checkPost(post, false);
      break;
    case 3: {
      std::string text;
      if (解析长文(body, text) && !fuzzcheck::validUtf8(text)) fuzzcheck::fail("long text not UTF-8");
      break;
    }
    default: {
      用户资料 profile;
      解析用户资料(body, profile);
      // The walls share this reader's choice, so that the choices of the stored inputs stay.
      for (const 墙页& wall : {解析图片墙(body), 解析视频墙(body)}) {
        if (!wall.可读 && (!wall.条目.empty() || !wall.续读号.empty()))
          fuzzcheck::fail("entries of a wall that is none");
        if (!是墙续读号(wall.续读号) || wall.续读号 == "-1") fuzzcheck::fail("wall cursor");
        if (wall.条目.size() > 墙页最多条目 || (wall.略去条目 > 0 && wall.条目.size() < 墙页最多条目))
          fuzzcheck::fail("wall page cut");
        for (const 墙条目& entry : wall.条目)
          if (!是mid(entry.mid) || (!entry.pid.empty() && 按pid原图网址(entry.pid).empty()))
            fuzzcheck::fail("wall entry");
      }
      break;
    }
  }
  return 0;
}
