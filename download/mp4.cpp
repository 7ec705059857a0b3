// Reading a saved video's own header: what the file says of its picture size and length, to
// check it against what the answer promised and to write it into the post's data file.
//
// DESIGN. An MP4 (and a QuickTime file) is a list of boxes: a 32-bit big-endian size and a
// four-letter type, the size 1 meaning a 64-bit size follows and 0 meaning "to the end of the
// file". The top-level boxes are walked on disk by their headers (the media data, hundreds of
// megabytes, is skipped by a seek), and only the "moov" box, which holds the headers, is read
// whole, within a cap. Inside it "mvhd" gives the timescale and duration, and each "trak" a
// "tkhd" (its width and height as 16.16 fixed-point numbers) and, under "mdia", an "hdlr" whose
// handler type "vide" marks the video track. Every size is checked against the room its parent
// leaves before anything is read, so a broken or hostile file ends the walk, never reads past it.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "core/core.h"
#include "download/internal.h"

namespace {

// A header box larger than this is no header a video of the service carries.
constexpr uint64_t 最大moov字节 = uint64_t{64} << 20;

uint64_t 大端(std::string_view 字节, size_t 位, size_t 长) {
  uint64_t 值 = 0;
  for (size_t i = 0; i < 长; ++i) 值 = (值 << 8) | static_cast<unsigned char>(字节[位 + i]);
  return 值;
}

// One box: its type and its contents (after its header).
struct 盒 {
  std::string_view 型;
  std::string_view 内容;
};

// Reads the header of the box at the start of 数据 (the room its parent leaves); false when
// it does not fit there.
bool 读盒头(std::string_view 数据, uint64_t& 总长, size_t& 头长, std::string_view& 型) {
  if (数据.size() < 8) return false;
  总长 = 大端(数据, 0, 4);
  型 = 数据.substr(4, 4);
  头长 = 8;
  if (总长 == 1) {
    if (数据.size() < 16) return false;
    总长 = 大端(数据, 8, 8);
    头长 = 16;
  } else if (总长 == 0) {
    总长 = 数据.size();
  }
  return 总长 >= 头长 && 总长 <= 数据.size();
}

// The boxes directly inside 数据, in order; false when one does not fit.
bool 拆盒(std::string_view 数据, std::vector<盒>& 盒们) {
  盒们.clear();
  while (!数据.empty()) {
    uint64_t 总长 = 0;
    size_t 头长 = 0;
    std::string_view 型;
    if (!读盒头(数据, 总长, 头长, 型)) return false;
    盒们.push_back({型, 数据.substr(头长, static_cast<size_t>(总长) - 头长)});
    数据.remove_prefix(static_cast<size_t>(总长));
  }
  return true;
}

// The first box of that type inside 数据, false when there is none or 数据 does not parse.
bool 找盒(std::string_view 数据, std::string_view 型, std::string_view& 内容) {
  std::vector<盒> 盒们;
  if (!拆盒(数据, 盒们)) return false;
  for (const 盒& 子 : 盒们)
    if (子.型 == 型) {
      内容 = 子.内容;
      return true;
    }
  return false;
}

// mvhd: the duration in seconds; false when the box is too short for its version.
bool 读mvhd(std::string_view 内容, double& 秒) {
  if (内容.size() < 4) return false;
  const bool 六十四位 = 内容[0] == 1;
  const size_t 刻度位 = 六十四位 ? 20 : 12, 长度位 = 刻度位 + 4, 长度长 = 六十四位 ? 8 : 4;
  if (内容.size() < 长度位 + 长度长) return false;
  const uint64_t 刻度 = 大端(内容, 刻度位, 4), 长度 = 大端(内容, 长度位, 长度长);
  秒 = 刻度 == 0 ? 0 : static_cast<double>(长度) / static_cast<double>(刻度);
  return true;
}

// tkhd: the track's width and height in whole pixels.
bool 读tkhd(std::string_view 内容, int64_t& 宽, int64_t& 高) {
  if (内容.size() < 4) return false;
  const size_t 位 = 内容[0] == 1 ? 88 : 76;
  if (内容.size() < 位 + 8) return false;
  宽 = static_cast<int64_t>(大端(内容, 位, 4) >> 16);
  高 = static_cast<int64_t>(大端(内容, 位 + 4, 4) >> 16);
  return true;
}

// True when a trak is a video track: its mdia's hdlr says "vide".
bool 是视频轨(std::string_view 轨) {
  std::string_view 媒, 处理;
  return 找盒(轨, "mdia", 媒) && 找盒(媒, "hdlr", 处理) && 处理.size() >= 12 && 处理.substr(8, 4) == "vide";
}

}  // namespace

bool 读MP4盒(std::string_view moov, MP4信息& 信息) {
  信息 = MP4信息{};
  std::vector<盒> 盒们;
  if (!拆盒(moov, 盒们)) return false;
  bool 有mvhd = false;
  for (const 盒& 子 : 盒们) {
    if (子.型 == "mvhd") {
      有mvhd = 读mvhd(子.内容, 信息.秒);
    } else if (子.型 == "trak" && 信息.宽 == 0 && 是视频轨(子.内容)) {
      std::string_view 头;
      if (找盒(子.内容, "tkhd", 头)) 读tkhd(头, 信息.宽, 信息.高);
    }
  }
  return 有mvhd;
}

bool 读MP4头(const std::string& 路径, MP4信息& 信息) {
  信息 = MP4信息{};
  std::ifstream 入(路径对象(路径), std::ios::binary);
  if (!入) return false;
  入.seekg(0, std::ios::end);
  const std::streamoff 文件长 = 入.tellg();
  if (文件长 <= 0) return false;
  uint64_t 位 = 0, 剩 = static_cast<uint64_t>(文件长);
  bool 首盒 = true;
  while (剩 >= 8) {
    char 头[16];
    入.seekg(static_cast<std::streamoff>(位));
    const size_t 可读 = 剩 >= 16 ? 16 : 8;
    if (!入.read(头, static_cast<std::streamsize>(可读))) return false;
    // The header is checked against the file's room (a size-0 box runs to its end).
    std::string_view 头视(头, 可读);
    uint64_t 总长 = 大端(头视, 0, 4);
    size_t 头长 = 8;
    if (总长 == 1) {
      if (可读 < 16) return false;
      总长 = 大端(头视, 8, 8);
      头长 = 16;
    } else if (总长 == 0) {
      总长 = 剩;
    }
    if (总长 < 头长 || 总长 > 剩) return false;
    const std::string_view 型 = 头视.substr(4, 4);
    // A file of boxes begins with one of the types a video file begins with.
    if (首盒 && 型 != "ftyp" && 型 != "moov" && 型 != "mdat" && 型 != "free" && 型 != "wide" && 型 != "skip")
      return false;
    首盒 = false;
    if (型 == "moov") {
      if (总长 - 头长 > 最大moov字节) return false;
      std::string 内容(static_cast<size_t>(总长 - 头长), '\0');
      入.seekg(static_cast<std::streamoff>(位 + 头长));
      if (!入.read(内容.data(), static_cast<std::streamsize>(内容.size()))) return false;
      return 读MP4盒(内容, 信息);
    }
    位 += 总长;
    剩 -= 总长;
  }
  return false;
}
