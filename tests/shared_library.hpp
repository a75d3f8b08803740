// Loads the Quorbel library by file name at run time and finds its exports, the way a C#
// (DllImport) or Python (ctypes) host binds it: no import library, function types of its own with
// one-byte results and flags; only the records come from the public header.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX  // no min and max macros to break std::min and std::max
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "quorbel.h"

namespace quorbel_test {

// The file name a host loads: found beside the program on Windows, on the run path elsewhere.
#if defined(_WIN32)
inline constexpr char kLibraryName[] = "Quorbel.dll";
#elif defined(__APPLE__)
inline constexpr char kLibraryName[] = "libQuorbel.dylib";
#else
inline constexpr char kLibraryName[] = "libQuorbel.so";
#endif

// The host's view of the six exports: a one-byte result, one-byte flags.
using SemanticSegFn = uint8_t (*)(const float*, const MaskGeometry*, float,
                                  const ContourAreaFilter*, int32_t*, int32_t*, float*);
using MergeFn = uint8_t (*)(int32_t, const int32_t*, const int32_t*, const int32_t*, const float*,
                            const int32_t*, int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*,
                            int32_t*, float*, int32_t);
using MeasureFn = uint8_t (*)(int32_t, const int32_t*, const int32_t*, const int32_t*, int32_t,
                              int32_t, int32_t, uint8_t, ContourPairMeasure*);
using OrganFn = uint8_t (*)(const int32_t*, int32_t, const int32_t*, const int32_t*, int32_t,
                            int32_t, int32_t, uint8_t, int32_t*, int32_t*, int32_t*, int32_t*);
using WrapFn = uint8_t (*)(ContourWrapEntry*, int32_t, int32_t, int32_t);
using MaskFn = uint8_t (*)(void*, const ImageInfo*, int32_t, const int32_t*, const int32_t*,
                           int32_t);
// The version query (version 1.2).
using VersionNumberFn = unsigned (*)();

// The exact-sizing companions (version 1.1).
using SemanticSegWithCapacityFn = uint8_t (*)(const float*, const MaskGeometry*, float,
                                              const ContourAreaFilter*, int32_t*, int32_t*, int32_t,
                                              float*, int32_t*);
using OrganWithCapacityFn = uint8_t (*)(const int32_t*, int32_t, const int32_t*, const int32_t*,
                                        int32_t, int32_t, int32_t, uint8_t, int32_t*, int32_t,
                                        int32_t*, int32_t*, int32_t, int32_t*, int32_t*);
using WrapWithCapacityFn = uint8_t (*)(ContourWrapEntry*, int32_t, int32_t, int32_t, const int32_t*,
                                       int32_t*);

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* name) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(name);
    if (handle_ == nullptr) {
      error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
    }
#else
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      error_ = dlerror();
    }
#endif
  }
  ~SharedLibrary() {
    if (handle_ != nullptr) {
#if defined(_WIN32)
      FreeLibrary(handle_);
#else
      dlclose(handle_);
#endif
    }
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const {
    return handle_ != nullptr;
  }
  const std::string& error() const {
    return error_;
  }

  template <typename Function>
  Function Find(const char* name) const {
#if defined(_WIN32)
    // FARPROC to the generic function pointer type first, which any function type converts from.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
  }

  // The definition of `name` at symbol version `version` (ELF symbol versioning); a DLL has no
  // versions, so on Windows the version is not looked at.
  void* FindVersioned(const char* name, const char* version) const {
#if defined(_WIN32)
    (void)version;
    return reinterpret_cast<void*>(GetProcAddress(handle_, name));
#else
    return dlvsym(handle_, name, version);
#endif
  }

 private:
#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace quorbel_test
