// The in-process set-up shared by the download tests: the fake service's hosts in the
// settings, a fresh working folder with its record database for every test, the pacing
// rate, and a sleep seam that records every pause instead of sleeping.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fake/fake.h"
#include "tests/support/support.h"

namespace dltest {

// Records the pauses asked for, in milliseconds, in order. A hook, when set, runs on the
// thread that pauses (the download task) with the pause's index and length.
class PauseLog {
 public:
  PauseLog();
  ~PauseLog();
  PauseLog(const PauseLog&) = delete;
  PauseLog& operator=(const PauseLog&) = delete;
  std::vector<int64_t> pauses() const;
  void clear();
  void onPause(std::function<void(size_t index, int64_t ms)> hook);

 private:
  mutable std::mutex mutex_;
  std::vector<int64_t> pauses_;
  std::function<void(size_t, int64_t)> hook_;
};

// One pause that holds the download task until the test lets it go.
class Gate {
 public:
  void waitOpen();  // called by the task: blocks until open()
  void open();
  bool waitReached(int timeoutSeconds = 30);  // the test waits until the task is held

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
};

// Base of every download test: one shared fake service, a fresh working folder per test.
class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  static fake::Service& svc() { return fake::shared(); }
  const std::string& cwd() const { return dir_.path(); }
  // "<cwd>/下载图/<name>".
  std::string userDir(const std::string& name = fake::kName) const;
  // The record row of a uid: {name, uid, status}, or empty when there is none.
  std::vector<std::string> recordRow(const std::string& uid = fake::kUid) const;
  // Files below a folder, relative paths, sorted ("a/b.txt"); folders are not listed.
  std::vector<std::string> tree(const std::string& folder) const;
  // The form key a download button submits.
  // Clicks the download button and waits until the task it started has ended.
  void downloadAndWait(const std::string& name = fake::kName, const std::string& uid = fake::kUid);
  // A media address on the fake's picture host.
  std::string imageUrl(const std::string& path) const;
  // Requests whose path begins with prefix.
  std::vector<fake::Request> requestsUnder(const std::string& prefix) const;

  PauseLog pauses_;

 private:
  testsupport::TempDir dir_;
};

// A timeline page in the service's shape: {"ok":1,...,"cards":[...]} around the given posts.
std::string timelinePage(const std::vector<std::string>& posts, bool last = false);
// One post of a timeline page: date fields, mid, text (JSON-escaped already) and media urls.
std::string timelinePost(const std::string& createdAt, const std::string& mid, const std::string& text,
                         const std::string& bid, const std::vector<std::string>& urls);
// The answer past the end of a timeline.
std::string endAnswer();
// True for a record status that is a finish time ("YYYY-MM-DD HH:MM").
bool isFinishTime(const std::string& status);
// An answer with this body and status; the other fields keep their defaults.
fake::Answer answerOf(std::string body, int status = 200);
// A body of n bytes that differs from every other body of the same length by its seed.
std::string bodyOf(size_t n, char seed = 'a');

}  // namespace dltest
