# Compiler warnings and sanitizers shared by every target of the project.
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

if(QUORBEL_SANITIZE)
  add_compile_options(-fsanitize=${QUORBEL_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUORBEL_SANITIZE})
endif()
