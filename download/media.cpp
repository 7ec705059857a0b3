// Media saving: a post's text file and its numbered media files inside its post folder.
//
// DESIGN. Everything here runs on the download task's thread, one file at a time. A media
// address gets its running number whether or not it is fetched, so the numbers always follow
// the order of the addresses. A file under its media name (1.jpg, 2.mov, ...) holding more than
// 2 bytes counts as present and is never asked for again; so a body is streamed into a hidden
// temporary file beside it (".1.jpg.part") and renamed into place only when the whole body
// arrived with a 2xx status. A broken transfer or an error answer leaves nothing under the
// media name, and the next update fetches it again. Bodies go straight to disk, never into
// memory whole.
//
// Pacing: after every answer received, whatever its status or completeness, the task pauses
// (bytes received ÷ 文件等待时间速度一整数 + 1) seconds through the sleep seam; then it tests the
// stop flag and returns when it holds "停止". A request that got no answer costs no pause.
// The stop flag also ends a transfer under way within about a second (the client's progress
// callback): that file is dropped like any broken one and the task returns at once.
#include <atomic>

#include "core/core.h"
#include "download/download.h"
#include "weibo/weibo.h"

namespace {

// Detail pages that could not be read, since the task last took the count.
std::atomic<int64_t> 多图页失败数{0};

// A file counts as present when it exists and holds more than 2 bytes.
bool 文件已存在(const std::string& 路径) { return 文件大小(路径) > 2; }

bool 包含(const std::string& 文本, const std::string& 词) { return 文本.find(词) != std::string::npos; }

// The pause after an answer of this many bytes, in milliseconds.
int64_t 文件等待毫秒(int64_t 字节数) {
  int64_t 速度 = 全局->文件等待时间速度一整数;
  // The rate is set once at start-up and is never 0; a record left unset paces by the minimum.
  int64_t 整秒 = 速度 > 0 ? 字节数 / 速度 : 0;
  return (整秒 + 1) * 1000;
}

// Downloads one media address as file number 序号 of the folder, unless it is present already.
// Returns true when the stop flag asks the caller to return now.
bool 下载一个媒体文件(客户端& 传入客户端, const std::string& 目录, int64_t 序号, const std::string& 网址) {
  // An extension holding a path separator would put the file outside its folder, and a server
  // other than the service's could be anything, this program's own page included: passed over.
  if (!媒体扩展名安全(网址) || !媒体主机可信(网址)) return false;
  std::string 扩展名 = 网址.substr(网址.rfind('.') + 1);
  std::string 文件名 = std::to_string(序号) + "." + 扩展名;
  std::string 文件路径 = 目录 + "/" + 文件名;
  if (文件已存在(文件路径)) return false;

  std::string 临时路径 = 目录 + "/." + 文件名 + ".part";
  文件回应 回应 = 客户端下载到文件(传入客户端, 网址, 临时路径);
  bool 完整 = 回应.已发送 && 回应.读完 && 回应.状态码 >= 200 && 回应.状态码 <= 299;
  if (!完整 || !改名替换(临时路径, 文件路径)) 删除文件(临时路径);
  if (!回应.已发送) return false;  // no answer: no pause, no retry
  if (取文本(&记录::停止下载一文本) == "停止") return true;  // a stop ended the transfer: no pause either

  睡眠毫秒(文件等待毫秒(回应.字节数));
  return 取文本(&记录::停止下载一文本) == "停止";
}

}  // namespace

int64_t 模具一一保存微博文(const std::string& 传入日期微博文一目录文本, const std::string& 传入微博文一文本, const std::string& 传入日期一文本,
                          const std::string& 传入内容页字母域名一文本, const std::string& 传入纯字母域名一文本) {
  if (!路径存在(传入日期微博文一目录文本)) 创建目录(传入日期微博文一目录文本);
  std::string 短标题 = 模具一一过滤不能新建目录名的字符(前几个字符(传入微博文一文本, 8));
  if (短标题.empty()) 短标题 = 传入纯字母域名一文本;
  // The date and the bid come from the service too: the whole name passes the filter, so
  // that neither can put a path separator into it.
  std::string 文件名 = 模具一一过滤不能新建目录名的字符(传入日期一文本 + " " + 短标题);
  std::string 文件路径 = 传入日期微博文一目录文本 + "/" + 文件名 + ".txt";
  if (文件已存在(文件路径)) return 1;
  模具一一文件保存(文件路径, 传入微博文一文本 + "\r\n" + 传入内容页字母域名一文本);
  return 0;
}

void 模具一一下载图片与视频(const std::string& 传入下载文件目录一路径文本, const std::vector<std::string>& 传入图片短视频网址一列表,
                           客户端& 传入客户端) {
  if (!路径存在(传入下载文件目录一路径文本)) 创建目录(传入下载文件目录一路径文本);
  int64_t 序号 = 0;
  for (const std::string& 网址 : 传入图片短视频网址一列表) {
    ++序号;  // every address takes its number, also one passed over or failing
    if (下载一个媒体文件(传入客户端, 传入下载文件目录一路径文本, 序号, 网址)) return;
  }
}

void 模具一一客户端访问多图内容页并下载(const std::string& 传入多图内容页网址一文本, const std::string& 传入下载文件目录一路径文本) {
  std::string 用户代理 = 模具一一电脑端随机浏览器();
  客户端指针 页客户端 = 新建客户端();
  if (!页客户端) return;
  随停止中断(*页客户端);
  网页回应 回应 = 客户端获取(*页客户端, 传入多图内容页网址一文本, 用户代理);
  if (!回应.已发送 || !回应.读完 || 回应.拒绝 != 拒绝种类::无) 多图页失败数.fetch_add(1);
  if (!回应.已发送) return;
  // The detail page writes its JSON pretty-printed: a blank follows each colon.
  std::string 文本 = 全部替换(模具一一网页正文解码(std::move(回应.正文)), "\"videoSrc\": \"", "\"url\": \"");
  if (!包含(文本, "\"url\": \"")) return;
  std::vector<std::string> 片段列表 = 切分(全部替换(std::move(文本), "\\", ""), "\"url\": \"");
  int64_t 序号 = 0;
  for (size_t i = 1; i < 片段列表.size(); ++i) {
    if (!是媒体地址片段(片段列表[i])) continue;  // no number for a piece that is not media
    ++序号;
    std::string 网址 = 片段列表[i].substr(0, 片段列表[i].find('"'));
    if (下载一个媒体文件(*页客户端, 传入下载文件目录一路径文本, 序号, 网址)) return;
  }
}

int64_t 取走多图页失败数() { return 多图页失败数.exchange(0); }
