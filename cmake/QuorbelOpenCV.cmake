# Provides the targets opencv_core and opencv_imgproc that the library, the reference, the tests,
# the benchmarks and the fuzzers link.
#
# QUORBEL_OPENCV selects them:
# - bundled (the default): OpenCV core and imgproc of the one verified version, built as static,
#   position-independent libraries from Debian's source package by scripts/build-opencv.sh (run
#   here at configure time; it returns at once when its cache under /var/cache/quorbel holds the
#   build) and linked into libQuorbel.so with their symbols hidden. Everything in the build links
#   the same OpenCV, so the reference and the library run the same OpenCV code by construction.
#   QUORBEL_OPENCV_PREFIX names an install prefix of such a build instead of running the script.
# - system: an installed OpenCV, for packagers: its CMake package where one exists, otherwise
#   the two libraries and their headers found directly (Debian's libopencv-core-dev and
#   libopencv-imgproc-dev ship no CMake package; it comes with the libopencv-dev metapackage,
#   which pulls in every module).
# Either way configure stops on a version the test suite has not verified: exact results
# (traced point order, filled pixels, the lane pattern of cv::sum) follow OpenCV's own code, which
# later versions change.
set(QUORBEL_OPENCV "bundled" CACHE STRING "OpenCV to build against: bundled or system")
set_property(CACHE QUORBEL_OPENCV PROPERTY STRINGS bundled system)
set(QUORBEL_OPENCV_PREFIX "" CACHE PATH
    "Install prefix of a bundled OpenCV build (default: built by scripts/build-opencv.sh)")
# The versions the whole test suite has passed with. scripts/build-opencv.sh builds the first.
set(QUORBEL_VERIFIED_OPENCV_VERSIONS 4.6.0)

# Stops with a message naming the verified versions and the bundled option unless `version` is
# one of the verified versions.
function(quorbel_require_verified_opencv version where)
  if(NOT version IN_LIST QUORBEL_VERIFIED_OPENCV_VERSIONS)
    string(REPLACE ";" ", " verified "${QUORBEL_VERIFIED_OPENCV_VERSIONS}")
    message(FATAL_ERROR
      "OpenCV ${version} (${where}) has not been verified with Quorbel: its results depend on "
      "OpenCV's exact behaviour, and the test suite has passed only with OpenCV ${verified}. "
      "Use the bundled OpenCV (-DQUORBEL_OPENCV=bundled, the default), which builds OpenCV "
      "${verified} core and imgproc and links them in, or point the build at a verified "
      "version.")
  endif()
endfunction()

if(QUORBEL_OPENCV STREQUAL "bundled")
  set(_quorbel_opencv_prefix "${QUORBEL_OPENCV_PREFIX}")
  if(NOT _quorbel_opencv_prefix)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
      set(_quorbel_opencv_target linux)
    elseif(MINGW AND CMAKE_CROSSCOMPILING)
      set(_quorbel_opencv_target windows)
    else()
      message(FATAL_ERROR
        "scripts/build-opencv.sh builds OpenCV for Linux and for mingw-w64 only: give a prefix "
        "of a static OpenCV ${QUORBEL_VERIFIED_OPENCV_VERSIONS} build as QUORBEL_OPENCV_PREFIX, "
        "or use -DQUORBEL_OPENCV=system")
    endif()
    message(STATUS "Bundled OpenCV: scripts/build-opencv.sh ${_quorbel_opencv_target}")
    execute_process(
      COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-opencv.sh" ${_quorbel_opencv_target}
      OUTPUT_VARIABLE _quorbel_opencv_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _quorbel_opencv_status)
    if(NOT _quorbel_opencv_status EQUAL 0)
      message(FATAL_ERROR "building the bundled OpenCV failed (scripts/build-opencv.sh "
                          "${_quorbel_opencv_target}); -DQUORBEL_OPENCV=system uses an installed "
                          "one")
    endif()
  endif()
  find_package(OpenCV REQUIRED COMPONENTS core imgproc
               PATHS "${_quorbel_opencv_prefix}/lib/cmake/opencv4" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)
  quorbel_require_verified_opencv("${OpenCV_VERSION}" "bundled, ${_quorbel_opencv_prefix}")
  message(STATUS "OpenCV ${OpenCV_VERSION}, bundled: ${_quorbel_opencv_prefix}")
  return()
elseif(NOT QUORBEL_OPENCV STREQUAL "system")
  message(FATAL_ERROR "QUORBEL_OPENCV is bundled or system, not ${QUORBEL_OPENCV}")
endif()

find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  quorbel_require_verified_opencv("${OpenCV_VERSION}" "CMake package in ${OpenCV_DIR}")
  message(STATUS "OpenCV ${OpenCV_VERSION} from its CMake package")
  return()
endif()

find_path(QUORBEL_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(QUORBEL_OPENCV_CORE_LIBRARY opencv_core)
find_library(QUORBEL_OPENCV_IMGPROC_LIBRARY opencv_imgproc)
if(NOT QUORBEL_OPENCV_INCLUDE_DIR OR NOT QUORBEL_OPENCV_CORE_LIBRARY
   OR NOT QUORBEL_OPENCV_IMGPROC_LIBRARY)
  message(FATAL_ERROR "OpenCV core and imgproc were not found; on Debian install "
                      "libopencv-core-dev and libopencv-imgproc-dev, or use the bundled OpenCV "
                      "(-DQUORBEL_OPENCV=bundled, the default)")
endif()

file(STRINGS "${QUORBEL_OPENCV_INCLUDE_DIR}/opencv2/core/version.hpp" _quorbel_cv_version
     REGEX "#define CV_VERSION_(MAJOR|MINOR|REVISION) ")
foreach(_part MAJOR MINOR REVISION)
  string(REGEX REPLACE ".*CV_VERSION_${_part} +([0-9]+).*" "\\1" _quorbel_cv_${_part}
                       "${_quorbel_cv_version}")
endforeach()
set(OpenCV_VERSION "${_quorbel_cv_MAJOR}.${_quorbel_cv_MINOR}.${_quorbel_cv_REVISION}")
quorbel_require_verified_opencv("${OpenCV_VERSION}" "${QUORBEL_OPENCV_INCLUDE_DIR}")
message(STATUS "OpenCV ${OpenCV_VERSION}: ${QUORBEL_OPENCV_CORE_LIBRARY}")

add_library(opencv_core UNKNOWN IMPORTED)
set_target_properties(opencv_core PROPERTIES
  IMPORTED_LOCATION "${QUORBEL_OPENCV_CORE_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QUORBEL_OPENCV_INCLUDE_DIR}")
add_library(opencv_imgproc UNKNOWN IMPORTED)
set_target_properties(opencv_imgproc PROPERTIES
  IMPORTED_LOCATION "${QUORBEL_OPENCV_IMGPROC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QUORBEL_OPENCV_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES opencv_core)
