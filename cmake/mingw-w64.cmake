# CMake toolchain for 64-bit Windows through Debian's MinGW-w64 cross compilers, in their
# posix thread model (the win32 one has no std::thread or std::mutex). The libraries come
# from the sysroot that scripts/windows-sysroot.sh builds, named by the cache value or the
# environment variable KELOMI_WINDOWS_SYSROOT; programs are linked static, so that an .exe
# needs no DLL beside it, and run on this machine under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DKELOMI_WINDOWS_SYSROOT=$HOME/.cache/kelomi-windows-sysroot-...
#
# scripts/build-windows.sh does all of this.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELOMI_MINGW_TRIPLE x86_64-w64-mingw32)

if(NOT KELOMI_WINDOWS_SYSROOT AND DEFINED ENV{KELOMI_WINDOWS_SYSROOT})
  set(KELOMI_WINDOWS_SYSROOT "$ENV{KELOMI_WINDOWS_SYSROOT}")
endif()
if(NOT KELOMI_WINDOWS_SYSROOT)
  message(FATAL_ERROR "cmake/mingw-w64.cmake: set KELOMI_WINDOWS_SYSROOT to the folder that scripts/windows-sysroot.sh builds")
endif()
set(KELOMI_WINDOWS_SYSROOT "${KELOMI_WINDOWS_SYSROOT}" CACHE PATH "MinGW-w64 sysroot of the Windows build's libraries")
# try_compile projects read this file again: hand them the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELOMI_WINDOWS_SYSROOT)
set(ENV{KELOMI_WINDOWS_SYSROOT} "${KELOMI_WINDOWS_SYSROOT}")

set(CMAKE_C_COMPILER ${KELOMI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELOMI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${KELOMI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${KELOMI_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR ${KELOMI_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB ${KELOMI_MINGW_TRIPLE}-ranlib REQUIRED)

# Libraries, headers and CMake packages only from the sysroot and the MinGW-w64 runtime;
# programs (pkg-config, node, wine) from this machine.
set(CMAKE_FIND_ROOT_PATH "${KELOMI_WINDOWS_SYSROOT}" /usr/${KELOMI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the sysroot's .pc files alone, never this machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${KELOMI_WINDOWS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Everything static: the C and C++ runtimes and winpthread go into each .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Built programs run under Wine, headless and quiet: the build's own generated files, and
# ctest. Test discovery waits for ctest, so a build needs Wine only for what it generates.
find_program(KELOMI_WINE wine)
if(KELOMI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
