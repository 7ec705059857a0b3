// The visitor handshakes: how a client without a login gets the anonymous cookies that the
// service's interfaces ask for. They have changed before, so all of it is here.
//
// The mobile door (the first one, whose cookies the site takes too):
//   1. POST https://<visitor host>/visitor/genvisitor with "cb=gen_callback&fp=<fingerprint>";
//      the answer is a JavaScript callback around JSON holding "retcode":20000000 and a "tid".
//   2. GET https://<visitor host>/visitor/visitor?a=incarnate&t=<tid>&w=2&c=095&gc=
//      &cb=cross_domain&from=sinawap&_rand=<random>; its answer sets the cookies (SUB, SUBP...)
//      for the service's domain and says "retcode":20000000 again.
//
// The desktop door, for when the site's ajax interface refuses the mobile visitor all the same:
//   1. POST https://<sign-in host>/visitor/genvisitor2 with "cb=visitor_gray_callback
//      &ver=20250916&from=weibo&webdriver=false&return_url=https://<site>/"; the answer is
//      visitor_gray_callback({"retcode":20000000,"data":{"tid":..,"sub":..,"subp":..}}).
//   2. GET https://<sign-in host>/visitor/visitor?a=crossdomain&s=<sub>&sp=<subp>&from=weibo
//      &_rand=<random>, which sets SUB and SUBP for the site's domain.
// Once it has let a visitor in, the site's requests renew through it for the rest of the run.
//
// The cookies arrive as Set-Cookie headers, which the HTTP client hands to the cookie store
// (cookies.cpp); they wait aside until both steps succeeded, so a failed handshake keeps none.
// When the Set-Cookie lines of SUB or SUBP are missing, the answer's body ("sub", "subp")
// gives them; a handshake that ends without both has failed.
// One handshake of either door runs at a time: a request refused while another thread renews the cookies
// waits for it (within its deadline, if it has one) and uses its result.
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/core.h"
#include "weibo/internal.h"

namespace {

const char* const 成功码 = "\"retcode\":20000000";

// A plain mutex and a flag rather than a timed mutex: waiting on a condition variable with a
// deadline is seen by the thread checker, a timed lock is not.
std::mutex 握手锁;
std::condition_variable 握手结束;
bool 握手中 = false;
std::atomic<bool> 桌面门已开{false};

// The text after the first 标记 up to the next double quote, with JSON's "\/" unescaped.
std::string 取值(const std::string& 文本, const std::string& 标记) {
  size_t 起 = 文本.find(标记);
  if (起 == std::string::npos) return "";
  起 += 标记.size();
  size_t 止 = 文本.find('"', 起);
  if (止 == std::string::npos) return "";
  return 全部替换(文本.substr(起, 止 - 起), "\\/", "/");
}

// Runs both steps; true when the service answered both with success.
bool 握手(Cookie暂存& 暂存) {
  const std::string 访客站 = "https://" + 设置().访客主机一文本 + "/visitor/";
  客户端指针 端 = 新建客户端();
  网页回应 生成 = 客户端提交表单(*端, 访客站 + "genvisitor", "cb=gen_callback&fp=" + 百分号编码(浏览器指纹()));
  std::string tid = 取值(生成.正文, "\"tid\":\"");
  if (生成.状态码 != 200 || 生成.正文.find(成功码) == std::string::npos || tid.empty()) return false;
  std::string 随机 = "0." + std::to_string(模具一一去重字典随机数(1000000000));
  网页回应 化身 = 客户端获取一次(*端, 访客站 + "visitor?a=incarnate&t=" + 百分号编码(tid) +
                                          "&w=2&c=095&gc=&cb=cross_domain&from=sinawap&_rand=" + 随机);
  if (化身.状态码 != 200 || 化身.正文.find(成功码) == std::string::npos) return false;
  // The answer's body names the two cookies too: they are taken from there when its Set-Cookie
  // lines are missing or cut. One without the other is refused (432), so both or none.
  for (const auto& [名, 键] : {std::pair{"SUB", "\"sub\":\""}, std::pair{"SUBP", "\"subp\":\""}}) {
    const std::string 值 = 取值(化身.正文, 键);
    if (!暂存.有(名) && !值.empty()) 暂存.补(名, 值, 设置().移动主机一文本);
  }
  return 暂存.有("SUB") && 暂存.有("SUBP");
}

bool 桌面握手(Cookie暂存& 暂存) {
  const std::string 通行证 = "https://" + 设置().通行证主机一文本 + "/visitor/";
  客户端指针 端 = 新建客户端();
  网页回应 生成 = 客户端提交表单(*端, 通行证 + "genvisitor2",
                                 "cb=visitor_gray_callback&ver=20250916&from=weibo&webdriver=false&return_url=" +
                                     百分号编码("https://" + 设置().站点主机一文本 + "/"));
  const std::string sub = 取值(生成.正文, "\"sub\":\""), subp = 取值(生成.正文, "\"subp\":\"");
  if (生成.状态码 != 200 || 生成.正文.find(成功码) == std::string::npos || sub.empty() || subp.empty()) return false;
  std::string 随机 = "0." + std::to_string(模具一一去重字典随机数(1000000000));
  网页回应 跨域 = 客户端获取一次(*端, 通行证 + "visitor?a=crossdomain&s=" + 百分号编码(sub) +
                                          "&sp=" + 百分号编码(subp) + "&from=weibo&_rand=" + 随机);
  if (跨域.状态码 != 200 && !(跨域.状态码 >= 300 && 跨域.状态码 <= 399)) return false;
  // The first answer named both: they stand for the site when the second set none.
  if (!暂存.有("SUB")) 暂存.补("SUB", sub, 设置().站点主机一文本);
  if (!暂存.有("SUBP")) 暂存.补("SUBP", subp, 设置().站点主机一文本);
  return true;
}

}  // namespace

访客门 站点访客门() { return 桌面门已开.load() ? 访客门::桌面 : 访客门::移动; }

bool 更新访客Cookie(int64_t 看到的代数, 访客门 门) {
  std::unique_lock<std::mutex> 守(握手锁);
  auto 空闲 = [] { return !握手中; };
  int64_t 剩余 = 限时::剩余毫秒();
  if (剩余 < 0) {
    握手结束.wait(守, 空闲);
  } else if (!握手结束.wait_for(守, std::chrono::milliseconds(剩余), 空闲)) {
    return false;  // another handshake holds on past this thread's deadline
  }
  if (访客Cookie代数() != 看到的代数) return true;  // renewed by another request meanwhile
  握手中 = true;
  守.unlock();
  bool 成功 = false;
  {
    // Whatever happens, the flag is lowered and the waiters woken.
    struct 放行 {
      std::unique_lock<std::mutex>& 守;
      ~放行() {
        守.lock();
        assert(握手中);  // raised by this thread alone, and lowered only here
        握手中 = false;
        握手结束.notify_all();
      }
    } 放行守{守};
    Cookie暂存 暂存;
    成功 = 门 == 访客门::桌面 ? 桌面握手(暂存) : 握手(暂存);
    日志(std::string(门 == 访客门::桌面 ? "网页版" : "手机版") + (成功 ? "访客Cookie已更新" : "访客Cookie无法获取"));
    if (成功 && 门 == 访客门::桌面) 桌面门已开 = true;
    if (成功) {
      暂存.收下();
      访客Cookie已更新();
    }
  }
  return 成功;
}
