// Inside the database access of storage.h: the connection-text decoding and a view of a pool,
// for the storage folder, its tests and the library tool; other subsystems use storage.h only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "storage/storage.h"

// What a connection text says: the file, the passphrase and the cipher page size.
struct 连接参数 {
  std::string 路径;       // the database file
  std::string 口令;       // the first "_pragma_key" value; empty for none
  bool 有页大小 = false;  // a "_pragma_cipher_page_size" pair was given
  int 页大小 = 0;         // its value
};

// The connection text of an encrypted database file with this passphrase (4 KB pages).
std::string 连接文本(const std::string& 路径, const std::string& 密钥);
// The end of start-up on a database file that is not an encrypted database: the error
// report is shown to the user, the reason logged, and the program ends with status 1.
void 数据库错误退出(const std::string& 日志文本);

// Decodes "path?name=value&..." by the URL query rules; false when the text is malformed.
bool 解析连接文本(const std::string& 传入连接文本, 连接参数& 返回参数);

// How many connections a pool holds: idle ones and ones in use.
struct 连接池状态 {
  size_t 空闲 = 0;
  size_t 借出 = 0;
};
// The pool's connections now.
连接池状态 查看连接池(数据库连接池* 传入连接池);
// Changes how long a connection may stay idle before it is closed (60 seconds by default).
void 设置空闲时限(数据库连接池* 传入连接池, std::chrono::milliseconds 时限);

// --- start-up steps of the library and the record (library.cpp, record.cpp) ---

// Writes an embedded file out when the target is missing or holds 2 bytes or less.
void 模具一一下载保存打包文件内容(const std::string& 传入打包文件路径一文本, const std::string& 传入保存文件路径一文本);
// Leaves the library error notice unless the library file is in place.
void 模具一一再次检测图库的下载状况();
// Creates the record table.
void 模具一一创建一已下载数据库(数据库连接池* 传入内嵌一数据库连接池);
