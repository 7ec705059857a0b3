// The VFS of failing_vfs.h: a file of it is a method table and the platform's own file after it.
#include "tests/storage/failing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace failingvfs {
namespace {

// The VFS that was the default before ours was registered, and the target of every forwarded call.
// It is passed as the first argument in place of our own object, because its functions expect
// their own.
sqlite3_vfs* platform = nullptr;
// Static because SQLite keeps the pointer after registration and does not copy the structure.
sqlite3_vfs vfs{};

std::atomic<int> armedKind{-1};  // a Kind, or -1
// Calls of the armed kind still to come, including the one that fails.
std::atomic<int> remaining{0};
std::atomic<bool> happened{false};

// True when this call is the armed one; counts the calls of the armed kind.
bool failsNow(Kind kind) {
  // Calls of another kind return here and leave the count alone.
  if (armedKind.load() != static_cast<int>(kind)) return false;
  // fetch_sub returns the value before the subtraction. After arm(Kind::write, 3) the writes see
  // 3, 2 and 1, and the third fails. Only one caller can see the 1, even with several threads.
  if (remaining.fetch_sub(1) != 1) return false;
  // One arming gives one failure, so later calls, such as those of a rollback, go through again.
  armedKind = -1;
  happened = true;
  return true;
}

// SQLite hands over a pointer to base, so base must stay the first member for the cast in real()
// to hold.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int closeFile(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int readFile(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xRead(real(f), out, n, at);
}
// The armed write leaves a torn page: for n = 4096 the first 2048 bytes reach the file, then an
// error is returned whatever the platform reported.
int writeFile(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
  if (!failsNow(Kind::write)) return real(f)->pMethods->xWrite(real(f), in, n, at);
  real(f)->pMethods->xWrite(real(f), in, n / 2, at);
  return SQLITE_IOERR_WRITE;
}
int truncateFile(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
// The armed sync never reaches the platform.
int syncFile(sqlite3_file* f, int flags) {
  return failsNow(Kind::sync) ? SQLITE_IOERR_FSYNC : real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* out) { return real(f)->pMethods->xFileSize(real(f), out); }
int lockFile(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int unlockFile(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int checkLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

// Version 1: no shared memory and no memory mapping, which the cipher VFS refuses anyway.
sqlite3_io_methods makeMethods() {
  sqlite3_io_methods m{};
  m.iVersion = 1;
  m.xClose = closeFile;
  m.xRead = readFile;
  m.xWrite = writeFile;
  m.xTruncate = truncateFile;
  m.xSync = syncFile;
  m.xFileSize = fileSize;
  m.xLock = lockFile;
  m.xUnlock = unlockFile;
  m.xCheckReservedLock = checkLock;
  m.xFileControl = fileControl;
  m.xSectorSize = sectorSize;
  m.xDeviceCharacteristics = characteristics;
  return m;
}
const sqlite3_io_methods methods = makeMethods();

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  // SQLite calls xClose after a failed open only if pMethods is set. It stays null until the
  // platform's open has succeeded, so a failure is cleaned up here and not closed twice.
  file->base.pMethods = nullptr;
  // The platform's part starts right behind File, in the space that szOsFile asks SQLite to
  // allocate.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->real->pMethods = nullptr;
  const int rc = platform->xOpen(platform, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    // A platform that set its methods despite failing expects a close, and SQLite cannot see that
    // inner file.
    if (file->real->pMethods) file->real->pMethods->xClose(file->real);
    return rc;
  }
  file->base.pMethods = &methods;
  return SQLITE_OK;
}

int deleteFile(sqlite3_vfs*, const char* name, int sync) { return platform->xDelete(platform, name, sync); }
int access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return platform->xAccess(platform, name, flags, out);
}
int fullPath(sqlite3_vfs*, const char* name, int n, char* out) {
  return platform->xFullPathname(platform, name, n, out);
}
void* dlOpen(sqlite3_vfs*, const char* name) { return platform->xDlOpen(platform, name); }
void dlError(sqlite3_vfs*, int n, char* out) { platform->xDlError(platform, n, out); }
void (*dlSym(sqlite3_vfs*, void* lib, const char* name))(void) { return platform->xDlSym(platform, lib, name); }
void dlClose(sqlite3_vfs*, void* lib) { platform->xDlClose(platform, lib); }
int randomness(sqlite3_vfs*, int n, char* out) { return platform->xRandomness(platform, n, out); }
int sleepFor(sqlite3_vfs*, int micros) { return platform->xSleep(platform, micros); }
int currentTime(sqlite3_vfs*, double* out) { return platform->xCurrentTime(platform, out); }
int lastError(sqlite3_vfs*, int n, char* out) { return platform->xGetLastError(platform, n, out); }
int currentTime64(sqlite3_vfs*, sqlite3_int64* out) { return platform->xCurrentTimeInt64(platform, out); }

bool registerVfs() {
  // Must come before the registration below, which makes ours the default. A later lookup would
  // return our own VFS, and every call would forward to itself.
  platform = sqlite3_vfs_find(nullptr);
  // Version 2 is the first to have xCurrentTimeInt64, which currentTime64 calls without checking.
  if (!platform || platform->iVersion < 2) return false;
  vfs.iVersion = 2;
  // The platform's file right after ours, which two pointers keep aligned.
  vfs.szOsFile = static_cast<int>(sizeof(File)) + platform->szOsFile;
  vfs.mxPathname = platform->mxPathname;
  vfs.zName = "failing";
  vfs.xOpen = openFile;
  vfs.xDelete = deleteFile;
  vfs.xAccess = access;
  vfs.xFullPathname = fullPath;
  vfs.xDlOpen = dlOpen;
  vfs.xDlError = dlError;
  vfs.xDlSym = dlSym;
  vfs.xDlClose = dlClose;
  vfs.xRandomness = randomness;
  vfs.xSleep = sleepFor;
  vfs.xCurrentTime = currentTime;
  vfs.xGetLastError = lastError;
  vfs.xCurrentTimeInt64 = currentTime64;
  // The 1 makes this the default, so connections that name no VFS use it as well.
  return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

}  // namespace

// Registration runs once even when several threads call this, and later calls return the first
// outcome, including a failure.
bool install() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = registerVfs(); });
  return ok;
}

// The kind is stored last, so a call that sees it armed also sees the new count. An n of 0 or less
// arms nothing.
void arm(Kind kind, int n) {
  happened = false;
  remaining = n;
  armedKind = n > 0 ? static_cast<int>(kind) : -1;
}

// Tells whether the armed failure took place and clears that mark, so a second call returns false.
// A test can thus notice that its n was beyond the calls made.
bool disarm() {
  armedKind = -1;
  return happened.exchange(false);
}

}  // namespace failingvfs
