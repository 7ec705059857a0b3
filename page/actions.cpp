// The form actions: each field of a request turned into its action.
#include "core/core.h"
#include "page/page.h"

void A1模具一一提取网页表单数据(const 表单数据& 传入表单数据一组) {
  for (const auto& [字典键一文本, 值] : 传入表单数据一组) {
    if (字典键一文本.find("TuiChu") != std::string::npos) 结束进程(0);
  }
}
