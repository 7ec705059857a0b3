// Recording stand-ins for the three saving operations that the post walk calls, for tests
// and fuzzing of the walk alone: they write nothing and remember every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recording {

// One call of a saving operation.
struct Call {
  std::string kind;    // "text", "media" or "detail"
  std::string folder;  // the folder it was given
  std::string text, date, link, bid;  // "text" calls
  std::vector<std::string> addresses;  // "media" calls
  std::string detailAddress;           // "detail" calls
};

// Every call since the last reset(), in order.
std::vector<Call>& calls();
// Decides what a "text" call returns (1: the text file was there already); default 0.
void setTextPresent(std::function<int64_t(const Call&)> decide);
// Forgets the calls and the decision.
void reset();

}  // namespace recording
