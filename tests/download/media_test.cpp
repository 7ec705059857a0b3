// Saving a post's text file and its media: names, numbering, what counts as present, what a
// failed or broken transfer leaves, the pacing pauses and the stop flag, and the detail page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "core/core.h"
#include "download/internal.h"
#include "tests/download/harness.h"
#include "weibo/internal.h"

using namespace dltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class TextFile : public DownloadTest {
 protected:
  std::string folder() const { return userDir() + "/2022-12-06 帖子"; }
};

class MediaList : public DownloadTest {
 protected:
  std::string folder() const { return userDir() + "/2022-12-06 帖子"; }
  // Downloads the list through one client, as the post walk does for a timeline page.
  void download(const std::vector<std::string>& urls) {
    std::vector<媒体项> items;
    for (const std::string& url : urls) items.push_back(读媒体地址(媒体种类::图片, url));
    download(items);
  }
  void download(const std::vector<媒体项>& items) {
    客户端指针 client = 新建客户端();
    ASSERT_TRUE(client);
    模具一一下载图片与视频(folder(), items, *client);
  }
  // Serves a body under a media path and returns its address.
  std::string serve(const std::string& path, std::string body, int status = 200) {
    svc().answer(path, answerOf(std::move(body), status));
    return imageUrl(path);
  }
  std::vector<std::string> files() const { return tree(folder()); }
};

// A post's whole answers: its long text, its pictures beyond the nine listed.
class WholePost : public MediaList {};

// Answers a prefix route with the distinct body of each path.
fake::Answer mediaAnswer() {
  fake::Answer a;
  a.contentType = "image/jpeg";
  a.mediaBody = true;
  return a;
}

// Sets the stop flag as soon as the fake receives a request for path, and holds the task's
// first pause until the flag is set, so the stop always lands while that file transfers.
class StopDuringFile {
 public:
  StopDuringFile(PauseLog& pauses, fake::Service& svc, const std::string& path) : set_(promise_.get_future().share()) {
    watcher_ = std::thread([&svc, path, this] {
      for (int i = 0; i < 6000 && svc.requestsTo(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      存文本(&记录::停止下载一文本, "停止");
      promise_.set_value();
    });
    std::shared_future<void> set = set_;
    pauses.onPause([set](size_t, int64_t) { set.wait(); });
  }
  ~StopDuringFile() { watcher_.join(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> set_;
  std::thread watcher_;
};

// ---------------------------------------------------------------- text file

TEST_F(TextFile, TextThenLineBreakThenLinkInAFolderMadeWithItsParents) {
  std::string deep = userDir("新用户") + "/2022-12-06 帖子";
  ASSERT_FALSE(exists(userDir("新用户")));
  写微博文(deep + "/2022-12-06 正文.txt", "正文 😀", "https://l/b");
  EXPECT_EQ(readFile(deep + "/2022-12-06 正文.txt"), "正文 😀\r\nhttps://l/b");
  写微博文(deep + "/2022-12-06 正文.txt", "新", "https://l/c");
  EXPECT_EQ(readFile(deep + "/2022-12-06 正文.txt"), "新\r\nhttps://l/c") << "replaced whole";
}

// ---------------------------------------------------------------- media list

TEST_F(MediaList, SavesEachBodyByteForByteUnderItsRunningNumberAndExtension) {
  std::string a = bodyOf(1000, 'a'), b = bodyOf(2000, 'b'), c = bodyOf(3000, 'c');
  download({serve("/large/a.jpg", a), serve("/large/b.mov", b), serve("/media/c.gif", c)});
  EXPECT_THAT(files(), ElementsAre("1.jpg", "2.mov", "3.gif"));
  EXPECT_EQ(readFile(folder() + "/1.jpg"), a);
  EXPECT_EQ(readFile(folder() + "/2.mov"), b);
  EXPECT_EQ(readFile(folder() + "/3.gif"), c);
}

TEST_F(MediaList, MediaRequestsCarryTheOneUserAgentOfThePages) {
  download({serve("/large/a.jpg", "abcd"), serve("/large/b.jpg", "efgh")});
  auto media = requestsUnder("/large/");
  ASSERT_EQ(media.size(), 2u);
  for (const fake::Request& r : media) EXPECT_EQ(r.header("User-Agent"), 设置().用户代理一文本);
}

// With the client's default limits: a trickle of 1 byte a second would bring its 90 bytes
// whole after 90 s; below 1 KB a second for 30 s it is dropped, and the next picture comes.
TEST_F(MediaList, TricklingPictureIsDroppedAndTheNextOneSaved) {
  fake::Answer trickle = answerOf(bodyOf(90, 't'), 200);
  trickle.chunkBytes = 1;
  trickle.chunkPauseMs = 1000;
  svc().answer("/large/slow.jpg", trickle);
  // Two seconds below the rate instead of thirty: the rule is the same, the wait shorter.
  设置客户端时限({.媒体低速秒 = 2});
  auto started = std::chrono::steady_clock::now();
  download({imageUrl("/large/slow.jpg"), serve("/large/next.jpg", "next")});
  设置客户端时限({});
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  EXPECT_THAT(files(), ElementsAre("2.jpg")) << "no file of the dropped picture, after " << seconds << " s";
  EXPECT_EQ(readFile(folder() + "/2.jpg"), "next");
}

TEST_F(MediaList, PausesAfterEachFileInProportionToItsSize) {
  struct Row {
    const char* label;
    size_t bytes;
    int64_t pauseMs;
  };
  const Row rows[] = {
      {"an empty body still pauses one second", 0, 1000},
      {"100 000 bytes", 100000, 1000},
      {"one byte short of the rate", 799999, 1000},
      {"exactly the rate", 800000, 2000},
      {"1 000 000 bytes", 1000000, 2000},
      {"5 000 000 bytes: five seconds at most, whatever the size", 5000000, 5000},
  };
  std::vector<std::string> urls;
  for (size_t i = 0; i < std::size(rows); ++i)
    urls.push_back(serve("/large/p" + std::to_string(i) + ".jpg", bodyOf(rows[i].bytes)));
  download(urls);
  std::vector<int64_t> got = pauses_.pauses();
  ASSERT_EQ(got.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(got[i], rows[i].pauseMs) << rows[i].label;
  EXPECT_EQ(files().size(), std::size(rows)) << "the empty body is kept as an empty file";
}

TEST_F(MediaList, ErrorAnswerLeavesNoFileIsPacedAndIsFetchedAgainNextTime) {
  struct Row {
    const char* label;
    int status;
    size_t errorBytes;
    int64_t pauseMs;
  };
  const Row rows[] = {
      {"not found with a short page", 404, 150, 1000},
      {"server error with a long page", 500, 900000, 2000},
      {"forbidden with an empty body", 403, 0, 1000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    std::string path = "/large/e" + std::to_string(r.status) + ".jpg";
    std::string good = bodyOf(5000, 'g');
    svc().answerSequence(path, {answerOf(bodyOf(r.errorBytes, 'e'), r.status), answerOf(good)});
    pauses_.clear();
    download({imageUrl(path)});
    EXPECT_THAT(files(), IsEmpty()) << "neither the media name nor the temporary file stays";
    EXPECT_THAT(pauses_.pauses(), ElementsAre(r.pauseMs));
    download({imageUrl(path)});
    EXPECT_THAT(files(), ElementsAre("1.jpg"));
    EXPECT_EQ(readFile(folder() + "/1.jpg"), good);
    EXPECT_EQ(svc().requestsTo(path).size(), 2u);
    std::filesystem::remove_all(路径对象(folder()));
  }
}

TEST_F(MediaList, BodyCutOffMidTransferLeavesNoFileAndIsFetchedAgain) {
  std::string body = bodyOf(3000000, 'x');
  fake::Answer cut = answerOf(body);
  cut.cutAfter = 1000000;
  svc().answerSequence("/large/cut.jpg", {cut, answerOf(body)});
  download({imageUrl("/large/cut.jpg")});
  EXPECT_THAT(files(), IsEmpty());
  ASSERT_EQ(pauses_.pauses().size(), 1u);
  EXPECT_EQ(pauses_.pauses()[0], 2000) << "the pause counts the bytes that did arrive";
  download({imageUrl("/large/cut.jpg")});
  EXPECT_THAT(files(), ElementsAre("1.jpg"));
  EXPECT_EQ(readFile(folder() + "/1.jpg"), body);
}

TEST_F(MediaList, EveryAddressTakesItsNumberAlsoWhenItFailsOrIsPassedOver) {
  std::string one = bodyOf(100, '1'), three = bodyOf(300, '3'), five = bodyOf(500, '5');
  std::vector<std::string> urls = {
      serve("/large/one.jpg", one),
      serve("/large/two.jpg", "missing", 404),
      serve("/large/three.png", three),
      "https://elsewhere.localhost:" + std::to_string(svc().port()) + "/large/four.jpg",  // not the service's
      serve("/large/five.webp", five),
  };
  download(urls);
  EXPECT_THAT(files(), ElementsAre("1.jpg", "3.png", "5.webp"));
  EXPECT_EQ(readFile(folder() + "/5.webp"), five);
  EXPECT_TRUE(svc().requestsTo("/large/four.jpg").empty()) << "an address on another host is never fetched";
}

TEST_F(MediaList, FileNamesComeFromTheAddressPathNeverItsQuery) {
  svc().answerPrefix("/", mediaAnswer());
  const std::string video = "https://f.video." + svc().videoHost();
  const std::vector<媒体项> items = {
      读媒体地址(媒体种类::图片, imageUrl("/large/a.b/c")),               // no extension in the last segment
      读媒体地址(媒体种类::图片, imageUrl("/large/x.y/../../evil.png")),  // dots in the path stay in the address
      读媒体地址(媒体种类::图片, imageUrl("/large/pic.gif?p=a/b.exe")),   // a query is no extension
      读媒体地址(媒体种类::视频, video + "/o0/v.mp4?label=mp4_720p&template=1280x720.25.0&Expires=1893456000"),
      读媒体地址(媒体种类::视频, video + "/o0/noext?x=.mov"),
      读媒体地址(媒体种类::实况视频,
                 "https://video." + svc().siteHost() + "/media/play?livephoto=https%3A%2F%2Fl.x%2Fa.mov"),
  };
  download(items);
  EXPECT_THAT(files(), ElementsAre("1.jpg", "2.png", "3.gif", "4.mp4", "5.mp4", "6.mov"));
  for (const std::string& f : tree(cwd()))
    EXPECT_TRUE(f.rfind("下载图/已下载库.db", 0) == 0 || f.rfind("下载图/" + fake::kName + "/2022-12-06 帖子/", 0) == 0)
        << f;
}

// Only picture and video types are saved under their own extension (in the case the address
// writes it); any other type would be one double-click from running in the user's folders.
TEST_F(MediaList, FilesOfOtherTypesAreSavedAsPicturesOrVideos) {
  svc().answerPrefix("/", mediaAnswer());
  const std::string video = "https://f.video." + svc().videoHost() + "/o0/";
  struct Row {
    媒体种类 kind;
    const char* path;
    const char* file;
  };
  const Row rows[] = {
      {媒体种类::图片, "/large/a.exe", "jpg"},   {媒体种类::图片, "/large/a.scr", "jpg"},
      {媒体种类::图片, "/large/a.lnk", "jpg"},   {媒体种类::图片, "/large/a.hta", "jpg"},
      {媒体种类::图片, "/large/a.bat", "jpg"},   {媒体种类::视频, "a.cmd", "mp4"},
      {媒体种类::视频, "a.js", "mp4"},           {媒体种类::图片, "/large/a.html", "jpg"},
      {媒体种类::图片, "/large/a.svg", "jpg"},   {媒体种类::图片, "/large/a.JPEG", "JPEG"},
      {媒体种类::图片, "/large/a.heic", "heic"}, {媒体种类::图片, "/large/a.bmp", "bmp"},
      {媒体种类::视频, "a.webm", "webm"},        {媒体种类::视频, "a.m4v", "m4v"},
      {媒体种类::视频, "a.MOV", "MOV"},          {媒体种类::图片, "/large/a.jpg.exe", "jpg"},
  };
  std::vector<媒体项> items;
  std::vector<std::string> expected;
  for (const Row& r : rows) {
    items.push_back(读媒体地址(r.kind, r.kind == 媒体种类::图片 ? imageUrl(r.path) : video + r.path));
    expected.push_back(std::to_string(items.size()) + "." + r.file);
  }
  download(items);
  std::vector<std::string> got = files();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// Every redirect hop of a media address must be what the first address had to be (https, a
// media host of the service at its configured port): any other is not followed, nothing is
// saved from it and the file counts as failed.
TEST_F(MediaList, RedirectsAreFollowedOnlyToTheServicesMediaHosts) {
  fake::PlainListener plain;
  const std::string port = std::to_string(svc().port());
  svc().answer("/large/good.jpg", answerOf("the picture"));
  struct Row {
    const char* label;
    std::string location;
    bool saved;
  };
  const Row rows[] = {
      {"to loopback in clear", "http://127.0.0.1:" + std::to_string(plain.port()) + "/x.jpg", false},
      {"to the image host in clear", "http://wx1.sinaimg.localhost:" + std::to_string(plain.port()) + "/x.jpg", false},
      {"to another host", "https://elsewhere.localhost:" + port + "/large/good.jpg", false},
      {"to the mobile host's answers", fake::Service::url(svc().mobileHost(), "/api/config"), false},
      {"to the page's port", "https://wx1.sinaimg.localhost:" + std::to_string(设置().端口一整数) + "/x.jpg", false},
      {"to a picture of the image host", imageUrl("/large/good.jpg"), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    fake::Answer away = answerOf("", 302);
    away.headers = {{"Location", r.location}};
    svc().answer("/large/away.jpg", away);
    svc().clearRequests();
    download({imageUrl("/large/away.jpg")});
    EXPECT_EQ(files(), r.saved ? std::vector<std::string>{"1.jpg"} : std::vector<std::string>{});
    if (r.saved) {
      EXPECT_EQ(readFile(folder() + "/1.jpg"), "the picture");
    }
    EXPECT_EQ(svc().requests().size(), r.saved ? 2u : 1u) << "only the first address was asked";
    std::filesystem::remove_all(路径对象(folder()));
  }
  EXPECT_TRUE(plain.requests().empty());
}

// A body longer than its kind's cap (pictures 100 MB, videos 2 GB) is refused as soon as its
// length is announced, or as its bytes are counted: no file is left.
TEST_F(MediaList, BodiesAboveTheirCapAreCutOffWithNoFileLeft) {
  fake::Answer huge = answerOf("\xFF\xD8\xFF huge");
  huge.streamBytes = 2600LL << 20;
  svc().answer("/large/huge.jpg", huge);
  huge.contentType = "video/mp4";
  svc().answer("/o0/huge.mp4", huge);
  fake::Answer unannounced = answerOf("\xFF\xD8\xFF stream");
  unannounced.streamBytes = 101LL << 20;
  unannounced.chunked = true;
  svc().answer("/large/stream.jpg", unannounced);
  const std::string video = "https://f.video." + svc().videoHost();
  download({读媒体地址(媒体种类::图片, imageUrl("/large/huge.jpg")), 读媒体地址(媒体种类::视频, video + "/o0/huge.mp4"),
            读媒体地址(媒体种类::图片, imageUrl("/large/stream.jpg"))});
  EXPECT_THAT(files(), IsEmpty()) << "neither the media names nor the temporary files";
  EXPECT_EQ(svc().requestsTo("/large/stream.jpg").size(), 1u);
}

TEST_F(MediaList, SizedPictureIsAskedAtOriginalSizeThenAsListedUnderTheSameNumber) {
  svc().answerPrefix("/large/", mediaAnswer());
  svc().answerPrefix("/mw2000/", mediaAnswer());
  svc().answer("/large/gone.jpg", answerOf("no such size", 404));
  download({imageUrl("/mw2000/big.jpg"), imageUrl("/mw2000/gone.jpg"), imageUrl("/orj360/small.jpg")});
  EXPECT_THAT(files(), ElementsAre("1.jpg", "2.jpg", "3.jpg"));
  EXPECT_EQ(readFile(folder() + "/1.jpg"), fake::mediaBody("/large/big.jpg"));
  EXPECT_EQ(readFile(folder() + "/2.jpg"), fake::mediaBody("/mw2000/gone.jpg")) << "the original size failed";
  EXPECT_EQ(readFile(folder() + "/3.jpg"), fake::mediaBody("/large/small.jpg"));
  EXPECT_TRUE(svc().requestsTo("/mw2000/big.jpg").empty());
  EXPECT_EQ(pauses_.pauses().size(), 4u) << "the error answer is paced too";
}

TEST_F(MediaList, VideosCarryTheServicesRefererToTheVideoHost) {
  fake::Answer video = mediaAnswer();
  video.refererRequired = true;
  svc().answerPrefix("/o0/", video);
  download(
      std::vector<媒体项>{读媒体地址(媒体种类::视频, "https://f.video." + svc().videoHost() + "/o0/v.mp4?Expires=1")});
  EXPECT_THAT(files(), ElementsAre("1.mp4"));
  EXPECT_EQ(readFile(folder() + "/1.mp4"), fake::mediaBody("/o0/v.mp4"));
}

TEST_F(MediaList, PresentFilesAreNeverFetchedAgainSmallOnesAre) {
  创建目录(folder());
  writeFile(folder() + "/1.jpg", "abc");
  writeFile(folder() + "/2.jpg", "ab");
  std::string two = bodyOf(4000, '2');
  download({serve("/large/one.jpg", "new"), serve("/large/two.jpg", two)});
  EXPECT_TRUE(svc().requestsTo("/large/one.jpg").empty());
  EXPECT_EQ(readFile(folder() + "/1.jpg"), "abc");
  EXPECT_EQ(readFile(folder() + "/2.jpg"), two);
  EXPECT_THAT(pauses_.pauses(), ElementsAre(1000)) << "only the file fetched is paced";
}

TEST_F(MediaList, RequestWithoutAnAnswerIsPassedOverWithoutPause) {
  std::string b = bodyOf(100, 'b');
  std::vector<std::string> urls = {serve("/large/a.jpg", "aaaa"), serve("/large/b.jpg", b)};
  svc().failConnections(1);
  download(urls);
  EXPECT_EQ(svc().refusedConnections(), 1);
  EXPECT_THAT(files(), ElementsAre("2.jpg"));
  EXPECT_THAT(pauses_.pauses(), ElementsAre(1000));
}

// Regression: after each real pause the server has closed the kept-alive connection; the
// client must open a new one every time, not give up after a few stale connections.
TEST_F(MediaList, FilesAfterPausesLongerThanTheServersKeepAliveAllArrive) {
  pauses_.onPause([](size_t, int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); });
  std::vector<std::string> urls, expected;
  for (int i = 1; i <= 8; ++i) {
    urls.push_back(serve("/large/k" + std::to_string(i) + ".jpg", bodyOf(100, 'k')));
    expected.push_back(std::to_string(i) + ".jpg");
  }
  download(urls);
  EXPECT_EQ(files(), expected);
}

TEST_F(MediaList, CreatesThePostFolderWithItsParents) {
  ASSERT_FALSE(exists(userDir()));
  download({serve("/large/a.jpg", "abcd")});
  EXPECT_THAT(files(), ElementsAre("1.jpg"));
}

// The test's client is not one of the download task's, which a stop interrupts (task_test.cpp):
// the file under way completes, and the stop ends the list at once.
TEST_F(MediaList, StopDuringAFileOfAClientNotInterruptedKeepsItAndFetchesNothingMore) {
  std::string first = bodyOf(900000, 'f');
  fake::Answer slow = answerOf(first);
  slow.delayMs = 200;
  slow.chunkBytes = 300000;
  slow.chunkPauseMs = 50;
  svc().answer("/large/slow.jpg", slow);
  std::vector<std::string> urls = {imageUrl("/large/slow.jpg"), serve("/large/next.jpg", "next"),
                                   serve("/large/last.jpg", "last")};
  {
    StopDuringFile stop(pauses_, svc(), "/large/slow.jpg");
    download(urls);
  }
  EXPECT_THAT(files(), ElementsAre("1.jpg"));
  EXPECT_EQ(readFile(folder() + "/1.jpg"), first);
  EXPECT_THAT(pauses_.pauses(), ::testing::IsEmpty()) << "no pause once stopped: nothing follows it";
  EXPECT_THAT(requestsUnder("/large/"), ::testing::SizeIs(1));
}

// The pause after a big file is the longest there is (five seconds); it really sleeps here, and a
// stop during it ends it well before its end.
TEST_F(MediaList, StopEndsTheLongestPauseAfterAFile) {
  std::vector<std::string> urls = {serve("/large/big.jpg", bodyOf(5000000, 'b')), serve("/large/after.jpg", "after")};
  设置睡眠接缝({});  // real pauses; the fixture's log is set again by the next test
  auto task = std::async(std::launch::async, [&] { download(urls); });
  // Once the big file is in place, the pause after it has begun.
  for (int i = 0; i < 1000 && !exists(folder() + "/1.jpg"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(exists(folder() + "/1.jpg"));
  const auto stopped = std::chrono::steady_clock::now();
  存文本(&记录::停止下载一文本, "停止");
  ASSERT_EQ(task.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2)) << "not the five seconds of the pause";
  EXPECT_THAT(files(), ElementsAre("1.jpg")) << "nothing is fetched after the stop";
}

// ---------------------------------------------------------------- whole posts

TEST_F(WholePost, MorePicturesFromStatusesShowThenTheDetailPage) {
  auto pics = [this](int n) {
    std::string list;
    for (int i = 0; i < n; ++i)
      list += std::string(i ? "," : "") + R"({"pid":"p)" + std::to_string(i) + R"(","large":{"url":"https://wx1.)" +
              svc().imageHost() + "/large/p" + std::to_string(i) + R"(.jpg"}})";
    return list;
  };
  auto show = [&](int n) { return answerOf(R"({"ok":1,"data":{"mid":"7","bid":"B7","pics":[)" + pics(n) + "]}}"); };
  auto detail = [&](int n) {
    return answerOf(R"(<script>var $render_data = [{"status":{"mid":"7","bid":"B7","pics":[)" + pics(n) +
                    "]}}][0] || {};</script>");
  };
  // The status of a detail page without the fields the timeline gave already (bid, user, date).
  auto bareDetail = [&](int n) {
    return answerOf(R"(<script>var $render_data = [{"status":{"id":7,"pics":[)" + pics(n) + "]}}][0] || {};</script>");
  };
  struct Row {
    const char* label;
    fake::Answer show, detail;
    size_t pictures;  // media returned
    size_t detailAsked;
  };
  const Row rows[] = {
      {"statuses/show lists all twelve", show(12), detail(9), 12, 0},
      {"statuses/show refuses, the detail page lists them", answerOf("", 404), detail(12), 12, 1},
      {"a detail page without bid still counts", answerOf("", 404), bareDetail(12), 12, 1},
      {"another post's answer is not this one's",
       answerOf(R"({"ok":1,"data":{"mid":"8","bid":"B8","pics":[)" + pics(12) + "]}}"), detail(9), 9, 1},
      {"both list nine: the more of them", show(9), detail(9), 9, 1},
      {"neither answers: the listed ones", answerOf("x", 500), answerOf("<html></html>"), 3, 1},
  };
  微博 博;
  博.mid = "7";
  博.bid = "B7";
  博.图片数 = 12;
  博.列出图片数 = 3;
  std::vector<媒体项> listed(3, 读媒体地址(媒体种类::图片, imageUrl("/large/listed.jpg")));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().clearRequests();
    svc().answer("/statuses/show", r.show);
    svc().answer("/detail/7", r.detail);
    客户端指针 client = 新建客户端();
    std::vector<媒体项> got = 取多图微博媒体(博, listed, *client);
    EXPECT_EQ(got.size(), r.pictures);
    EXPECT_EQ(svc().requestsTo("/detail/7").size(), r.detailAsked);
    auto asked = svc().requestsTo("/statuses/show");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "id=7");
    EXPECT_GT(asked[0].header("User-Agent").size(), 20u) << "asked like a page";
  }
}

TEST_F(WholePost, LongTextFromStatusesExtendOrTheCutOne) {
  微博 博;
  博.mid = "8";
  博.正文 = "开头...全文";
  客户端指针 client = 新建客户端();
  svc().answer("/statuses/extend",
               answerOf(R"({"ok":1,"data":{"ok":1,"longTextContent":"开头<br />和后面\ud83d\ude00"}})"));
  EXPECT_EQ(取长微博全文(博, *client), "开头\n和后面😀");
  svc().answer("/statuses/extend", answerOf("", 404));
  EXPECT_EQ(取长微博全文(博, *client), "开头...全文");
  // An answer far longer than any long post is not read: the cut text, at little cost.
  svc().answer("/statuses/extend",
               answerOf(R"({"ok":1,"data":{"ok":1,"longTextContent":")" + std::string(长文上限字节, 'x') + R"("}})"));
  EXPECT_EQ(取长微博全文(博, *client), "开头...全文");
}

}  // namespace
