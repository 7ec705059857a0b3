// The cipher VFS (see cipher_vfs.h for the page format): a SQLite VFS stacked on the platform's
// default VFS that encrypts and authenticates every page of a database file and of its rollback
// journal, and keeps temporary files in memory so that nothing plain reaches the disk.
//
// SQLite hands this VFS plain pages and gets plain pages back; the pager never learns that the
// disk holds ciphertext. Three places need care because the pager looks at bytes on the disk:
// - page 1 is read in part before a key exists (100 bytes when the file opens, 16 bytes at
//   offset 24 at each read transaction); those reads get the decrypted bytes when the key opens
//   page 1, and otherwise a header naming the fixed page size and reserve;
// - the journal's per-record checksum is a sum of sampled bytes of the page image; SQLCipher
//   computes it over the ciphertext, so the checksum is corrected by the difference of the
//   sampled bytes on its way to the disk and back;
// - a wrong key must never roll a hot journal back or throw it away: no byte of a journal is read
//   until the key opens page 1 of the file, and a record whose checksum holds but whose HMAC
//   fails (damage) is an I/O error, which leaves the journal in place; a record whose checksum
//   fails too was torn by a crash and is handed to SQLite as it is, so SQLite's check stops there.
#include "storage/cipher_vfs.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace {

// --- the format ---
constexpr int 页大小 = 4096;
constexpr int 保留长 = 80;               // IV and HMAC at the end of every page
constexpr int 可用长 = 页大小 - 保留长;  // bytes 0-4015 hold the page's content
constexpr int 盐长 = 16;
constexpr int 向量长 = 16;
constexpr int 认证码长 = 64;
constexpr int 密钥长 = 32;
constexpr int 派生轮数 = 256000;
constexpr int 认证钥轮数 = 2;
constexpr unsigned char 盐掩码 = 0x3a;
// The plain header that page 1 carries in memory in place of the salt.
constexpr unsigned char 明文头[盐长] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                        'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
// Bytes 16-23 of page 1: page size 4096, file format 1 and 1, 80 reserved bytes, fixed fractions.
constexpr unsigned char 页一参数[8] = {0x10, 0x00, 0x01, 0x01, 0x50, 0x40, 0x20, 0x20};
// The magic number at the start of every rollback journal header.
constexpr unsigned char 日志魔数[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr const char* 文件系统名 = "kelomi-cipher4";

// OpenSSL algorithms, fetched once at registration and kept for the whole run.
struct 算法集 {
  EVP_CIPHER* 分组密码 = nullptr;  // AES-256-CBC
  EVP_MAC* 消息认证 = nullptr;     // HMAC
  EVP_MD* 摘要 = nullptr;          // SHA-512
};
算法集 算法;
sqlite3_vfs* 底层 = nullptr;  // the platform's default VFS
sqlite3_vfs 本层{};

// The cipher state of one open database file, that is of one connection.
struct 页密码器 {
  // Set by "PRAGMA key".
  std::vector<unsigned char> 口令;  // the passphrase bytes, or a 32-byte raw key
  bool 原始密钥 = false;
  // Derived from the key and the salt; wiped when the key changes and at close.
  bool 已派生 = false;
  unsigned char 盐[盐长] = {};
  unsigned char 加密钥[密钥长] = {};
  unsigned char 认证钥[密钥长] = {};
  EVP_CIPHER_CTX* 加密 = nullptr;
  EVP_CIPHER_CTX* 解密 = nullptr;
  EVP_MAC_CTX* 认证 = nullptr;
  bool 已核对 = false;              // the key opened page 1 of the file (checked before a journal plays back)
  sqlite3_file* 库 = nullptr;       // the underlying database file
  sqlite3** 连接 = nullptr;         // the connection, as SQLITE_FCNTL_PDB hands it over
  unsigned char 暂存[页大小] = {};  // one page of ciphertext on its way to or from the disk
  unsigned char 页一[页大小] = {};  // page 1 decrypted for a partial read
  // Random bytes drawn in bulk for the IVs: one call to the generator serves 256 page writes.
  unsigned char 随机池[向量长 * 256] = {};
  size_t 随机余 = 0;
};

enum class 文件类 { 库, 日志, 内存, 直通 };

// What SQLite sees as an open file; the underlying file follows it in the same allocation.
struct 加密文件 {
  sqlite3_file 基;  // first member: SQLite's view
  文件类 类;
  sqlite3_file* 实;  // the underlying file (all kinds but 内存)
  页密码器* 密码;    // 库: its own; 日志: its database file's
  // --- 日志 only ---
  unsigned char* 缓冲;     // one page image
  sqlite3_int64 页号偏移;  // where the last 4-byte write went (a record's page number)
  uint32_t 页号;
  sqlite3_int64 写校验偏移;  // the checksum to correct on its way to the disk
  uint32_t 写校验差;
  sqlite3_int64 读校验偏移;  // the checksum to correct on its way back
  uint32_t 读校验差;
  // --- 内存 only ---
  unsigned char* 数据;
  sqlite3_int64 长度;
  sqlite3_int64 容量;
};
constexpr int 头长 = (sizeof(加密文件) + 7) & ~7;

加密文件* 文件(sqlite3_file* f) { return reinterpret_cast<加密文件*>(f); }

// --- small helpers ---

uint32_t 读大端(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void 写大端(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The bytes that SQLite's journal checksum adds up: every 200th byte from the end of the page.
uint32_t 采样和(const unsigned char* 页) {
  uint32_t 和 = 0;
  for (int i = 页大小 - 200; i > 0; i -= 200) 和 += 页[i];
  return 和;
}

bool 全零(const unsigned char* p, int n) {
  return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

bool 是整数(const char* 文本, int 期望) {
  std::string_view v(文本);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int 值 = 0;
  auto [尾, 错] = std::from_chars(v.data(), v.data() + v.size(), 值);
  return 错 == std::errc() && 尾 == v.data() + v.size() && !v.empty() && 值 == 期望;
}

int 底读(sqlite3_file* f, void* 出, int 量, sqlite3_int64 偏移) { return f->pMethods->xRead(f, 出, 量, 偏移); }
int 底写(sqlite3_file* f, const void* 入, int 量, sqlite3_int64 偏移) { return f->pMethods->xWrite(f, 入, 量, 偏移); }

// --- keys ---

void 忘记密钥(页密码器& 密) {
  OPENSSL_cleanse(密.加密钥, sizeof 密.加密钥);
  OPENSSL_cleanse(密.认证钥, sizeof 密.认证钥);
  EVP_CIPHER_CTX_free(密.加密);
  EVP_CIPHER_CTX_free(密.解密);
  EVP_MAC_CTX_free(密.认证);
  密.加密 = nullptr;
  密.解密 = nullptr;
  密.认证 = nullptr;
  密.已派生 = false;
  密.已核对 = false;
}

// Keys the AES contexts and the HMAC context with the derived keys.
bool 准备上下文(页密码器& 密) {
  密.加密 = EVP_CIPHER_CTX_new();
  密.解密 = EVP_CIPHER_CTX_new();
  密.认证 = EVP_MAC_CTX_new(算法.消息认证);
  char 摘要名[] = "SHA512";
  OSSL_PARAM 参数[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, 摘要名, 0), OSSL_PARAM_construct_end()};
  return 密.加密 && 密.解密 && 密.认证 &&
         EVP_CipherInit_ex2(密.加密, 算法.分组密码, 密.加密钥, nullptr, 1, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(密.加密, 0) == 1 &&
         EVP_CipherInit_ex2(密.解密, 算法.分组密码, 密.加密钥, nullptr, 0, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(密.解密, 0) == 1 && EVP_MAC_init(密.认证, 密.认证钥, 密钥长, 参数) == 1;
}

// Derives both keys from the key and the salt (the costly step: 256,000 PBKDF2 rounds).
bool 派生密钥(页密码器& 密, const unsigned char* 盐) {
  忘记密钥(密);
  if (密.口令.empty()) return false;
  bool 成 = true;
  if (密.原始密钥) {
    std::memcpy(密.加密钥, 密.口令.data(), 密钥长);
  } else {
    成 = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(密.口令.data()), static_cast<int>(密.口令.size()), 盐, 盐长,
                           派生轮数, 算法.摘要, 密钥长, 密.加密钥) == 1;
  }
  unsigned char 掩盐[盐长];
  for (int i = 0; i < 盐长; ++i) 掩盐[i] = 盐[i] ^ 盐掩码;
  成 = 成 && PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(密.加密钥), 密钥长, 掩盐, 盐长, 认证钥轮数, 算法.摘要,
                               密钥长, 密.认证钥) == 1;
  if (!成 || !准备上下文(密)) {
    忘记密钥(密);
    return false;
  }
  std::memcpy(密.盐, 盐, 盐长);
  密.已派生 = true;
  return true;
}

// Makes sure the keys belong to this salt; derives them again when the salt differs.
bool 确保密钥(页密码器& 密, const unsigned char* 盐) {
  if (密.已派生 && std::memcmp(密.盐, 盐, 盐长) == 0) return true;
  return 派生密钥(密, 盐);
}

// Derives the keys with the salt at the start of the file; false when the file has none yet.
bool 以库盐派生(页密码器& 密) {
  if (密.已派生) return true;
  unsigned char 盐[盐长];
  return 底读(密.库, 盐, 盐长, 0) == SQLITE_OK && 确保密钥(密, 盐);
}

// Derives the keys for a write: the file's salt, or a fresh random one while the file is empty.
bool 以写盐派生(页密码器& 密) {
  if (密.已派生) return true;
  unsigned char 盐[盐长];
  const int rc = 底读(密.库, 盐, 盐长, 0);
  if (rc == SQLITE_IOERR_SHORT_READ) return RAND_bytes(盐, 盐长) == 1 && 派生密钥(密, 盐);
  return rc == SQLITE_OK && 确保密钥(密, 盐);
}

// --- the page codec ---

// HMAC-SHA512 over the ciphertext and IV, then the page number as 4 bytes little-endian.
bool 页认证码(页密码器& 密, uint32_t 页号, const unsigned char* 数据, size_t 长, unsigned char* 出) {
  const unsigned char 号[4] = {static_cast<unsigned char>(页号), static_cast<unsigned char>(页号 >> 8),
                               static_cast<unsigned char>(页号 >> 16), static_cast<unsigned char>(页号 >> 24)};
  size_t 出长 = 0;
  return EVP_MAC_init(密.认证, nullptr, 0, nullptr) == 1 && EVP_MAC_update(密.认证, 数据, 长) == 1 &&
         EVP_MAC_update(密.认证, 号, sizeof 号) == 1 && EVP_MAC_final(密.认证, 出, &出长, 认证码长) == 1 &&
         出长 == 认证码长;
}

// A fresh random IV. Of the 80 reserved bytes only the IV outlives the write: the HMAC covers the rest.
bool 取向量(页密码器& 密, unsigned char* 出) {
  if (密.随机余 < 向量长) {
    if (RAND_bytes(密.随机池, sizeof 密.随机池) != 1) return false;
    密.随机余 = sizeof 密.随机池;
  }
  unsigned char* 源 = 密.随机池 + sizeof 密.随机池 - 密.随机余;
  std::memcpy(出, 源, 向量长);
  OPENSSL_cleanse(源, 向量长);
  密.随机余 -= 向量长;
  return true;
}

// Encrypts one plain page into 密文, with the keys derived.
bool 加密页(页密码器& 密, uint32_t 页号, const unsigned char* 明, unsigned char* 密文) {
  assert(密.已派生);
  const int 起 = 页号 == 1 ? 盐长 : 0;
  unsigned char* 向量 = 密文 + 可用长;
  int 长 = 0;
  if (!取向量(密, 向量) || EVP_CipherInit_ex2(密.加密, nullptr, nullptr, 向量, 1, nullptr) != 1 ||
      EVP_CipherUpdate(密.加密, 密文 + 起, &长, 明 + 起, 可用长 - 起) != 1 || 长 != 可用长 - 起) {
    return false;
  }
  if (页号 == 1) std::memcpy(密文, 密.盐, 盐长);
  return 页认证码(密, 页号, 密文 + 起, 可用长 + 向量长 - 起, 向量 + 向量长);
}

enum class 解密结果 { 成功, 认证不符, 出错 };

// Checks a page's HMAC and decrypts it into 明, with the keys derived.
解密结果 解密页(页密码器& 密, uint32_t 页号, const unsigned char* 密文, unsigned char* 明) {
  assert(密.已派生);
  const int 起 = 页号 == 1 ? 盐长 : 0;
  unsigned char 码[认证码长];
  if (!页认证码(密, 页号, 密文 + 起, 可用长 + 向量长 - 起, 码)) return 解密结果::出错;
  if (CRYPTO_memcmp(码, 密文 + 可用长 + 向量长, 认证码长) != 0) return 解密结果::认证不符;
  int 长 = 0;
  if (EVP_CipherInit_ex2(密.解密, nullptr, nullptr, 密文 + 可用长, 0, nullptr) != 1 ||
      EVP_CipherUpdate(密.解密, 明 + 起, &长, 密文 + 起, 可用长 - 起) != 1 || 长 != 可用长 - 起) {
    return 解密结果::出错;
  }
  std::memcpy(明 + 可用长, 密文 + 可用长, 保留长);
  if (页号 == 1) std::memcpy(明, 明文头, 盐长);
  return 解密结果::成功;
}

// Page 1 must say 4096-byte pages with 80 reserved bytes.
bool 页一合格(const unsigned char* 明) { return 明[16] == 页一参数[0] && 明[17] == 页一参数[1] && 明[20] == 保留长; }

// Decrypts one page of the database file; page 1 supplies the salt.
int 解码库页(页密码器& 密, uint32_t 页号, const unsigned char* 密文, unsigned char* 出) {
  if (密.口令.empty()) return SQLITE_NOTADB;
  const bool 有钥 = 页号 == 1 ? 确保密钥(密, 密文) : 以库盐派生(密);
  if (!有钥) return 页号 == 1 ? SQLITE_IOERR_READ : SQLITE_NOTADB;
  switch (解密页(密, 页号, 密文, 出)) {
    case 解密结果::成功:
      break;
    case 解密结果::认证不符:
      return 页号 == 1 ? SQLITE_NOTADB : SQLITE_CORRUPT;
    case 解密结果::出错:
      return SQLITE_IOERR_READ;
  }
  return 页号 == 1 && !页一合格(出) ? SQLITE_NOTADB : SQLITE_OK;
}

// --- forwarding methods, shared by every kind of file that has an underlying file ---

int 转截断(sqlite3_file* f, sqlite3_int64 n) { return 文件(f)->实->pMethods->xTruncate(文件(f)->实, n); }
int 转同步(sqlite3_file* f, int 标志) { return 文件(f)->实->pMethods->xSync(文件(f)->实, 标志); }
int 转大小(sqlite3_file* f, sqlite3_int64* 出) { return 文件(f)->实->pMethods->xFileSize(文件(f)->实, 出); }
int 转加锁(sqlite3_file* f, int 级) { return 文件(f)->实->pMethods->xLock(文件(f)->实, 级); }
int 转解锁(sqlite3_file* f, int 级) { return 文件(f)->实->pMethods->xUnlock(文件(f)->实, 级); }
int 转查锁(sqlite3_file* f, int* 出) { return 文件(f)->实->pMethods->xCheckReservedLock(文件(f)->实, 出); }
int 转控制(sqlite3_file* f, int 操作, void* 参) { return 文件(f)->实->pMethods->xFileControl(文件(f)->实, 操作, 参); }
int 转扇区(sqlite3_file* f) { return 文件(f)->实->pMethods->xSectorSize(文件(f)->实); }
int 转特征(sqlite3_file* f) { return 文件(f)->实->pMethods->xDeviceCharacteristics(文件(f)->实); }
int 转读(sqlite3_file* f, void* 出, int 量, sqlite3_int64 偏移) { return 底读(文件(f)->实, 出, 量, 偏移); }
int 转写(sqlite3_file* f, const void* 入, int 量, sqlite3_int64 偏移) { return 底写(文件(f)->实, 入, 量, 偏移); }
int 转关闭(sqlite3_file* f) { return 文件(f)->实->pMethods->xClose(文件(f)->实); }

// --- the database file ---

int 读整页(加密文件* 文, unsigned char* 出, uint32_t 页号) {
  页密码器& 密 = *文->密码;
  const int rc = 底读(文->实, 密.暂存, 页大小, (页号 - 1) * sqlite3_int64{页大小});
  if (rc == SQLITE_IOERR_SHORT_READ) {
    if (!全零(密.暂存, 页大小)) return 页号 == 1 ? SQLITE_NOTADB : SQLITE_CORRUPT;  // a cut-off page
    std::memset(出, 0, 页大小);                                                     // past the end of the file
    return rc;
  }
  if (rc != SQLITE_OK) return rc;
  return 解码库页(密, 页号, 密.暂存, 出);
}

// The header the pager reads when the file opens, before any key: page size 4096, 80 reserved.
void 合成页头(unsigned char* 出, int 量) {
  unsigned char 头[100] = {};
  std::memcpy(头, 明文头, 盐长);
  std::memcpy(头 + 盐长, 页一参数, sizeof 页一参数);
  std::memcpy(出, 头, std::min<size_t>(量, sizeof 头));
}

// A read of part of page 1: decrypted bytes when the key opens page 1, else the raw bytes.
int 读页一片段(加密文件* 文, unsigned char* 出, int 量, sqlite3_int64 偏移) {
  页密码器& 密 = *文->密码;
  if (!密.口令.empty() && 底读(文->实, 密.暂存, 页大小, 0) == SQLITE_OK &&
      解码库页(密, 1, 密.暂存, 密.页一) == SQLITE_OK) {
    std::memcpy(出, 密.页一 + 偏移, 量);
    return SQLITE_OK;
  }
  const int rc = 底读(文->实, 出, 量, 偏移);
  if (rc == SQLITE_OK && 偏移 == 0) 合成页头(出, 量);
  return rc;
}

int 库读(sqlite3_file* f, void* 出, int 量, sqlite3_int64 偏移) {
  加密文件* 文 = 文件(f);
  auto* 字节 = static_cast<unsigned char*>(出);
  if (量 == 页大小 && 偏移 % 页大小 == 0) return 读整页(文, 字节, static_cast<uint32_t>(偏移 / 页大小 + 1));
  if (偏移 >= 0 && 偏移 + 量 <= 页大小) return 读页一片段(文, 字节, 量, 偏移);
  return SQLITE_IOERR_READ;
}

int 库写(sqlite3_file* f, const void* 入, int 量, sqlite3_int64 偏移) {
  加密文件* 文 = 文件(f);
  页密码器& 密 = *文->密码;
  if (量 != 页大小 || 偏移 % 页大小 != 0) return SQLITE_IOERR_WRITE;  // only whole 4096-byte pages
  const auto 页号 = static_cast<uint32_t>(偏移 / 页大小 + 1);
  const auto* 明 = static_cast<const unsigned char*>(入);
  if (密.口令.empty() || (页号 == 1 && !页一合格(明)) || !以写盐派生(密) || !加密页(密, 页号, 明, 密.暂存)) {
    return SQLITE_IOERR_WRITE;
  }
  return 底写(文->实, 密.暂存, 页大小, 偏移);
}

int 报错(char** 参, const char* 消息) {
  参[0] = sqlite3_mprintf("%s", 消息);
  return SQLITE_ERROR;
}

// x'<64 hex digits>': a raw 32-byte key.
bool 取原始密钥(std::string_view 值, std::vector<unsigned char>& 出) {
  if (值.size() != 3 + 2 * 密钥长 || (值[0] != 'x' && 值[0] != 'X') || 值[1] != '\'' || 值.back() != '\'') return false;
  std::vector<unsigned char> 钥(密钥长);
  for (int i = 0; i < 密钥长; ++i) {
    auto [尾, 错] = std::from_chars(值.data() + 2 + 2 * i, 值.data() + 4 + 2 * i, 钥[i], 16);
    if (错 != std::errc() || 尾 != 值.data() + 4 + 2 * i) return false;
  }
  出.swap(钥);
  return true;
}

// Asks SQLite, through the connection, to keep 80 bytes of every page for the IV and HMAC.
void 请求保留字节(加密文件* 文) {
  if (!文->密码->连接 || !*文->密码->连接) return;
  sqlite3* 连接 = *文->密码->连接;
  for (int i = 0; const char* 库名 = sqlite3_db_name(连接, i); ++i) {
    sqlite3_file* 指针 = nullptr;
    if (sqlite3_file_control(连接, 库名, SQLITE_FCNTL_FILE_POINTER, &指针) == SQLITE_OK && 指针 == &文->基) {
      int 保留 = 保留长;
      sqlite3_file_control(连接, 库名, SQLITE_FCNTL_RESERVE_BYTES, &保留);
      return;
    }
  }
}

// PRAGMA key: keeps the key for this connection and derives the keys when the file has a salt.
int 设密钥(加密文件* 文, char** 参, char* 值) {
  if (!值) return 报错(参, "PRAGMA key needs a value");
  页密码器& 密 = *文->密码;
  OPENSSL_cleanse(密.口令.data(), 密.口令.size());
  密.口令.clear();
  std::string_view 文本(值);
  密.原始密钥 = 取原始密钥(文本, 密.口令);
  if (!密.原始密钥) 密.口令.assign(文本.begin(), 文本.end());
  OPENSSL_cleanse(值, 文本.size());  // SQLite frees its copy of the statement's value next
  忘记密钥(密);
  // Derive now, with the salt already in the file, and not later inside a read that holds a
  // lock other connections wait for. An empty file gets its salt, and the keys, at its first write.
  以库盐派生(密);
  请求保留字节(文);
  参[0] = sqlite3_mprintf("ok");
  return SQLITE_OK;
}

// The pragmas this VFS answers or refuses; SQLITE_NOTFOUND hands the rest to SQLite.
int 处理指令(加密文件* 文, char** 参) {
  const char* 名 = 参[1];
  char* 值 = 参[2];
  if (sqlite3_stricmp(名, "key") == 0) return 设密钥(文, 参, 值);
  if (sqlite3_stricmp(名, "rekey") == 0) return 报错(参, "rekey is not supported on this database");
  if (sqlite3_stricmp(名, "cipher_page_size") == 0) {
    if (!值) {
      参[0] = sqlite3_mprintf("%d", 页大小);
      return SQLITE_OK;
    }
    return 是整数(值, 页大小) ? SQLITE_OK : 报错(参, "cipher_page_size must be 4096");
  }
  if (sqlite3_stricmp(名, "page_size") == 0 && 值 && !是整数(值, 页大小)) {
    return 报错(参, "page_size must be 4096 on an encrypted database");
  }
  if (sqlite3_stricmp(名, "journal_mode") == 0 && 值 && sqlite3_stricmp(值, "wal") == 0) {
    return 报错(参, "WAL mode is not supported on an encrypted database");
  }
  return SQLITE_NOTFOUND;
}

int 库控制(sqlite3_file* f, int 操作, void* 参) {
  加密文件* 文 = 文件(f);
  if (操作 == SQLITE_FCNTL_PDB) {
    文->密码->连接 = static_cast<sqlite3**>(参);
    return SQLITE_OK;
  }
  if (操作 == SQLITE_FCNTL_PRAGMA) {
    const int rc = 处理指令(文, static_cast<char**>(参));
    if (rc != SQLITE_NOTFOUND) return rc;
  }
  return 转控制(f, 操作, 参);
}

int 库扇区(sqlite3_file*) { return 页大小; }

int 库关闭(sqlite3_file* f) {
  加密文件* 文 = 文件(f);
  const int rc = 转关闭(f);
  页密码器* 密 = 文->密码;
  忘记密钥(*密);
  OPENSSL_cleanse(密->口令.data(), 密->口令.size());
  OPENSSL_cleanse(密->暂存, sizeof 密->暂存);
  OPENSSL_cleanse(密->页一, sizeof 密->页一);
  OPENSSL_cleanse(密->随机池, sizeof 密->随机池);
  delete 密;
  文->密码 = nullptr;
  return rc;
}

// --- the rollback journal ---

bool 是页像(int 量, sqlite3_int64 偏移) {
  // Records are a 4-byte page number, the page image, a 4-byte checksum; headers sit at sector
  // boundaries. A record's image starts 4 bytes past a multiple of 8, a header never does.
  return 量 == 页大小 && 偏移 % 8 == 4;
}

// The page number of the record whose image starts at 偏移.
bool 取记录页号(加密文件* 文, sqlite3_int64 偏移, uint32_t& 出) {
  if (文->页号偏移 == 偏移 - 4) {
    出 = 文->页号;
    return true;
  }
  unsigned char 号[4];
  if (底读(文->实, 号, 4, 偏移 - 4) != SQLITE_OK) return false;
  出 = 读大端(号);
  return true;
}

int 写日志页(加密文件* 文, const unsigned char* 明, sqlite3_int64 偏移) {
  页密码器& 密 = *文->密码;
  uint32_t 页号 = 0;
  if (!密.已派生 || !取记录页号(文, 偏移, 页号) || !加密页(密, 页号, 明, 文->缓冲)) return SQLITE_IOERR_WRITE;
  文->写校验差 = 采样和(文->缓冲) - 采样和(明);
  文->写校验偏移 = 偏移 + 页大小;
  return 底写(文->实, 文->缓冲, 页大小, 偏移);
}

int 日志写(sqlite3_file* f, const void* 入, int 量, sqlite3_int64 偏移) {
  加密文件* 文 = 文件(f);
  const auto* 字节 = static_cast<const unsigned char*>(入);
  if (是页像(量, 偏移)) return 写日志页(文, 字节, 偏移);
  if (量 == 4 && 偏移 == 文->写校验偏移) {
    unsigned char 校验[4];
    写大端(校验, 读大端(字节) + 文->写校验差);  // the checksum of the ciphertext, as SQLCipher has it
    文->写校验偏移 = -1;
    return 底写(文->实, 校验, 4, 偏移);
  }
  if (量 == 4) {
    文->页号偏移 = 偏移;
    文->页号 = 读大端(字节);
  }
  return 底写(文->实, 入, 量, 偏移);
}

// Before SQLite reads anything of a journal (a hot one above all, whose playback begins by
// truncating the file): the key must open page 1 of the database file.
bool 核对密钥(页密码器& 密) {
  if (密.已核对) return true;
  if (密.口令.empty()) return false;
  const int rc = 底读(密.库, 密.暂存, 页大小, 0);
  if (rc == SQLITE_OK && !全零(密.暂存, 页大小)) {
    密.已核对 = 解码库页(密, 1, 密.暂存, 密.页一) == SQLITE_OK;
    return 密.已核对;
  }
  // No page 1 written yet: the file was empty when the transaction began, so rolling back only
  // cuts it to nothing; each record there may be has its own HMAC and checksum.
  return rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ;
}

// The checksum seed of the journal segment that holds the record at 偏移.
bool 找校验初值(加密文件* 文, sqlite3_int64 偏移, uint32_t& 出) {
  unsigned char 头[28];
  if (底读(文->实, 头, sizeof 头, 0) != SQLITE_OK) return false;
  const uint32_t 扇区 = 读大端(头 + 20);
  if (扇区 < 32 || 扇区 > 65536 || (扇区 & (扇区 - 1)) != 0) return false;
  for (sqlite3_int64 位 = 偏移 / 扇区 * 扇区; 位 >= 0; 位 -= 扇区) {
    unsigned char 段头[16];
    if (底读(文->实, 段头, sizeof 段头, 位) == SQLITE_OK && std::memcmp(段头, 日志魔数, sizeof 日志魔数) == 0) {
      出 = 读大端(段头 + 12);
      return true;
    }
  }
  return false;
}

// True when the record's stored checksum matches its ciphertext, that is when it was written whole.
bool 记录完整(加密文件* 文, sqlite3_int64 偏移) {
  unsigned char 校验[4];
  if (底读(文->实, 校验, 4, 偏移 + 页大小) != SQLITE_OK) return false;
  uint32_t 初值 = 0;
  if (!找校验初值(文, 偏移, 初值)) return true;  // cannot tell: keep the journal
  return 读大端(校验) == 初值 + 采样和(文->缓冲);
}

int 读日志页(加密文件* 文, unsigned char* 出, sqlite3_int64 偏移) {
  页密码器& 密 = *文->密码;
  const int rc = 底读(文->实, 文->缓冲, 页大小, 偏移);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_IOERR_SHORT_READ) std::memset(出, 0, 页大小);
    return rc;
  }
  uint32_t 页号 = 0;
  if (!取记录页号(文, 偏移, 页号)) return SQLITE_IOERR_READ;
  // Keys for a file without a whole page 1 come from its first bytes or the journal's page 1.
  if (!密.已派生 && !以库盐派生(密) && !(页号 == 1 && 确保密钥(密, 文->缓冲))) return SQLITE_IOERR_READ;
  switch (解密页(密, 页号, 文->缓冲, 出)) {
    case 解密结果::成功:
      文->读校验差 = 采样和(出) - 采样和(文->缓冲);
      文->读校验偏移 = 偏移 + 页大小;
      return SQLITE_OK;
    case 解密结果::认证不符:
      if (记录完整(文, 偏移)) return SQLITE_IOERR_READ;  // a wrong key or damage: keep the journal
      std::memcpy(出, 文->缓冲, 页大小);                 // torn by a crash: SQLite's checksum stops here
      文->读校验偏移 = -1;
      return SQLITE_OK;
    case 解密结果::出错:
      break;
  }
  return SQLITE_IOERR_READ;
}

int 日志读(sqlite3_file* f, void* 出, int 量, sqlite3_int64 偏移) {
  加密文件* 文 = 文件(f);
  auto* 字节 = static_cast<unsigned char*>(出);
  if (!核对密钥(*文->密码)) return SQLITE_IOERR_READ;  // a wrong key leaves a hot journal alone
  if (是页像(量, 偏移)) return 读日志页(文, 字节, 偏移);
  const int rc = 底读(文->实, 出, 量, 偏移);
  if (rc == SQLITE_OK && 量 == 4 && 偏移 == 文->读校验偏移) {
    写大端(字节, 读大端(字节) + 文->读校验差);  // back to the checksum of the plain image
    文->读校验偏移 = -1;
  }
  return rc;
}

int 日志关闭(sqlite3_file* f) {
  加密文件* 文 = 文件(f);
  const int rc = 转关闭(f);
  OPENSSL_cleanse(文->缓冲, 页大小);
  sqlite3_free(文->缓冲);
  文->缓冲 = nullptr;
  return rc;
}

// --- temporary files, held in memory ---

int 内存读(sqlite3_file* f, void* 出, int 量, sqlite3_int64 偏移) {
  加密文件* 文 = 文件(f);
  const sqlite3_int64 有 = std::clamp<sqlite3_int64>(文->长度 - 偏移, 0, 量);
  if (有 > 0) std::memcpy(出, 文->数据 + 偏移, 有);
  if (有 == 量) return SQLITE_OK;
  std::memset(static_cast<unsigned char*>(出) + 有, 0, 量 - 有);
  return SQLITE_IOERR_SHORT_READ;
}

int 内存写(sqlite3_file* f, const void* 入, int 量, sqlite3_int64 偏移) {
  加密文件* 文 = 文件(f);
  const sqlite3_int64 末 = 偏移 + 量;
  if (末 > 文->容量) {
    const sqlite3_int64 新容量 = std::max(末, 文->容量 * 2 + 页大小);
    auto* 新 = static_cast<unsigned char*>(sqlite3_realloc64(文->数据, static_cast<sqlite3_uint64>(新容量)));
    if (!新) return SQLITE_IOERR_NOMEM;
    文->数据 = 新;
    文->容量 = 新容量;
  }
  if (偏移 > 文->长度) std::memset(文->数据 + 文->长度, 0, 偏移 - 文->长度);
  std::memcpy(文->数据 + 偏移, 入, 量);
  文->长度 = std::max(文->长度, 末);
  return SQLITE_OK;
}

int 内存截断(sqlite3_file* f, sqlite3_int64 n) {
  加密文件* 文 = 文件(f);
  文->长度 = std::min(文->长度, n);
  return SQLITE_OK;
}

int 内存大小(sqlite3_file* f, sqlite3_int64* 出) {
  *出 = 文件(f)->长度;
  return SQLITE_OK;
}

int 内存关闭(sqlite3_file* f) {
  加密文件* 文 = 文件(f);
  if (文->数据) OPENSSL_cleanse(文->数据, static_cast<size_t>(文->容量));
  sqlite3_free(文->数据);
  文->数据 = nullptr;
  return SQLITE_OK;
}

int 无事同步(sqlite3_file*, int) { return SQLITE_OK; }
int 无事锁(sqlite3_file*, int) { return SQLITE_OK; }
int 无锁(sqlite3_file*, int* 出) {
  *出 = 0;
  return SQLITE_OK;
}
int 无控制(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int 无特征(sqlite3_file*) { return 0; }

// Version 1 methods: no shared memory (so no WAL) and no memory-mapped I/O.
const sqlite3_io_methods 库方法 = {1,      库关闭, 库读,   库写,    转截断,  转同步,  转大小,  转加锁,  转解锁, 转查锁,
                                   库控制, 库扇区, 转特征, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const sqlite3_io_methods 日志方法 = {1,       日志关闭, 日志读,  日志写,  转截断, 转同步, 转大小,
                                     转加锁,  转解锁,   转查锁,  转控制,  转扇区, 转特征, nullptr,
                                     nullptr, nullptr,  nullptr, nullptr, nullptr};
const sqlite3_io_methods 直通方法 = {1,       转关闭,  转读,    转写,    转截断, 转同步, 转大小,
                                     转加锁,  转解锁,  转查锁,  转控制,  转扇区, 转特征, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr};
const sqlite3_io_methods 内存方法 = {1,       内存关闭, 内存读,  内存写,  内存截断, 无事同步, 内存大小,
                                     无事锁,  无事锁,   无锁,    无控制,  库扇区,   无特征,   nullptr,
                                     nullptr, nullptr,  nullptr, nullptr, nullptr};

// --- opening ---

// Opens the underlying file; on failure closes whatever the default VFS left open.
int 打开底层(const char* 名, 加密文件* 文, int 标志, int* 出标志) {
  const int rc = 底层->xOpen(底层, 名, 文->实, 标志, 出标志);
  if (rc != SQLITE_OK && 文->实->pMethods) 文->实->pMethods->xClose(文->实);
  return rc;
}

int 打开库(const char* 名, 加密文件* 文, int 标志, int* 出标志) {
  auto* 密 = new (std::nothrow) 页密码器();
  if (!密) return SQLITE_NOMEM;
  const int rc = 打开底层(名, 文, 标志, 出标志);
  if (rc != SQLITE_OK) {
    delete 密;
    return rc;
  }
  密->库 = 文->实;
  文->密码 = 密;
  文->类 = 文件类::库;
  文->基.pMethods = &库方法;
  return SQLITE_OK;
}

// A journal takes the cipher state of its own database file, found by SQLite's file handle.
int 打开日志(const char* 名, 加密文件* 文, int 标志, int* 出标志) {
  sqlite3_file* 库文件 = 名 ? sqlite3_database_file_object(名) : nullptr;
  if (!库文件 || 库文件->pMethods != &库方法) return SQLITE_CANTOPEN;
  文->缓冲 = static_cast<unsigned char*>(sqlite3_malloc(页大小));
  if (!文->缓冲) return SQLITE_NOMEM;
  const int rc = 打开底层(名, 文, 标志, 出标志);
  if (rc != SQLITE_OK) {
    sqlite3_free(文->缓冲);
    return rc;
  }
  文->密码 = 文件(库文件)->密码;
  文->页号偏移 = 文->写校验偏移 = 文->读校验偏移 = -1;
  文->类 = 文件类::日志;
  文->基.pMethods = &日志方法;
  return SQLITE_OK;
}

int 打开(sqlite3_vfs*, const char* 名, sqlite3_file* f, int 标志, int* 出标志) {
  auto* 文 = new (f) 加密文件{};
  文->实 = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + 头长);
  文->实->pMethods = nullptr;
  constexpr int 临时类 =
      SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL;
  if (标志 & SQLITE_OPEN_WAL) return SQLITE_CANTOPEN;
  if (标志 & 临时类) {
    if (出标志) *出标志 = 标志;
    文->类 = 文件类::内存;
    文->基.pMethods = &内存方法;
    return SQLITE_OK;
  }
  if (标志 & SQLITE_OPEN_MAIN_DB) return 打开库(名, 文, 标志, 出标志);
  if (标志 & SQLITE_OPEN_MAIN_JOURNAL) return 打开日志(名, 文, 标志, 出标志);
  const int rc = 打开底层(名, 文, 标志, 出标志);  // a super-journal: file names only
  if (rc == SQLITE_OK) {
    文->类 = 文件类::直通;
    文->基.pMethods = &直通方法;
  }
  return rc;
}

// --- the VFS itself: everything but opening goes to the default VFS ---

int 删除(sqlite3_vfs*, const char* 名, int 同步) { return 底层->xDelete(底层, 名, 同步); }
int 查访(sqlite3_vfs*, const char* 名, int 标志, int* 出) { return 底层->xAccess(底层, 名, 标志, 出); }
int 全路径(sqlite3_vfs*, const char* 名, int 长, char* 出) { return 底层->xFullPathname(底层, 名, 长, 出); }
void* 开库(sqlite3_vfs*, const char* 名) { return 底层->xDlOpen(底层, 名); }
void 库错(sqlite3_vfs*, int 长, char* 出) { 底层->xDlError(底层, 长, 出); }
void (*取符号(sqlite3_vfs*, void* 库, const char* 名))(void) { return 底层->xDlSym(底层, 库, 名); }
void 关库(sqlite3_vfs*, void* 库) { 底层->xDlClose(底层, 库); }
int 随机(sqlite3_vfs*, int 长, char* 出) { return 底层->xRandomness(底层, 长, 出); }
int 睡眠(sqlite3_vfs*, int 微秒) { return 底层->xSleep(底层, 微秒); }
int 时间(sqlite3_vfs*, double* 出) { return 底层->xCurrentTime(底层, 出); }
int 末错(sqlite3_vfs*, int 长, char* 出) { return 底层->xGetLastError(底层, 长, 出); }
int 时间64(sqlite3_vfs*, sqlite3_int64* 出) { return 底层->xCurrentTimeInt64(底层, 出); }

bool 注册() {
  算法.分组密码 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  算法.消息认证 = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  算法.摘要 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  底层 = sqlite3_vfs_find(nullptr);
  if (!算法.分组密码 || !算法.消息认证 || !算法.摘要 || !底层 || 底层->iVersion < 2) return false;
  本层.iVersion = 2;
  本层.szOsFile = 头长 + 底层->szOsFile;
  本层.mxPathname = 底层->mxPathname;
  本层.zName = 文件系统名;
  本层.xOpen = 打开;
  本层.xDelete = 删除;
  本层.xAccess = 查访;
  本层.xFullPathname = 全路径;
  本层.xDlOpen = 开库;
  本层.xDlError = 库错;
  本层.xDlSym = 取符号;
  本层.xDlClose = 关库;
  本层.xRandomness = 随机;
  本层.xSleep = 睡眠;
  本层.xCurrentTime = 时间;
  本层.xGetLastError = 末错;
  本层.xCurrentTimeInt64 = 时间64;
  return sqlite3_vfs_register(&本层, 0) == SQLITE_OK;
}

}  // namespace

const char* 加密文件系统名称() {
  static std::once_flag 一次;
  static bool 成功 = false;
  std::call_once(一次, [] { 成功 = 注册(); });
  return 成功 ? 文件系统名 : nullptr;
}
