// The visitor handshake: how a client without a login gets the anonymous cookies that the
// service's mobile interface asks for. It has changed before, so all of it is here.
//
//   1. POST https://<visitor host>/visitor/genvisitor with "cb=gen_callback&fp=<fingerprint>";
//      the answer is a JavaScript callback around JSON holding "retcode":20000000 and a "tid".
//   2. GET https://<visitor host>/visitor/visitor?a=incarnate&t=<tid>&w=2&c=095&gc=
//      &cb=cross_domain&from=weibo&_rand=<random>; its answer sets the cookies (SUB, SUBP...)
//      for the service's domain and says "retcode":20000000 again.
//
// The cookies arrive as Set-Cookie headers, which the HTTP client hands to the cookie store
// (cookies.cpp), which keeps them in the record database. One handshake runs at a time: a
// request refused while another thread renews the cookies waits for it and uses its result.
#include <mutex>

#include "core/core.h"
#include "weibo/weibo.h"

namespace {

const char* const 成功码 = "\"retcode\":20000000";
const char* const 浏览器指纹 =
    "{\"os\":\"1\",\"browser\":\"Chrome120,0,0,0\",\"fonts\":\"undefined\",\"screenInfo\":\"1920*1080*24\",\"plugins\":\"\"}";

std::mutex 握手锁;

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
bool 握手() {
  const std::string 访客站 = "https://" + 设置().访客主机一文本 + "/visitor/";
  std::string 用户代理 = 模具一一电脑端随机浏览器();
  客户端指针 端 = 新建客户端();
  网页回应 生成 = 客户端提交表单(*端, 访客站 + "genvisitor", 用户代理, "cb=gen_callback&fp=" + 百分号编码(浏览器指纹));
  std::string tid = 取值(生成.正文, "\"tid\":\"");
  if (生成.状态码 != 200 || 生成.正文.find(成功码) == std::string::npos || tid.empty()) return false;
  std::string 随机 = "0." + std::to_string(模具一一去重字典随机数(1000000000));
  网页回应 化身 = 客户端获取一次(*端, 访客站 + "visitor?a=incarnate&t=" + 百分号编码(tid) +
                                         "&w=2&c=095&gc=&cb=cross_domain&from=weibo&_rand=" + 随机,
                                 用户代理);
  return 化身.状态码 == 200 && 化身.正文.find(成功码) != std::string::npos;
}

}  // namespace

bool 更新访客Cookie(int64_t 看到的代数) {
  std::lock_guard<std::mutex> 守(握手锁);
  if (访客Cookie代数() != 看到的代数) return true;  // renewed by another request meanwhile
  bool 成功 = 握手();
  日志(成功 ? "访客Cookie已更新" : "访客Cookie无法获取");
  if (成功) 访客Cookie已更新();
  return 成功;
}
