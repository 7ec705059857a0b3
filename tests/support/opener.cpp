// The recording opener of the tests: the program starts it in place of the file manager or
// browser, and it appends its one argument as a line to the file named by
// KELOMI_TEST_OPENER_LOG. On Windows the argument is read from the wide command line, so a
// Chinese path arrives as the program sent it.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>

// shellapi.h needs windows.h before it.
#include <shellapi.h>

static std::string utf8(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  const wchar_t* log = _wgetenv(L"KELOMI_TEST_OPENER_LOG");
  if (args == nullptr || count != 2 || log == nullptr) return 2;
  std::string line = utf8(args[1]) + "\n";
  FILE* out = _wfopen(log, L"ab");
#else
int main(int argc, char** argv) {
  const char* log = std::getenv("KELOMI_TEST_OPENER_LOG");
  if (argc != 2 || log == nullptr) return 2;
  std::string line = std::string(argv[1]) + "\n";
  FILE* out = std::fopen(log, "ab");
#endif
  if (out == nullptr) return 1;
  bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
