// Login by QR code: the person scans a code on the page with the service's phone app and
// confirms there; the program then holds the login cookies of both sites.
//
//   1. GET https://<sign-in host>/sso/signin?entry=miniblog&source=miniblog&disp=popup&url=
//      <site>: it sets the X-CSRF-TOKEN cookie, which later requests repeat as a header.
//   2. GET .../sso/v2/qrcode/image?entry=miniblog&size=180: the code's id (qrid) and a picture
//      address whose "data" field is what the code says; the page draws the code from that,
//      so no picture is fetched from the service.
//   3. GET .../sso/v2/qrcode/check?...&qrid=<qrid> every two seconds: 50114001 not scanned,
//      50114002 scanned and waiting for the phone, 20000000 confirmed (with data.url), any
//      other code expired; so is a code after 240 seconds.
//   4. data.url is followed hop by hop (the sign-in host, the login host, the mobile sign-in
//      host, back to the site), at most ten, each over https to a host of the service's
//      domains on its port; any other hop ends the login and nothing of it is kept. What the
//      hops set is kept with each cookie's domain (登录暂存).
//   5. The mobile host's api/config says whether those cookies log in (the site's get_config
//      is asked too where the site got cookies, and renews them; the mobile host's answer
//      decides). On yes the account's screen name is read once and the login is stored.
//
// DESIGN. One thread does the logins, started with the first and joined at exit. A second
// start while one runs makes the running one give up (its transfers end within a second) and
// begins anew. The page asks how the login fares through its progress poll; when no page has
// asked for a minute (the page was closed), the login stops polling. Its state is data
// (扫码状况), never text: the page words it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

using 时钟 = std::chrono::steady_clock;

constexpr int 最多跳数 = 10;
const char* const 成功码 = "20000000";

struct 扫码机 {
  std::mutex 锁;  // guards everything but the atomics
  std::condition_variable 变;
  std::thread 线程;
  扫码状况 况;
  时钟::time_point 上次被问 = 时钟::now();
  扫码时限 时限{2000, 240, 60};
  std::atomic<int64_t> 要的序号{0};  // the login last asked for
  std::atomic<int64_t> 在办序号{0};  // the login the thread runs
  std::atomic<bool> 退出{false};

  ~扫码机() { 停(); }
  void 停() {
    {
      std::lock_guard<std::mutex> 守(锁);
      退出 = true;
    }
    变.notify_all();
    if (线程.joinable()) 线程.join();
  }
};

扫码机& 机() {
  static 扫码机 实例;
  return 实例;
}

// True when the running login is to give up: a newer one was asked for, or the program ends.
bool 已作废() {
  扫码机& 机器 = 机();
  return 机器.退出.load() || 机器.要的序号.load() != 机器.在办序号.load();
}

// Sets the state of login 序号, unless a newer one replaced it.
void 设状况(int64_t 序号, 扫码阶段 阶段, 扫码失败 失败 = 扫码失败::无, std::string 返回码 = "") {
  扫码机& 机器 = 机();
  std::lock_guard<std::mutex> 守(机器.锁);
  if (机器.况.序号 != 序号) return;
  机器.况.阶段 = 阶段;
  机器.况.失败 = 失败;
  机器.况.返回码 = std::move(返回码);
  if (阶段 != 扫码阶段::待扫 && 阶段 != 扫码阶段::已扫) 机器.况.二维码内容.clear();
}

// Waits the poll's interval; false when the login is to end instead (given up, expired, or
// no page asks about it any more).
bool 等下一次(时钟::time_point 码到期) {
  扫码机& 机器 = 机();
  std::unique_lock<std::mutex> 守(机器.锁);
  const auto 到 = 时钟::now() + std::chrono::milliseconds(机器.时限.轮询毫秒);
  机器.变.wait_until(守, 到, [] { return 已作废(); });
  if (已作废()) return false;
  return 时钟::now() < 码到期 && 时钟::now() - 机器.上次被问 < std::chrono::seconds(机器.时限.无人问秒);
}

// A client of the login: it gives up with the login.
客户端指针 登录客户端() {
  客户端指针 端 = 新建客户端();
  随条件中断(*端, 已作废);
  return 端;
}

// Follows a confirmed login's hops; false when one leads elsewhere or gets no answer.
扫码失败 走跳转(std::string 网址) {
  客户端指针 端 = 登录客户端();
  for (int 跳 = 0; 跳 < 最多跳数; ++跳) {
    网址各部 址;
    if (!拆分网址(网址, 址) || !是登录跳转地址(址)) {
      日志("登录的跳转去处不是微博的地址，已放弃这次登录");
      return 扫码失败::跳转不对;
    }
    网页回应 回应 = 客户端获取一跳(*端, 网址);
    if (!回应.已发送) return 扫码失败::连不上;
    if (回应.跳转去向.empty()) return 扫码失败::无;
    网址 = std::move(回应.跳转去向);
  }
  return 扫码失败::跳转不对;  // a chain this long goes nowhere the service means
}

// Asks whether the cookies of the login log in; the account's uid, or "" when they do not.
// A check that got no answer says so in 连不上.
std::string 查登录账号(bool& 连不上) {
  连不上 = false;
  客户端指针 端 = 登录客户端();
  // The site's own check renews its cookies; the mobile host's decides.
  const std::string 站点 = "https://" + 设置().站点主机一文本 + "/";
  if (带登录Cookie(站点)) {
    std::string 站点uid;
    网页回应 站 = 客户端获取(*端, 站点 + "ajax/config/get_config");
    if (站.状态码 == 200 && 解析站点配置(模具一一网页正文解码(std::move(站.正文)), 站点uid) && 站点uid.empty())
      日志("网页版没有认出这次登录，以手机版的回答为准");
  }
  网页回应 回应 = 客户端获取一次(*端, 登录配置网址());
  bool 已登录 = false;
  std::string uid;
  if (!回应.已发送 || 回应.状态码 != 200) {
    连不上 = !回应.已发送;
    return "";
  }
  if (!解析登录配置(模具一一网页正文解码(std::move(回应.正文)), 已登录, &uid) || !已登录) return "";
  return 是uid(uid) ? uid : "";
}

// The screen name of the account, read once; "" when it cannot be told.
std::string 账号名(const std::string& uid) {
  客户端指针 端 = 登录客户端();
  网页回应 回应 = 客户端获取一次(*端, 资料网址(uid));
  用户资料 资料;
  if (回应.状态码 != 200 || !解析用户资料(模具一一网页正文解码(std::move(回应.正文)), 资料)) return "";
  return 资料.名;
}

// One login, from the sign-in page to the stored cookies (or its end another way).
void 一次登录(int64_t 序号) {
  登录暂存 暂存;  // nothing of the attempt is kept unless the service accepts it
  const std::string 通行证 = "https://" + 设置().通行证主机一文本;
  const std::string 站点 = "https://" + 设置().站点主机一文本 + "/";
  const std::string 登录页 = 通行证 + "/sso/signin?entry=miniblog&source=miniblog&disp=popup&url=" + 百分号编码(站点);
  客户端指针 端 = 登录客户端();
  客户端获取一次(*端, 登录页);
  if (已作废()) return;
  const std::string 令牌 = 请求Cookie值(通行证 + "/sso/v2/qrcode/image", "X-CSRF-TOKEN");
  if (!令牌.empty()) 加请求头(*端, "x-csrf-token: " + 令牌);
  加请求头(*端, "X-Requested-With: XMLHttpRequest");
  加请求头(*端, "Referer: " + 登录页);

  网页回应 图 = 客户端获取一次(*端, 通行证 + "/sso/v2/qrcode/image?entry=miniblog&size=180");
  if (已作废()) return;
  扫码回答 答;
  const bool 读懂 = 图.状态码 == 200 && 解析扫码图(模具一一网页正文解码(std::move(图.正文)), 答);
  if (!图.已发送) return 设状况(序号, 扫码阶段::失败, 扫码失败::连不上);
  if (!读懂 || 答.返回码 != 成功码 || 答.qrid.empty() || 答.扫码地址.empty() || 答.扫码地址.size() > 1000) {
    日志("微博没有给出二维码 ：", 答.返回码);
    return 设状况(序号, 扫码阶段::失败, 扫码失败::没有二维码, 读懂 ? 答.返回码 : std::to_string(图.状态码));
  }
  扫码机& 机器 = 机();
  时钟::time_point 码到期;
  {
    std::lock_guard<std::mutex> 守(机器.锁);
    if (机器.况.序号 != 序号) return;
    机器.况.阶段 = 扫码阶段::待扫;
    机器.况.二维码内容 = 答.扫码地址;
    码到期 = 时钟::now() + std::chrono::seconds(机器.时限.有效秒);
  }
  const std::string 查询 = 通行证 + "/sso/v2/qrcode/check?entry=miniblog&source=miniblog&url=" + 百分号编码(站点) +
                           "&qrid=" + 百分号编码(答.qrid) + "&disp=popup&ver=20250520";
  std::string 跳转;
  while (跳转.empty()) {
    if (!等下一次(码到期)) {
      if (!已作废()) 设状况(序号, 扫码阶段::已过期);
      return;
    }
    网页回应 查 = 客户端获取一次(*端, 查询);
    扫码回答 况;
    if (已作废()) return;
    if (查.状态码 != 200 || !解析扫码查询(模具一一网页正文解码(std::move(查.正文)), 况)) continue;  // asked again
    if (况.返回码 == "50114001") continue;
    if (况.返回码 == "50114002") {
      设状况(序号, 扫码阶段::已扫);
      continue;
    }
    if (况.返回码 != 成功码 || 况.跳转.empty()) return 设状况(序号, 扫码阶段::已过期);
    跳转 = 况.跳转;
  }
  设状况(序号, 扫码阶段::登录中);
  if (扫码失败 失败 = 走跳转(跳转); 失败 != 扫码失败::无) {
    if (!已作废()) 设状况(序号, 扫码阶段::失败, 失败);
    return;
  }
  bool 连不上 = false;
  const std::string uid = 查登录账号(连不上);
  if (已作废()) return;
  if (uid.empty()) return 设状况(序号, 扫码阶段::失败, 连不上 ? 扫码失败::连不上 : 扫码失败::没有接受);
  const std::string 名 = 账号名(uid);
  if (已作废()) return;
  if (!暂存.收下(uid, 名)) return 设状况(序号, 扫码阶段::失败, 扫码失败::记录损坏);
  日志("扫码登录成功");
  设状况(序号, 扫码阶段::已登录);
}

void 扫码线程() {
  扫码机& 机器 = 机();
  for (;;) {
    int64_t 序号 = 0;
    {
      std::unique_lock<std::mutex> 守(机器.锁);
      机器.变.wait(守, [&] { return 机器.退出.load() || 机器.要的序号.load() != 机器.在办序号.load(); });
      if (机器.退出) return;
      序号 = 机器.要的序号.load();
      机器.在办序号 = 序号;
    }
    一次登录(序号);
  }
}

}  // namespace

void 开始扫码登录() {
  扫码机& 机器 = 机();
  {
    std::lock_guard<std::mutex> 守(机器.锁);
    if (机器.退出) return;
    const int64_t 序号 = 机器.要的序号.load() + 1;
    机器.况 = 扫码状况{};
    机器.况.阶段 = 扫码阶段::取码中;
    机器.况.序号 = 序号;
    机器.上次被问 = 时钟::now();
    机器.要的序号 = 序号;
    if (!机器.线程.joinable()) 机器.线程 = std::thread(扫码线程);
  }
  机器.变.notify_all();
}

扫码状况 看扫码状况() {
  扫码机& 机器 = 机();
  std::lock_guard<std::mutex> 守(机器.锁);
  机器.上次被问 = 时钟::now();
  return 机器.况;
}

扫码状况 扫码状况快照() {
  扫码机& 机器 = 机();
  std::lock_guard<std::mutex> 守(机器.锁);
  return 机器.况;
}

void 结束扫码登录() { 机().停(); }

void 设置扫码时限(const 扫码时限& 时限) {
  扫码机& 机器 = 机();
  std::lock_guard<std::mutex> 守(机器.锁);
  机器.时限 = 时限;
}
