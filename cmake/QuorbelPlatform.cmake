# Settings that depend on the target platform, shared by every target of the project.

if(WIN32)
  # Windows finds a DLL beside the program that loads it: put the library, the tests and the
  # examples into one folder so that they run from the build tree.
  if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
  endif()
  # Built on another system, the programs run under wine64 (scripts/windows/wine-run.sh, in a
  # prefix in the build tree unless WINEPREFIX is set): every test that runs a program of this
  # build goes through it. Set here, before any target exists, since each target takes it when
  # it is made.
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/windows/wine-run.sh"
                                      "${PROJECT_BINARY_DIR}/wineprefix")
  endif()
endif()

if(MSVC)
  # The C runtime: the DLL runtime (/MD, /MDd) by default, as vcpkg's x64-windows triplet builds
  # OpenCV; pass -DCMAKE_MSVC_RUNTIME_LIBRARY=MultiThreaded$<$<CONFIG:Debug>:Debug> for the
  # static runtime (/MT, /MTd) with the x64-windows-static triplet. Both must match OpenCV's.
  if(NOT DEFINED CMAKE_MSVC_RUNTIME_LIBRARY)
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>DLL")
  endif()
elseif(MINGW)
  # GCC's runtime (libstdc++, libgcc, winpthreads) is linked in, so that the DLL and the programs
  # import only system DLLs. Only plain -static also takes libwinpthread in statically.
  add_link_options(-static)
endif()
