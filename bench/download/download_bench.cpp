// The download benchmark's two halves, one executable:
//   download_bench serve [nodelay]            the fake service with the benchmark's accounts;
//                                             prints "<port> <CA file>" and serves until stdin closes
//   download_bench idle     <port> <ca>        the program's state set up, a client made, no download
//   download_bench download <port> <ca> <uid> <none|real>
//                                             one whole download task; pauses skipped or slept
//   download_bench fetch    <port> <ca> <url>  one media file through the media list, no pause
// and three cases that need no second process, pauses skipped:
//   download_bench update                      a ten-page account downloaded, then updated
//   download_bench resume                      the same walk stopped on page 6, then resumed
//   download_bench index                       the pass that finds 10,000 saved posts by their links
// Each prints one line of figures (the cases a line for each step); run.sh measures the processes
// from outside. A download that saved nothing, or an index that missed posts, exits with 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "storage/storage.h"
#include "tests/fake/fake.h"
#include "weibo/internal.h"

namespace {

namespace fs = std::filesystem;

const std::string kBigUid = "9000000001";
// The account whose first timeline answer is 200 MB of posts, far above the 64 MB a page may
// take, sent in chunks without its length: read to the cap, then dropped. Its second page,
// the last, is small and has a picture.
const std::string kHugePageUid = "9000000002";
// The same answer announcing its length: refused at once, nothing read.
const std::string kAnnouncedHugePageUid = "9000000004";
// The account of one long post whose whole text (statuses/extend) is 50 MB.
const std::string kLongTextUid = "9000000003";

std::string escapeSlashes(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '/' ? std::string("\\/") : std::string(1, c);
  return out;
}

// The mid of post n of the benchmark's accounts: they grow with time, as the service's do.
std::string midOf(int64_t n) { return std::to_string(4851234567890000LL + n); }

// One card of a timeline page, shaped as the service's: a post with its pictures and, when
// given, a plain video.
std::string post(const std::string& mid, const std::string& text, const std::vector<std::string>& urls,
                 const std::string& video = "") {
  std::string pics;
  for (const std::string& u : urls)
    pics += (pics.empty() ? "" : ",") + ("{\"large\":{\"url\":\"" + escapeSlashes(u) + "\"}}");
  const std::string pageInfo = video.empty() ? ""
                                             : ",\"page_info\":{\"type\":\"video\",\"urls\":{\"mp4_720p_mp4\":\"" +
                                                   escapeSlashes(video) + "\"}}";
  return "{\"card_type\":9,\"mblog\":{\"created_at\":\"Tue Dec 06 11:39:02 +0800 2022\",\"id\":\"" + mid +
         "\",\"mid\":\"" + mid + "\",\"text\":\"" + text + "\",\"bid\":\"B" + mid + "\",\"pics\":[" + pics + "]" +
         pageInfo + "}}";
}

// A timeline answer of these cards; the last page says so as the service does.
std::string timelinePage(const std::vector<std::string>& cards, bool last, int64_t total = -1) {
  std::string body = "{\"ok\":1,\"data\":{\"cardlistInfo\":{";
  if (total >= 0) body += "\"total\":" + std::to_string(total) + (last ? "," : "");
  if (last) body += "\"visible_type\":0";
  body += "},\"cards\":[";
  for (size_t i = 0; i < cards.size(); ++i) body += (i ? "," : "") + cards[i];
  return body + "]}}";
}

std::string timelineTarget(const std::string& uid, int page) {
  return "/api/container/getIndex?page=" + std::to_string(page) + "&containerid=107603" + uid;
}

fake::Answer body(std::string b, const char* type) {
  fake::Answer a;
  a.body = std::move(b);
  a.contentType = type;
  return a;
}

// A media body of this many bytes that begins as a JPEG does.
std::string jpeg(size_t bytes) { return "\xFF\xD8\xFF" + std::string(bytes - 3, 'p'); }

// The big account: one 200 MB video, then twenty 2 MB pictures in posts of 8, 8 and 4; the
// long-text account; and the accounts of the huge timeline answer.
void serveBigAccount(fake::Service& svc) {
  const std::string video = "https://f.video." + svc.videoHost() + "/o0/big.mp4";
  std::vector<std::string> cards = {post(midOf(100), "video", {}, video)};
  int n = 0;
  for (int count : {8, 8, 4}) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
      urls.push_back("https://wx1." + svc.imageHost() + "/large/p" + std::to_string(n++) + ".jpg");
    cards.push_back(post(midOf(100 - n), "pictures" + std::to_string(n), urls));
  }
  svc.answer(timelineTarget(kBigUid, 1), body(timelinePage(cards, true), "application/json"));
  svc.answer("/o0/big.mp4", body(std::string(200u << 20, 'v'), "video/mp4"));
  for (int i = 0; i < 20; ++i) svc.answer("/large/p" + std::to_string(i) + ".jpg", body(jpeg(2u << 20), "image/jpeg"));
  svc.answer("/o0/one.mp4", body(std::string(200u << 20, 'o'), "video/mp4"));

  // 200 MB of posts with long escaped texts.
  std::string text;
  for (int i = 0; i < 600; ++i) text += "\\u4eca\\u5929";
  std::string huge = "{\"ok\":1,\"data\":{\"cardlistInfo\":{\"total\":30},\"cards\":[";
  for (int i = 0; huge.size() < (200u << 20); ++i) huge += (i ? "," : "") + post(midOf(10000000 - i), text, {});
  huge += "]}}";
  fake::Answer unannounced = body(huge, "application/json");
  unannounced.streamBytes = static_cast<long long>(unannounced.body.size());
  unannounced.chunked = true;
  svc.answer(timelineTarget(kHugePageUid, 1), std::move(unannounced));
  svc.answer(timelineTarget(kAnnouncedHugePageUid, 1), body(std::move(huge), "application/json"));
  const std::string after =
      timelinePage({post(midOf(1), "after", {"https://wx1." + svc.imageHost() + "/large/p0.jpg"})}, true);
  for (const std::string& uid : {kHugePageUid, kAnnouncedHugePageUid})
    svc.answer(timelineTarget(uid, 2), body(after, "application/json"));

  svc.answer(timelineTarget(kLongTextUid, 1),
             body("{\"ok\":1,\"data\":{\"cardlistInfo\":{\"visible_type\":0},\"cards\":[{\"card_type\":9,\"mblog\":{"
                  "\"created_at\":\"Tue Dec 06 11:39:02 +0800 2022\",\"mid\":\"4851234567890199\",\"text\":\"long\","
                  "\"bid\":\"Blong\",\"isLongText\":true}}]}}",
                  "application/json"));
  std::string longText = "{\"ok\":1,\"data\":{\"longTextContent\":\"";
  while (longText.size() < (50u << 20)) longText += "\\u4eca\\u5929 today ";
  longText += "\"}}";
  svc.answer("/statuses/extend?id=4851234567890199", body(std::move(longText), "application/json"));
}

// The fake's server library leaves Nagle's algorithm on, so every answer written in two parts
// waits for a delayed acknowledgement (about 40 ms on loopback) that no real service adds.
// Accepted sockets inherit TCP_NODELAY from the listening socket, found here by its port.
void noDelayOnListener(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) continue;
    if (ntohs(address.sin_port) != port) continue;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
}

int serve(bool noDelay) {
  fake::Service svc;
  if (noDelay) noDelayOnListener(svc.port());
  svc.serveFixtureAccount();
  serveBigAccount(svc);
  std::cout << svc.port() << " " << svc.caFile() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

// The program's state as start-up leaves it, in a fresh working folder.
std::string setUp(const std::string& port, const std::string& ca) {
  setenv("KELOMI_SITE_HOST", ("weibo.localhost:" + port).c_str(), 1);
  setenv("KELOMI_MOBILE_HOST", ("m.weibo.localhost:" + port).c_str(), 1);
  setenv("KELOMI_IMAGE_HOST", ("sinaimg.localhost:" + port).c_str(), 1);
  setenv("KELOMI_VIDEO_HOST", ("weibocdn.localhost:" + port).c_str(), 1);
  setenv("KELOMI_CA_FILE", ca.c_str(), 1);
  char dir[] = "/tmp/kelomi-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::exit(2);
  全局->当前目录一路径文本 = dir;
  全局->文件等待时间速度一整数 = 800000;
  全局->内嵌一已下载一登录数据库一路径文本 = std::string(dir) + "/下载图/已下载库.db";
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  新建客户端();  // the HTTP and TLS libraries initialised, as after any lookup
  return dir;
}

int64_t bytesBelow(const std::string& dir) {
  int64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().filename() != "已下载库.db") total += static_cast<int64_t>(it->file_size());
  return total;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A figure that measures nothing is worse than none: a walk that saved nothing fails the run.
int savedSomething(int64_t bytes, const std::string& what) {
  if (bytes > 0) return 0;
  std::fprintf(stderr, "download_bench: the download of %s saved nothing; its figures measure an empty walk\n",
               what.c_str());
  return 1;
}

int download(const std::string& uid, bool realSleep) {
  int64_t requested = 0;
  auto start = std::chrono::steady_clock::now();
  const bool trace = std::getenv("DOWNLOAD_BENCH_TRACE") != nullptr;  // when each pause begins
  设置睡眠接缝([&requested, realSleep, trace, start](int64_t ms) {
    if (trace) std::fprintf(stderr, "%8.3f s: pause %lld ms\n", secondsSince(start), static_cast<long long>(ms));
    requested += ms;
    if (realSleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });
  全局->下载视频一开关 = uid == kBigUid;  // its 200 MB video is saved
  模具一一响应点击的下载图("bench", uid);
  等待下载任务结束();
  double took = secondsSince(start);
  const int64_t bytes = bytesBelow(全局->当前目录一路径文本 + "/下载图");
  std::printf("download seconds %.3f pauses_requested %.3f bytes %lld\n", took, requested / 1000.0,
              static_cast<long long>(bytes));
  if (uid == kBigUid && bytes < (int64_t{240} << 20)) {
    std::fprintf(stderr,
                 "download_bench: the big account saved %lld bytes, not its 200 MB video and 40 MB of pictures\n",
                 static_cast<long long>(bytes));
    return 1;
  }
  return savedSomething(bytes, "account " + uid);
}

int fetch(const std::string& url) {
  设置睡眠接缝([](int64_t) {});
  std::string folder = 全局->当前目录一路径文本 + "/one";
  客户端指针 client = 新建客户端();
  auto start = std::chrono::steady_clock::now();
  模具一一下载图片与视频(folder, {读媒体地址(媒体种类::视频, url)}, *client);
  const int64_t bytes = bytesBelow(folder);
  std::printf("fetch seconds %.3f bytes %lld\n", secondsSince(start), static_cast<long long>(bytes));
  return savedSomething(bytes, url);
}

// --- the update and the resume of a ten-page account, against a fake in this process ---

const std::string kTenPagesUid = "9000000010";
constexpr int kPages = 10, kPostsPerPage = 10, kPicturesPerPost = 2;

// Ten timeline pages of ten posts with two 64 kB pictures each, newest first, each page giving
// the next one's since_id.
void serveTenPages(fake::Service& svc) {
  auto mid = [](int page, int k) { return midOf(1000000 - (page * 100 + k)); };
  for (int page = 1; page <= kPages; ++page) {
    std::vector<std::string> cards;
    for (int k = 0; k < kPostsPerPage; ++k) {
      std::vector<std::string> urls;
      for (int i = 0; i < kPicturesPerPost; ++i)
        urls.push_back(fake::Service::url(
            "wx1." + svc.imageHost(),
            "/large/t" + std::to_string(page) + "x" + std::to_string(k) + "x" + std::to_string(i) + ".jpg"));
      cards.push_back(post(mid(page, k), "第" + std::to_string(page) + "页第" + std::to_string(k) + "条", urls));
    }
    std::string answer = timelinePage(cards, page == kPages, kPages * kPostsPerPage);
    if (page < kPages) answer.insert(answer.find("\"cardlistInfo\":{") + 16, "\"since_id\":" + mid(page + 1, 0) + ",");
    svc.answer(timelineTarget(kTenPagesUid, page), body(std::move(answer), "application/json"));
  }
  fake::Answer picture = body(jpeg(64 << 10), "image/jpeg");
  svc.answerPrefix("/large/t", picture);
}

// What the fake was asked since it last forgot: timeline pages and media files.
struct Asked {
  size_t pages = 0, media = 0, all = 0;
  std::string pageNumbers;
};
Asked askedOf(const fake::Service& svc) {
  Asked asked;
  for (const fake::Request& r : svc.requests()) {
    ++asked.all;
    if (r.path == "/api/container/getIndex") {
      ++asked.pages;
      const size_t at = r.query.find("page=");
      const std::string number = at == std::string::npos ? "?" : r.query.substr(at + 5, r.query.find('&', at) - at - 5);
      asked.pageNumbers += (asked.pageNumbers.empty() ? "" : ",") + number;
    } else if (r.path.rfind("/large/", 0) == 0) {
      ++asked.media;
    }
  }
  return asked;
}

// One click on the account and its task to its end: the requests it made and its seconds.
void timedDownload(fake::Service& svc, const char* label) {
  svc.clearRequests();
  const auto start = std::chrono::steady_clock::now();
  模具一一响应点击的下载图("bench", kTenPagesUid);
  等待下载任务结束();
  const double took = secondsSince(start);
  const Asked asked = askedOf(svc);
  std::printf("%s requests %zu pages %zu media %zu seconds %.3f (pages asked: %s)\n", label, asked.all, asked.pages,
              asked.media, took, asked.pageNumbers.c_str());
}

// "update": the whole account downloaded, then updated with nothing new. "resume": its walk
// stopped once page 6 was asked (at the pause after a post of it), then the click that resumes.
int tenPages(bool resume) {
  fake::Service svc;
  serveTenPages(svc);
  for (const auto& [name, value] : svc.env()) setenv(name.c_str(), value.c_str(), 1);
  const std::string port = std::to_string(svc.port());
  std::string dir = setUp(port, svc.caFile());
  bool stopAtSix = resume;
  设置睡眠接缝([&svc, &stopAtSix](int64_t ms) {
    if (stopAtSix && ms == 500 && svc.requestsTo("/api/container/getIndex").size() == 6) {
      存文本(&记录::停止下载一文本, "停止");
      stopAtSix = false;
    }
  });
  timedDownload(svc, resume ? "stopped at page 6:" : "first download:  ");
  timedDownload(svc, resume ? "resume:           " : "update:          ");
  const int64_t bytes = bytesBelow(dir + "/下载图");
  std::printf("bytes %lld\n", static_cast<long long>(bytes));
  全局->内嵌一已下载一数据库连接池.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return savedSomething(bytes, "the ten-page account");
}

// --- the pass over an account's folder that finds saved posts by their links ---

constexpr int kIndexedPosts = 10000;

// An account's folder of 10,000 saved posts: 8,000 post folders, each with its text file and a
// picture, and 2,000 texts alone in 无图. The pass is timed five times; the median and the
// fastest are printed.
int indexPass() {
  char dir[] = "/tmp/kelomi-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  setenv("KELOMI_SITE_HOST", "weibo.localhost:8443", 1);
  const std::string account = std::string(dir) + "/示例";
  for (int n = 0; n < kIndexedPosts; ++n) {
    const std::string bid = "Q" + std::to_string(4000000 + n);
    const bool textOnly = n % 5 == 4;
    const std::string folder = textOnly ? account + "/无图" : account + "/2022-12-06 第" + std::to_string(n) + "条";
    写微博文(folder + "/2022-12-06 第" + std::to_string(n) + "条.txt", "今天的第" + std::to_string(n) + "条微博",
             微博链接(kTenPagesUid, bid));
    if (!textOnly) 模具一一文件保存(folder + "/1.jpg", jpeg(1024));
  }
  std::vector<double> seconds;
  size_t found = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    found = 读已存索引(account).size();
    seconds.push_back(secondsSince(start));
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("index posts %zu of %d, median %.3f s, fastest %.3f s\n", found, kIndexedPosts, seconds[2], seconds[0]);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (found == static_cast<size_t>(kIndexedPosts)) return 0;
  std::fprintf(stderr, "download_bench: the index found %zu of %d saved posts\n", found, kIndexedPosts);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve") return serve(argc > 2 && std::string(argv[2]) == "nodelay");
  if (mode == "update" || mode == "resume") return tenPages(mode == "resume");
  if (mode == "index") return indexPass();
  if (argc < 4) {
    std::fprintf(stderr, "usage: see the top of download_bench.cpp\n");
    return 2;
  }
  std::string dir = setUp(argv[2], argv[3]);
  int status = 2;
  if (mode == "idle") {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("idle\n");
    status = 0;
  } else if (mode == "download" && argc > 5) {
    status = download(argv[4], std::string(argv[5]) == "real");
  } else if (mode == "fetch" && argc > 4) {
    status = fetch(argv[4]);
  }
  全局->内嵌一已下载一数据库连接池.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
