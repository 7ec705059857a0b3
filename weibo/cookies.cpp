// The cookie store of the run: the cookies the service sets (its visitor cookies among them)
// and the login: the cookies a QR-code login received, or the login cookie the user pasted.
//
// DESIGN. One store for the whole process, shared by lookups and the download task; every
// fresh HTTP client asks it for the Cookie header of each request it sends, redirects
// included, and hands it every Set-Cookie header it receives. Cookies are kept with their
// domain and path (RFC 6265, without a public-suffix list). They are accepted only from https
// answers of the service's page hosts (site, mobile, visitor, sign-in) on their configured
// ports, and sent only over https to the site, mobile, sign-in and login hosts on theirs:
// never over plain HTTP, to another port, or to the picture, video or visitor hosts, whatever
// their domain says. Login cookies keep their domains too: a QR-code login sets some for the
// site's domain and others for the mobile one, each sent where its domain says; a pasted
// header has no domains and goes to the mobile host, as the page's field asks for that site's
// cookie. A login cookie wins over a cookie of the service with the same name sent to the same
// host. Both kinds are kept in the encrypted record database, so a restart reuses them;
// nothing about them is ever logged.
//
// The store is bounded, since every request carries it: a cookie of more than 4 KB is
// refused, a domain keeps its 50 newest, all visitor cookies together at most 8 KB, and a
// Cookie header at most 8 KB (its oldest visitor cookies left out; never the login cookie).
// The cookies a handshake receives wait aside until it succeeded (Cookie暂存); those of a
// login's hops wait aside until the service said they log in (登录暂存).
#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "core/core.h"
#include "storage/storage.h"
#include "weibo/internal.h"

namespace {

constexpr size_t 单条上限字节 = 4096;
constexpr size_t 每域上限条数 = 50;
constexpr size_t 访客上限字节 = 8192;  // all visitor cookies together, as a header would carry them
constexpr size_t 请求头上限字节 = 8192;

struct 一条Cookie {
  std::string 名, 值, 域, 路径;
  bool 仅主机 = true;  // no Domain attribute: sent to the host that set it only
  int64_t 到期秒 = 0;  // Unix seconds; 0 = until the program ends (kept across restarts too)
};

struct Cookie仓 {
  std::mutex 锁;  // guards everything below
  std::vector<一条Cookie> 服务;
  std::vector<一条Cookie> 登录;
  std::string 登录uid, 登录名;  // the account a QR-code login logged in, "" for a pasted cookie
  登录状态 登录态 = 登录状态::无;
  int64_t 访客代数 = 0;
  std::string 已存服务文本;  // what the record database holds, to write only on a change
};

Cookie仓& 仓() {
  static Cookie仓 实例;
  return 实例;
}

std::mutex 保存锁;  // one writer of the stored service cookies at a time

// The cookies a handshake of this thread has received so far, when it runs (Cookie暂存).
thread_local std::vector<一条Cookie>* 本线程暂存 = nullptr;
// The cookies a login of this thread has received so far, when it runs (登录暂存): they are
// this thread's login until it ends.
thread_local std::vector<一条Cookie>* 本线程登录暂存 = nullptr;

bool 含控制字符(std::string_view 文本) {
  return std::any_of(文本.begin(), 文本.end(), [](unsigned char 字) { return 字 < 0x20 || 字 == 0x7F; });
}

// A cookie name: printable ASCII without blanks or the separators of the header.
bool 是合法名(std::string_view 名) {
  if (名.empty()) return false;
  for (unsigned char 字 : 名)
    if (字 <= 0x20 || 字 >= 0x7F || std::string_view("()<>@,;:\\\"/[]?={}").find(字) != std::string_view::npos)
      return false;
  return true;
}

bool 是合法值(std::string_view 值) { return !含控制字符(值) && 值.find(';') == std::string_view::npos; }

// RFC 6265 path matching.
bool 路径匹配(std::string_view 请求路径, const std::string& 路径) {
  if (请求路径 == 路径) return true;
  if (!请求路径.starts_with(路径)) return false;
  return 路径.ends_with('/') || 请求路径[路径.size()] == '/';
}

// The path a cookie without a Path attribute gets: the request path's folder.
std::string 默认路径(std::string_view 请求路径) {
  请求路径 = 请求路径.substr(0, 请求路径.find('?'));
  size_t 斜杠 = 请求路径.rfind('/');
  if (请求路径.empty() || 请求路径[0] != '/' || 斜杠 == 0 || 斜杠 == std::string_view::npos) return "/";
  return std::string(请求路径.substr(0, 斜杠));
}

bool 已过期(const 一条Cookie& 条, int64_t 现在) { return 条.到期秒 != 0 && 条.到期秒 <= 现在; }

// The bytes a cookie takes in a Cookie header ("name=value" and its "; ").
size_t 头中字节(const std::string& 名, const std::string& 值) { return 名.size() + 1 + 值.size() + 2; }

// Drops the oldest cookies (the list is in the order they were set) beyond the limits.
void 限量(std::vector<一条Cookie>& 列表) {
  std::map<std::string, size_t> 每域;
  for (const 一条Cookie& 条 : 列表) ++每域[条.域];
  size_t 总 = 0;
  for (const 一条Cookie& 条 : 列表) 总 += 头中字节(条.名, 条.值);
  std::erase_if(列表, [&](const 一条Cookie& 条) {
    if (每域[条.域] <= 每域上限条数 && 总 <= 访客上限字节) return false;
    --每域[条.域];
    总 -= 头中字节(条.名, 条.值);
    return true;
  });
}

// Puts a cookie in place of the one with the same name, domain and path, as the newest; an
// expired one removes it.
void 放入(std::vector<一条Cookie>& 列表, 一条Cookie 条) {
  std::erase_if(列表, [&](const 一条Cookie& 旧) { return 旧.名 == 条.名 && 旧.域 == 条.域 && 旧.路径 == 条.路径; });
  if (!已过期(条, 当前秒时间())) 列表.push_back(std::move(条));
}

// The service cookies as stored: one line a cookie, its fields separated by tabs.
std::string 序列化(const std::vector<一条Cookie>& 列表) {
  std::string 文本;
  for (const 一条Cookie& 条 : 列表)
    文本 += 条.域 + "\t" + (条.仅主机 ? "1" : "0") + "\t" + 条.路径 + "\t" + std::to_string(条.到期秒) + "\t" + 条.名 +
            "\t" + 条.值 + "\n";
  return 文本;
}

std::vector<一条Cookie> 反序列化(const std::string& 文本) {
  std::vector<一条Cookie> 列表;
  for (const std::string& 行 : 切分(文本, "\n")) {
    std::vector<std::string> 段 = 切分(行, "\t");
    int64_t 到期 = 0;
    if (段.size() != 6 || !读十进制整数(段[3], 到期)) continue;
    列表.push_back({段[4], 段[5], 段[0], 段[2], 段[1] == "1", 到期});
  }
  return 列表;
}

std::string 拼登录文本(const std::vector<std::pair<std::string, std::string>>& 对) {
  std::string 文本;
  for (const auto& [名, 值] : 对) 文本 += (文本.empty() ? "" : "; ") + 名 + "=" + 值;
  return 文本;
}

// A pasted cookie, which has no domain: the mobile host's alone.
std::vector<一条Cookie> 粘贴成Cookie(const std::vector<std::pair<std::string, std::string>>& 对) {
  std::vector<一条Cookie> 列表;
  for (const auto& [名, 值] : 对) 列表.push_back({名, 值, 设置主机名(设置().移动主机一文本), "/", true, 0});
  return 列表;
}

// A text to be stored as a field of a line: no tab or line break in it.
std::string 单行(std::string 文本) {
  for (char& 字 : 文本)
    if (字 == '\t' || 字 == '\n' || 字 == '\r') 字 = ' ';
  return 文本;
}

// The login as stored: the cookies as the service's are (a line each), and a line
// "账号<tab>uid<tab>name" for the account a QR-code login logged in. The previous versions
// stored a pasted "name=value; name=value" header, which holds no tab: it is read as pasted.
std::string 登录存储文本(const std::vector<一条Cookie>& 列表, const std::string& uid, const std::string& 名) {
  std::string 文本 = 序列化(列表);
  if (!uid.empty()) 文本 += "账号\t" + 单行(uid) + "\t" + 单行(名) + "\n";
  return 文本;
}

void 读登录存储(const std::string& 文本, std::vector<一条Cookie>& 列表, std::string& uid, std::string& 名) {
  列表.clear();
  uid.clear();
  名.clear();
  if (文本.find('\t') == std::string::npos) {
    列表 = 粘贴成Cookie(解析Cookie文本(文本));
    return;
  }
  for (const std::string& 行 : 切分(文本, "\n")) {
    std::vector<std::string> 段 = 切分(行, "\t");
    if (段.size() == 3 && 段[0] == "账号") uid = 段[1], 名 = 段[2];
  }
  for (一条Cookie& 条 : 反序列化(文本))
    if (是合法名(条.名) && 是合法值(条.值) && 头中字节(条.名, 条.值) <= 单条上限字节) 列表.push_back(std::move(条));
}

// The Unix second an ALF cookie names ("02_1767225600" or "1767225600"), 0 when it names none.
int64_t ALF到期秒(std::string_view 值) {
  if (size_t 横 = 值.rfind('_'); 横 != std::string_view::npos) 值.remove_prefix(横 + 1);
  int64_t 秒 = 0;
  if (!读十进制整数(std::string(值), 秒) || 秒 < 1000000000 || 秒 > 100000000000) return 0;
  return 秒;
}

// True for an https address on the configured host and port of a host setting, for each of
// the hosts a login cookie may go to.
bool 是登录Cookie去处(const 网址各部& 址) {
  const 程序设置& 设 = 设置();
  return 址.方案 == "https" && (是设置主机(址, 设.站点主机一文本) || 是设置主机(址, 设.移动主机一文本) ||
                                是设置主机(址, 设.通行证主机一文本) || 是设置主机(址, 设.登录主机一文本));
}

// Reads the attributes of a Set-Cookie header into the cookie; false when it must be refused.
bool 读属性(const std::vector<std::string>& 段, const std::string& 主机, const std::string& 请求路径, 一条Cookie& 条) {
  条.域 = 主机;
  条.路径 = 默认路径(请求路径);
  bool 有存活秒 = false;
  for (size_t i = 1; i < 段.size(); ++i) {
    std::string 属性 = 去空白(段[i]);
    size_t 等号 = 属性.find('=');
    std::string 名 = 小写(去空白(属性.substr(0, 等号)));
    std::string 值 = 等号 == std::string::npos ? "" : 去空白(属性.substr(等号 + 1));
    if (名 == "domain" && !值.empty()) {
      std::string 域 = 小写(值[0] == '.' ? 值.substr(1) : 值);
      // A cookie for a domain above the host, or for a bare top-level name, is refused.
      if (域.find('.') == std::string::npos || !域匹配(主机, 域)) return false;
      条.域 = 域;
      条.仅主机 = false;
    } else if (名 == "path" && !值.empty() && 值[0] == '/') {
      条.路径 = 值;
    } else if (名 == "max-age") {
      int64_t 秒 = 0;
      if (!读十进制整数(值, 秒)) continue;
      条.到期秒 = 秒 <= 0 ? 1 : 当前秒时间() + std::min<int64_t>(秒, 400LL * 86400);
      有存活秒 = true;
    } else if (名 == "expires" && !有存活秒) {
      time_t 时刻 = curl_getdate(值.c_str(), nullptr);
      if (时刻 != -1) 条.到期秒 = 时刻 <= 0 ? 1 : static_cast<int64_t>(时刻);
    }
  }
  return true;
}

}  // namespace

std::string 小写(std::string_view 文本) {
  std::string 结果(文本);
  for (char& 字 : 结果)
    if (字 >= 'A' && 字 <= 'Z') 字 = static_cast<char>(字 - 'A' + 'a');
  return 结果;
}

bool 域匹配(const std::string& 主机, const std::string& 域) {
  if (主机 == 域) return true;
  return 主机.size() > 域.size() && 主机.ends_with(域) && 主机[主机.size() - 域.size() - 1] == '.';
}

bool 是Cookie去处(const 网址各部& 址) { return 是登录Cookie去处(址); }

void 载入Cookie() {
  std::vector<一条Cookie> 存着的 = 反序列化(读取保存的Cookie("访客"));
  std::vector<一条Cookie> 登录;
  std::string 登录uid, 登录名;
  读登录存储(读取保存的Cookie("登录"), 登录, 登录uid, 登录名);
  Cookie仓& 库 = 仓();
  {
    std::lock_guard<std::mutex> 守(库.锁);
    库.服务.clear();
    // Each within the limits, as if set anew: a record of an earlier version may hold thousands.
    for (const 一条Cookie& 条 : 存着的) {
      if (头中字节(条.名, 条.值) > 单条上限字节) continue;
      放入(库.服务, 条);
      限量(库.服务);
    }
    库.登录 = std::move(登录);
    库.登录uid = std::move(登录uid);
    库.登录名 = std::move(登录名);
    库.登录态 = 库.登录.empty() ? 登录状态::无 : 登录状态::未查;
    库.已存服务文本 = 序列化(存着的);
    ++库.访客代数;
  }
  保存服务Cookie若有变化();
}

void 记下SetCookie(const std::string& 网址, std::string_view 头值) {
  网址各部 址;
  if (!拆分网址(网址, 址) || 含控制字符(头值)) return;
  // A login's hops pass through the service's other hosts (its login host, the mobile
  // sign-in host): what they set is kept with the login, each cookie for its own domain.
  const bool 登录中 = 本线程登录暂存 != nullptr && 是登录跳转地址(址);
  if (!登录中 && !是服务网页地址(址)) return;
  std::vector<std::string> 段 = 切分(头值, ";");
  size_t 等号 = 段[0].find('=');
  if (等号 == std::string::npos) return;
  一条Cookie 条;
  条.名 = 去空白(段[0].substr(0, 等号));
  条.值 = 去空白(段[0].substr(等号 + 1));
  if (头中字节(条.名, 条.值) > 单条上限字节) return;
  if (!是合法名(条.名) || !是合法值(条.值) || !读属性(段, 址.主机, 址.路径, 条)) return;
  if (登录中) {
    放入(*本线程登录暂存, std::move(条));
    限量(*本线程登录暂存);
    return;
  }
  if (本线程暂存 != nullptr) {
    本线程暂存->push_back(std::move(条));
    return;
  }
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  放入(库.服务, std::move(条));
  限量(库.服务);
}

namespace {

// True when a request to the host and path carries the cookie (RFC 6265 domain and path).
bool 送往(const 一条Cookie& 条, const std::string& 主机, std::string_view 路径, int64_t 现在) {
  bool 主机合 = 条.仅主机 ? 主机 == 条.域 : 域匹配(主机, 条.域);
  return 主机合 && 路径匹配(路径, 条.路径) && !已过期(条, 现在);
}

// The login cookies this thread's requests carry: what a login running on this thread has
// received, else the stored login; an expired login stays stored (the page says so) but is not
// sent. Called with the store's lock held.
const std::vector<一条Cookie>& 所送登录(const Cookie仓& 库) {
  static const std::vector<一条Cookie> 空登录;
  if (本线程登录暂存 != nullptr) return *本线程登录暂存;
  return 库.登录态 == 登录状态::失效 ? 空登录 : 库.登录;
}

// The path a request of the address sends cookies for.
std::string_view 请求路径(const 网址各部& 址) {
  return 址.路径.empty() ? std::string_view("/") : std::string_view(址.路径);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> 请求Cookie对(const std::string& 网址) {
  网址各部 址;
  if (!拆分网址(网址, 址) || !是Cookie去处(址)) return {};
  const std::string& 名主机 = 址.主机;
  const std::string_view 路径 = 请求路径(址);
  const int64_t 现在 = 当前秒时间();
  auto 合于 = [&](const 一条Cookie& 条, const std::string& 主机) { return 送往(条, 主机, 路径, 现在); };
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  const std::vector<一条Cookie>& 登录 = 所送登录(库);
  std::vector<const 一条Cookie*> 登录合适, 合适;
  for (const 一条Cookie& 条 : 登录)
    if (合于(条, 名主机)) 登录合适.push_back(&条);
  auto 被登录替代 = [&](const 一条Cookie& 条) {
    return std::any_of(登录合适.begin(), 登录合适.end(), [&](const 一条Cookie* 登) { return 登->名 == 条.名; });
  };
  for (const 一条Cookie& 条 : 库.服务)
    if (合于(条, 名主机) && !被登录替代(条)) 合适.push_back(&条);
  // The service takes the mobile visitor's SUB and SUBP on its site too, although their domain
  // is the mobile one: those two go to the site host as well, unless it has its own.
  if (是设置主机(址, 设置().站点主机一文本)) {
    const std::string 移动主机 = 设置主机名(设置().移动主机一文本);
    auto 已有同名 = [&](const 一条Cookie& 条) {
      return 被登录替代(条) ||
             std::any_of(合适.begin(), 合适.end(), [&](const 一条Cookie* 有) { return 有->名 == 条.名; });
    };
    for (const 一条Cookie& 条 : 库.服务)
      if ((条.名 == "SUB" || 条.名 == "SUBP") && !已有同名(条) && 合于(条, 移动主机)) 合适.push_back(&条);
  }
  // The oldest visitor cookies (first in the store) stay out of a header that would be too long.
  size_t 字节 = 0;
  for (const 一条Cookie* 条 : 登录合适) 字节 += 头中字节(条->名, 条->值);
  size_t 起 = 0;
  for (const 一条Cookie* 条 : 合适) 字节 += 头中字节(条->名, 条->值);
  while (起 < 合适.size() && 字节 > 请求头上限字节) 字节 -= 头中字节(合适[起]->名, 合适[起]->值), ++起;
  合适.erase(合适.begin(), 合适.begin() + static_cast<std::ptrdiff_t>(起));
  // Longer paths first, as browsers send them.
  auto 路径长先 = [](const auto* 甲, const auto* 乙) { return 甲->路径.size() > 乙->路径.size(); };
  std::stable_sort(登录合适.begin(), 登录合适.end(), 路径长先);
  std::stable_sort(合适.begin(), 合适.end(), 路径长先);
  std::vector<std::pair<std::string, std::string>> 对;
  for (const 一条Cookie* 条 : 登录合适) 对.emplace_back(条->名, 条->值);
  for (const 一条Cookie* 条 : 合适) 对.emplace_back(条->名, 条->值);
  return 对;
}

std::string Cookie请求头(const std::string& 网址) { return 拼登录文本(请求Cookie对(网址)); }

std::string 请求Cookie值(const std::string& 网址, std::string_view 名) {
  for (const auto& [有名, 值] : 请求Cookie对(网址))
    if (有名 == 名) return 值;
  return "";
}

bool 带登录Cookie(const std::string& 网址) {
  网址各部 址;
  if (!拆分网址(网址, 址) || !是Cookie去处(址)) return false;
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  const std::vector<一条Cookie>& 登录 = 所送登录(库);
  const int64_t 现在 = 当前秒时间();
  return std::any_of(登录.begin(), 登录.end(),
                     [&](const 一条Cookie& 条) { return 条.名 == "SUB" && 送往(条, 址.主机, 请求路径(址), 现在); });
}

void 保存服务Cookie若有变化() {
  std::lock_guard<std::mutex> 写守(保存锁);
  Cookie仓& 库 = 仓();
  std::string 文本;
  {
    std::lock_guard<std::mutex> 守(库.锁);
    std::erase_if(库.服务, [现在 = 当前秒时间()](const 一条Cookie& 条) { return 已过期(条, 现在); });
    文本 = 序列化(库.服务);
    if (文本 == 库.已存服务文本) return;
    库.已存服务文本 = 文本;
  }
  保存Cookie到数据库("访客", 文本);
}

int64_t 访客Cookie代数() {
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  return 库.访客代数;
}

void 访客Cookie已更新() {
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  ++库.访客代数;
}

std::vector<std::pair<std::string, std::string>> 解析Cookie文本(std::string_view 文本) {
  std::string 全文 = 去空白(文本);
  if (小写(std::string_view(全文).substr(0, 7)) == "cookie:") 全文 = 去空白(全文.substr(7));
  std::vector<std::pair<std::string, std::string>> 对;
  for (const std::string& 段 : 切分(全文, ";")) {
    std::string 片 = 去空白(段);
    if (片.empty()) continue;
    size_t 等号 = 片.find('=');
    if (等号 == std::string::npos) return {};
    std::string 名 = 去空白(片.substr(0, 等号)), 值 = 去空白(片.substr(等号 + 1));
    if (!是合法名(名) || !是合法值(值)) return {};
    std::erase_if(对, [&](const auto& 旧) { return 旧.first == 名; });  // the last of a name wins
    对.emplace_back(std::move(名), std::move(值));
  }
  return 对;
}

登录Cookie结果 保存登录Cookie(const std::string& 传入Cookie一文本, std::vector<std::string>& 名称) {
  名称.clear();
  std::vector<std::pair<std::string, std::string>> 对 = 解析Cookie文本(传入Cookie一文本);
  // Only the cookies that log in are kept: a browser's whole Cookie header (dozens of them)
  // is refused by the service as too large.
  static const std::set<std::string, std::less<>> 要的 = {
      "SUB", "SUBP", "SSOLoginState", "ALF", "SCF", "SRT", "XSRF-TOKEN", "_T_WM", "MLOGIN", "WEIBOCN_FROM"};
  std::erase_if(对, [](const auto& 项) { return 要的.count(项.first) == 0; });
  if (对.empty()) return 登录Cookie结果::格式不对;
  std::vector<一条Cookie> 列表 = 粘贴成Cookie(对);
  if (!保存Cookie到数据库("登录", 登录存储文本(列表, "", ""))) return 登录Cookie结果::记录损坏;
  for (const auto& [名, 值] : 对) 名称.push_back(名);
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  库.登录 = std::move(列表);
  库.登录uid.clear();
  库.登录名.clear();
  库.登录态 = 登录状态::未查;
  return 登录Cookie结果::已保存;
}

登录状态 取登录状态() {
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  return 库.登录态;
}

登录概况 取登录概况() {
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  登录概况 况;
  况.状态 = 库.登录态;
  况.名称 = 库.登录名.empty() ? 库.登录uid : 库.登录名;
  // The mobile domain's ALF first: the mobile host's answer is the one that decides.
  const std::string 移动主机 = 设置主机名(设置().移动主机一文本);
  for (const 一条Cookie& 条 : 库.登录) {
    if (条.名 != "ALF") continue;
    const int64_t 秒 = ALF到期秒(条.值);
    if (秒 != 0 && (况.到期秒 == 0 || 域匹配(移动主机, 条.域))) 况.到期秒 = 秒;
  }
  return 况;
}

登录状态 检查登录Cookie() {
  Cookie仓& 库 = 仓();
  登录状态 之前;
  {
    std::lock_guard<std::mutex> 守(库.锁);
    if (库.登录.empty()) return 库.登录态 = 登录状态::无;
    之前 = 库.登录态;
    库.登录态 = 登录状态::未查;  // the check sends it, also when it expired before
  }
  登录状态 结果 = 之前;
  限时 守时(25000);  // a page waits for the check after a paste
  if (客户端指针 端 = 新建客户端()) {
    网页回应 回应 = 客户端获取一次(*端, 登录配置网址());
    bool 已登录 = false;
    if (回应.拒绝 == 拒绝种类::登录墙 || 回应.登出) {
      结果 = 登录状态::失效;
    } else if (回应.已发送 && 回应.拒绝 == 拒绝种类::无 && 回应.状态码 == 200 &&
               解析登录配置(模具一一网页正文解码(std::move(回应.正文)), 已登录)) {
      结果 = 已登录 ? 登录状态::有效 : 登录状态::失效;
    }
  }
  日志(结果 == 登录状态::有效 ? "登录Cookie有效" : 结果 == 登录状态::失效 ? "登录Cookie已失效" : "登录Cookie无法检查");
  std::lock_guard<std::mutex> 守(库.锁);
  if (库.登录.empty()) return 库.登录态 = 登录状态::无;
  return 库.登录态 = 结果;
}

bool 有登录Cookie() {
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  return !库.登录.empty();
}

void 清除访客Cookie() {
  {
    Cookie仓& 库 = 仓();
    std::lock_guard<std::mutex> 守(库.锁);
    库.服务.clear();
  }
  保存服务Cookie若有变化();
}

bool 清除Cookie() {
  bool 成功 = 保存Cookie到数据库("登录", "") && 保存Cookie到数据库("访客", "");
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  if (!成功) return false;
  库.登录.clear();
  库.登录uid.clear();
  库.登录名.clear();
  库.登录态 = 登录状态::无;
  库.服务.clear();
  库.已存服务文本.clear();
  return true;
}

struct Cookie暂存::列表 {
  std::vector<一条Cookie> 条;
  std::vector<一条Cookie>* 之前 = nullptr;
};

Cookie暂存::Cookie暂存() : 列表_(std::make_unique<列表>()) {
  列表_->之前 = 本线程暂存;
  本线程暂存 = &列表_->条;
}

Cookie暂存::~Cookie暂存() { 本线程暂存 = 列表_->之前; }

bool Cookie暂存::有(std::string_view 名) const {
  return std::any_of(列表_->条.begin(), 列表_->条.end(), [&](const 一条Cookie& 条) { return 条.名 == 名; });
}

void Cookie暂存::补(const std::string& 名, const std::string& 值, const std::string& 主机设置) {
  if (!是合法名(名) || !是合法值(值) || 头中字节(名, 值) > 单条上限字节) return;
  // The host's domain: "m.weibo.cn" gives "weibo.cn", "weibo.com" stays.
  std::string 域 = 设置主机名(主机设置);
  if (std::count(域.begin(), 域.end(), '.') >= 2) 域 = 域.substr(域.find('.') + 1);
  列表_->条.push_back({名, 值, 域, "/", false, 当前秒时间() + 365LL * 86400});
}

void Cookie暂存::收下() {
  // The visitor's own cookies last, as the newest: the limits drop the others first.
  std::stable_partition(列表_->条.begin(), 列表_->条.end(),
                        [](const 一条Cookie& 条) { return 条.名 != "SUB" && 条.名 != "SUBP"; });
  {
    Cookie仓& 库 = 仓();
    std::lock_guard<std::mutex> 守(库.锁);
    for (一条Cookie& 条 : 列表_->条) {
      放入(库.服务, std::move(条));
      限量(库.服务);
    }
  }
  列表_->条.clear();
  保存服务Cookie若有变化();
}

struct 登录暂存::列表 {
  std::vector<一条Cookie> 条;
  std::vector<一条Cookie>* 之前 = nullptr;
};

登录暂存::登录暂存() : 列表_(std::make_unique<列表>()) {
  列表_->之前 = 本线程登录暂存;
  本线程登录暂存 = &列表_->条;
}

登录暂存::~登录暂存() { 本线程登录暂存 = 列表_->之前; }

bool 登录暂存::有(std::string_view 名) const {
  return std::any_of(列表_->条.begin(), 列表_->条.end(), [&](const 一条Cookie& 条) { return 条.名 == 名; });
}

bool 登录暂存::收下(const std::string& uid, const std::string& 名) {
  if (!保存Cookie到数据库("登录", 登录存储文本(列表_->条, uid, 名))) return false;
  Cookie仓& 库 = 仓();
  std::lock_guard<std::mutex> 守(库.锁);
  库.登录 = std::move(列表_->条);
  库.登录uid = 单行(uid);
  库.登录名 = 单行(名);
  库.登录态 = 登录状态::有效;
  列表_->条.clear();
  return true;
}
