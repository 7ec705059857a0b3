// The platform layer on Windows: local time, the program's own path, the working directory
// and arguments, files by path, starting a process and the opener of folders. Every text
// crosses the system's wide calls as UTF-16 and comes back as UTF-8.
#include <windows.h>

// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/core.h"

std::wstring UTF8转宽(const std::string& 文本) {
  if (文本.empty()) return L"";
  int 长 = MultiByteToWideChar(CP_UTF8, 0, 文本.data(), static_cast<int>(文本.size()), nullptr, 0);
  std::wstring 宽(长 > 0 ? 长 : 0, L'\0');
  if (长 > 0) MultiByteToWideChar(CP_UTF8, 0, 文本.data(), static_cast<int>(文本.size()), 宽.data(), 长);
  return 宽;
}

std::string 宽转UTF8(const std::wstring& 宽) {
  if (宽.empty()) return "";
  int 字节 = WideCharToMultiByte(CP_UTF8, 0, 宽.data(), static_cast<int>(宽.size()), nullptr, 0, nullptr, nullptr);
  std::string 结果(字节 > 0 ? 字节 : 0, '\0');
  if (字节 > 0)
    WideCharToMultiByte(CP_UTF8, 0, 宽.data(), static_cast<int>(宽.size()), 结果.data(), 字节, nullptr, nullptr);
  return 结果;
}

std::tm 本地时刻(int64_t 秒) {
  std::time_t 时刻 = static_cast<std::time_t>(秒);
  std::tm 本地{};
  localtime_s(&本地, &时刻);
  return 本地;
}

std::string 当前程序路径() {
  wchar_t 缓冲[MAX_PATH * 4];
  return 宽转UTF8(std::wstring(缓冲, GetModuleFileNameW(nullptr, 缓冲, MAX_PATH * 4)));
}

std::string 当前工作目录() {
  wchar_t 缓冲[MAX_PATH * 4];
  return 宽转UTF8(std::wstring(缓冲, GetCurrentDirectoryW(MAX_PATH * 4, 缓冲)));
}

// The narrow arguments are in the ANSI code page, which cannot hold every name: the wide
// command line can.
std::vector<std::string> 命令行参数(int, char**) {
  int 个数 = 0;
  wchar_t** 宽参数 = CommandLineToArgvW(GetCommandLineW(), &个数);
  std::vector<std::string> 参数;
  for (int i = 1; 宽参数 != nullptr && i < 个数; ++i) 参数.push_back(宽转UTF8(宽参数[i]));
  LocalFree(宽参数);
  return 参数;
}

// The narrow call would read the path in the ANSI code page: the wide call takes it whole.
std::FILE* 打开文件(const std::string& 路径, const char* 模式) {
  std::wstring 宽模式(模式, 模式 + std::char_traits<char>::length(模式));
  return _wfopen(UTF8转宽(路径).c_str(), 宽模式.c_str());
}

// FILETIME counts 100-nanosecond steps from 1601-01-01; the Unix epoch is 11644473600 s later.
bool 设置修改时间(const std::string& 路径, int64_t 秒) {
  HANDLE 句柄 =
      CreateFileW(UTF8转宽(路径).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (句柄 == INVALID_HANDLE_VALUE) return false;
  const uint64_t 步数 = static_cast<uint64_t>(秒 + 11644473600LL) * 10000000ULL;
  FILETIME 时刻;
  时刻.dwLowDateTime = static_cast<DWORD>(步数 & 0xFFFFFFFFULL);
  时刻.dwHighDateTime = static_cast<DWORD>(步数 >> 32);
  const bool 成功 = SetFileTime(句柄, nullptr, nullptr, &时刻) != 0;
  CloseHandle(句柄);
  return 成功;
}

void 启动进程(const std::string& 程序, const std::string& 参数) {
  std::wstring 宽 = UTF8转宽(Windows命令行参数(程序) + " " + Windows命令行参数(参数));
  STARTUPINFOW 启动{};
  启动.cb = sizeof 启动;
  PROCESS_INFORMATION 信息{};
  // No handle of the program is inherited: the opener gets nothing but its own.
  if (CreateProcessW(nullptr, 宽.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &启动, &信息)) {
    CloseHandle(信息.hThread);
    CloseHandle(信息.hProcess);
  }
}

std::string 默认打开程序() { return "C:\\Windows\\explorer.exe"; }

// The file manager takes its own form of a path.
std::string 打开程序路径形式(const std::string& 路径) { return 规范资源管理器路径(路径); }
