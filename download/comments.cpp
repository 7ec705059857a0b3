// Comments: a post's hot comments, read through the one pager from the site's list (falling back
// on the mobile one), saved as a text file beside the post's text and their pictures numbered
// beside its media.
//
// DESIGN. The comment file "<date> <short title> 评论.txt" stands beside the post's text file and
// is written only once its list was read, so a post whose file is there is never asked again,
// and one whose reading failed is asked again by the next walk that meets it. A list the service
// shows to logged-in users only is no failure: the post is counted for the end notice, and the
// posts after it in the same task are not asked (the answer would be the same). Pictures are
// numbered in the order the comments are listed, a reply's after its comment's, and fetched with
// the rules of the post's media.
#include <string>
#include <vector>

#include "core/core.h"
#include "download/internal.h"
#include "weibo/weibo.h"

namespace {

// Reads a post's comments through one of its lists into 评论们, up to the cap; the walk's ending.
遍历结局 读评论列表(bool 桌面, const 微博& 博, const std::string& 作者uid, const std::string& 用户名,
                    std::vector<评论>& 评论们, 遍历结果& 结果) {
  const size_t 上限 = static_cast<size_t>(设置().评论上限一整数);
  分页列表 列表;
  列表.路线 = "评论";
  列表.报进度 = false;
  列表.网址 = [&](int64_t, const std::string& 续读号) {
    return 桌面 ? 评论网址(博.mid, 作者uid, 博.公告标志, 续读号) : 移动评论网址(博.mid, 续读号);
  };
  列表.读页 = [&](客户端& 端, const std::string& 网址, const 页要求&) {
    页所得 得;
    if (网址.empty()) {
      得.判定 = {回答::暂时失败, "地址无法使用"};
      return 得;
    }
    网页回应 回应 = 客户端获取(端, 网址);
    得.判定 = 判定网页回答(回应, 网页种类::列表页);
    if (得.判定.种 != 回答::成功) return 得;
    评论页 页 = 解析评论页(模具一一网页正文解码(std::move(回应.正文)));
    if (!页.可读) {
      得.判定 = {回答::暂时失败, "评论无法读取"};
      return 得;
    }
    for (评论& 评 : 页.评论列表)
      if (评论们.size() < 上限) 评论们.push_back(std::move(评));
    得.空 = 页.评论列表.empty();
    得.续读号 = 页.续读号;
    得.末 = 评论们.size() >= 上限;
    return 得;
  };
  return 走分页(列表, {}, 结果, 用户名);
}

bool 是拒绝(遍历结局 结局) { return 结局 == 遍历结局::登录墙 || 结局 == 遍历结局::游客被拒; }

// The comment file of a post: its text file's name with " 评论" before ".txt".
std::string 评论文件路径(const std::string& 文本路径) { return 文本路径.substr(0, 文本路径.size() - 4) + " 评论.txt"; }

// One line of a comment: "名字（YYYY-MM-DD HH:MM）：正文  赞N".
std::string 评论行(const 评论& 评) {
  std::string 行 = 评.用户名;
  if (!评.时间.empty()) 行 += "（" + 评.时间 + "）";
  return 行 + "：" + 全部替换(评.正文, "\n", "\r\n") + "  赞" + std::to_string(评.赞);
}

// The comment file: one comment a paragraph, each reply on a line of its own below it.
std::string 评论文本(const std::vector<评论>& 评论们) {
  std::string 文;
  for (const 评论& 评 : 评论们) {
    if (!文.empty()) 文 += "\r\n\r\n";
    文 += 评论行(评);
    for (const 评论& 答 : 评.回复) 文 += "\r\n\u3000\u3000↳ " + 评论行(答);
  }
  return 文;
}

}  // namespace

std::string 评论图片名(const std::string& 文本路径, bool 有目录, int64_t 号, const 媒体项& 项) {
  const std::string 名 = "评论" + std::to_string(号) + "." + 项.扩展名;
  if (有目录) return 名;
  const std::string 主干 = 文本路径.substr(文本路径.rfind('/') + 1);
  return 主干.substr(0, 主干.size() - 4) + " " + 名;
}

评论结局 保存微博评论(const 微博& 博, const std::string& 作者uid, const std::string& 文本路径, bool 有目录,
                      客户端& 传入客户端, const std::string& 用户名, std::vector<评论>& 评论们) {
  评论们.clear();
  const std::string 路径 = 评论文件路径(文本路径);
  if (博.资料.评论数 == "0" || 设置().评论上限一整数 <= 0 || 路径存在(路径)) return 评论结局::无须;
  if (进度评论要登录帖数() > 0) {  // refused before in this task: the answer would be the same
    进度评论要登录();
    return 评论结局::要登录;
  }
  遍历结果 结果;
  遍历结局 结局 = 读评论列表(true, 博, 作者uid, 用户名, 评论们, 结果);
  if (结局 != 遍历结局::读完 && 结局 != 遍历结局::页数超限 && 结局 != 遍历结局::停止) {
    日志("评论无法从网页版读取，改用手机版 ：", 博.bid, 结果.原因);
    评论们.clear();
    结果 = 遍历结果{};
    结局 = 读评论列表(false, 博, 作者uid, 用户名, 评论们, 结果);
  }
  if (结局 == 遍历结局::停止) return 评论结局::停止;
  if (是拒绝(结局)) {
    日志("评论需要登录 ：", 博.bid);
    进度评论要登录();
    return 评论结局::要登录;
  }
  const std::string 目录 = 文本路径.substr(0, 文本路径.rfind('/'));
  const std::string 位置 = 目录.substr(目录.rfind('/') + 1) + "/" + 路径.substr(路径.rfind('/') + 1);
  if (结局 != 遍历结局::读完 && 结局 != 遍历结局::页数超限) {
    进度文件失败({位置, 设置主机名(设置().站点主机一文本), 结果.原因.empty() ? "评论无法读取" : 结果.原因, ""});
    评论们.clear();
    return 评论结局::失败;
  }
  // The pictures first: the file says the comments are saved, pictures and all; while one is
  // missing the file is not written, and the next walk reads the list again.
  const int64_t 时间 = 文件时间(博), 之前失败 = 进度失败文件数();
  int64_t 号 = 0;
  auto 取图 = [&](const 评论& 评) {
    if (评.图片.empty()) return false;
    const 媒体项 项 = 读媒体地址(媒体种类::图片, 评.图片);
    return 下载命名文件(目录, 评论图片名(文本路径, 有目录, ++号, 项), 项, 传入客户端, 时间);
  };
  for (const 评论& 评 : 评论们) {
    if (取图(评)) return 评论结局::停止;
    for (const 评论& 答 : 评.回复)
      if (取图(答)) return 评论结局::停止;
  }
  if (进度失败文件数() > 之前失败) return 评论结局::失败;
  if (!模具一一文件保存(路径, 评论文本(评论们), 时间)) {
    进度文件失败({位置, "", "写入失败", ""});
    return 评论结局::失败;
  }
  return 评论结局::已存;
}
