cmake_minimum_required(VERSION 3.16)
# Checks that the Python package (PYTHON_VERSION_FILE, which the wheel's metadata also reads)
# carries the library's version VERSION, the one the build took from quorbel.h.
file(STRINGS "${PYTHON_VERSION_FILE}" lines REGEX "^__version__ = ")
if(NOT lines MATCHES "^__version__ = \"([^\"]+)\"$")
  message(FATAL_ERROR "no __version__ = \"...\" line in ${PYTHON_VERSION_FILE}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the Python package says ${CMAKE_MATCH_1}, the library ${VERSION} "
                      "(QUORBEL_VERSION_* in quorbel.h): change both")
endif()
message(STATUS "version ${VERSION}")
