// The local page interface: the page server that the browser is sent to, and the notice
// about newer library editions that start-up computes for it.
#pragma once

#include <cstdint>
#include <string>

// Sets up the template and the page address, opens the page in the browser and serves it;
// comes back only when the server fails, and then ends the process with status 1.
void A1模具一一开启网页服务器();
// The library-update notice computed at start-up from the library file's age.
std::string A2模具一一展示通知在网页(const std::string& 传入当前运行程序一路径文本);
