// The GBK decoder of the body decoding rule, one source file per system (gbk_posix.cpp with
// iconv, gbk_windows.cpp with code page 936), both giving the same text for the same bytes.
#pragma once

#include <string>

// GBK to UTF-8. A byte that does not start a valid GBK character becomes U+FFFD and the
// conversion goes on with the next byte, so the whole body always comes back.
std::string GBK转UTF8(const std::string& 正文);
