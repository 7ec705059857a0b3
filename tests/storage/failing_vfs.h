// A VFS that makes one write or sync fail on demand: it sits over the platform's default VFS
// and is registered as the default in its place, so that the cipher VFS, which takes the
// default when it first registers, writes through it. Armed with a kind and a count n, the
// nth call of that kind from then on fails once: a write puts down the first half of its bytes
// and reports SQLITE_IOERR_WRITE (a disk that filled up mid-write), a sync does nothing and
// reports SQLITE_IOERR_FSYNC. Every other call goes straight to the platform's VFS.
#pragma once

namespace failingvfs {

enum class Kind { write, sync };

// Registers the VFS as the default, once; false when it cannot. It must run before the cipher
// VFS is first used.
bool install();
// The nth write or sync from now fails; n = 0 disarms.
void arm(Kind kind, int n);
// Disarms; true when the armed failure happened.
bool disarm();

}  // namespace failingvfs
