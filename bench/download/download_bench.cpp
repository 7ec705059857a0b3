// The download benchmark's two halves, one executable:
//   download_bench serve [nodelay]            the fake service with the benchmark's accounts;
//                                             prints "<port> <CA file>" and serves until stdin closes
//   download_bench idle     <port> <ca>        the program's state set up, a client made, no download
//   download_bench download <port> <ca> <uid> <none|real>
//                                             one whole download task; pauses skipped or slept
//   download_bench fetch    <port> <ca> <url>  one media file through the media list, no pause
// Each client half prints one line of figures; run.sh measures the processes from outside.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "core/core.h"
#include "download/internal.h"
#include "storage/storage.h"
#include "tests/fake/fake.h"
#include "weibo/internal.h"

namespace {

namespace fs = std::filesystem;

const std::string kBigUid = "9000000001";
// The account whose timeline answer is 200 MB of posts, far above the 64 MB a page may take.
const std::string kHugePageUid = "9000000002";
// The account of one long post whose whole text (statuses/extend) is 50 MB.
const std::string kLongTextUid = "9000000003";

std::string escapeSlashes(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '/' ? std::string("\\/") : std::string(1, c);
  return out;
}

// One post of a timeline page with its media addresses.
std::string post(const std::string& mid, const std::string& text, const std::vector<std::string>& urls) {
  std::string pics;
  for (const std::string& u : urls)
    pics += (pics.empty() ? "" : ",") + ("{\"large\":{\"url\":\"" + escapeSlashes(u) + "\"}}");
  return "{\"mblog\":{\"created_at\":\"Tue Dec 06 11:39:02 +0800 2022\",\"mid\":\"" + mid + "\",\"text\":\"" + text +
         "\",\"bid\":\"B" + mid + "\",\"pics\":[" + pics + "]}}";
}

fake::Answer body(std::string b, const char* type) {
  fake::Answer a;
  a.body = std::move(b);
  a.contentType = type;
  return a;
}

// The big account: one 200 MB video, then twenty 2 MB pictures in posts of 8, 8 and 4.
void serveBigAccount(fake::Service& svc) {
  std::string video = "https://video." + svc.siteHost() + "/media/big.mov";
  std::vector<std::string> posts = {post("1", "video", {video})};
  int n = 0;
  for (int count : {8, 8, 4}) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
      urls.push_back("https://wx1." + svc.imageHost() + "/large/p" + std::to_string(n++) + ".jpg");
    posts.push_back(post(std::to_string(10 + n), "pictures" + std::to_string(n), urls));
  }
  std::string cards;
  for (const std::string& p : posts) cards += (cards.empty() ? "" : ",") + p;
  svc.answer("/api/container/getIndex?page=1&containerid=107603" + kBigUid,
             body("{\"ok\":1,\"data\":{\"cardlistInfo\":{\"visible_type\":0},\"cards\":[" + cards + "]}}",
                  "application/json"));
  svc.answer("/media/big.mov", body(std::string(200u << 20, 'v'), "video/quicktime"));
  for (int i = 0; i < 20; ++i)
    svc.answer("/large/p" + std::to_string(i) + ".jpg", body(std::string(2u << 20, 'p'), "image/jpeg"));
  svc.answer("/large/one.bin", body(std::string(200u << 20, 'o'), "application/octet-stream"));

  // 200 MB of posts with long escaped texts: the program reads its first 64 MB, then drops it.
  std::string text;
  for (int i = 0; i < 600; ++i) text += "\\u4eca\\u5929";
  std::string huge = "{\"ok\":1,\"data\":{\"cardlistInfo\":{\"total\":10},\"cards\":[";
  for (int i = 0; huge.size() < (200u << 20); ++i)
    huge += (i ? "," : "") + post(std::to_string(4851234567890123LL + i), text, {});
  huge += "]}}";
  svc.answer("/api/container/getIndex?page=1&containerid=107603" + kHugePageUid,
             body(std::move(huge), "application/json"));

  svc.answer("/api/container/getIndex?page=1&containerid=107603" + kLongTextUid,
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

int download(const std::string& uid, bool realSleep) {
  int64_t requested = 0;
  auto start = std::chrono::steady_clock::now();
  const bool trace = std::getenv("DOWNLOAD_BENCH_TRACE") != nullptr;  // when each pause begins
  设置睡眠接缝([&requested, realSleep, trace, start](int64_t ms) {
    if (trace) std::fprintf(stderr, "%8.3f s: pause %lld ms\n", secondsSince(start), static_cast<long long>(ms));
    requested += ms;
    if (realSleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });
  模具一一响应点击的下载图("bench", uid);
  等待下载任务结束();
  double took = secondsSince(start);
  std::printf("download seconds %.3f pauses_requested %.3f bytes %lld\n", took, requested / 1000.0,
              static_cast<long long>(bytesBelow(全局->当前目录一路径文本 + "/下载图")));
  return 0;
}

int fetch(const std::string& url) {
  设置睡眠接缝([](int64_t) {});
  std::string folder = 全局->当前目录一路径文本 + "/one";
  客户端指针 client = 新建客户端();
  auto start = std::chrono::steady_clock::now();
  模具一一下载图片与视频(folder, {读媒体地址(媒体种类::图片, url)}, *client);
  std::printf("fetch seconds %.3f bytes %lld\n", secondsSince(start), static_cast<long long>(bytesBelow(folder)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve") return serve(argc > 2 && std::string(argv[2]) == "nodelay");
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
