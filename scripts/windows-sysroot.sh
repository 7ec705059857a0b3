#!/usr/bin/env bash
# Builds the static 64-bit Windows libraries that the Windows build links, with Debian's
# MinGW-w64 cross compilers (posix thread model), from Debian's source packages:
#   SQLite (amalgamation), OpenSSL, curl (against that OpenSSL), fmt, spdlog, simdjson,
#   googletest (from Debian's /usr/src/googletest), libqrencode and the single-file
#   cpp-httplib header,
# each with a pkg-config file or CMake package, into a sysroot folder outside the checkout.
#
#   scripts/windows-sysroot.sh               build the sysroot unless it is complete already
#   scripts/windows-sysroot.sh --print-path  print the sysroot folder and do nothing else
#
# The folder is $KELOMI_WINDOWS_SYSROOT, or ~/.cache/kelomi-windows-sysroot-TAG where TAG
# names the version set below. Each library is one step, whose marker .step-NAME says it
# finished. A complete sysroot (it has .complete and every step's marker) is reused as it is;
# an interrupted build goes on from the step that did not finish, and a complete sysroot of
# this tag that lacks a library added to the set later gets that library alone built into it.
# Sources are fetched through an apt configuration of its own (its own deb-src list and
# package lists), so the system's apt sources stay as they are. KELOMI_JOBS sets make's job
# count (default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The version set. Debian revisions of these upstream versions (security updates) are taken
# as the archive has them; the ones used are written to the sysroot's VERSIONS file.
sqlite_version=3.40.1
openssl_series=3.0
curl_version=7.88.1
httplib_version=0.11.4
fmt_version=9.1.0
spdlog_version=1.10.0
gtest_version=1.12.1
simdjson_version=3.0.1
recipe=1   # raised whenever this script builds differently
tag="sqlite${sqlite_version}-openssl${openssl_series}-curl${curl_version}-httplib${httplib_version}-fmt${fmt_version}-spdlog${spdlog_version}-gtest${gtest_version}-simdjson${simdjson_version}-r${recipe}"
# Libraries added to the set after the tag above: their versions stay out of the folder's
# name, so that a sysroot of the tag (CI keeps one in its cache) is completed rather than
# built again. Their step markers hold the version built; another version rebuilds that step.
qrencode_version=4.1.1

# The steps in build order (each runs build_NAME), with the text each one's marker holds.
steps=(sqlite openssl curl httplib fmt spdlog simdjson googletest qrencode)
declare -A step_stamp=([qrencode]=$qrencode_version)

sysroot=$(realpath -m "${KELOMI_WINDOWS_SYSROOT:-$HOME/.cache/kelomi-windows-sysroot-$tag}")
if [ "${1:-}" = --print-path ]; then
  echo "$sysroot"
  exit 0
fi
# step_done NAME: whether step NAME finished in an earlier run, for this version.
step_done() {
  [ -f "$sysroot/.step-$1" ] && [ "$(cat "$sysroot/.step-$1")" = "${step_stamp[$1]:-}" ]
}
complete=yes
for name in "${steps[@]}"; do step_done "$name" || complete=""; done
if [ -f "$sysroot/.complete" ] && [ -n "$complete" ]; then
  echo "windows-sysroot: $sysroot is complete"
  exit 0
fi
case "$sysroot" in
  "$root"|"$root"/*) echo "windows-sysroot: $sysroot is inside the checkout; choose a folder outside it" >&2; exit 1 ;;
esac

triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
jobs=${KELOMI_JOBS:-2}
work=${sysroot}.work
mkdir -p "$sysroot/include" "$sysroot/lib/pkgconfig" "$work"

# Debian packages that the build needs, installed when missing.
. "$root/scripts/lib.sh"
install_missing windows-sysroot g++-mingw-w64-x86-64 mingw-w64-tools build-essential cmake make pkg-config dpkg-dev \
  tcl perl patch xz-utils bzip2 ca-certificates googletest
installed_gtest=$(dpkg-query -W -f='${Version}' googletest)
case "$installed_gtest" in
  "$gtest_version"-*) ;;
  *) echo "windows-sysroot: /usr/src/googletest is $installed_gtest, this version set wants $gtest_version" >&2; exit 1 ;;
esac

# A private apt configuration that knows the source packages of this Debian release.
. /etc/os-release
suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
mirror=${KELOMI_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${KELOMI_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] $mirror $suite main
deb-src [signed-by=$keyring] $mirror $suite-updates main
deb-src [signed-by=$keyring] $security_mirror $suite-security main
EOF
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
echo "windows-sysroot: reading Debian's source package lists"
apt-get "${apt_options[@]}" -q update > "$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log" >&2; exit 1; }

# fetch PACKAGE UPSTREAM-PREFIX [WHY-UPSTREAM-ALONE]: unpacks the newest Debian source of
# PACKAGE whose upstream version starts with UPSTREAM-PREFIX (with Debian's patches applied)
# into a fresh folder and sets $src to it. A version whose files the archive no longer serves
# is passed over. Given WHY-UPSTREAM-ALONE (why Debian's patches do not matter here), a
# version whose Debian part is not served but whose upstream tarball is, checked against the
# archive's signed index, is unpacked from that tarball alone, and VERSIONS says so.
fetch() {
  local package=$1 want=$2 why_alone=${3:-} dir=$work/src/$1 version upstream orig
  rm -rf "$dir" && mkdir -p "$dir"
  for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    upstream=${version#*:}
    upstream=${upstream%-*}
    case "$upstream" in "$want"*) ;; *) continue ;; esac
    if (cd "$dir" && apt-get "${apt_options[@]}" -q source "$package=$version" > "$dir.log" 2>&1); then
      src=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      sed -i "/^$package /d" "$sysroot/VERSIONS" 2>/dev/null || true
      echo "$package $version" >> "$sysroot/VERSIONS"
      return 0
    fi
    if [ -n "$why_alone" ] && orig=$(fetched_orig "$package" "$version" "$dir"); then
      echo "windows-sysroot: only the upstream tarball of $package $version was served; $why_alone"
      tar -xf "$orig" -C "$dir"
      src=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      sed -i "/^$package /d" "$sysroot/VERSIONS" 2>/dev/null || true
      echo "$package $version (upstream tarball alone: $why_alone)" >> "$sysroot/VERSIONS"
      return 0
    fi
    echo "windows-sysroot: $package $version could not be fetched, trying an older one"
    rm -rf "$dir" && mkdir -p "$dir"
  done
  echo "windows-sysroot: no source of $package $want* could be fetched; see $dir.log" >&2
  exit 1
}

# fetched_orig PACKAGE VERSION DIR: prints the upstream tarball of PACKAGE=VERSION that a
# failed apt-get source left in DIR, when its SHA-256 is the one the archive's index names.
fetched_orig() {
  local line file sum
  line=$(apt-get "${apt_options[@]}" -q --print-uris source "$1=$2" 2> /dev/null | grep -E "^'[^']*' [^ ]+\.orig\.tar\.[a-z0-9]+ " | head -n 1)
  [ -n "$line" ] || return 1
  file=$(cut -d' ' -f2 <<< "$line")
  sum=$(sed -n 's/.* SHA256:\([0-9a-f]*\).*/\1/p' <<< "$line")
  [ -n "$sum" ] && [ -f "$3/$file" ] || return 1
  echo "$sum  $3/$file" | sha256sum -c --quiet > /dev/null 2>&1 || return 1
  echo "$3/$file"
}

# step NAME FUNCTION: runs FUNCTION unless NAME finished in an earlier run; logs to
# $work/NAME.log and records how long it took.
step() {
  local name=$1 fn=$2 start
  if step_done "$name"; then
    echo "windows-sysroot: $name already built"
    return
  fi
  echo "windows-sysroot: building $name (log: $work/$name.log)"
  start=$(date +%s)
  # Neither an if condition nor an operand of || : either would switch off set -e inside.
  local status
  set +e
  ( set -euo pipefail; "$fn" ) > "$work/$name.log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/$name.log" >&2
    echo "windows-sysroot: $name failed; its log is $work/$name.log" >&2
    exit 1
  fi
  local took=$(( $(date +%s) - start ))
  sed -i "/^$name /d" "$sysroot/BUILD-TIMES" 2>/dev/null || true
  echo "$name ${took}s" >> "$sysroot/BUILD-TIMES"
  echo "${step_stamp[$name]:-}" > "$sysroot/.step-$name"
  echo "windows-sysroot: $name done in ${took}s"
}

# The Windows system libraries that the static libraries below call, in link order.
crypto_system_libs="-lws2_32 -lgdi32 -lcrypt32 -lbcrypt -ladvapi32 -luser32"

build_sqlite() {
  fetch sqlite3 "$sqlite_version"
  local b=$work/build/sqlite
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  # The amalgamation is generated by host tools (and tclsh), then cross compiled with the
  # compile-time options of Debian's own libsqlite3.
  "$src/configure" --disable-tcl
  make sqlite3.c
  $cc -O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA \
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 \
    -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY \
    -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW \
    -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 \
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION \
    -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000 -DSQLITE_ENABLE_MATH_FUNCTIONS \
    -c sqlite3.c -o sqlite3.o
  rm -f "$sysroot/lib/libsqlite3.a"
  $triple-ar rcs "$sysroot/lib/libsqlite3.a" sqlite3.o
  install -m 644 sqlite3.h "$src/src/sqlite3ext.h" "$sysroot/include/"
  cat > "$sysroot/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$sysroot
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: SQLite
Description: SQL database engine (static, MinGW-w64)
Version: $sqlite_version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_openssl() {
  fetch openssl "$openssl_series."
  cd "$src"
  # Only the libraries and headers: no shared libraries, loadable modules or tests. The
  # configuration folder compiled in is a Windows one (OpenSSL's own default there), not
  # this machine's sysroot path.
  ./Configure mingw64 --cross-compile-prefix=$triple- CC=gcc-posix CXX=g++-posix \
    no-shared no-module no-tests --prefix="$sysroot" --libdir=lib \
    --openssldir="C:/Program Files/Common Files/SSL"
  make -j"$jobs" build_libs
  make install_dev
  local version
  version=$(sed -n 's/^Version: //p' "$sysroot/lib/pkgconfig/libcrypto.pc")
  # pkg-config files of a static link: each names the system libraries it needs.
  cat > "$sysroot/lib/pkgconfig/libcrypto.pc" <<EOF
prefix=$sysroot
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: OpenSSL-libcrypto
Description: OpenSSL cryptography library (static, MinGW-w64)
Version: $version
Libs: -L\${libdir} -lcrypto $crypto_system_libs
Cflags: -I\${includedir}
EOF
  cat > "$sysroot/lib/pkgconfig/libssl.pc" <<EOF
prefix=$sysroot
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: OpenSSL-libssl
Description: Secure Sockets Layer and cryptography libraries (static, MinGW-w64)
Version: $version
Requires: libcrypto
Libs: -L\${libdir} -lssl
Cflags: -I\${includedir}
EOF
  cat > "$sysroot/lib/pkgconfig/openssl.pc" <<EOF
Name: OpenSSL
Description: Secure Sockets Layer and cryptography libraries and tools (static, MinGW-w64)
Version: $version
Requires: libssl libcrypto
EOF
}

build_curl() {
  fetch curl "$curl_version"
  cd "$src"
  # Debian's series ends with the two patches that rename the library for its GnuTLS and
  # NSS flavours; the OpenSSL flavour is built without them.
  patch -R -p1 < debian/patches/99_nss.patch
  patch -R -p1 < debian/patches/90_gnutls.patch
  local b=$work/build/curl
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  # OpenSSL from the sysroot alone; the threaded resolver on Windows threads, not winpthread.
  PKG_CONFIG=pkg-config PKG_CONFIG_LIBDIR="$sysroot/lib/pkgconfig" PKG_CONFIG_PATH= \
  "$src/configure" --host=$triple CC=$cc --prefix="$sysroot" \
    --disable-shared --enable-static --disable-dependency-tracking --disable-manual \
    --with-openssl="$sysroot" --disable-ldap --disable-ldaps --without-zlib --without-brotli \
    --without-zstd --without-libpsl --without-libidn2 --without-nghttp2 --without-libssh2 \
    --without-librtmp --without-libgsasl --disable-pthreads
  make -j"$jobs" -C lib
  make -C lib install
  make -C include install
  # The static library needs CURL_STATICLIB, OpenSSL, then the Windows system libraries.
  local system_libs
  system_libs=$(echo "$(sed -n 's/^Libs.private: //p' libcurl.pc) $crypto_system_libs" | tr ' ' '\n' |
    grep -E '^-l' | grep -vE '^-l(ssl|crypto)$' | awk '!seen[$0]++' | tr '\n' ' ')
  cat > "$sysroot/lib/pkgconfig/libcurl.pc" <<EOF
prefix=$sysroot
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: libcurl
Description: Library to transfer files with ftp, http, etc. (static, MinGW-w64, OpenSSL)
Version: $curl_version
Requires: libssl libcrypto
Libs: -L\${libdir} -lcurl -lssl -lcrypto $system_libs
Cflags: -I\${includedir} -DCURL_STATICLIB
EOF
}

build_httplib() {
  fetch cpp-httplib "$httplib_version"
  # Debian installs the header split in two with a compiled half; the source has it whole.
  install -m 644 "$src/httplib.h" "$sysroot/include/httplib.h"
  cat > "$sysroot/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$sysroot
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header only, OpenSSL)
Version: $httplib_version
Requires: libssl libcrypto
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT
EOF
}

# cmake_build NAME SOURCE [CMAKE_ARGS...]: a CMake project through this project's toolchain
# file, installed into the sysroot.
cmake_build() {
  local name=$1 src=$2
  shift 2
  local b=$work/build/$name
  rm -rf "$b"
  cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DKELOMI_WINDOWS_SYSROOT="$sysroot" -DCMAKE_INSTALL_PREFIX="$sysroot" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

build_fmt() {
  fetch fmtlib "$fmt_version"
  cmake_build fmt "$src" -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
}

build_spdlog() {
  fetch spdlog "$spdlog_version"
  # Like Debian's spdlog: a compiled library that uses fmt from outside.
  cmake_build spdlog "$src" -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_SHARED=OFF \
    -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_BUILD_BENCH=OFF -DSPDLOG_INSTALL=ON
}

build_simdjson() {
  fetch simdjson "$simdjson_version"
  # Like Debian's libsimdjson: the library alone, with thread support (its simdjson.pc
  # passes SIMDJSON_THREADS_ENABLED to every user), and the single-file simdjson.h.
  cmake_build simdjson "$src" -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
}

build_googletest() {
  sed -i "/^googletest /d" "$sysroot/VERSIONS" 2>/dev/null || true
  echo "googletest $installed_gtest (/usr/src/googletest)" >> "$sysroot/VERSIONS"
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_qrencode() {
  fetch qrencode "$qrencode_version" "Debian's patches change only the command-line tool, which is not built"
  local b=$work/build/qrencode
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  # The library alone: no qrencode tool, so neither libpng nor SDL; thread-safe on winpthread.
  "$src/configure" --host=$triple CC=$cc --prefix="$sysroot" --disable-shared --enable-static \
    --disable-dependency-tracking --without-tools --without-png --without-tests
  make -j"$jobs" libqrencode.la
  make install-libLTLIBRARIES install-includeHEADERS
  rm -f "$sysroot/lib/libqrencode.la"
  # The library's locks call winpthread, which the posix-thread compilers link into every
  # program already (static with -static). Libs leaves it out: CMake would resolve -lpthread
  # to the DLL's import library and the program would need libwinpthread-1.dll beside it.
  cat > "$sysroot/lib/pkgconfig/libqrencode.pc" <<EOF
prefix=$sysroot
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: libqrencode
Description: A QR Code encoding library (static, MinGW-w64)
Version: $qrencode_version
Libs: -L\${libdir} -lqrencode
Libs.private: -lpthread
Cflags: -I\${includedir}
EOF
}

echo "windows-sysroot: building into $sysroot"
for name in "${steps[@]}"; do step "$name" "build_$name"; done
rm -rf "$work"
echo "$tag" > "$sysroot/.complete"
echo "windows-sysroot: $sysroot is complete"
