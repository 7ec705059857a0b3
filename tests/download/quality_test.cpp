// The most of each post: its videos at the best quality the service lists (or at 720p when the
// user asks), read from the post's desktop answer and checked against their own MP4 headers, and
// what the data file says of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "page/internal.h"
#include "tests/download/harness.h"
#include "weibo/internal.h"

using namespace dltest;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using fake::bigEndian;
using fake::box;

// The same box with a 64-bit size.
std::string largeBox(const std::string& type, const std::string& content) {
  return bigEndian(1, 4) + type + bigEndian(16 + content.size(), 8) + content;
}

// The moov box of fake::mp4Body, cut out of it.
std::string moovOf(const std::string& mp4) {
  const size_t at = mp4.find("moov") - 4;
  size_t size = 0;
  for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(mp4[at + i]);
  return mp4.substr(at, size);
}

// A version-1 tkhd (64-bit times) of a size.
std::string tkhdV1(int width, int height) {
  std::string c = bigEndian(0x01000003, 4) + bigEndian(0, 8) + bigEndian(0, 8) + bigEndian(1, 4) + bigEndian(0, 4) +
                  bigEndian(0, 8) + bigEndian(0, 8) + bigEndian(0, 8) + bigEndian(0, 36);
  return box("tkhd", c + bigEndian(static_cast<unsigned long long>(width) << 16, 4) +
                         bigEndian(static_cast<unsigned long long>(height) << 16, 4));
}

std::string hdlr(const std::string& type) {
  return box("hdlr", bigEndian(0, 8) + type + bigEndian(0, 12) + std::string(1, '\0'));
}

// A version-1 mvhd of a duration in seconds at a timescale of 600.
std::string mvhdV1(double seconds) {
  return box("mvhd", bigEndian(0x01000000, 4) + bigEndian(0, 16) + bigEndian(600, 4) +
                         bigEndian(static_cast<unsigned long long>(seconds * 600), 8) + bigEndian(0, 80));
}

class VideoQuality : public DownloadTest {
 protected:
  std::string postDir(const std::string& name) const { return userDir(fake::k2026Name) + "/" + name; }
  void download2026() { downloadAndWait(fake::k2026Name, fake::k2026Uid); }
};

}  // namespace

// The header of a saved video: the video track's size found by its handler (a sound track comes
// first), the duration; boxes are walked within their parents, any size checked, a 64-bit size
// read. What does not fit, or is no MP4, is no header.
TEST(Mp4Header, ReadsTheVideoTracksSizeAndTheDurationWithinBounds) {
  testsupport::TempDir dir;
  const std::string fake4k = fake::mp4Body(3840, 2160, 450.816, "x");
  const std::string v1moov = box("moov", mvhdV1(90) + box("trak", tkhdV1(640, 360) + box("mdia", hdlr("soun"))) +
                                             box("trak", box("mdia", hdlr("vide")) + tkhdV1(1080, 1920)));
  const std::string mdat = box("mdat", std::string(1000, 'm'));
  struct Case {
    const char* label;
    std::string file;
    bool ok;
    int64_t width, height;
    double seconds;
  };
  const Case cases[] = {
      {"as the fake makes it", fake4k, true, 3840, 2160, 450.816},
      {"version 1 boxes, the moov after the media data", box("ftyp", "isom") + mdat + v1moov, true, 1080, 1920, 90},
      {"a 64-bit media data size", box("ftyp", "isom") + largeBox("mdat", std::string(100, 'm')) + v1moov, true, 1080,
       1920, 90},
      {"a moov of 64-bit size", box("ftyp", "isom") + largeBox("moov", moovOf(fake4k).substr(8)), true, 3840, 2160,
       450.816},
      {"a last box of size 0 runs to the end", box("ftyp", "isom") + v1moov + bigEndian(0, 4) + "mdat" + "rest", true,
       1080, 1920, 90},
      {"no video track",
       box("ftyp", "isom") + box("moov", mvhdV1(5) + box("trak", tkhdV1(0, 0) + box("mdia", hdlr("soun")))), true, 0, 0,
       5},
      {"a box longer than the file", box("ftyp", "isom") + bigEndian(1u << 30, 4) + "mdat" + "short", false, 0, 0, 0},
      {"a size below its header", box("ftyp", "isom") + bigEndian(4, 4) + "moov", false, 0, 0, 0},
      {"a 64-bit size past the file", box("ftyp", "isom") + bigEndian(1, 4) + "mdat" + bigEndian(~0ULL, 8), false, 0, 0,
       0},
      {"a child longer than its moov",
       box("ftyp", "isom") + box("moov", bigEndian(500, 4) + "trak" + std::string(20, '\0')), false, 0, 0, 0},
      {"cut inside its moov", fake4k.substr(0, fake4k.find("mdat") - 30), false, 0, 0, 0},
      {"no moov", box("ftyp", "isom") + mdat, false, 0, 0, 0},
      {"a picture", "\xFF\xD8\xFF\xE0 picture bytes", false, 0, 0, 0},
      {"an error page", "<html><body>403 Forbidden</body></html>", false, 0, 0, 0},
      {"empty", "", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.path() + "/v.mp4";
    writeFile(path, c.file);
    MP4信息 info;
    EXPECT_EQ(读MP4头(path, info), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(info.宽, c.width);
    EXPECT_EQ(info.高, c.height);
    EXPECT_NEAR(info.秒, c.seconds, 0.002);
  }
}

// A video post with videos on: its desktop answer, read through the site with its token, lists
// 4K, 1080p and 720p: the 4K file is saved; a post of two videos gets each at 1080p, under the
// names the mobile answer's files had. The data file says what each file's own header says, with
// the quality, bitrate and codecs of the answer. No video is asked for twice, by HEAD, or as the
// sprite.
TEST_F(VideoQuality, VideoPostsSaveTheBestTheDesktopAnswerListsAndTheDataFileReadsTheFile) {
  ASSERT_TRUE(设置下载视频(true));
  ASSERT_TRUE(设置保存资料(true));
  svc().serve2026Account();
  svc().serve2026Desktop();
  svc().requireXsrf(true);
  download2026();
  EXPECT_TRUE(isFinishTime(recordRow(fake::k2026Uid).at(2)));
  EXPECT_EQ(readFile(postDir("2026-02-09 一段视频/1.mp4")), fake::mediaBody("/o0/004vvv01best_2160.mp4"));
  EXPECT_EQ(readFile(postDir("2026-02-08 两段视频/1.mp4")), fake::mediaBody("/o0/004vvv02one_1080.mp4"));
  EXPECT_EQ(readFile(postDir("2026-02-08 两段视频/2.mp4")), fake::mediaBody("/o0/004vvv02two_1080.mp4"));
  const std::string data = readFile(postDir("2026-02-08 两段视频/2026-02-08 两段视频.json"));
  EXPECT_NE(data.find(R"("file": "1.mp4", "kind": "video")"), std::string::npos) << data;
  EXPECT_NE(data.find(R"("quality": "1080p", "label": "mp4_1080p", "width": 1920, "height": 1080, "duration": 12.500, )"
                      R"("bitrate": 1400000, "video_codecs": "avc1.640032", "audio_codecs": "mp4a.40.5")"),
            std::string::npos)
      << data;
  const std::string one = readFile(postDir("2026-02-09 一段视频/2026-02-09 一段视频.json"));
  EXPECT_NE(one.find(R"("quality": "4K", "label": "mp4_4k", "width": 3840, "height": 2160)"), std::string::npos) << one;
  const std::vector<fake::Request> desktop = svc().requestsTo("/ajax/statuses/show");
  ASSERT_EQ(desktop.size(), 2u) << "one desktop answer per video post, none for the others";
  for (const fake::Request& r : desktop) {
    EXPECT_EQ(r.host, svc().siteHost());
    EXPECT_NE(r.header("X-XSRF-TOKEN"), "");
  }
  std::vector<std::string> videos;
  for (const fake::Request& r : requestsUnder("/o0/")) {
    EXPECT_EQ(r.method, "GET");
    videos.push_back(r.path);
  }
  std::sort(videos.begin(), videos.end());
  EXPECT_EQ(videos, (std::vector<std::string>{"/o0/004vvv01best_2160.mp4", "/o0/004vvv02one_1080.mp4",
                                              "/o0/004vvv02two_1080.mp4"}));
}

// With 720p chosen, every source is capped: the desktop answer's 720p item, never the larger ones.
TEST_F(VideoQuality, The720pChoiceSavesThe720pFiles) {
  ASSERT_TRUE(设置下载视频(true));
  ASSERT_TRUE(设置视频限720p(true));
  svc().serve2026Account();
  svc().serve2026Desktop();
  download2026();
  EXPECT_EQ(readFile(postDir("2026-02-09 一段视频/1.mp4")), fake::mediaBody("/o0/004vvv01best.mp4"));
  EXPECT_EQ(readFile(postDir("2026-02-08 两段视频/2.mp4")), fake::mediaBody("/o0/004vvv02two.mp4"));
  for (const fake::Request& r : requestsUnder("/o0/")) EXPECT_EQ(r.path.find("_1080"), std::string::npos) << r.path;
  for (const fake::Request& r : requestsUnder("/o0/")) EXPECT_EQ(r.path.find("_2160"), std::string::npos) << r.path;
  MP4信息 info;
  ASSERT_TRUE(读MP4头(postDir("2026-02-09 一段视频/1.mp4"), info));
  EXPECT_EQ(info.高, 720);
}

// A video address past its Expires answers 403: the post is read once more for a fresh address,
// which is then saved. One that is still refused stays failed for now, and the post is not read
// a third time.
class ExpiredVideo : public VideoQuality {
 protected:
  void downloadWithExpiredFirst(bool freshSecondTime) {
    ASSERT_TRUE(设置下载视频(true));
    svc().serve2026Account();
    svc().serve2026Desktop();
    auto answerWith = [&](long long expires) {
      fake::Playback best{"mp4_1080p", "1080p", 1080, 1920, 1080, 1400000, "/o0/004vvv01best_1080.mp4", 1, expires};
      return answerOf(svc().desktopPost("5264516472373257", "Pa2026I9", fake::k2026Uid, {{best}}));
    };
    svc().answerSequence("/ajax/statuses/show?id=Pa2026I9&locale=zh-CN",
                         {answerWith(1), answerWith(freshSecondTime ? 0 : 2)});
    download2026();
    EXPECT_EQ(svc().requestsTo("/ajax/statuses/show").size(), 3u) << "the two posts, and the expired one again";
    EXPECT_EQ(svc().requestsTo("/o0/004vvv01best_1080.mp4").size(), 2u);
  }
};

TEST_F(ExpiredVideo, AnExpiredAddressIsReadAgainOnceAndSaved) {
  downloadWithExpiredFirst(true);
  EXPECT_EQ(readFile(postDir("2026-02-09 一段视频/1.mp4")), fake::mediaBody("/o0/004vvv01best_1080.mp4"));
  EXPECT_TRUE(isFinishTime(recordRow(fake::k2026Uid).at(2)));
}

TEST_F(ExpiredVideo, AnAddressExpiredAgainFailsForNow) {
  downloadWithExpiredFirst(false);
  EXPECT_FALSE(exists(postDir("2026-02-09 一段视频/1.mp4")));
  EXPECT_EQ(进度失败文件数(), 1);
  EXPECT_FALSE(isFinishTime(recordRow(fake::k2026Uid).at(2)));
}

// Where a post's desktop answer is read (it has a video), a picture is asked for at the original
// that answer names for its pid, under the number it had; the data file gives that original's size.
TEST_F(VideoQuality, APictureBesideAVideoComesFromTheDesktopAnswersOriginal) {
  ASSERT_TRUE(设置下载视频(true));
  ASSERT_TRUE(设置保存资料(true));
  const std::string mid = "5264516472373300", image = "https:\\/\\/wx1." + svc().imageHost();
  const std::string post =
      "{\"card_type\":9,\"mblog\":{\"created_at\":\"Mon Feb 09 21:00:00 +0800 2026\",\"id\":\"" + mid +
      "\",\"mid\":\"" + mid + "\",\"bid\":\"Mix1\",\"text\":\"图和视频\",\"user\":{\"id\":" + fake::kUid +
      "},\"pic_num\":1,\"pics\":[{\"pid\":\"mixp1\",\"url\":\"" + image +
      "\\/orj360\\/mixp1.jpg\",\"large\":{\"url\":\"" + image +
      "\\/mw2000\\/mixp1.jpg\"}}],\"page_info\":{\"type\":\"video\",\"urls\":{\"mp4_720p_mp4\":\"https:\\/\\/f.video." +
      svc().videoHost() + "\\/o0\\/mix720.mp4\"}}}}";
  fake::Answer page = answerOf(timelinePage({post}, true));
  page.contentType = "application/json; charset=utf-8";
  svc().answer("/api/container/getIndex?page=1&containerid=107603" + fake::kUid, page);
  fake::Playback best{"mp4_1080p", "1080p", 1080, 1920, 1080, 1400000, "/o0/mix_1080.mp4"};
  svc().answer("/ajax/statuses/show?id=Mix1&locale=zh-CN",
               answerOf(svc().desktopPost(mid, "Mix1", fake::kUid, {{best}}, {{"mixp1", "/large/mixp1orig.jpg"}})));
  fake::Answer media;
  media.mediaBody = true;
  media.contentType = "image/jpeg";
  for (const char* prefix : {"/large/", "/mw2000/", "/o0/"}) svc().answerPrefix(prefix, media);
  downloadAndWait();
  const std::string dir = userDir() + "/2026-02-09 图和视频";
  EXPECT_EQ(readFile(dir + "/1.jpg"), fake::mediaBody("/large/mixp1orig.jpg"));
  EXPECT_EQ(readFile(dir + "/2.mp4"), fake::mediaBody("/o0/mix_1080.mp4"));
  const std::string data = readFile(dir + "/2026-02-09 图和视频.json");
  EXPECT_NE(data.find(R"("pid": "mixp1", "url": "https://wx2.)"), std::string::npos) << data;
  EXPECT_NE(data.find(R"("width": 4000, "height": 3000)"), std::string::npos) << data;
  EXPECT_TRUE(svc().requestsTo("/mw2000/mixp1.jpg").empty());
}

namespace {

// A quality of a video: its address and height alone.
视频档 at(const std::string& address, int64_t height) {
  视频档 档;
  档.网址 = address;
  档.档 = height;
  return 档;
}

}  // namespace

// The choice among a post's videos: the desktop answer's best usable one under the cap, the mobile
// answer's own when it lists more; an address of another host is passed over for the next best,
// and a picture takes the original named for its pid.
TEST_F(VideoQuality, TheDesktopAnswersBestUsableItemStandsForEachVideo) {
  const std::string video = "https://f.video." + svc().videoHost() + "/o0/";
  媒体项 mobile = 读媒体地址(媒体种类::视频, video + "m720.mp4?label=mp4_720p");
  mobile.各档 = {at(video + "m720.mp4?label=mp4_720p", 720)};
  媒体项 second = mobile;
  second.各档 = {at(video + "s1440.mp4", 1440)};
  媒体项 picture = 读媒体地址(媒体种类::图片, imageUrl("/mw2000/p.jpg"));
  picture.pid = "p";
  桌面帖 desk;
  desk.可读 = true;
  desk.视频 = {{at("https://" + svc().elsewhereHost() + "/o0/x2160.mp4", 2160), at(video + "d1080.mp4", 1080)},
               {at(video + "d720.mp4", 720)}};
  桌面帖::图 original;
  original.网址 = imageUrl("/large/p_original.jpg");
  original.宽 = 4000;
  original.高 = 3000;
  desk.图片 = {{"p", original}};
  auto tail = [](const 媒体项& item) {
    const std::string path = item.网址.substr(0, item.网址.find('?'));
    return path.substr(path.rfind('/') + 1);
  };
  const std::vector<媒体项> best = 按桌面帖(desk, {picture, mobile, second}, 0);
  EXPECT_EQ(best[0].原图, imageUrl("/large/p_original.jpg"));
  EXPECT_EQ(best[0].宽, 4000);
  EXPECT_EQ(tail(best[1]), "d1080.mp4") << "not the other host's 4K";
  EXPECT_EQ(best[1].扩展名, "mp4");
  EXPECT_EQ(tail(best[2]), "s1440.mp4") << "the mobile answer listed more";
  const std::vector<媒体项> capped = 按桌面帖(desk, {picture, mobile, second}, 720);
  EXPECT_EQ(tail(capped[1]), "m720.mp4");
  EXPECT_EQ(tail(capped[2]), "d720.mp4");
}

// A video whose body is no MP4 (a picture, an error page sent with 200) is not kept: it counts as
// failed for now, with its reason, and the next walk asks for it again.
TEST_F(VideoQuality, AVideoThatIsNoMp4FailsForNow) {
  fake::Answer picture = answerOf("\xFF\xD8\xFF\xE0 not a video at all");
  picture.contentType = "video/mp4";
  svc().answer("/o0/not.mp4", picture);
  const std::string folder = userDir() + "/2026-02-09 视频";
  客户端指针 client = 新建客户端();
  ASSERT_TRUE(client);
  模具一一下载图片与视频(folder, {读媒体地址(媒体种类::视频, "https://f.video." + svc().videoHost() + "/o0/not.mp4")},
                         *client);
  EXPECT_TRUE(tree(folder).empty());
  EXPECT_EQ(进度失败文件数(), 1);
  const std::vector<失败文件> failed = 进度失败列表();
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed.back().原因, "不是MP4文件");
}

namespace {

// An account of three posts: one with a picture and 45 comments, a text without comments, and a
// text with three.
class Comments : public DownloadTest {
 protected:
  static constexpr const char* kPictureMid = "5300000000000101";
  static constexpr const char* kTextMid = "5300000000000303";
  std::string post(const std::string& mid, const std::string& bid, const std::string& text, int comments,
                   bool picture) const {
    const std::string image = "https:\\/\\/wx1." + svc().imageHost();
    return "{\"card_type\":9,\"mblog\":{\"created_at\":\"Mon Nov 02 09:00:00 +0800 2026\",\"id\":\"" + mid +
           "\",\"mid\":\"" + mid + "\",\"bid\":\"" + bid + "\",\"text\":\"" + text +
           "\",\"user\":{\"id\":" + fake::kUid + "},\"comments_count\":" + std::to_string(comments) +
           ",\"is_show_bulletin\":2" +
           (picture ? ",\"pics\":[{\"pid\":\"cpic\",\"url\":\"" + image +
                          "\\/orj360\\/cpic.jpg\",\"large\":{\"url\":\"" + image + "\\/large\\/cpic.jpg\"}}]"
                    : "") +
           "}}";
  }
  void serveAccount(bool siteList = true) {
    fake::Answer page = answerOf(timelinePage(
        {post(kPictureMid, "Cm1", "有评论的微博", 45, true), post("5300000000000202", "Cm2", "没有评论", 0, false),
         post(kTextMid, "Cm3", "三条评论", 3, false)},
        true));
    page.contentType = "application/json; charset=utf-8";
    svc().answer("/api/container/getIndex?page=1&containerid=107603" + fake::kUid, page);
    fake::Answer media;
    media.mediaBody = true;
    media.contentType = "image/jpeg";
    svc().answerPrefix("/large/", media);
    svc().serveComments(kPictureMid, 45, siteList);
    svc().serveComments("5300000000000202", 0);
    svc().serveComments(kTextMid, 3, siteList);
  }
  std::string postDir() const { return userDir() + "/2026-11-02 有评论的微博"; }
  std::string commentFile() const { return postDir() + "/2026-11-02 有评论的微博 评论.txt"; }
  std::vector<fake::Request> listRequests(const std::string& mid) const {
    std::vector<fake::Request> out;
    for (fake::Request& r : svc().requests())
      if ((r.path == "/ajax/statuses/buildComments" || r.path == "/comments/hotflow") &&
          r.query.find("id=" + mid) != std::string::npos)
        out.push_back(std::move(r));
    return out;
  }
};

}  // namespace

// With comments on, a post of 45 comments gets them from three pages of a list (the site's, or the
// mobile host's when the site's fails): a text file of one paragraph a comment, its replies below
// it; the two pictures numbered in list order, a reply's after its comment's; and the data file's
// comments. A text-only post's go beside its text in 无图; a post of no comments is not asked.
class SavedComments : public Comments {
 protected:
  void downloadAndCheck(bool siteList) {
    ASSERT_TRUE(设置保存评论(true));
    ASSERT_TRUE(设置保存资料(true));
    serveAccount(siteList);
    downloadAndWait();
    EXPECT_TRUE(isFinishTime(recordRow().at(2)));
    const std::string text = readFile(commentFile());
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n评论者2")), "评论者1（2026-11-02 10:01）：第1条评论 & 图  赞1");
    EXPECT_NE(text.find("\r\n\r\n评论者3（2026-11-02 10:03）：第3条评论  赞3\r\n\u3000\u3000↳ 回复者1（2026-11-02 "
                        "10:03）：回复1  赞0\r\n\u3000\u3000↳ 回复者2（2026-11-02 10:03）：回复2  赞0\r\n\r\n评论者4"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("评论者45（2026-11-02 10:45）：第45条评论  赞45"));
    size_t paragraphs = 1;
    for (size_t at = text.find("\r\n\r\n"); at != std::string::npos; at = text.find("\r\n\r\n", at + 1)) ++paragraphs;
    EXPECT_EQ(paragraphs, 45u);
    EXPECT_EQ(readFile(postDir() + "/评论1.jpg"), fake::mediaBody("/large/cmt1.jpg"));
    EXPECT_EQ(readFile(postDir() + "/评论2.jpg"), fake::mediaBody("/large/cmt3r2.jpg"));
    EXPECT_EQ(readFile(postDir() + "/1.jpg"), fake::mediaBody("/large/cpic.jpg"));
    const std::string data = readFile(postDir() + "/2026-11-02 有评论的微博.json");
    EXPECT_NE(data.find(R"("comments": [)"), std::string::npos);
    EXPECT_NE(data.find(R"("text": "第1条评论 & 图", "likes": 1, "picture": "评论1.jpg"})"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("text": "回复2", "likes": 0, "picture": "评论2.jpg"}]})"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("user": {"id": "6000000450", "screen_name": "评论者45"})"), std::string::npos);
    const std::vector<fake::Request> lists = listRequests(kPictureMid);
    ASSERT_EQ(lists.size(), siteList ? 3u : 5u) << "three pages, after the site's first asked twice";
    EXPECT_EQ(lists.back().path, siteList ? "/ajax/statuses/buildComments" : "/comments/hotflow");
    if (siteList) {
      EXPECT_NE(lists[0].query.find("is_show_bulletin=2"), std::string::npos);
    }
    EXPECT_EQ(readFile(userDir() + "/无图/2026-11-02 三条评论 评论1.jpg"), fake::mediaBody("/large/cmt1.jpg"));
    EXPECT_EQ(readFile(userDir() + "/无图/2026-11-02 三条评论 评论2.jpg"), fake::mediaBody("/large/cmt3r2.jpg"));
    EXPECT_TRUE(exists(userDir() + "/无图/2026-11-02 三条评论 评论.txt"));
    EXPECT_TRUE(listRequests("5300000000000202").empty()) << "comments_count 0 is not asked";
    EXPECT_FALSE(exists(userDir() + "/无图/2026-11-02 没有评论 评论.txt"));
  }
};

TEST_F(SavedComments, FromTheSitesList) { downloadAndCheck(true); }

TEST_F(SavedComments, FromTheMobileListWhenTheSitesFails) { downloadAndCheck(false); }

// Comments the service shows to logged-in users only: the download still ends green, saying how
// many posts' comments were not saved; the second post is not asked (the answer would be the same).
TEST_F(Comments, AVisitorRefusedCommentsEndsGreenWithItsNote) {
  ASSERT_TRUE(设置保存评论(true));
  serveAccount();
  svc().commentsNeedLogin(true);
  downloadAndWait();
  EXPECT_TRUE(isFinishTime(recordRow().at(2)));
  const std::string notice = 取走通知HTML();
  EXPECT_NE(notice.find("LuZi"), std::string::npos) << notice;
  EXPECT_NE(notice.find("评论需要登录：2条微博的评论没有保存"), std::string::npos) << notice;
  EXPECT_FALSE(exists(commentFile()));
  EXPECT_EQ(listRequests(kTextMid).size(), 0u);
  EXPECT_EQ(readFile(postDir() + "/1.jpg"), fake::mediaBody("/large/cpic.jpg"));
}

// Turning comments on after a download fills in the comments of the posts saved before on the
// next update (it walks every page once); the update after it reads none again.
TEST_F(Comments, TurningCommentsOnFillsThemIn) {
  serveAccount();
  downloadAndWait();
  ASSERT_TRUE(isFinishTime(recordRow().at(2)));
  EXPECT_TRUE(listRequests(kPictureMid).empty());
  ASSERT_TRUE(设置保存评论(true));
  downloadAndWait();
  EXPECT_TRUE(exists(commentFile()));
  EXPECT_TRUE(exists(userDir() + "/无图/2026-11-02 三条评论 评论.txt"));
  svc().clearRequests();
  downloadAndWait();
  EXPECT_TRUE(listRequests(kPictureMid).empty()) << "comments saved are not read again";
  EXPECT_TRUE(listRequests(kTextMid).empty());
}
