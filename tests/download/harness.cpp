/*
 * Runs real downloads inside the test process against one shared fake service, with the library in
 * a temporary folder. Before each test the service and the program's global state are reset, and
 * afterwards the download task is waited for before its database goes away. Sleeps go through a
 * seam that records their length and can call a test's hook, which together with a gate lets a
 * test act at a chosen moment. The free functions at the end build the answers the fake service
 * gives.
 */
#include "tests/download/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "core/core.h"
#include "download/internal.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "weibo/internal.h"

namespace fs = std::filesystem;

namespace dltest {

PauseLog::PauseLog() {
  // The lock covers only the recording and the copying of the hook. The hook runs after it is
  // released, so it may block or call this object's own methods without a deadlock. Its index is
  // the pause's place in the list, which starts again at 0 after clear().
  设置睡眠接缝([this](int64_t ms) {
    std::function<void(size_t, int64_t)> hook;
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = pauses_.size();
      pauses_.push_back(ms);
      hook = hook_;
    }
    if (hook) hook(index, ms);
  });
}

// The seam's function holds a pointer to this object, so it must be taken out before the object
// goes.
PauseLog::~PauseLog() { 设置睡眠接缝({}); }

std::vector<int64_t> PauseLog::pauses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pauses_;
}

void PauseLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  pauses_.clear();
}

void PauseLog::onPause(std::function<void(size_t, int64_t)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

// Reports the arrival before blocking, so that waitReached() can return while this thread is held.
// An opened gate stays open, and later callers pass straight through.
void Gate::waitOpen() {
  std::unique_lock<std::mutex> lock(mutex_);
  reached_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] { return open_; });
}

void Gate::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  cv_.notify_all();
}

// False when nobody arrived in time; an arrival before the call counts too.
bool Gate::waitReached(int timeoutSeconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::seconds(timeoutSeconds), [this] { return reached_; });
}

void DownloadTest::SetUpTestSuite() {
  // Short waits for refused pages: the sleep seam records them, one entry per second.
  testsupport::setEnvDefault("KELOMI_BACKOFF_SECONDS", "2");
  fake::shared();
}

void DownloadTest::SetUp() {
  svc().reset();
  // The paths come before the database check, which is given none and returns the pool that
  // recordRow() queries.
  全局->当前目录一路径文本 = dir_.path();
  全局->内嵌一已下载一登录数据库一路径文本 = dir_.path() + "/下载图/已下载库.db";
  全局->总已下载库序号一整数 = 0;
  全局->内嵌一已下载一数据库连接池 = 模具一一检测已下载数据库存否();
  载入Cookie();
  载入下载设置();
  全局->文件等待时间速度一整数 = 800000;
  // Empty texts clear a stop request and free the task slot, so an earlier test cannot affect the
  // next download.
  存文本(&记录::停止下载一文本, "");
  存文本(&记录::下载任务占用一文本, "");
  取走通知HTML();
}

// The hook goes first, since it may refer to locals of the finished test body. The pool is
// released only once no task can still be using it.
void DownloadTest::TearDown() {
  pauses_.onPause({});
  等待下载任务结束();
  全局->内嵌一已下载一数据库连接池.reset();
}

std::string DownloadTest::userDir(const std::string& name) const { return dir_.path() + "/下载图/" + name; }

// Name, uid and update time, in that order; empty when the uid has no record.
std::vector<std::string> DownloadTest::recordRow(const std::string& uid) const {
  行组 rows =
      模具一一内嵌一数据库查询("SELECT 用户名列, 用户uid网址列, 更新时间列 FROM 已下载一表 WHERE 用户uid网址列 = ?",
                               {uid}, 全局->内嵌一已下载一数据库连接池.get());
  return rows.empty() ? std::vector<std::string>{} : rows.front();
}

// Paths are relative to the folder and sorted, because directory order is unspecified. A missing
// folder gives an empty list.
std::vector<std::string> DownloadTest::tree(const std::string& folder) const {
  std::vector<std::string> files;
  std::error_code ec;
  fs::path root = 路径对象(folder);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    files.push_back(路径文本(fs::relative(it->path(), root)));
  }
  std::sort(files.begin(), files.end());
  return files;
}

void DownloadTest::downloadAndWait(const std::string& name, const std::string& uid) {
  模具一一响应点击的下载图(name, uid);
  等待下载任务结束();
}

std::string DownloadTest::imageUrl(const std::string& path) const {
  return fake::Service::url("wx1." + fake::shared().imageHost(), path);
}

std::vector<fake::Request> DownloadTest::requestsUnder(const std::string& prefix) const {
  std::vector<fake::Request> out;
  for (fake::Request& r : fake::shared().requests())
    if (r.path.rfind(prefix, 0) == 0) out.push_back(std::move(r));
  return out;
}

namespace {
// Writes "a/b" as "a\/b", an escape that JSON reads back as a plain slash.
std::string jsonSlashes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}
}  // namespace

std::string timelinePage(const std::vector<std::string>& posts, bool last) {
  std::string cards;
  for (const std::string& p : posts) cards += (cards.empty() ? "" : ",") + p;
  return std::string("{\"ok\":1,\"data\":{\"cardlistInfo\":{\"v_p\":42,\"show_style\":1") +
         (last ? ",\"visible_type\":0" : "") + "},\"cards\":[" + cards + "]}}";
}

// The text is inserted as it stands, so callers must pass it already escaped for JSON. Without
// urls the post has an empty "pics" array.
std::string timelinePost(const std::string& createdAt, const std::string& mid, const std::string& text,
                         const std::string& bid, const std::vector<std::string>& urls) {
  std::string pics;
  for (const std::string& u : urls)
    pics += (pics.empty() ? "" : ",") + ("{\"large\":{\"url\":\"" + jsonSlashes(u) + "\"}}");
  return "{\"card_type\":9,\"mblog\":{\"created_at\":\"" + createdAt + "\",\"id\":\"" + mid + "\",\"mid\":\"" + mid +
         "\",\"text\":\"" + text + "\",\"source\":\"x\",\"bid\":\"" + bid + "\",\"pics\":[" + pics + "]}}";
}

std::string endAnswer() {
  return "{\"ok\":0,\"msg\":\"\\u8fd9\\u91cc\\u8fd8\\u6ca1\\u6709\\u5185\\u5bb9\",\"data\":{\"cards\":[]}}";
}

// Checks the shape only, not the calendar: month 19 would match, but a status in words does not.
bool isFinishTime(const std::string& status) {
  return std::regex_match(status, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]"));
}

fake::Answer answerOf(std::string body, int status) {
  fake::Answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// Offsets from the seed run 0, 131, 11 (262 - 251) and so on, repeating only after 251 bytes, so
// shifted or swapped pieces show up in a comparison.
std::string bodyOf(size_t n, char seed) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(seed + (i * 131) % 251);
  return body;
}

}  // namespace dltest
