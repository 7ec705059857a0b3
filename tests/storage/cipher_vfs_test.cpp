// The cipher VFS: the page format checked by an independent decoder, nothing plain on disk,
// refusals, wrong keys, the salt of a file that starts empty, crash safety and corruption.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "storage/storage.h"
#include "tests/storage/storage_util.h"
#include "tests/support/support.h"

using namespace storagetest;
using testsupport::TempDir;

namespace {

// A page splits as 4016 content + 16 IV + 64 HMAC = 4096 bytes. The helpers below compute every
// offset from these two constants, so a different reserve size would have to change both kUsable
// and the literal 16, 64 and 80.
constexpr int kPage = 4096;
constexpr int kUsable = 4016;  // content bytes; the last 80 hold IV and HMAC

// The two keys of a file, derived here with OpenSSL alone, the way SQLCipher 4 does.
struct Keys {
  unsigned char enc[32];
  // Derived from enc and not from the passphrase, so a raw key that skips the first derivation
  // still gives a mac key.
  unsigned char mac[32];
};

// The salt must point at 16 readable bytes; the callers pass the start of the file image, since
// the file itself begins with its salt.
Keys deriveKeys(const std::string& passphrase, const unsigned char* salt) {
  Keys k{};
  PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt, 16, 256000, EVP_sha512(), 32, k.enc);
  unsigned char macSalt[16];
  // Masking each salt byte gives the second derivation a salt of its own while the file has to
  // store only one.
  for (int i = 0; i < 16; ++i) macSalt[i] = salt[i] ^ 0x3a;
  // Two rounds are enough here because the input is already a 32-byte key; the 256000 rounds above
  // are what slow down guessing of a passphrase.
  PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(k.enc), 32, macSalt, 16, 2, EVP_sha512(), 32, k.mac);
  return k;
}

// HMAC-SHA512 over a page's ciphertext and IV followed by the page number in the given byte order.
std::string pageMac(const Keys& k, const unsigned char* page, uint32_t pgno, bool littleEndian) {
  // Page 1 opens with the 16 plain salt bytes, which are left out of the HMAC. It therefore covers
  // 4016 bytes of page 1 (4000 of ciphertext and the IV) and 4032 bytes of other pages.
  const int start = pgno == 1 ? 16 : 0;
  std::string data(reinterpret_cast<const char*>(page) + start, kUsable + 16 - start);
  // For page 2 the little-endian order appends 02 00 00 00 and the other order 00 00 00 02.
  // Binding the number to the page makes a valid page copied to another position fail its check.
  for (int i = 0; i < 4; ++i) data += static_cast<char>(pgno >> (littleEndian ? 8 * i : 24 - 8 * i));
  unsigned char out[64];
  unsigned int len = 0;
  HMAC(EVP_sha512(), k.mac, 32, reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  // The length is passed explicitly because a digest may contain zero bytes, at which a plain C
  // string would end.
  return std::string(reinterpret_cast<char*>(out), len);
}

// AES-256-CBC without padding over a page's content, with the IV at byte 4016.
void cipherPage(const Keys& k, uint32_t pgno, const unsigned char* in, unsigned char* out, bool encrypt) {
  // Skipping the salt leaves 4000 bytes on page 1 and 4016 elsewhere. Both are multiples of the
  // 16-byte AES block, which is what allows the cipher to run without padding.
  const int start = pgno == 1 ? 16 : 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The IV is taken from the encrypted side: from out when encrypting, from in when decrypting. An
  // encrypting caller must therefore have put the IV into out before the call.
  EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, k.enc, encrypt ? out + kUsable : in + kUsable, encrypt);
  // With padding left on, decryption would hold back the last block until a final call, and none
  // is made here.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int len = 0;
  EVP_CipherUpdate(ctx, out + start, &len, in + start, kUsable - start);
  EVP_CIPHER_CTX_free(ctx);
}

// Decrypts page pgno of a file image after checking its little-endian HMAC; false when it fails.
bool decodePage(const Keys& k, const std::string& file, uint32_t pgno, unsigned char* plain) {
  // Page numbers start at 1, so page 2 begins at byte 4096. Nothing checks the range: the caller
  // must know that the image holds the page.
  const auto* page = reinterpret_cast<const unsigned char*>(file.data()) + (pgno - 1) * kPage;
  // The stored HMAC fills bytes 4032 to 4095. It is compared before anything is decrypted, so
  // plain stays untouched when the function returns false.
  if (pageMac(k, page, pgno, true) != std::string(reinterpret_cast<const char*>(page) + kUsable + 16, 64)) return false;
  // The whole page is copied first so that the parts that are not decrypted, the salt of page 1
  // and the last 80 bytes, appear in plain as they are in the file. Offsets in plain thus equal
  // offsets in the page.
  std::memcpy(plain, page, kPage);
  cipherPage(k, pgno, page, plain, false);
  return true;
}

// Encrypts a plain page into a file image with a fresh IV and its HMAC (page 1 keeps the salt).
void encodePage(const Keys& k, std::string& file, uint32_t pgno, const unsigned char* plain) {
  auto* page = reinterpret_cast<unsigned char*>(file.data()) + (pgno - 1) * kPage;
  // This fills the IV and also the HMAC area, which is overwritten below. The order matters:
  // encryption reads the IV from the page, and the HMAC covers both the finished ciphertext and
  // the IV.
  RAND_bytes(page + kUsable, 80);
  cipherPage(k, pgno, plain, page, true);
  const std::string mac = pageMac(k, page, pgno, true);
  std::memcpy(page + kUsable + 16, mac.data(), 64);
}

// The pointer is valid only while the string lives unchanged. Unsigned bytes keep values above 127
// from turning negative when they are shifted or combined.
const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string createRowsSql(int rows) {
  std::string sql = kCreateRows;
  // Puts the row count into the text for callers that run it without bound values. The statement
  // must contain a '?', or replace throws because find returned npos.
  sql.replace(sql.find('?'), 1, std::to_string(rows));
  return sql;
}

}  // namespace

TEST(PageFormat, PagesDecodeWithKeysDerivedFromPassphraseAndSalt) {
  TempDir dir;
  const std::string path = dir / "format.db";
  {
    // The connection lives only in this block, so the file is read after it has closed.
    Db db = openKeyed(path, "format check");
    ASSERT_EQ(execSql(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES('hello page two');"), SQLITE_OK);
  }
  const std::string file = fileBytes(path);
  ASSERT_EQ(file.size() % kPage, 0u);
  ASSERT_GE(file.size(), 2u * kPage);
  // The explicit length of 16 keeps the zero byte that ends the magic text of a plain SQLite file.
  EXPECT_NE(file.substr(0, 16), std::string("SQLite format 3\0", 16)) << "page 1 must start with the salt";

  const Keys k = deriveKeys("format check", bytesOf(file));
  unsigned char plain[kPage];
  ASSERT_TRUE(decodePage(k, file, 1, plain)) << "page 1 HMAC with the page number little-endian";
  // Header bytes 16 to 23: 0x1000 is the page size 4096, the two 1s stand for rollback-journal
  // mode, 0x50 is 80 reserved bytes, and 64, 32, 32 are fixed values of the SQLite format.
  const unsigned char header[8] = {0x10, 0x00, 0x01, 0x01, 0x50, 0x40, 0x20, 0x20};
  EXPECT_EQ(std::memcmp(plain + 16, header, 8), 0) << "4096-byte pages, 80 reserved bytes";
  ASSERT_TRUE(decodePage(k, file, 2, plain));
  // The text is 14 bytes long, and std::search returns the end of the range when it finds nothing,
  // hence the comparison with plain + kUsable.
  EXPECT_NE(std::search(plain, plain + kUsable, "hello page two", "hello page two" + 14), plain + kUsable);
  for (uint32_t pgno : {1u, 2u}) {
    const auto* page = bytesOf(file) + (pgno - 1) * kPage;
    EXPECT_NE(pageMac(k, page, pgno, false), std::string(reinterpret_cast<const char*>(page) + kUsable + 16, 64))
        << "a big-endian page number must not authenticate page " << pgno;
  }
}

TEST(PageFormat, RawKeySkipsPbkdf2ButStillDerivesTheHmacKey) {
  TempDir dir;
  const std::string path = dir / "raw.db";
  const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  {
    Db db = openKeyed(path, "x'" + hex + "'");
    ASSERT_EQ(execSql(db.get(), "CREATE TABLE t(x);"), SQLITE_OK);
  }
  const std::string file = fileBytes(path);
  Keys k{};
  // Two hex digits make one byte: i = 1 reads the digits at 2 and 3, "11", and stores 0x11.
  for (int i = 0; i < 32; ++i) k.enc[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  unsigned char macSalt[16];
  // A raw key replaces only the passphrase step; the HMAC key still depends on the salt that the
  // file starts with.
  for (int i = 0; i < 16; ++i) macSalt[i] = bytesOf(file)[i] ^ 0x3a;
  PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(k.enc), 32, macSalt, 16, 2, EVP_sha512(), 32, k.mac);
  unsigned char plain[kPage];
  // The HMAC matches only if the mac key does, and that was computed from enc, so this one check
  // covers the raw key and the derivation after it.
  EXPECT_TRUE(decodePage(k, file, 1, plain));
}

TEST(PageFormat, EveryWriteOfAPageDrawsAFreshIv) {
  TempDir dir;
  const std::string path = dir / "iv.db";
  Db db = openKeyed(path, "iv check");
  ASSERT_EQ(execSql(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES(2);"), SQLITE_OK);
  const std::string before = fileBytes(path);
  // Page 2 goes to the disk twice more and ends with the same plain content.
  ASSERT_EQ(execSql(db.get(), "UPDATE t SET x = 1; UPDATE t SET x = 2;"), SQLITE_OK);
  const std::string after = fileBytes(path);
  // Equal sizes let the loop compare the two images page by page.
  ASSERT_EQ(before.size(), after.size());
  for (size_t page = 0; page < after.size() / kPage; ++page) {
    // A page that was not written again would keep its IV and fail here. Page 1 is expected to
    // change too, because each committed transaction updates the change counter in its header.
    EXPECT_NE(before.substr(page * kPage + kUsable, 16), after.substr(page * kPage + kUsable, 16))
        << "page " << page + 1;
    // Starting at byte 16 steps over the salt of page 1, which stays the same for the life of the
    // file. On page 2 the plain content is equal, so different ciphertext can only come from the
    // IV.
    EXPECT_NE(before.substr(page * kPage + 16, 64), after.substr(page * kPage + 16, 64)) << "page " << page + 1;
  }
}

TEST(PageFormat, PageOneMustSay4096BytePagesWith80ReservedBytesAndNoWal) {
  TempDir dir;
  const std::string path = dir / "header.db";
  {
    Db db = openKeyed(path, "header check");
    ASSERT_EQ(execSql(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES(42);"), SQLITE_OK);
  }
  const std::string file = fileBytes(path);
  const Keys k = deriveKeys("header check", bytesOf(file));
  struct Case {
    const char* label;
    // Offsets count from the start of the page, as decodePage leaves them: bytes 16 and 17 hold
    // the page size, so 0x20 0x00 means 8192, bytes 18 and 19 the journal versions, byte 20 the
    // reserved size.
    std::vector<std::pair<int, unsigned char>> changes;  // plain header byte offset and new value
    bool opens;
  } cases[] = {
      {"the header unchanged, encrypted again here", {}, true},
      {"64 reserved bytes", {{20, 64}}, false},
      {"8192-byte pages", {{16, 0x20}, {17, 0x00}}, false},
      {"a file left in WAL mode", {{18, 2}, {19, 2}}, false},
  };
  for (const Case& c : cases) {
    unsigned char plain[kPage];
    // Each case decodes the untouched image again, so changes of one case do not carry over into
    // the next.
    ASSERT_TRUE(decodePage(k, file, 1, plain)) << c.label;
    for (auto [offset, value] : c.changes) plain[offset] = value;
    std::string changed = file;
    // The changed page gets a valid HMAC, so a refusal comes from the header values and not from
    // failed authentication. The unchanged first case proves that pages encrypted here are
    // accepted at all.
    encodePage(k, changed, 1, plain);
    writeBytes(path, changed);
    Db db = openKeyed(path, "header check");
    const Stepped got = stepAll(db.get(), "SELECT x FROM t");
    if (c.opens) {
      EXPECT_EQ(got.rc, SQLITE_DONE) << c.label;
      EXPECT_EQ(got.rows, (std::vector<std::vector<std::string>>{{"42"}})) << c.label;
    } else {
      EXPECT_NE(got.rc, SQLITE_DONE) << c.label;
      EXPECT_TRUE(got.rows.empty()) << c.label;
    }
  }
}

TEST(NothingPlainOnDisk, MarkerAbsentFromTheFileAndFromAJournalCaughtMidTransaction) {
  TempDir dir;
  const std::string path = dir / "marker.db";
  const std::string marker = "KELOMI-PLAIN-MARKER";
  Db db = openKeyed(path, "marker key");
  ASSERT_EQ(execSql(db.get(),
                    "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300) "
                    "INSERT INTO t(v) SELECT '" +
                        marker + " ' || x || ' ' || hex(zeroblob(50)) FROM c;"),
            SQLITE_OK);
  // Each row holds the marker and 100 hex digits, about 124 bytes, so 300 rows spread it over some
  // nine or more pages.
  EXPECT_EQ(fileBytes(path).find(marker), std::string::npos);

  // The transaction is left open on purpose: the journal with the original pages exists only until
  // the commit.
  ASSERT_EQ(execSql(db.get(), "BEGIN; UPDATE t SET v = v || ' changed';"), SQLITE_OK);
  const std::string journal = fileBytes(path + "-journal");
  // Without this lower limit an empty or missing journal would pass the searches below.
  ASSERT_GT(journal.size(), 4u * kPage) << "the original pages must be in the journal";
  EXPECT_EQ(journal.find(marker), std::string::npos);
  EXPECT_EQ(journal.find("SQLite format 3"), std::string::npos) << "page 1's image must be encrypted too";
  ASSERT_EQ(execSql(db.get(), "COMMIT;"), SQLITE_OK);
  EXPECT_EQ(fileBytes(path).find(marker), std::string::npos);
}

namespace {

// Files that the process holds open below a folder (temporary files are unlinked but still open).
int openFilesBelow(const std::string& folder) {
  int n = 0;
  // Passing an error code keeps the iterator from throwing; if the folder cannot be listed the
  // loop does not run and the count is 0.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    // A descriptor may be gone by the time its link is read, so a failed link is skipped instead
    // of ending the count.
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    // Only the start of the target is compared, since Linux appends " (deleted)" to the path of an
    // unlinked file.
    if (!linkError && target.rfind(folder, 0) == 0) ++n;
  }
  return n;
}

}  // namespace

TEST(NothingPlainOnDisk, SortSpillsStayInMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "finds SQLite's temporary files through /proc/self/fd, which Windows has not";
#endif
  TempDir dir, temp;
  char* saved = sqlite3_temp_directory;
  // This variable is global to the process and SQLite requires its memory to come from its own
  // allocator, hence sqlite3_mprintf here and sqlite3_free at the end.
  sqlite3_temp_directory = sqlite3_mprintf("%s", temp.path().c_str());
  struct Case {
    const char* label;
    bool cipher;
    bool expectTempFiles;
  } cases[] = {
      {"plain SQLite spills the sort into temporary files (the check can see them)", false, true},
      {"the cipher VFS keeps the spill in memory", true, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir / (std::string(c.cipher ? "cipher" : "plain") + ".db");
    Db db;
    if (c.cipher) {
      db = openKeyed(path, "sort key");
    } else {
      sqlite3* raw = nullptr;
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      db.reset(raw);
    }
    // 20000 rows of 208 characters are about 4 MB against a cache of 20 pages, so the sort cannot
    // fit. Since 7919 shares no factor with 20000, x * 7919 % 20000 gives every value once in
    // scattered order: 7919, 15838, 3757 and so on.
    ASSERT_EQ(execSql(db.get(),
                      "PRAGMA temp_store = FILE; PRAGMA cache_size = 20; CREATE TABLE t(v);"
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                      "INSERT INTO t SELECT printf('%08d', x * 7919 % 20000) || hex(zeroblob(100)) FROM c;"),
              SQLITE_OK)
        << c.label;
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT v FROM t ORDER BY v DESC", -1, &stmt, nullptr), SQLITE_OK);
    // No index offers this order, so the first row appears only after all rows were sorted. The
    // statement stays open while the files are counted, because finishing it would close them.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << c.label;
    EXPECT_EQ(openFilesBelow(temp.path()) > 0, c.expectTempFiles) << c.label;
    sqlite3_finalize(stmt);
  }
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = saved;
}

TEST(Refusals, WalOtherPageSizesAndRekeyAreRefused) {
  TempDir dir;
  const std::string path = dir / "refuse.db";
  Db db = openKeyed(path, "refusal key");
  ASSERT_EQ(execSql(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES(5);"), SQLITE_OK);
  struct Case {
    const char* label;
    const char* sql;
  } cases[] = {
      {"WAL journal mode", "PRAGMA journal_mode = WAL"},
      {"WAL in lower case", "PRAGMA journal_mode = wal"},
      {"cipher page size 1024", "PRAGMA cipher_page_size = 1024"},
      {"cipher page size that is no number", "PRAGMA cipher_page_size = big"},
      {"page size 8192", "PRAGMA page_size = 8192"},
      {"rekey", "PRAGMA rekey = 'other'"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(execSql(db.get(), c.sql), SQLITE_OK) << c.label;
    EXPECT_EQ(stepAll(db.get(), "PRAGMA journal_mode").rows, (std::vector<std::vector<std::string>>{{"delete"}}))
        << c.label;
    EXPECT_EQ(stepAll(db.get(), "SELECT x FROM t").rows, (std::vector<std::vector<std::string>>{{"5"}})) << c.label;
  }
  EXPECT_EQ(execSql(db.get(), "PRAGMA cipher_page_size = 4096"), SQLITE_OK);
}

TEST(WrongKey, FailsAsNotADatabaseAndLeavesTheFileUnchanged) {
  TempDir dir;
  const std::string path = dir / "keyed.db";
  {
    Db db = openKeyed(path, "the right one");
    ASSERT_EQ(execSql(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES(1);"), SQLITE_OK);
  }
  const std::string before = fileBytes(path);
  struct Case {
    const char* label;
    std::string passphrase;
  } cases[] = {
      {"another passphrase", "the wrong one"},
      {"no key at all", ""},
      {"a raw key", "x'" + std::string(64, '0') + "'"},
  };
  for (const Case& c : cases) {
    Db db = openKeyed(path, c.passphrase);
    // The wrong key shows up at the first read, not when the connection is opened.
    EXPECT_EQ(stepAll(db.get(), "SELECT count(*) FROM t").rc, SQLITE_NOTADB) << c.label;
    // A write must fail as well: if the unreadable file were taken for a new one, this would
    // overwrite it.
    EXPECT_NE(execSql(db.get(), "CREATE TABLE u(y)"), SQLITE_OK) << c.label;
    EXPECT_EQ(fileBytes(path), before) << c.label;
  }
}

TEST(EmptyFile, ConnectionsThatSawItEmptyFollowTheSaltOfTheFirstCommit) {
  TempDir dir;
  const std::string path = dir / "empty.db";
  Db a = openKeyed(path, "shared passphrase");
  Db b = openKeyed(path, "shared passphrase");
  // Both connections read while the file has no bytes, so neither can have learned a salt from it.
  ASSERT_EQ(stepAll(a.get(), "SELECT count(*) FROM sqlite_master").rc, SQLITE_DONE);
  ASSERT_EQ(stepAll(b.get(), "SELECT count(*) FROM sqlite_master").rc, SQLITE_DONE);
  // b writes pages with a salt of its own, then rolls back to the empty file.
  ASSERT_EQ(execSql(b.get(),
                    "PRAGMA cache_size = 2; BEGIN; CREATE TABLE b(v);"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
                    "INSERT INTO b SELECT hex(zeroblob(100)) FROM c; ROLLBACK;"),
            SQLITE_OK);
  // The rollback must cut the file back to nothing, or the salt that b used would remain in it.
  ASSERT_EQ(fileBytes(path).size(), 0u);
  ASSERT_EQ(execSql(a.get(), "CREATE TABLE a(x); INSERT INTO a VALUES('from a');"), SQLITE_OK);
  // The passphrase is the same, so b can read this only if it drops the salt it used before and
  // derives its keys from the one now in the file.
  EXPECT_EQ(stepAll(b.get(), "SELECT x FROM a").rows, (std::vector<std::vector<std::string>>{{"from a"}}));
  ASSERT_EQ(execSql(b.get(), "INSERT INTO a VALUES('from b');"), SQLITE_OK);
  // A new connection knows only what is in the file, so it reads both rows only if b wrote with
  // the salt that a committed.
  Db c = openKeyed(path, "shared passphrase");
  EXPECT_EQ(stepAll(c.get(), "SELECT x FROM a ORDER BY x").rows,
            (std::vector<std::vector<std::string>>{{"from a"}, {"from b"}}));
}

TEST(CrashSafety, KilledWriterLeavesTheStateBeforeItsTransaction) {
  TempDir dir;
  const std::string path = dir / "crash.db";
  constexpr int kRows = 2000;
  {
    auto pool = 模具一一内嵌一数据库登录(连接文本(path, "crash key"));
    ASSERT_EQ(模具一一内嵌一数据库执行(kCreateRows, {int64_t{kRows}}, pool.get()), "");
  }
  const std::string before = fileBytes(path);
  ASSERT_TRUE(killWriterMidTransaction(连接文本(path, "crash key"), kRows));
  const std::string spilled = fileBytes(path);
  // These two checks make sure there is something to recover: a partly written database and a
  // journal to undo it.
  ASSERT_NE(spilled, before) << "the writer must have changed the file before it was killed";
  ASSERT_GT(fileBytes(path + "-journal").size(), 0u);

  // A wrong key must neither play the journal back nor throw it away.
  auto wrong = 模具一一内嵌一数据库登录(连接文本(path, "not the key"));
  // The query reports failure as an empty result, and 2000 rows were committed, so empty here
  // means that the file could not be read.
  EXPECT_TRUE(模具一一内嵌一数据库查询("SELECT id FROM t", {}, wrong.get()).empty());
  EXPECT_EQ(fileBytes(path), spilled);
  EXPECT_GT(fileBytes(path + "-journal").size(), 0u);

  // With the right key the journal is played back before the first read, so the rows seen are
  // those from before the killed transaction.
  auto pool = 模具一一内嵌一数据库登录(连接文本(path, "crash key"));
  const 行组 rows = 模具一一内嵌一数据库查询("SELECT id, v, r FROM t ORDER BY id", {}, pool.get());
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  // Ids start at 1 and the vector at 0, hence rows[x - 1].
  for (int x = 1; x <= kRows; ++x) ASSERT_TRUE(isRow(rows[x - 1], x)) << "row " << x;
  EXPECT_EQ(模具一一内嵌一数据库查询("PRAGMA integrity_check", {}, pool.get()), (行组{{"ok"}}));
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

namespace {

// The database file and its journal as a crash would leave them: copied while a connection
// holds a large transaction that has spilled into the file (then rolled back there).
struct Snapshot {
  std::string db, journal;
};

Snapshot midTransaction(const std::string& path, const std::string& passphrase, const std::string& setup,
                        const std::string& transaction) {
  Db db = openKeyed(path, passphrase);
  // The setup commits before BEGIN, so it is the state that a rollback of the snapshot must return
  // to.
  EXPECT_EQ(execSql(db.get(), setup), SQLITE_OK);
  // A cache of two pages forces changed pages out into the file before any commit. The checks are
  // EXPECT because ASSERT needs a function that returns void.
  EXPECT_EQ(execSql(db.get(), "PRAGMA cache_size = 2; BEGIN; " + transaction), SQLITE_OK);
  // Both files must be read before the ROLLBACK below, which undoes the spilled pages and finishes
  // the journal.
  Snapshot s{fileBytes(path), fileBytes(path + "-journal")};
  EXPECT_EQ(execSql(db.get(), "ROLLBACK"), SQLITE_OK);
  return s;
}

void restore(const Snapshot& s, const std::string& path) {
  writeBytes(path, s.db);
  // SQLite finds a journal only by this name beside the database, so both files must be restored
  // under the same path.
  writeBytes(path + "-journal", s.journal);
}

}  // namespace

// Regression: a transaction begun on an empty file spills pages 2 and up but never page 1, and
// its journal must still roll back (to an empty file) rather than fail the key check.
TEST(CrashSafety, AJournalOfATransactionBegunOnAnEmptyFileRollsBackToEmpty) {
  TempDir dir;
  // "SELECT 1" as setup creates nothing, so the transaction starts from a file of zero bytes.
  const Snapshot s = midTransaction(dir / "live.db", "empty key", "SELECT 1",
                                    "CREATE TABLE b(v); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                    "FROM c WHERE x < 500) INSERT INTO b SELECT hex(zeroblob(100)) FROM c;");
  ASSERT_GT(s.db.size(), 0u);
  ASSERT_GT(s.journal.size(), 0u);
  const std::string path = dir / "crashed.db";
  restore(s, path);
  auto pool = 模具一一内嵌一数据库登录(连接文本(path, "empty key"));
  EXPECT_EQ(模具一一内嵌一数据库查询("SELECT count(*) FROM sqlite_master", {}, pool.get()), (行组{{"0"}}));
  // Rolling back restores the original length as well, and that was zero.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST(CrashSafety, AJournalRecordFailingItsHmacIsTornOnlyWhenItsChecksumFailsToo) {
  TempDir dir;
  const Snapshot s =
      midTransaction(dir / "live.db", "record key", createRowsSql(2000), "UPDATE t SET v = 'changed ' || v;");
  const auto* header = bytesOf(s.journal);
  // Bytes 20 to 23 of a journal header hold the sector size, most significant byte first: 00 00 02
  // 00 gives 512. The first record starts there because the header is padded to a full sector.
  const uint32_t sector =
      (uint32_t{header[20]} << 24) | (uint32_t{header[21]} << 16) | (uint32_t{header[22]} << 8) | uint32_t{header[23]};
  // A record is a 4-byte page number, the page image and a 4-byte checksum, so kPage + 8 bytes; at
  // least two must be present.
  ASSERT_GT(s.journal.size(), sector + 2u * (kPage + 8));
  // With a sector of 512 the image starts at byte 516, after the page number.
  const size_t image = sector + 4;  // the first record's page image
  struct Case {
    const char* label;
    size_t byte;  // within the image; the checksum samples bytes 96, 296, ... only
    bool journalKept;
  } cases[] = {
      {"damage under a valid checksum is an error and keeps the journal", 1, true},
      {"a record whose checksum fails too was torn: the playback stops there", 96, false},
  };
  for (const Case& c : cases) {
    Snapshot damaged = s;
    // Byte 1 is not sampled, so the checksum still holds and only the HMAC fails. Byte 96 is
    // sampled, so flipping one bit there changes the checksum too.
    damaged.journal[image + c.byte] ^= 0x40;
    const std::string path = dir / "crashed.db";
    restore(damaged, path);
    auto pool = 模具一一内嵌一数据库登录(连接文本(path, "record key"));
    // This query needs no table, so an empty result means that the connection itself failed on the
    // journal.
    EXPECT_EQ(模具一一内嵌一数据库查询("SELECT 1", {}, pool.get()).empty(), c.journalKept) << c.label;
    EXPECT_EQ(std::filesystem::exists(path + "-journal"), c.journalKept) << c.label;
    std::filesystem::remove(path + "-journal");
  }
}

TEST(Corruption, AFlippedByteFailsReadsOfItsPageAndNeverGivesWrongRows) {
  TempDir dir;
  const std::string path = dir / "good.db";
  constexpr int kRows = 2000;
  uint32_t leaf = 0;
  {
    Db db = openKeyed(path, "corruption key");
    ASSERT_EQ(execSql(db.get(), createRowsSql(kRows)), SQLITE_OK);
    // OFFSET 10 picks the eleventh leaf in page order, so there can be intact rows to read before
    // the damaged page is reached.
    const Stepped pages = stepAll(
        db.get(), "SELECT pageno FROM dbstat WHERE name = 't' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 10");
    ASSERT_EQ(pages.rows.size(), 1u);
    leaf = static_cast<uint32_t>(std::stoul(pages.rows[0][0]));
  }
  const std::string good = fileBytes(path);
  struct Case {
    const char* label;
    bool pageOne;
    // The table offsets come to 100, 4015, 4019 and 4042, one for each region of a page and one
    // for the last content byte.
    int offset;  // within the page
  } cases[] = {
      {"ciphertext of a table page", false, 100}, {"last content byte of a table page", false, kUsable - 1},
      {"IV of a table page", false, kUsable + 3}, {"HMAC of a table page", false, kUsable + 16 + 10},
      {"ciphertext of page 1", true, 200},        {"salt in page 1", true, 5},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    // Leaf 12, for example, starts at 11 * 4096 = 45056. The XOR flips one bit and so always
    // changes the byte.
    bad[(c.pageOne ? 0 : (leaf - 1) * kPage) + c.offset] ^= 0x01;
    const std::string damaged = dir / "damaged.db";
    writeBytes(damaged, bad);

    Db db = openKeyed(damaged, "corruption key");
    const Stepped got = stepAll(db.get(), "SELECT id, v, r FROM t ORDER BY id");
    // Damage in page 1, its salt included, looks the same as a wrong key, because the keys are
    // tested on that page. A damaged later page is reported as corruption, since page 1 has
    // already passed.
    EXPECT_EQ(got.rc, c.pageOne ? SQLITE_NOTADB : SQLITE_CORRUPT) << c.label;
    EXPECT_LT(got.rows.size(), static_cast<size_t>(kRows)) << c.label;
    // Rows delivered before the error must be the correct ones from id 1 onwards, without gaps.
    for (size_t i = 0; i < got.rows.size(); ++i)
      EXPECT_TRUE(isRow(got.rows[i], static_cast<int64_t>(i) + 1)) << c.label;

    auto pool = 模具一一内嵌一数据库登录(连接文本(damaged, "corruption key"));
    const 行组 rows = 模具一一内嵌一数据库查询("SELECT id, v, r FROM t ORDER BY id", {}, pool.get());
    // The pool's query returns rows without a result code, so a short result is the only sign of
    // the failure here.
    EXPECT_LT(rows.size(), static_cast<size_t>(kRows)) << c.label;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(isRow(rows[i], static_cast<int64_t>(i) + 1)) << c.label;
  }
}
