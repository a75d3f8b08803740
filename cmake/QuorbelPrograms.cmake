# The project's programs: tests, benchmarks, fuzzers and examples.

# Headers shared by the tests, benchmarks and fuzzers ("support/...", "shared_library.hpp",
# "differential/...").
add_library(quorbel_test_support INTERFACE)
target_include_directories(quorbel_test_support INTERFACE "${PROJECT_SOURCE_DIR}/tests")

# The public header alone, for programs that load the library at run time instead of linking it.
add_library(quorbel_public_header INTERFACE)
target_include_directories(quorbel_public_header INTERFACE "${PROJECT_SOURCE_DIR}/include")

# quorbel_add_program(NAME SOURCES source... [LIBRARIES library...])
# Adds the executable NAME built from SOURCES with the project's warnings and sanitizers, linked
# privately against LIBRARIES.
function(quorbel_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} quorbel_warnings)
  quorbel_apply_sanitizers(${name})
endfunction()

# quorbel_add_gtest(NAME SOURCES source... [LIBRARIES library...] [ENVIRONMENT variable...])
# Adds a GoogleTest program as quorbel_add_program does, linked against gtest_main and the test
# support headers, and registers each of its tests with CTest (listed when CTest runs, so that a
# cross-built program is listed through the emulator), run with ENVIRONMENT.
function(quorbel_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;ENVIRONMENT")
  quorbel_add_program(${name} SOURCES ${arg_SOURCES}
                      LIBRARIES ${arg_LIBRARIES} quorbel_test_support GTest::gtest_main)
  if(arg_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
