// Saving a post's text file and its media: names, numbering, what counts as present, what a
// failed or broken transfer leaves, the pacing pauses and the stop flag, and the detail page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "core/core.h"
#include "download/download.h"
#include "tests/download/harness.h"
#include "weibo/weibo.h"

using namespace dltest;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
    客户端指针 client = 新建客户端();
    ASSERT_TRUE(client);
    模具一一下载图片与视频(folder(), urls, *client);
  }
  // Serves a body under a media path and returns its address.
  std::string serve(const std::string& path, std::string body, int status = 200) {
    svc().answer(path, answerOf(std::move(body), status));
    return imageUrl(path);
  }
  std::vector<std::string> files() const { return tree(folder()); }
};

// The post walk writes the text file first, so the post folder exists when the detail page runs.
class DetailPage : public MediaList {
 protected:
  void SetUp() override {
    MediaList::SetUp();
    创建目录(folder());
  }
  std::string detailUrl(const std::string& mid) const { return fake::Service::url(svc().mobileHost(), "/detail/" + mid); }
};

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
  StopDuringFile(PauseLog& pauses, fake::Service& svc, const std::string& path)
      : set_(promise_.get_future().share()) {
    watcher_ = std::thread([&svc, path, this] {
      for (int i = 0; i < 6000 && svc.requestsTo(path).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

TEST_F(TextFile, NameIsDateAndFirstEightCharactersContentIsTextAndLink) {
  struct Row {
    const char* label;
    std::string text, date, bid, name;
  };
  const Row rows[] = {
      {"first eight characters of a longer text", "一二三四五六七八九十", "2022-12-06", "Mb1", "2022-12-06 一二三四五六七八.txt"},
      {"the whole text when shorter", "短文", "2022-12-05", "Mb2", "2022-12-05 短文.txt"},
      {"characters counted, not bytes: an emoji is one", "\U0001F600abcdefghij", "2022-12-04", "Mb3",
       "2022-12-04 \U0001F600abcdefg.txt"},
      {"name filter applied to the eight characters", "a/b:c*d?e？f", "2022-12-03", "Mb4", "2022-12-03 abcd.txt"},
      {"bid when the title filters to nothing", " /?？\\ ", "2022-12-02", "Mb5", "2022-12-02 Mb5.txt"},
      {"date cut to year-month as the post walk makes it", "月份", "2022-12", "Mb6", "2022-12 月份.txt"},
      {"date of a post without a date", "无日期", "-", "Mb7", "- 无日期.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    std::string link = "https://" + svc().siteHost() + "/" + fake::kUid + "/" + r.bid;
    EXPECT_EQ(模具一一保存微博文(folder(), r.text, r.date, link, r.bid), 0);
    EXPECT_EQ(readFile(folder() + "/" + r.name), r.text + "\r\n" + link);
  }
  EXPECT_EQ(tree(folder()).size(), std::size(rows));
}

TEST_F(TextFile, NamesFromTheServiceCannotLeaveTheFolder) {
  struct Row {
    const char* label;
    std::string text, date, bid, name;
  };
  const Row rows[] = {
      {"separators in the date", "x", "../../../evil", "Mb1", "......evil x.txt"},
      {"separators in the bid used as title", "///", "2022-12-06", "..\\../y", "2022-12-06 ....y.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(模具一一保存微博文(folder(), r.text, r.date, "https://l/" + r.bid, r.bid), 0);
    EXPECT_TRUE(exists(folder() + "/" + r.name));
  }
  for (const std::string& f : tree(cwd()))
    EXPECT_TRUE(f.rfind("下载图/已下载库.db", 0) == 0 || f.rfind("下载图/" + fake::kName + "/2022-12-06 帖子/", 0) == 0) << f;
}

TEST_F(TextFile, CreatesTheFolderWithItsParents) {
  std::string deep = userDir("新用户") + "/2022-12-06 帖子";
  ASSERT_FALSE(exists(userDir("新用户")));
  EXPECT_EQ(模具一一保存微博文(deep, "正文", "2022-12-06", "https://l/b", "b"), 0);
  EXPECT_EQ(readFile(deep + "/2022-12-06 正文.txt"), "正文\r\nhttps://l/b");
}

TEST_F(TextFile, PresentOnlyWhenItHoldsMoreThanTwoBytes) {
  struct Row {
    const char* label;
    std::string before;
    int64_t result;
    std::string after;
  };
  const Row rows[] = {
      {"empty file is written again", "", 0, "正文\r\nhttps://l/b"},
      {"two bytes are written again", "ab", 0, "正文\r\nhttps://l/b"},
      {"three bytes count as saved and stay", "abc", 1, "abc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    创建目录(folder());
    writeFile(folder() + "/2022-12-06 正文.txt", r.before);
    EXPECT_EQ(模具一一保存微博文(folder(), "正文", "2022-12-06", "https://l/b", "b"), r.result);
    EXPECT_EQ(readFile(folder() + "/2022-12-06 正文.txt"), r.after);
  }
}

TEST_F(TextFile, SameDayAndSameFirstEightCharactersShareOneFile) {
  EXPECT_EQ(模具一一保存微博文(folder(), "一二三四五六七八 第一条", "2022-12-06", "https://l/1", "b1"), 0);
  EXPECT_EQ(模具一一保存微博文(folder(), "一二三四五六七八 第二条", "2022-12-06", "https://l/2", "b2"), 1);
  EXPECT_EQ(readFile(folder() + "/2022-12-06 一二三四五六七八.txt"), "一二三四五六七八 第一条\r\nhttps://l/1");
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

TEST_F(MediaList, MediaRequestsCarryNoUserAgentOfOurs) {
  download({serve("/large/a.jpg", "abcd"), serve("/large/b.jpg", "efgh")});
  auto media = requestsUnder("/large/");
  ASSERT_EQ(media.size(), 2u);
  for (const fake::Request& r : media) EXPECT_EQ(r.header("User-Agent"), "") << "the client's default identification only";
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
      {"5 000 000 bytes", 5000000, 7000},
  };
  std::vector<std::string> urls;
  for (size_t i = 0; i < std::size(rows); ++i) urls.push_back(serve("/large/p" + std::to_string(i) + ".jpg", bodyOf(rows[i].bytes)));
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
    std::filesystem::remove_all(testsupport::utf8Path(folder()));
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
      imageUrl("/large/four.d/x"),  // extension "d/x" would name a sub-folder
      serve("/large/five.webp", five),
  };
  download(urls);
  EXPECT_THAT(files(), ElementsAre("1.jpg", "3.png", "5.webp"));
  EXPECT_EQ(readFile(folder() + "/5.webp"), five);
  EXPECT_TRUE(svc().requestsTo("/large/four.d/x").empty()) << "an address with an unsafe extension is never fetched";
}

TEST_F(MediaList, AddressesWhoseExtensionHoldsASeparatorAreNeverWritten) {
  const char* const unsafe[] = {
      "/large/a.b/c",            // slash after the last dot: a sub-folder
      "/large/x.y/../../evil",   // climbing out of the post folder
      "/large/pic.jpg?p=a/b",    // query with a slash after the last dot
  };
  std::vector<std::string> urls;
  for (const char* path : unsafe) urls.push_back(imageUrl(path));
  download(urls);
  EXPECT_TRUE(requestsUnder("/").empty());
  for (const std::string& f : tree(cwd())) EXPECT_EQ(f.rfind("下载图/已下载库.db", 0), 0u) << f;
  EXPECT_THAT(pauses_.pauses(), IsEmpty());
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
  std::vector<std::string> urls = {imageUrl("/large/slow.jpg"), serve("/large/next.jpg", "next"), serve("/large/last.jpg", "last")};
  {
    StopDuringFile stop(pauses_, svc(), "/large/slow.jpg");
    download(urls);
  }
  EXPECT_THAT(files(), ElementsAre("1.jpg"));
  EXPECT_EQ(readFile(folder() + "/1.jpg"), first);
  EXPECT_THAT(pauses_.pauses(), ::testing::IsEmpty()) << "no pause once stopped: nothing follows it";
  EXPECT_THAT(requestsUnder("/large/"), ::testing::SizeIs(1));
}

// ---------------------------------------------------------------- detail page

TEST_F(DetailPage, FixtureDetailPageGivesItsTwelvePictures) {
  svc().serveFixtureAccount();
  模具一一客户端访问多图内容页并下载(detailUrl("4851234567890127"), folder());
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(std::to_string(i) + ".jpg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files(), expected);
  for (int i = 0; i < 12; ++i) {
    char pid[32];
    std::snprintf(pid, sizeof pid, "/large/006abc1ly1h8u1%02d.jpg", i);
    EXPECT_EQ(readFile(folder() + "/" + std::to_string(i + 1) + ".jpg"), fake::mediaBody(pid)) << pid;
  }
  EXPECT_EQ(pauses_.pauses(), std::vector<int64_t>(12, 1000));
  auto detail = svc().requestsTo("/detail/4851234567890127");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_GT(detail[0].header("User-Agent").size(), 20u) << "the detail page has a browser identity";
  for (const fake::Request& r : requestsUnder("/large/")) EXPECT_EQ(r.header("User-Agent"), "");
}

TEST_F(DetailPage, OnlyAcceptedPiecesAreNumbered) {
  std::string img = svc().imageHost(), site = svc().siteHost();
  std::string page = std::string("<script>var $render_data = [{\n") +
                     "  \"url\": \"https://wx1." + img + "/orj360/small.jpg\",\n" +       // no /large/: passed over
                     "  \"url\": \"https://wx1." + img + "/large/big.jpg\",\n" +          // 1.jpg
                     "  \"url\": \"https://elsewhere.localhost/large/x.jpg\",\n" +         // foreign host: passed over
                     "  \"videoSrc\": \"https:\\/\\/video." + site + "\\/media\\/live.mov\",\n" +  // 2.mov, slashes escaped
                     "  \"url\":\"https://wx1." + img + "/large/compact.jpg\",\n" +      // compact marker: not a cut
                     "  \"url\": \"https://wx1." + img + "/large/big2.png\"\n}]</script>";  // 3.png
  svc().answer("/detail/1", answerOf(page));
  svc().answerPrefix("/large/", mediaAnswer());
  svc().answerPrefix("/media/", mediaAnswer());
  模具一一客户端访问多图内容页并下载(detailUrl("1"), folder());
  EXPECT_THAT(files(), ElementsAre("1.jpg", "2.mov", "3.png"));
  EXPECT_EQ(readFile(folder() + "/2.mov"), fake::mediaBody("/media/live.mov"));
  EXPECT_TRUE(svc().requestsTo("/large/compact.jpg").empty());
}

TEST_F(DetailPage, PagesWithoutTheMarkerOrWithoutAnAnswerDownloadNothing) {
  svc().answerPrefix("/large/", mediaAnswer());
  struct Row {
    const char* label;
    fake::Answer answer;
    int refuse;
  };
  std::string compact = "{\"url\":\"https://wx1." + svc().imageHost() + "/large/a.jpg\"}";
  const Row rows[] = {
      {"compact markers of the timeline are not the detail page's", answerOf(compact), 0},
      {"error page", answerOf("<html>not found</html>", 404), 0},
      {"no answer at all", answerOf("unused"), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    svc().answer("/detail/2", r.answer);
    svc().failConnections(r.refuse);
    模具一一客户端访问多图内容页并下载(detailUrl("2"), folder());
    EXPECT_TRUE(requestsUnder("/large/").empty());
    EXPECT_THAT(files(), IsEmpty());
  }
}

TEST_F(DetailPage, StopAfterAFileOfTheDetailPageEndsIt) {
  svc().serveFixtureAccount();
  pauses_.onPause([](size_t index, int64_t) {
    if (index == 1) 存文本(&记录::停止下载一文本, "停止");
  });
  模具一一客户端访问多图内容页并下载(detailUrl("4851234567890127"), folder());
  EXPECT_THAT(files(), ElementsAre("1.jpg", "2.jpg"));
  EXPECT_EQ(requestsUnder("/large/").size(), 2u);
}

}  // namespace
