// The cipher VFS: SQLCipher 4's default file format, carried as a SQLite VFS over the
// platform's default VFS with OpenSSL's primitives.
//
// The page format. A database file is a row of 4096-byte pages. The last 80 bytes of every
// page are reserved: a 16-byte IV, then a 64-byte HMAC. The rest of the page (bytes 0-4015;
// on page 1 bytes 16-4015, since page 1 begins with the file's 16-byte salt in the clear) is
// AES-256-CBC ciphertext without padding, under a fresh random IV for every write. The HMAC
// is HMAC-SHA512 over the ciphertext, the IV and the page number as 4 bytes little-endian;
// it is checked before decrypting, and a page that fails it is an error, never data. The
// encryption key is PBKDF2-HMAC-SHA512 of the passphrase and the salt (256,000 iterations);
// the HMAC key is PBKDF2-HMAC-SHA512 of the encryption key and the salt with each byte XOR
// 0x3a (2 iterations). Keys are derived once per connection and wiped when it closes.
//
// The rollback journal holds every page image encrypted the same way under its own page
// number, and its per-record checksum is the one of the ciphertext, so that a journal left
// by a crash rolls back here and in SQLCipher alike. Temporary files live in memory; WAL
// mode, memory-mapped I/O and any page size but 4096 are refused.
//
// A connection keys itself with "PRAGMA key = \"...\";" and "PRAGMA cipher_page_size = 4096;",
// which this VFS takes through SQLite's file-control pragma hook.
#pragma once

// Registers the cipher VFS once (thread-safe) and returns its name for sqlite3_open_v2, or
// nullptr when it cannot be registered.
const char* 加密文件系统名称();
