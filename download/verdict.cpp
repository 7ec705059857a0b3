// What an answer of the service means to a download, decided once here for every request the
// download makes: a timeline or wall page, a single post, a media file.
//
// DESIGN. A media file is saved only when its whole body arrived with a 2xx status. A 404 or 410
// of the picture or video host says the file is gone from the service (a picture deleted with
// its post, or taken down): asking again will not bring it back, so the download remembers it
// and finishes without it. Everything else that is no success may work later (a timeout, a
// body cut off, a 5xx, a 403 of a signed video whose address expired, too many requests, a
// full disk, a redirect to a host media may not come from) and leaves the download unfinished.
//
// A page of a list is read whatever its status says: what its body holds decides (the service
// has answered lists with error statuses and good bodies). A single post answered 404 or 410
// was deleted since it was listed. The refusals are the client's reading of the answer
// (weibo/fetch.cpp): too many requests or the want of a cookie are worth a wait; the login wall
// is a wall; any other refusal is a failure for now.
#include "core/core.h"
#include "download/internal.h"
#include "weibo/weibo.h"

namespace {

bool 是成功状态(long 状态码) { return 状态码 >= 200 && 状态码 <= 299; }

bool 是不存在状态(long 状态码) { return 状态码 == 404 || 状态码 == 410; }

// Why a transfer broke off, in the panel's words; "" when it did not.
std::string 传输原因(传输问题 问题, bool 已发送) {
  switch (问题) {
    case 传输问题::连不上:
      return "无法连接";
    case 传输问题::超时:
      return "超时";
    case 传输问题::跳转被拒:
      return "跳转到不允许的主机";
    case 传输问题::写入失败:
      return "写入失败";
    case 传输问题::磁盘已满:
      return "磁盘已满";
    case 传输问题::其他:
      return 已发送 ? "传输中断" : "无法连接";
    case 传输问题::无:
      break;
  }
  return "";
}

}  // namespace

std::string 代理失败原因(代理问题 问题, const std::string& 代理名称) {
  return 问题 == 代理问题::要验证 ? "代理要求验证身份（" + 代理名称 + "）" : "无法连接代理 " + 代理名称;
}

回答判定 判定媒体回答(const 文件回应& 回应, bool 改名失败, const std::string& 网址) {
  if (回应.代理 != 代理问题::无) return {回答::暂时失败, 代理失败原因(回应.代理, 回应.代理名称)};
  if (std::string 原因 = 传输原因(回应.问题, 回应.已发送); !原因.empty()) return {回答::暂时失败, 原因};
  if (!回应.已发送) return {回答::暂时失败, "无法连接"};
  if (回应.超限) return {回答::暂时失败, "文件过大"};
  if (是不存在状态(回应.状态码)) return {回答::已不存在, 已不存在原因};
  // A signed video address lives about an hour; past it, the video host answers 403.
  if (回应.状态码 == 403 && !网址.empty() && 签名已过期(网址)) return {回答::暂时失败, "视频地址已过期", true};
  if (!是成功状态(回应.状态码)) return {回答::暂时失败, "HTTP " + std::to_string(回应.状态码)};
  if (!回应.读完) return {回答::暂时失败, "传输中断"};
  if (改名失败) return {回答::暂时失败, "写入失败"};
  return {回答::成功, ""};
}

回答判定 判定网页回答(const 网页回应& 回应, 网页种类 种类) {
  if (回应.代理 != 代理问题::无) return {回答::暂时失败, 代理失败原因(回应.代理, 回应.代理名称)};
  if (!回应.已发送) return {回答::暂时失败, "无法连接微博服务"};
  // Every visitor door the request tried refused it: only a login opens the service, and no
  // wait helps.
  if (回应.游客被拒) return {回答::游客被拒, "微博不让游客访问"};
  switch (回应.拒绝) {
    case 拒绝种类::太频繁:
      return {回答::被拒绝, "微博服务限制访问"};
    case 拒绝种类::要Cookie:
      // 432 is the service counting a cookie's requests; a redirect to its visitor pages after
      // the cookies were renewed will not change with a wait.
      if (回应.状态码 == 432) return {回答::被拒绝, "微博服务限制访问"};
      return {回答::暂时失败, "微博服务拒绝了访问"};
    case 拒绝种类::登录墙:
      return {回答::登录墙, "微博服务只让登录的用户看更多"};
    case 拒绝种类::无:
      break;
  }
  if (种类 == 网页种类::单条) {
    if (是不存在状态(回应.状态码)) return {回答::已不存在, "微博已删除"};
    if (!是成功状态(回应.状态码)) return {回答::暂时失败, "HTTP " + std::to_string(回应.状态码)};
  }
  return {回答::成功, ""};
}
