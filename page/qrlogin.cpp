// The page's side of the login by QR code: the code drawn as SVG by the program itself, the
// words of each step of a login for the progress poll, and the line under the cookie field.
#include <qrencode.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "page/internal.h"

namespace {

// A module's side in pixels, and the light margin around the code in modules: at 100% zoom a
// phone reads it from the screen.
constexpr int 模块像素 = 5;
constexpr int 留白模块 = 4;
constexpr int64_t 提前提醒秒 = 3 * 86400;

std::string 日期(int64_t 秒) { return 本地时间文本(秒, "%Y-%m-%d"); }

}  // namespace

std::string 二维码SVG(std::string_view 内容) {
  if (内容.empty()) return "";
  const std::string 文本(内容);
  std::unique_ptr<QRcode, void (*)(QRcode*)> 码(QRcode_encodeString8bit(文本.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!码 || 码->width <= 0) return "";
  const int 宽 = 码->width;
  const int 全宽 = (宽 + 2 * 留白模块) * 模块像素;
  // One path of unit squares in module coordinates, scaled to the picture: a dark run of a row
  // is one rectangle.
  std::string 路径;
  for (int 行 = 0; 行 < 宽; ++行) {
    for (int 列 = 0; 列 < 宽;) {
      if ((码->data[行 * 宽 + 列] & 1) == 0) {
        ++列;
        continue;
      }
      int 止 = 列;
      while (止 < 宽 && (码->data[行 * 宽 + 止] & 1) != 0) ++止;
      路径 += "M" + std::to_string(列 + 留白模块) + " " + std::to_string(行 + 留白模块) + "h" +
              std::to_string(止 - 列) + "v1h-" + std::to_string(止 - 列) + "z";
      列 = 止;
    }
  }
  const std::string 边 = std::to_string(全宽), 格 = std::to_string(宽 + 2 * 留白模块);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + 边 + "\" height=\"" + 边 + "\" viewBox=\"0 0 " + 格 +
         " " + 格 +
         "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/><path fill=\"#000\" "
         "d=\"" +
         路径 + "\"/></svg>";
}

namespace {
std::atomic<int64_t> 上次复查秒{0};
std::atomic<bool> 复查中{false};
}  // namespace

void 需要时复查登录(int64_t 最长秒) {
  const int64_t 现在 = 当前秒时间();
  if (!有登录Cookie() || 现在 - 上次复查秒.load() < 最长秒 || 复查中.exchange(true)) return;
  上次复查秒 = 现在;
  try {
    std::thread([] {
      检查登录Cookie();
      复查中 = false;
    }).detach();
  } catch (const std::system_error&) {
    复查中 = false;
  }
}

登录行 取登录行() {
  const 登录概况 况 = 取登录概况();
  const std::string 有效至 = 况.到期秒 > 0 ? "（有效至 " + 日期(况.到期秒) + "）" : "";
  const std::string 是谁 = 况.名称.empty() ? "已登录" : "已登录：" + 况.名称;
  switch (况.状态) {
    case 登录状态::失效:
      return {况.名称.empty() ? "登录Cookie已失效，请重新粘贴" : "登录已失效，请重新扫码", "HongZI"};
    case 登录状态::有效:
    case 登录状态::未查:
      // A login not checked yet is shown only when a QR-code login left its account and date.
      if (况.状态 == 登录状态::未查 && 况.名称.empty()) return {};
      if (况.到期秒 > 0 && 况.到期秒 - 当前秒时间() <= 提前提醒秒)
        return {"登录将于 " + 日期(况.到期秒) + " 过期，请重新扫码", "HuangZI"};
      return {是谁 + 有效至, "DengLu"};
    default:
      return {};
  }
}

std::string 登录状态HTML() {
  const 登录行 行 = 取登录行();
  return "<span id=\"DengLuZhuangTai\" role=\"status\"" + (行.类.empty() ? "" : " class=\"" + 行.类 + "\"") + ">" +
         页面文本(行.文本) + "</span>";
}

扫码文字 扫码说明(const 扫码状况& 况) {
  switch (况.阶段) {
    case 扫码阶段::取码中:
      return {"正在向微博要二维码……", "DengLu", false};
    case 扫码阶段::待扫:
      return {"请用微博App扫描二维码", "DengLu", false};
    case 扫码阶段::已扫:
      return {"已扫码，请在手机上确认", "LuZi", false};
    case 扫码阶段::登录中:
      return {"已确认，正在登录……", "LuZi", false};
    case 扫码阶段::已登录:
      return {"登录成功", "LuZi", false};
    case 扫码阶段::已过期:
      return {"二维码已过期", "HongZI", true};
    case 扫码阶段::失败:
      switch (况.失败) {
        case 扫码失败::没有二维码:
          return {"登录失败：微博没有给出二维码（" + 况.返回码 + "）", "HongZI", true};
        case 扫码失败::跳转不对:
          return {"登录失败：跳转去处不是微博的地址", "HongZI", true};
        case 扫码失败::连不上:
          return {"登录失败：连不上微博，请稍后再试", "HongZI", true};
        case 扫码失败::记录损坏:
          return {"登录失败：下载图/已下载库.db 无法写入，可能已损坏", "HongZI", true};
        default:
          return {"登录失败：微博没有接受这次登录，请再扫一次", "HongZI", true};
      }
    default:
      return {};
  }
}

std::string 扫码JSON() {
  const 扫码状况 况 = 看扫码状况();
  const 扫码文字 字 = 扫码说明(况);
  const 登录行 行 = 取登录行();
  return "{\"serial\":" + std::to_string(况.序号) + ",\"code\":" + (况.二维码内容.empty() ? "false" : "true") +
         ",\"text\":" + JSON文本(字.文本) + ",\"cls\":" + JSON文本(字.类) +
         ",\"again\":" + (字.再来 ? "true" : "false") +
         ",\"done\":" + (况.阶段 == 扫码阶段::已登录 ? "true" : "false") + ",\"line\":" + JSON文本(行.文本) +
         ",\"lineCls\":" + JSON文本(行.类) + "}";
}

std::string 扫码框HTML() {
  const 扫码状况 况 = 看扫码状况();
  if (况.阶段 == 扫码阶段::无) return "<div id=\"SaoMa\" hidden></div>";
  const 扫码文字 字 = 扫码说明(况);
  const std::string 图 = 况.二维码内容.empty() ? "" : "/erweima.svg?n=" + std::to_string(况.序号);
  return "<div id=\"SaoMa\" data-serial=\"" + std::to_string(况.序号) + "\"><img id=\"ErWeiMa\" alt=\"登录二维码\"" +
         (图.empty() ? " hidden" : " src=\"" + 图 + "\"") + "><p id=\"SaoMaZhuangTai\" role=\"status\"" +
         (字.类.empty() ? "" : " class=\"" + 字.类 + "\"") + ">" + 页面文本(字.文本) +
         "</p><input class=\"L-WuKuang\" type=\"submit\" id=\"SaoMaZaiLai\" name=\"SaoMaDengLu\" "
         "value=\"换一个二维码\"" +
         (字.再来 ? "" : " hidden") + "></div>";
}
