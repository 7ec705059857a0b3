// Recording stand-ins for the operations of the post walk that write files or ask the service
// for more (text files, media, long texts, posts with more pictures), for tests and fuzzing of
// the walk alone: they write and fetch nothing and remember every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "weibo/internal.h"

namespace recording {

// One call of a stand-in.
struct Call {
  std::string kind;           // "text", "media", "long" (a long text asked for) or "more" (more pictures)
  std::string folder;         // "media": the post folder
  std::string path;           // "text": the text file
  std::string text, link;     // "text"
  std::vector<媒体项> media;  // "media": the items in order
  std::string mid;            // "long", "more"
};

// Every call since the last reset(), in order.
std::vector<Call>& calls();
// What a "more" call answers (default: the listed media unchanged).
void setMore(std::function<std::vector<媒体项>(const 微博&, const std::vector<媒体项>&)> answer);
// Whether the video setting is on (default off).
void setVideos(bool on);
// Forgets the calls and the settings.
void reset();

}  // namespace recording
