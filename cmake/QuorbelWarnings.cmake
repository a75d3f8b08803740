# Compiler warnings and sanitizers, applied target by target to the project's own code only:
# imported and third-party libraries (OpenCV, GoogleTest, Google Benchmark) keep their own flags.
add_library(quorbel_warnings INTERFACE)
if(MSVC)
  target_compile_options(quorbel_warnings INTERFACE /W4 $<$<COMPILE_LANGUAGE:CXX>:/EHsc /permissive->)
  if(QUORBEL_WARNINGS_AS_ERRORS)
    target_compile_options(quorbel_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(quorbel_warnings INTERFACE -Wall -Wextra)
  if(QUORBEL_WARNINGS_AS_ERRORS)
    target_compile_options(quorbel_warnings INTERFACE -Werror)
  endif()
endif()

# Compiles and links `target` with the sanitizers of QUORBEL_SANITIZE (e.g. address,undefined),
# none when it is empty. Every target of the project calls it: the library's objects, the
# library, the core, the reference and every program, since a sanitized library needs the
# sanitizers' runtimes from the program that loads it.
function(quorbel_apply_sanitizers target)
  if(QUORBEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${QUORBEL_SANITIZE}
                           -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${QUORBEL_SANITIZE})
  endif()
endfunction()
