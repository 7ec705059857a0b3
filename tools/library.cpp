// kelomi-library: builds the encrypted picture library from its readable source data, and
// checks a database file for a maintainer.
//
//   kelomi-library build OUT.db WOMEN.tsv MEN.tsv UPDATE-LINKS.txt
//   kelomi-library check FILE.db        (passphrase from KELOMI_DB_KEY, else the library key)
//
// A data file holds one account per line: screen name, uid, follower count text, sample text
// (with "\n" for a line break and "\\" for a backslash) and the picture addresses joined by
// "|", separated by tabs. Lines that begin with "#" and empty lines are skipped.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "build_keys.h"
#include "core/core.h"
#include "storage/db.h"
#include "storage/storage.h"

namespace {

std::vector<std::string> 按制表符切分(const std::string& 行) {
  std::vector<std::string> 列;
  std::stringstream 流(行);
  for (std::string 格; std::getline(流, 格, '\t');) 列.push_back(格);
  if (!行.empty() && 行.back() == '\t') 列.emplace_back();
  return 列;
}

std::string 还原转义(const std::string& 文本) {
  std::string 结果;
  for (size_t i = 0; i < 文本.size(); ++i) {
    if (文本[i] == '\\' && i + 1 < 文本.size() && (文本[i + 1] == 'n' || 文本[i + 1] == '\\')) {
      结果 += 文本[++i] == 'n' ? '\n' : '\\';
    } else {
      结果 += 文本[i];
    }
  }
  return 结果;
}

// Checks one data line; the reason it is refused, or "".
std::string 检查行(const std::vector<std::string>& 列) {
  if (列.size() != 5) return "expected 5 tab-separated columns, found " + std::to_string(列.size());
  if (列[0].empty()) return "empty screen name";
  if (列[1].empty() || 列[1].find_first_not_of("0123456789") != std::string::npos)
    return "uid is not numeric: " + 列[1];
  size_t 图数 = 1;
  for (char 字 : 列[4]) 图数 += 字 == '|';
  if (列[4].empty() || 图数 < 3) return "fewer than three picture addresses";
  if (列[4].find('.') == std::string::npos) return "picture addresses hold no \".\"";
  return "";
}

bool 读数据(const std::string& 文件, std::vector<图库账号>& 账号表) {
  std::ifstream 流(路径对象(文件));
  if (!流) {
    std::cerr << 文件 << ": cannot be read\n";
    return false;
  }
  int 行号 = 0;
  for (std::string 行; std::getline(流, 行);) {
    ++行号;
    if (!行.empty() && 行.back() == '\r') 行.pop_back();
    if (行.empty() || 行[0] == '#') continue;
    std::vector<std::string> 列 = 按制表符切分(行);
    if (std::string 错 = 检查行(列); !错.empty()) {
      std::cerr << 文件 << ":" << 行号 << ": " << 错 << "\n";
      return false;
    }
    账号表.push_back({列[0], 列[1], 列[2], 还原转义(列[3]), 列[4]});
  }
  return true;
}

std::string 读全文(const std::string& 文件) {
  std::ifstream 流(路径对象(文件), std::ios::binary);
  std::ostringstream 全文;
  全文 << 流.rdbuf();
  return 全文.str();
}

int 构建(const std::string& 输出, const std::string& 女, const std::string& 男, const std::string& 网址文件) {
  std::vector<图库账号> 女表, 男表;
  if (!读数据(女, 女表) || !读数据(男, 男表)) return 1;
  if (std::string 错 = 构建图库(输出, KELOMI_LIBRARY_KEY_VALUE, 女表, 男表, 读全文(网址文件)); !错.empty()) {
    std::cerr << "kelomi-library: could not write " << 输出 << ": " << 错 << "\n";
    return 1;
  }
  std::cout << 输出 << ": " << 女表.size() << " + " << 男表.size() << " accounts\n";
  return 0;
}

int 检查(const std::string& 文件) {
  const char* 环境密钥 = std::getenv("KELOMI_DB_KEY");
  std::string 密钥 = 环境密钥 != nullptr ? 环境密钥 : KELOMI_LIBRARY_KEY_VALUE;
  std::ifstream 存在(路径对象(文件));
  if (!存在) {
    std::cerr << 文件 << ": cannot be opened\n";
    return 2;
  }
  // An empty file opens as an empty database: it is no database the program wrote.
  if (文件大小(文件) < 16) {
    std::cerr << 文件 << ": empty or too short to be a database\n";
    return 1;
  }
  auto 库 = 模具一一内嵌一数据库登录(连接文本(文件, 密钥));
  行组 结果 = 模具一一内嵌一数据库查询("PRAGMA integrity_check", {}, 库.get());
  if (结果.empty()) {
    std::cerr << 文件 << ": cannot be read: wrong key, or not an encrypted database, or damaged\n";
    return 1;
  }
  bool 完好 = 结果.size() == 1 && 结果[0].size() == 1 && 结果[0][0] == "ok";
  for (const auto& 行 : 结果) std::cout << "integrity_check: " << (行.empty() ? "" : 行[0]) << "\n";
  行组 表 = 模具一一内嵌一数据库查询("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {}, 库.get());
  for (const auto& 行 : 表) {
    行组 数 = 模具一一内嵌一数据库查询("SELECT COUNT(*) FROM \"" + 行[0] + "\"", {}, 库.get());
    std::cout << 行[0] << ": " << (数.empty() ? std::string("unreadable") : 数[0][0]) << " rows\n";
    完好 = 完好 && !数.empty();
  }
  return 完好 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> 参数 = 命令行参数(argc, argv);
  if (参数.size() == 5 && 参数[0] == "build") return 构建(参数[1], 参数[2], 参数[3], 参数[4]);
  if (参数.size() == 2 && 参数[0] == "check") return 检查(参数[1]);
  std::cerr << "usage: kelomi-library build OUT.db WOMEN.tsv MEN.tsv UPDATE-LINKS.txt\n"
               "       kelomi-library check FILE.db   (passphrase from KELOMI_DB_KEY, else the library key)\n";
  return 2;
}
