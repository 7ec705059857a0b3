// What was saved, seen from the page: the counts of an account's folder, the gallery of its saved
// posts (看图) with the files served from the download tree, and the history of runs
// (下载记录). The gallery and the history are pages of their own that only read, so a reload
// never acts. Files are served only from below 下载图, only of the media types the download
// saves, by a relative path checked part by part and once more after links are resolved.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "core/core.h"
#include "download/download.h"
#include "page/internal.h"
#include "storage/storage.h"
#include "weibo/weibo.h"

namespace {

// The media types the download saves (weibo/answers.cpp chooses among them), with the type each
// is served as; nothing else of the tree is ever served.
const std::map<std::string, const char*, std::less<>> 媒体类型 = {
    {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"png", "image/png"},   {"gif", "image/gif"},
    {"webp", "image/webp"}, {"heic", "image/heic"}, {"bmp", "image/bmp"},   {"mov", "video/quicktime"},
    {"mp4", "video/mp4"},   {"m4v", "video/mp4"},   {"webm", "video/webm"},
};

std::string 小写(std::string 文) {
  for (char& c : 文)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return 文;
}

// The type a file name is served as, or null when it is no media file of the download.
const char* 媒体类型之(std::string_view 名) {
  const size_t 点 = 名.rfind('.');
  if (点 == std::string_view::npos) return nullptr;
  auto 项 = 媒体类型.find(小写(std::string(名.substr(点 + 1))));
  return 项 == 媒体类型.end() ? nullptr : 项->second;
}

bool 是视频(std::string_view 名) {
  const char* 类型 = 媒体类型之(名);
  return 类型 != nullptr && std::string_view(类型).starts_with("video/");
}

std::string 下载根目录() { return 全局->当前目录一路径文本 + "/下载图"; }

// The account's name as its record row holds it; false when the record has no row of the uid.
bool 记录中的名(const std::string& uid, std::string& 名) {
  行组 行 = 模具一一内嵌一数据库查询("SELECT `用户名列` FROM `已下载一表` WHERE `用户uid网址列` = ? LIMIT 1", {uid},
                                     全局->内嵌一已下载一数据库连接池.get());
  if (行.empty() || 行[0].empty()) return false;
  名 = 行[0][0];
  return true;
}

std::string 账号目录名(const std::string& 名, const std::string& uid) { return 安全目录名(名, uid); }

// A post folder's files that the gallery shows, in their running order ("2.jpg" before "10.jpg").
std::vector<std::string> 帖媒体(const std::string& 目录) {
  std::vector<std::string> 名们;
  for (std::string& 名 : 目录中的文件(目录))
    if (媒体类型之(名) != nullptr) 名们.push_back(std::move(名));
  std::sort(名们.begin(), 名们.end(), [](const std::string& 甲, const std::string& 乙) {
    return 甲.size() != 乙.size() ? 甲.size() < 乙.size() : 甲 < 乙;
  });
  return 名们;
}

// The post folders of an account, newest first: their names begin with the post's date.
std::vector<std::string> 帖目录们(const std::string& 账号目录) {
  std::vector<std::string> 目录们;
  for (std::string& 名 : 目录中的子目录(账号目录))
    if (名 != "无图") 目录们.push_back(std::move(名));
  std::sort(目录们.rbegin(), 目录们.rend());
  return 目录们;
}

// The first line of a post's text file with words in it, at most 80 characters.
std::string 首行(const std::string& 目录) {
  for (const std::string& 名 : 目录中的文件(目录)) {
    if (!名.ends_with(".txt")) continue;
    for (const std::string& 行 : 切分(读取文件头(目录 + "/" + 名, 4096), "\n")) {
      std::string 文 = 去空白(行);
      if (!文.empty()) return 前几个字符(文, 80);
    }
  }
  return "";
}

// The page's address of a file below 下载图.
std::string 文件地址(const std::string& 相对) { return "/wenjian?f=" + 百分号编码(相对); }

const char* const 页头格式 =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1\">\n<title>%s - Kelomi下载</title>\n<link rel=\"shortcut icon\" "
    "href=\"./app/82.png\" type=\"image/x-icon\">\n<style>\nbody {background-color: rgb(207, 197, 179); margin: 0 "
    "auto; max-width: 1100px; padding: 0 8px;}\na {color: rgb(0, 0, 170);}\n.Tie {margin: 16px 0; padding-bottom: "
    "12px; border-bottom: 2px solid rgb(99, 116, 116);}\n.Tu img, .Tu video {width: 160px; height: 160px; "
    "object-fit: cover; margin: 4px; vertical-align: top; background: rgb(230, 225, 215);}\n.L-WuKuang "
    "{background-color: rgb(207, 197, 179); color: rgb(40, 30, 187); font-size: 16px; border: none;}\n.BiaoGe "
    "{overflow-x: auto;}\ntable "
    "{border-collapse: collapse;} td, th {border: 1px solid rgb(99, 116, 116); padding: 4px 8px;}\n.HongZI {color: "
    "rgb(124, 18, 18); font-weight: bold;} .LuZi {color: rgb(0, 84, 50); font-weight: bold;}\n:focus-visible "
    "{outline: 3px solid rgb(11, 23, 18); outline-offset: 2px;}\n</style>\n</head>\n<body>\n<main>\n<p><a "
    "href=\"/\">返回Kelomi下载</a></p>\n<h1>%s</h1>\n";
const char* const 页尾 = "</main>\n</body>\n</html>\n";

std::string 页头(const std::string& 标题) {
  const std::string 题 = 页面文本(标题);
  return 填充格式(页头格式, {题, 题});
}

}  // namespace

账号存量 清点账号(const std::string& 名, const std::string& uid) {
  账号存量 量;
  const std::string 账号目录 = 下载根目录() + "/" + 账号目录名(名, uid);
  for (const std::string& 帖 : 帖目录们(账号目录)) {
    ++量.帖数;
    for (const std::string& 件 : 帖媒体(账号目录 + "/" + 帖)) {
      ++量.文件数;
      量.字节 += std::max<int64_t>(0, 文件大小(账号目录 + "/" + 帖 + "/" + 件));
    }
  }
  for (const std::string& 件 : 目录中的文件(账号目录 + "/无图"))
    if (件.ends_with(".txt")) ++量.帖数;
  return 量;
}

std::string 运行结果文本(const 运行记录& 运行) {
  switch (运行.结果) {
    case 运行结果::完成:
      return "完成";
    case 运行结果::已停止:
      return "已停止";
    case 运行结果::未完成:
      break;
  }
  // The end notice's first sentence is its short reason: "下载未完成：2页无法读取".
  const std::string 原因 = 运行.说明.substr(0, 运行.说明.find("。"));
  return 原因.starts_with("下载未完成") ? 原因 : "下载未完成";
}

std::string 看图网页(const std::string& uid, int64_t 页) {
  std::string 名;
  if (!是uid(uid) || !记录中的名(uid, 名)) return 页头("看图") + "<p>没有这个账号的下载记录。</p>\n" + 页尾;
  const std::string 目录名 = 账号目录名(名, uid), 账号目录 = 下载根目录() + "/" + 目录名;
  const std::vector<std::string> 帖们 = 帖目录们(账号目录);
  const int64_t 总页 = std::max<int64_t>(1, (static_cast<int64_t>(帖们.size()) + 每页帖数 - 1) / 每页帖数);
  页 = std::clamp<int64_t>(页, 1, 总页);
  std::string 文 = 页头("看图：" + 名);
  文 += "<p>共" + std::to_string(帖们.size()) + "条带图微博，第" + std::to_string(页) + "页/共" + std::to_string(总页) +
        "页（纯文字的微博在‘无图’目录）</p>\n";
  const std::string 翻页址 = "/kantu?uid=" + 百分号编码(uid) + "&amp;p=";
  std::string 翻页;
  if (页 > 1) 翻页 += "<a href=\"" + 翻页址 + std::to_string(页 - 1) + "\">上一页</a> ";
  if (页 < 总页) 翻页 += "<a href=\"" + 翻页址 + std::to_string(页 + 1) + "\">下一页</a>";
  if (!翻页.empty()) 翻页 = "<nav aria-label=\"翻页\">" + 翻页 + "</nav>\n";
  文 += 翻页;
  const size_t 起 = static_cast<size_t>((页 - 1) * 每页帖数);
  for (size_t i = 起; i < 帖们.size() && i < 起 + 每页帖数; ++i) {
    const std::string& 帖 = 帖们[i];
    const std::string 帖目录 = 账号目录 + "/" + 帖;
    const std::string 日期 = 帖.substr(0, 帖.find(' '));
    文 += "<section class=\"Tie\">\n<h2>" + 页面文本(日期) + "</h2>\n<p>" + 页面文本(首行(帖目录)) + "</p>\n";
    文 += "<form action=\"/\" method=\"get\"><input type=\"hidden\" name=\"YeMa\" value=\"" + std::to_string(页) +
          "\"><input class=\"L-WuKuang\" type=\"submit\" name=\"" + 帖目录键(uid, 帖) +
          "\" value=\"打开目录\"></form>\n<div class=\"Tu\">";
    for (const std::string& 件 : 帖媒体(帖目录)) {
      const std::string 址 = 页面文本(文件地址(目录名 + "/" + 帖 + "/" + 件));
      const std::string 说 = 页面文本(日期 + " " + 件);
      // A clip's link is named by its own label: a video gives a link no name.
      文 += 是视频(件) ? "<a href=\"" + 址 + "\" target=\"_blank\" aria-label=\"" + 说 + "\"><video src=\"" + 址 +
                             "\" preload=\"metadata\" muted></video></a>"
                       : "<a href=\"" + 址 + "\" target=\"_blank\"><img src=\"" + 址 + "\" loading=\"lazy\" alt=\"" +
                             说 + "\"></a>";
    }
    文 += "</div>\n</section>\n";
  }
  return 文 + 翻页 + 页尾;
}

std::string 下载记录网页() {
  std::string 文 = 页头("下载记录");
  const std::vector<运行记录> 运行们 = 最近运行(最多记录条数);
  if (运行们.empty()) return 文 + "<p>还没有下载记录。</p>\n" + 页尾;
  文 += "<p>最近" + std::to_string(运行们.size()) +
        "次下载</p>\n<div class=\"BiaoGe\" tabindex=\"0\" role=\"region\" "
        "aria-label=\"下载记录\">\n<table>\n<thead><tr><th>账号</th><th>开始</th><th>结束</th><th>结果</"
        "th><th>新存微博</th><th>新存"
        "文件</th><th>失败</th><th>已不存在</th></tr></thead>\n<tbody>\n";
  for (const 运行记录& 运行 : 运行们) {
    const char* 类 = 运行.结果 == 运行结果::完成 ? "LuZi" : 运行.结果 == 运行结果::未完成 ? "HongZI" : "";
    文 += "<tr><td>" + 页面文本(运行.名) + "</td><td>" + 本地时间文本(运行.开始秒, "%Y-%m-%d %H:%M") + "</td><td>" +
          本地时间文本(运行.结束秒, "%Y-%m-%d %H:%M") + "</td><td class=\"" + 类 + "\">" +
          页面文本(运行结果文本(运行)) + "</td><td>" + std::to_string(运行.新存帖数) + "</td><td>" +
          std::to_string(运行.新存文件数) + "</td><td>" + std::to_string(运行.失败文件数) + "</td><td>" +
          std::to_string(运行.不存在文件数) + "</td></tr>\n";
  }
  return 文 + "</tbody>\n</table>\n</div>\n" + 页尾;
}

std::string 可送文件(std::string_view 相对, const char*& 类型) {
  类型 = nullptr;
  if (相对.empty() || 相对.front() == '/') return "";
  for (const std::string& 段 : 切分(相对, "/")) {
    if (段.empty() || 段 == "." || 段 == ".." || 段.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
      return "";
  }
  类型 = 媒体类型之(相对);
  if (类型 == nullptr) return "";
  // Links resolved, the file must still lie below 下载图, and be an ordinary file.
  std::error_code 错;
  const std::filesystem::path 根 = std::filesystem::canonical(路径对象(下载根目录()), 错);
  if (错) return "";
  const std::filesystem::path 实 = std::filesystem::canonical(路径对象(下载根目录() + "/" + std::string(相对)), 错);
  if (错 || !std::filesystem::is_regular_file(实, 错)) return "";
  const std::filesystem::path 内 = 实.lexically_relative(根);
  if (内.empty() || *内.begin() == "..") return "";
  if (!媒体类型之(路径文本(实))) return "";  // a link may name a file of another type
  return 路径文本(实);
}

bool 打开帖目录(const std::string& uid, const std::string& 帖) {
  std::string 名;
  if (!是uid(uid) || !记录中的名(uid, 名)) return false;
  if (帖.empty() || 帖 == "." || 帖 == ".." || 帖.find_first_of("/\\") != std::string::npos) return false;
  const std::string 目录 = 下载根目录() + "/" + 账号目录名(名, uid) + "/" + 帖;
  if (!是目录(目录)) return false;
  模具一一资源管理器打开文件(目录);
  return true;
}
