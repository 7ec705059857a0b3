// The listing pages: category buttons, paging buttons and the rows of the current page.
#include "core/core.h"
#include "page/page.h"

namespace {

struct 类别 {
  const char* 类型;      // category text
  const char* 类占位;    // class placeholder of its button in the template
  const char* 名称属性;  // name attribute of its button in the template
};
const 类别 类别表[] = {
    {"女图类", "替换Kelomi搜索按钮", "name=\"WeiTu\""},
    {"男图类", "替换男图搜索按钮", "name=\"NanTu\""},
    {"已下载", "替换已下载搜索按钮", "name=\"YiXia2Zai\""},
};

}  // namespace

std::string A1模具一一数据库目录路径生成首页网页源码(const std::string& 传入界面网页一源码文本) {
  std::string 当前 = 取文本(&记录::当前Kelomi类型一文本);
  std::string 页 = 传入界面网页一源码文本;
  for (const 类别& 类 : 类别表) {
    if (当前 == 类.类型) {
      页 = 全部替换(std::move(页), 类.类占位, "L-AnNiu-NO");
      页 = 全部替换(std::move(页), 类.名称属性, "name=\"\"");
    }
  }
  for (const 类别& 类 : 类别表) 页 = 全部替换(std::move(页), 类.类占位, "L-AnNiu");
  页 = 全部替换(std::move(页), "|多行页面内容|", "");
  return 全部替换(std::move(页), "|替换上部A通知|", "");
}
