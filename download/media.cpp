// Media saving: a post's text file, its numbered media files and its data file inside its post
// folder. Each file written gets the post's time as its modification time.
//
// DESIGN. Everything here runs on the download task's thread, one file at a time. A media
// address gets its running number whether or not it is fetched, so the numbers always follow
// the order of the addresses. What an address is (its extension, its original size, whether
// it may be asked for at all) was read once with the answer (weibo/): a picture is asked for
// at its original size ("/large/") and, when that answers an error, as the post listed it,
// under the same number. An address that may not be asked for counts as a failed file. Each
// failed file goes to the panel with its host and the reason of its last attempt.
//
// A file under its media name (1.jpg, 2.mov, ...) holding more than 2 bytes counts as present and is never asked for
// again; so a body is streamed into a hidden temporary file beside it (".1.jpg.part") and renamed into place only when
// the whole body arrived with a 2xx status. A broken transfer or an error answer leaves nothing under the media name,
// and the next update fetches it again. Bodies go straight to disk, never into memory whole.
//
// Pacing: after every answer received, whatever its status or completeness, the task pauses
// (bytes received ÷ 文件等待时间速度一整数 + 1) seconds, at most five, through the sleep seam; a
// stop ends the pause, and the task returns when the flag holds "停止". A request that got no answer costs no pause.
// The stop flag also ends a transfer under way within about a second (the client's progress
// callback): that file is dropped like any broken one and the task returns at once.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "weibo/weibo.h"

namespace {

// The longest pause after a file: a video of gigabytes must not hold the task for an hour.
constexpr int64_t 最长文件等待毫秒 = 5000;

// The largest file of each kind, far above what the service serves (its original pictures stay
// below 50 MB, its videos well below 2 GB): only an answer that is no such file reaches it, and
// it is cut off there, not written on.
constexpr int64_t 图片上限字节 = int64_t{100} << 20;
constexpr int64_t 视频上限字节 = int64_t{2} << 30;

// The pause after an answer of this many bytes, in milliseconds.
int64_t 文件等待毫秒(int64_t 字节数) {
  int64_t 速度 = 全局->文件等待时间速度一整数;
  // The rate is set once at start-up and is never 0; a record left unset paces by the minimum.
  int64_t 整秒 = 速度 > 0 ? 字节数 / 速度 : 0;
  return std::min((整秒 + 1) * 1000, 最长文件等待毫秒);
}

// How one fetch of a media address ended.
enum class 取得 { 存好, 不存在, 错误答复, 地址过期, 无答复, 被停止 };

// The host of an address, "" when it has none.
std::string 主机于(const std::string& 网址) {
  网址各部 址;
  return 拆分网址(网址, 址) ? 址.主机 : "";
}

// Streams one address into a hidden temporary file and renames it into place when the whole
// body arrived with a 2xx status; paces by the bytes received. 原因 gets why it failed. With
// 头 (a video), the body must be an MP4: its header goes there.
取得 取一个地址(客户端& 传入客户端, const std::string& 网址, const std::string& 目录, const std::string& 文件名,
                int64_t 上限字节, int64_t 帖时间, std::string& 原因, MP4信息* 头 = nullptr) {
  const std::string 文件路径 = 目录 + "/" + 文件名;
  const std::string 临时路径 = 目录 + "/." + 文件名 + ".part";
  进度当前文件(目录.substr(目录.rfind('/') + 1) + "/" + 文件名);
  文件回应 回应 = 客户端下载到文件(传入客户端, 网址, 临时路径, 上限字节);
  进度当前文件("");
  回答判定 判定 = 判定媒体回答(回应, false, 网址);
  // A video that is no MP4 at all (an error page sent as 200, a cut body) is not kept.
  if (判定.种 == 回答::成功 && 头 != nullptr && !读MP4头(临时路径, *头)) 判定 = {回答::暂时失败, "不是MP4文件"};
  // The post's time goes on before the rename, so no file stands under its name without it.
  if (判定.种 == 回答::成功 && 帖时间 > 0) 设置修改时间(临时路径, 帖时间);
  // The rename replaces what stood under the name (an error page an older version kept) only
  // now that the new file is whole.
  if (判定.种 == 回答::成功 && !改名替换(临时路径, 文件路径)) 判定 = 判定媒体回答(回应, true);
  if (判定.种 != 回答::成功) 删除文件(临时路径);
  if (判定.种 == 回答::成功) 进度文件(文件结局::已存, 回应.字节数);
  原因 = 判定.原因;
  if (!回应.已发送) return 取得::无答复;  // no answer: no pause, no retry
  if (已停止()) return 取得::被停止;      // a stop ended the transfer: no pause either
  节奏暂停(文件等待毫秒(回应.字节数));
  if (已停止()) return 取得::被停止;
  if (判定.地址过期) return 取得::地址过期;
  switch (判定.种) {
    case 回答::成功:
      return 取得::存好;
    case 回答::已不存在:
      return 取得::不存在;
    default:
      return 取得::错误答复;
  }
}

// Keeps a file that failed or is gone in the record, when the post is known.
void 记下(const 帖身份* 身份, const std::string& 目录, int64_t 序号, const 媒体项& 项, int64_t 帖时间,
          记下文件状态 状态, const std::string& 原因) {
  if (身份 == nullptr || 身份->mid.empty()) return;
  const std::string 文件名 = 媒体文件名(序号, 项);
  记下文件({身份->uid, 身份->mid, 序号, 种类名(项.种类), 状态, 目录.substr(目录.rfind('/') + 1), 文件名, 项.网址, 原因,
            帖时间});
}

// Logs a video whose own header says less than the quality its answer promised (its shorter
// side below the quality's height).
void 核对画质(const 媒体项& 项, const MP4信息& 头, const std::string& 位置) {
  const int64_t 短边 = std::min(头.宽, 头.高);
  if (项.画质.档 > 0 && 短边 < 项.画质.档)
    日志("视频的画面小于它的画质所说：", 位置, " ", 项.画质.画质名.empty() ? 项.画质.标签 : 项.画质.画质名, " 实为 ",
         头.宽, "x", 头.高);
}

// False, with the file counted, when the file is there already or its address may not be asked
// for: a server other than the service's could be anything, this program's own page included,
// so such an address is not asked for, and the file counts as failed.
bool 须取(const std::string& 目录, const std::string& 文件名, const 媒体项& 项) {
  if (媒体文件在(目录 + "/" + 文件名)) {
    进度文件(文件结局::已有, 0);
    return false;
  }
  if (项.不可用.empty()) return true;
  日志("媒体地址无法下载，", 项.不可用, "：", 项.网址);
  const std::string 主机 = 主机于(项.网址);
  进度文件失败({目录.substr(目录.rfind('/') + 1) + "/" + 文件名, 主机,
                主机.empty() ? "网址无法使用" : "网址不在允许的主机", ""});
  return false;
}

// Downloads one media item as file number 序号 of the folder, unless it is present already
// or the record knows it gone. Returns true when the stop flag asks the caller to return now.
bool 下载一个媒体文件(客户端& 传入客户端, const std::string& 目录, int64_t 序号, const 媒体项& 项, int64_t 帖时间,
                      const 帖身份* 身份, const 视频重读* 重读 = nullptr) {
  const std::string 文件名 = 媒体文件名(序号, 项);
  if (!须取(目录, 文件名, 项)) return false;
  if (身份 != nullptr && 有记下的文件(身份->uid, 身份->mid, 序号, 记下文件状态::已不存在)) return false;
  const std::string 位置 = 目录.substr(目录.rfind('/') + 1) + "/" + 文件名;
  if (!项.弃用扩展名.empty()) 日志("媒体地址的扩展名不是图片或视频，存为 .", 项.扩展名, "：", 项.网址);
  const int64_t 上限 = 项.种类 == 媒体种类::视频 ? 视频上限字节 : 图片上限字节;
  std::string 原因;
  MP4信息 头;
  MP4信息* 要头 = 项.种类 == 媒体种类::视频 ? &头 : nullptr;
  取得 果 = 取一个地址(传入客户端, 项.原图.empty() ? 项.网址 : 项.原图, 目录, 文件名, 上限, 帖时间, 原因, 要头);
  // The original size refused (or gone): the size the post listed, under the same number.
  if ((果 == 取得::错误答复 || 果 == 取得::不存在) && !项.原图.empty())
    果 = 取一个地址(传入客户端, 项.网址, 目录, 文件名, 上限, 帖时间, 原因, 要头);
  // A signed address that expired before its turn: the post read again gives a fresh one, once.
  const 媒体项* 所取 = &项;
  std::optional<媒体项> 新项;
  if (果 == 取得::地址过期 && 重读 != nullptr && *重读) {
    新项 = (*重读)(序号);
    if (已停止()) return true;
    if (新项 && 新项->不可用.empty() && 新项->网址 != 项.网址) {
      日志("视频地址已过期，重新读取了微博：", 位置);
      所取 = &*新项;
      果 = 取一个地址(传入客户端, 新项->网址, 目录, 文件名, 上限, 帖时间, 原因, 要头);
    }
  }
  if (果 == 取得::存好 && 要头 != nullptr) 核对画质(*所取, 头, 位置);
  switch (果) {
    case 取得::存好:
      if (身份 != nullptr && 有记下的文件(身份->uid, 身份->mid, 序号, 记下文件状态::失败))
        删除记下的文件(身份->uid, 身份->mid, 序号);
      break;
    case 取得::不存在:
      进度文件不存在({位置, 主机于(项.网址), 原因, 项.网址});
      记下(身份, 目录, 序号, 项, 帖时间, 记下文件状态::已不存在, 原因);
      break;
    case 取得::错误答复:
    case 取得::地址过期:
    case 取得::无答复:
      进度文件失败({位置, 主机于(所取->网址), 原因, ""});
      记下(身份, 目录, 序号, *所取, 帖时间, 记下文件状态::失败, 原因);
      break;
    case 取得::被停止:
      break;
  }
  return 果 == 取得::被停止;
}

}  // namespace

bool 下载命名文件(const std::string& 目录, const std::string& 文件名, const 媒体项& 项, 客户端& 传入客户端,
                  int64_t 帖时间) {
  if (!路径存在(目录)) 创建目录(目录);
  if (!须取(目录, 文件名, 项)) return false;
  const std::string 位置 = 目录.substr(目录.rfind('/') + 1) + "/" + 文件名;
  std::string 原因;
  取得 果 = 取一个地址(传入客户端, 项.原图.empty() ? 项.网址 : 项.原图, 目录, 文件名, 图片上限字节, 帖时间, 原因);
  if ((果 == 取得::错误答复 || 果 == 取得::不存在) && !项.原图.empty())
    果 = 取一个地址(传入客户端, 项.网址, 目录, 文件名, 图片上限字节, 帖时间, 原因);
  switch (果) {
    case 取得::存好:
    case 取得::被停止:
      break;
    case 取得::不存在:
      进度文件不存在({位置, 主机于(项.网址), 原因, 项.网址});
      break;
    case 取得::错误答复:
    case 取得::地址过期:
    case 取得::无答复:
      进度文件失败({位置, 主机于(项.网址), 原因, ""});
      break;
  }
  return 果 == 取得::被停止;
}

namespace {

// The kind of a media item from the word the record keeps.
媒体种类 种类之(const std::string& 名) {
  if (名 == "live") return 媒体种类::实况视频;
  if (名 == "video") return 媒体种类::视频;
  return 媒体种类::图片;
}

// The item of number 序号 of a post read again on its own (statuses/show, and for a video its
// desktop answer too), numbered as the walk numbers the media it saves; none when the post cannot be read or has no
// such item of that kind. 已删 tells that the service says the post is gone.
std::optional<媒体项> 重读媒体项(客户端& 端, const 记下的文件& 件, bool& 已删) {
  网页回应 回应 = 客户端获取(端, 单条网址(件.mid));
  节奏暂停(1000);
  const 回答判定 判定 = 判定网页回答(回应, 网页种类::单条);
  已删 = 判定.种 == 回答::已不存在;
  if (判定.种 != 回答::成功) return std::nullopt;
  const 时间线页 页 = 解析单条为页(模具一一网页正文解码(std::move(回应.正文)), 件.mid, 件.uid);
  for (const 微博& 博 : 页.微博列表) {
    if (博.mid != 件.mid || 博.是转发原文) continue;
    std::vector<媒体项> 媒体 = 博.媒体;
    if (!下载视频已开()) std::erase_if(媒体, [](const 媒体项& 项) { return 项.种类 == 媒体种类::视频; });
    if (件.序号 < 1 || static_cast<size_t>(件.序号) > 媒体.size()) return std::nullopt;
    const 媒体项& 项 = 媒体[static_cast<size_t>(件.序号 - 1)];
    if (种类名(项.种类) != 件.种类) return std::nullopt;
    if (项.种类 != 媒体种类::视频) return 项;
    // A video at its best: the desktop answer lists what the mobile one does not.
    const std::vector<媒体项> 最佳 = 按桌面帖(取桌面帖(博, 端), 媒体, 视频画质上限());
    return 最佳[static_cast<size_t>(件.序号 - 1)];
  }
  return std::nullopt;
}

// A count as the answer wrote it: a JSON number when it is one, else its text.
std::string JSON计数(const std::string& 值) {
  int64_t 数 = 0;
  return 读十进制整数(值, 数) ? std::to_string(数) : JSON文本(值, false);
}

// The members of a JSON object, each added only when it has a value.
class JSON对象 {
 public:
  void 原样(const char* 键, const std::string& 值) { 文 += (文.empty() ? "" : ", ") + JSON文本(键, false) + ": " + 值; }
  void 文本(const char* 键, const std::string& 值) {
    if (!值.empty()) 原样(键, JSON文本(值, false));
  }
  bool 空() const { return 文.empty(); }
  std::string 成文() const { return "{" + 文 + "}"; }

 private:
  std::string 文;
};

// {"id", "screen_name"} of an author, "" when the answer names neither.
std::string 作者JSON(const std::string& uid, const std::string& 名) {
  JSON对象 作者;
  作者.文本("id", uid);
  作者.文本("screen_name", 名);
  return 作者.空() ? "" : 作者.成文();
}

// A number of seconds as JSON, to the millisecond.
std::string JSON秒(double 秒) {
  char 缓冲[32];
  std::snprintf(缓冲, sizeof 缓冲, "%.3f", 秒);
  return 缓冲;
}

// What a video's data-file entry says beside its file: the quality its answer gave it, and the
// size and length its own header says.
void 视频资料(JSON对象& 项, const 媒体项& 视频, const std::string& 文件路径) {
  const 视频档& 档 = 视频.画质;
  项.文本("quality", 档.画质名);
  项.文本("label", 档.标签);
  if (MP4信息 头; 读MP4头(文件路径, 头)) {
    if (头.宽 > 0) 项.原样("width", std::to_string(头.宽));
    if (头.高 > 0) 项.原样("height", std::to_string(头.高));
    if (头.秒 > 0) 项.原样("duration", JSON秒(头.秒));
  }
  if (档.码率 > 0) 项.原样("bitrate", std::to_string(档.码率));
  项.文本("video_codecs", 档.视频编码);
  项.文本("audio_codecs", 档.音频编码);
}

}  // namespace

const char* 种类名(媒体种类 种类) {
  switch (种类) {
    case 媒体种类::实况视频:
      return "live";
    case 媒体种类::视频:
      return "video";
    case 媒体种类::图片:
      break;
  }
  return "picture";
}

bool 媒体文件在(const std::string& 路径) {
  if (文件大小(路径) <= 2) return false;
  // An error answer is text: an HTML or XML page, a JSON object or list, perhaps after blanks
  // or a byte-order mark. No picture or video begins so.
  std::string 头 = 读取文件头(路径, 64);
  size_t 位 = 头.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (位 < 头.size() && (头[位] == ' ' || 头[位] == '\t' || 头[位] == '\r' || 头[位] == '\n')) ++位;
  return 位 < 头.size() && 头[位] != '<' && 头[位] != '{' && 头[位] != '[';
}

std::string 媒体文件名(int64_t 序号, const 媒体项& 项) { return std::to_string(序号) + "." + 项.扩展名; }

int64_t 文件时间(const 微博& 博) { return 博.秒时间 > 当前秒时间() + 86400 ? 0 : std::max<int64_t>(博.秒时间, 0); }

void 写微博文(const std::string& 文本路径, const std::string& 正文, const std::string& 链接, int64_t 帖时间) {
  const std::string 目录 = 文本路径.substr(0, 文本路径.rfind('/'));
  if (!路径存在(目录)) 创建目录(目录);
  模具一一文件保存(文本路径, 正文 + "\r\n" + 链接, 帖时间);
}

bool 写微博资料(const std::string& 路径, const 微博& 博, const std::string& 正文, const std::string& 链接,
                const std::vector<已存媒体>& 媒体, const std::vector<评论>* 评论们, bool 有目录) {
  const 微博资料& 资 = 博.资料;
  std::vector<std::pair<const char*, std::string>> 行;  // one member a line, in this order
  auto 加 = [&](const char* 键, const std::string& 值) {
    if (!值.empty()) 行.emplace_back(键, 值);
  };
  auto 文本 = [](const std::string& 值) { return 值.empty() ? "" : JSON文本(值, false); };
  auto 计数 = [](const std::string& 值) { return 值.empty() ? "" : JSON计数(值); };
  加("id", 文本(资.id));
  加("mid", 文本(博.mid));
  加("bid", 文本(博.bid));
  加("url", JSON文本(链接, false));
  加("created_at", 文本(资.发布时间));
  加("text", JSON文本(正文, false));
  加("source", 文本(资.来源));
  加("region_name", 文本(资.地区));
  加("reposts_count", 计数(资.转发数));
  加("comments_count", 计数(资.评论数));
  加("attitudes_count", 计数(资.点赞数));
  加("user", 作者JSON(博.作者uid, 资.作者名));
  if (博.是转发 && !资.原mid.empty()) {
    JSON对象 原;
    原.文本("mid", 资.原mid);
    原.文本("bid", 资.原bid);
    const std::string 原作者 = 作者JSON(资.原作者uid, 资.原作者名);
    if (!原作者.empty()) 原.原样("user", 原作者);
    加("retweeted", 原.成文());
  }
  std::string 媒体文;
  const std::string 目录 = 路径.substr(0, 路径.rfind('/'));
  for (const 已存媒体& 件 : 媒体) {
    JSON对象 项;
    项.文本("file", 件.文件);
    项.原样("kind", JSON文本(种类名(件.项->种类), false));
    项.文本("pid", 件.项->pid);
    项.文本("url", 件.项->原图.empty() ? 件.项->网址 : 件.项->原图);
    if (件.项->种类 == 媒体种类::视频) {
      视频资料(项, *件.项, 目录 + "/" + 件.文件);
    } else {
      if (件.项->宽 > 0) 项.原样("width", std::to_string(件.项->宽));
      if (件.项->高 > 0) 项.原样("height", std::to_string(件.项->高));
    }
    媒体文 += (媒体文.empty() ? "\n    " : ",\n    ") + 项.成文();
  }
  加("media", "[" + 媒体文 + (媒体文.empty() ? "]" : "\n  ]"));
  if (评论们 != nullptr) {
    const std::string 文本路径 = 路径.substr(0, 路径.size() - 5) + ".txt";
    int64_t 号 = 0;
    std::function<std::string(const 评论&)> 评论JSON = [&](const 评论& 评) {
      JSON对象 项;
      项.文本("id", 评.id);
      项.文本("created_at", 评.发布时间);
      const std::string 作者 = 作者JSON(评.uid, 评.用户名);
      if (!作者.empty()) 项.原样("user", 作者);
      项.原样("text", JSON文本(评.正文, false));
      项.原样("likes", std::to_string(评.赞));
      if (!评.图片.empty()) {
        const std::string 文件 = 评论图片名(文本路径, 有目录, ++号, 读媒体地址(媒体种类::图片, 评.图片));
        if (媒体文件在(目录 + "/" + 文件)) 项.文本("picture", 文件);
      }
      std::string 回复;
      for (const 评论& 答 : 评.回复) 回复 += (回复.empty() ? "" : ", ") + 评论JSON(答);
      if (!回复.empty()) 项.原样("replies", "[" + 回复 + "]");
      return 项.成文();
    };
    std::string 评论文;
    for (const 评论& 评 : *评论们) 评论文 += (评论文.empty() ? "\n    " : ",\n    ") + 评论JSON(评);
    加("comments", "[" + 评论文 + (评论文.empty() ? "]" : "\n  ]"));
  }
  std::string 文 = "{";
  for (size_t i = 0; i < 行.size(); ++i)
    文 += (i == 0 ? "\n  " : ",\n  ") + JSON文本(行[i].first, false) + ": " + 行[i].second;
  return 模具一一文件保存(路径, 文 + "\n}\n", 文件时间(博));
}

bool 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本,
                            const std::vector<媒体项>& 传入图片短视频网址一列表, 客户端& 传入客户端, int64_t 帖时间,
                            const 帖身份* 身份, const 视频重读* 重读) {
  if (!路径存在(传入下载文件目录一路径文本)) 创建目录(传入下载文件目录一路径文本);
  int64_t 序号 = 0;
  for (const 媒体项& 项 : 传入图片短视频网址一列表) {
    ++序号;  // every address takes its number, also one passed over or failing
    if (下载一个媒体文件(传入客户端, 传入下载文件目录一路径文本, 序号, 项, 帖时间, 身份, 重读)) return true;
  }
  return false;
}

bool 补下失败文件(const std::string& 用户名, const std::string& uid, int64_t& 补下数) {
  补下数 = 0;
  const std::vector<记下的文件> 件们 = 读取记下的文件(uid, 记下文件状态::失败);
  if (件们.empty()) return false;
  客户端指针 端 = 新建客户端();
  if (!端) return false;
  随停止中断(*端);
  const std::string 用户目录 = 账号目录(用户名, uid);
  for (const 记下的文件& 件 : 件们) {
    if (已停止()) return true;
    const std::string 目录 = 用户目录 + "/" + 件.目录;
    const std::string 路径 = 目录 + "/" + 件.文件名;
    const 帖身份 身份{uid, 件.mid};
    if (媒体文件在(路径)) {  // saved since, by a walk of an earlier version or by hand
      删除记下的文件(uid, 件.mid, 件.序号);
      continue;
    }
    const 媒体项 项 = 读媒体地址(种类之(件.种类), 件.网址);
    // A signed video address lives about an hour: an expired one is not asked for.
    const bool 过期 = 签名已过期(件.网址);
    if (!过期 && 下载一个媒体文件(*端, 目录, 件.序号, 项, 件.帖时间, &身份)) return true;
    if (!媒体文件在(路径) && (过期 || 项.种类 != 媒体种类::图片) &&
        有记下的文件(uid, 件.mid, 件.序号, 记下文件状态::失败)) {
      // The post read again gives fresh addresses.
      bool 已删 = false;
      const std::optional<媒体项> 新项 = 重读媒体项(*端, 件, 已删);
      if (已停止()) return true;
      if (新项 && 下载一个媒体文件(*端, 目录, 件.序号, *新项, 件.帖时间, &身份)) return true;
      if (已删) {
        进度文件不存在({件.目录 + "/" + 件.文件名, 主机于(件.网址), 已不存在原因, 件.网址});
        记下文件({uid, 件.mid, 件.序号, 件.种类, 记下文件状态::已不存在, 件.目录, 件.文件名, 件.网址, 已不存在原因,
                  件.帖时间});
      }
    }
    if (媒体文件在(路径)) ++补下数;
  }
  return 已停止();
}
