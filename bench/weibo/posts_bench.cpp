// Time to take a timeline page apart (the per-page post walk with the saving switched off:
// the answer parsed as JSON, every post named), against the floor of a memchr scan of the same
// bytes for the "mid" marker, at 0.25, 1 and 4 MB (50, 200 and 800 posts): the ratio must stay
// flat as the page grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/core.h"
#include "download/internal.h"
#include "weibo/internal.h"

// --- the saving, switched off ---
void 写微博文(const std::string&, const std::string&, const std::string&, int64_t) {}
bool 模具一一下载图片与视频(const std::string&, const std::vector<媒体项>&, 客户端&, int64_t, const 帖身份*,
                            const 视频重读*) {
  return false;
}
bool 下载视频已开() { return false; }

namespace {

const std::string kImage = "sinaimg.localhost:8443";

// One post of about 5 kB, shaped like the service's: escaped text with a tag, a user, four
// pictures each with a thumbnail and a large address.
std::string post(int n) {
  std::string id = std::to_string(4851234567890000LL + n);
  std::string text;
  for (int i = 0; i < 60; ++i) text += "\\u4eca\\u5929";
  text +=
      " <a  href=\\\"https:\\/\\/m.weibo.localhost:8443\\/search?q=%23x%23\\\"><span>#\\u65c5\\u884c#<\\/span><\\/a> ";
  std::string p =
      R"({"card_type":9,"mblog":{"created_at":"Tue Dec 06 11:39:02 +0800 2022","id":")" + id + R"(","mid":")" + id +
      R"(","text":")" + text + R"(","textLength":162,"source":"iPhone 13","user":{"id":1669879400,)" +
      R"("screen_name":"\u793a\u4f8b","profile_image_url":"https:\/\/tvax1.)" + kImage +
      R"(\/crop.0.0.180.180.180\/1669879400ly8h.jpg?KID=imgbed,tva","followers_count":"12.5\u4e07"},"bid":"M)" +
      std::to_string(n) + R"(","pics":[)";
  for (int k = 0; k < 4; ++k) {
    std::string pid = "006abc1ly1h8u" + std::to_string(n) + "x" + std::to_string(k);
    p +=
        std::string(k ? "," : "") + R"({"pid":")" + pid + R"(","url":"https:\/\/wx1.)" + kImage + R"(\/orj360\/)" +
        pid +
        R"(.jpg","size":"orj360","geo":{"width":360,"height":480,"croped":false},"large":{"size":"large","url":"https:\/\/wx1.)" +
        kImage + R"(\/large\/)" + pid + R"(.jpg","geo":{"width":"1080","height":"1440","croped":false}}})";
  }
  p += "]}}";
  while (p.size() < 5200) p.insert(p.size() - 2, R"(,"pad":"................................................")");
  return p;
}

std::string page(int posts) {
  std::string body = R"({"ok":1,"data":{"cardlistInfo":{"page":1},"cards":[)";
  for (int i = 0; i < posts; ++i) body += (i ? "," : "") + post(i);
  return body + R"(]}})";
}

const std::string& pageOf(int posts) {
  static std::map<int, std::string> pages;
  auto it = pages.find(posts);
  if (it == pages.end()) it = pages.emplace(posts, page(posts)).first;
  return it->second;
}

void setUp() {
  static bool done = [] {
    setenv("KELOMI_SITE_HOST", "weibo.localhost:8443", 1);
    setenv("KELOMI_MOBILE_HOST", "m.weibo.localhost:8443", 1);
    setenv("KELOMI_IMAGE_HOST", kImage.c_str(), 1);
    全局->当前目录一路径文本 = "/bench";
    设置睡眠接缝([](int64_t) {});
    return true;
  }();
  (void)done;
}

// The floor: find every "mid" marker with memchr for its first byte.
size_t scanMarkers(const std::string& body) {
  static const char marker[] = "\"mid\":\"";
  const size_t length = sizeof marker - 1;
  size_t count = 0;
  const char* at = body.data();
  const char* end = body.data() + body.size();
  while (at < end && (at = static_cast<const char*>(std::memchr(at, '"', end - at))) != nullptr) {
    if (static_cast<size_t>(end - at) >= length && std::memcmp(at, marker, length) == 0) ++count;
    ++at;
  }
  return count;
}

void BM_MemchrScan(benchmark::State& state) {
  const std::string& body = pageOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(scanMarkers(body));
  state.SetBytesProcessed(state.iterations() * body.size());
  state.counters["MB"] = body.size() / 1e6;
}

void BM_PostWalk(benchmark::State& state) {
  setUp();
  const std::string& body = pageOf(static_cast<int>(state.range(0)));
  客户端指针 client = 新建客户端();
  for (auto _ : state) {
    benchmark::DoNotOptimize(模具一一清洗网页源码并提取下载图的网址("示例", body, "1669879400", "半道", *client));
  }
  state.SetBytesProcessed(state.iterations() * body.size());
  state.counters["MB"] = body.size() / 1e6;
}

BENCHMARK(BM_MemchrScan)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostWalk)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

// Prints the walk's time over the scan's for each page size after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) seconds_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* posts : {"50", "200", "800"}) {
      double scan = seconds_["BM_MemchrScan/" + std::string(posts)];
      double walk = seconds_["BM_PostWalk/" + std::string(posts)];
      if (scan > 0)
        std::printf("%4s posts: walk %.0f us (ratio %.1f), scan %.1f us (CPU)\n", posts, walk, walk / scan, scan);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
