// The notices at the top of the page: the download notice that the download task shows,
// and the library-update notice, built once at start-up from the update-link list and the
// age of the installed library file (older files offer more links to newer editions).
#include "core/core.h"
#include "page/page.h"
#include "storage/storage.h"

namespace {

const char* const 下载通知格式 =
    "  <h4 class=\"%s\">&nbsp;&nbsp;&nbsp;&nbsp;%s<br />\n        <form  action=\"替换本页网址\" method=\"get\"> \n"
    "                图片保存在程序目录下：‘下载图’/%s \n            <input class=\"L-WuKuang\" "
    "value=\"&nbsp;打开目录&nbsp;\" "
    "name=\"KaiMuLu&%s\" type=\"submit\"  />\n            </form>\u200b\u200b\u200b\n\t\t</h4>";

const char* const 原一上部A通知一文本 = "<p>收录最新美女校草的[Kelomi库]：<br />\n\t替换多更新网址</p>";

}  // namespace

std::string 模具一一返回下载图一上部通知源码(const std::string& 传入成功或警告一文本, const std::string& 传入进度一文本,
                                             const std::string& 传入微博用户名一文本) {
  const std::string 类 = 传入成功或警告一文本 == "成功" ? "LuZi" : "HongZI";
  // The name comes from the service (through the form key): it goes in as text, in the line
  // and in the button's key alike; the browser hands the key back unescaped.
  const std::string 名 = HTML转义(传入微博用户名一文本);
  return 填充格式(下载通知格式, {类, 传入进度一文本, 名, 名});
}

int64_t A2模具一一检测程序文件的修改时间(const std::string& 传入当前运行程序一路径文本) {
  const std::string 路径 = 全局->当前目录一路径文本 + "/Kelomi库.db";
  int64_t 修改 = 0;
  if (!修改秒时间(路径, 修改)) {
    日志(路径, "文件不存在，返回");
    return 0;
  }
  const int64_t 现在 = 当前秒时间(), 时差 = 现在 - 修改, D = 全局->全天秒数一整数;
  if (传入当前运行程序一路径文本.find("吾爱") != std::string::npos) {
    if (现在 < 全局->禁绝秒时间一整数) {
      日志("程序路径包含吾爱，并且 当前秒时间 少于 禁绝秒时间一整数 ，不用展示通知");
      return 0;
    }
    if (时差 < 5 * D) {
      日志("程序路径包含吾爱，并且时间少于 5天，不用展示通知");
      return 0;
    }
  }
  struct 档 {
    int64_t 天;
    const char* 日志文本;
    int64_t 条数;
  } 表[] = {
      {5, "Kelomi库 时间少于 5天，不用展示通知", 0},
      {15, "Kelomi库 时间大于5天， 少于 15天，展示通知 1条", 1},
      {25, "Kelomi库 时间大于15天，少于 25 天，展示通知 2条", 2},
      {35, "Kelomi库 时间大于25天，少于 35 天，展示通知 3条", 3},
  };
  for (const 档& 行 : 表) {
    if (时差 < 行.天 * D) {
      日志(行.日志文本);
      return 行.条数;
    }
  }
  日志("Kelomi库 时间超过 一 月，展示通知 20条");
  return 20;
}

std::string 组装更新网址(const std::string& 列表, int64_t N) {
  std::string 链接;
  std::vector<std::string> 部分 = 切分(列表 + "|", "|");
  for (size_t 位 = 0; 位 < 部分.size(); ++位) {
    const std::string& 项 = 部分[位];
    if (项.size() <= 4) continue;
    if (static_cast<int64_t>(位) >= N) break;
    std::string 网址 = 项, 密码;
    if (项.find("密码:") != std::string::npos) {
      std::vector<std::string> 片 = 切分(项, "密码:");
      网址 = 片[0];
      密码 = "(密码:" + 片[1] + ")";
    }
    链接 += "<a target=\"_blank\" href=\"" + 去空白(网址) + "\">更新下载" + 密码 + "</a>&nbsp;";
  }
  return 全部替换(原一上部A通知一文本, "替换多更新网址", 链接);
}

std::string A2模具一一展示通知在网页(const std::string& 传入当前运行程序一路径文本) {
  std::string 列表 = A2模具一一查询数据库的总更新网址();
  int64_t N = A2模具一一检测程序文件的修改时间(传入当前运行程序一路径文本);
  if (N == 0) return "";
  return 组装更新网址(列表, N);
}
