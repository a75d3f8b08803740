# Cross-compiles for 64-bit Windows with Debian's mingw-w64 GCC, posix thread model (the win32
# thread model of GCC 12 has no std::thread).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake
#
# The same file builds OpenCV and GoogleTest for this target (scripts/windows/), so a change here
# makes those caches rebuild.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORBEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORBEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORBEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORBEL_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the target's root (and from prefixes given with
# <Package>_DIR or CMAKE_FIND_ROOT_PATH); programs come from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUORBEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
