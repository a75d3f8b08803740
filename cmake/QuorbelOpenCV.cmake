# Finds OpenCV's core and imgproc modules and provides the targets opencv_core and opencv_imgproc.
#
# OpenCV's own CMake package is used where it exists. Debian's libopencv-core-dev and
# libopencv-imgproc-dev ship none (it comes with the libopencv-dev metapackage, which pulls in
# every module), so without it the two libraries and their headers are found directly and given
# imported targets of the same names.
find_package(OpenCV 4.5 QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  message(STATUS "OpenCV ${OpenCV_VERSION} from its CMake package")
  return()
endif()

find_path(QUORBEL_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(QUORBEL_OPENCV_CORE_LIBRARY opencv_core)
find_library(QUORBEL_OPENCV_IMGPROC_LIBRARY opencv_imgproc)
if(NOT QUORBEL_OPENCV_INCLUDE_DIR OR NOT QUORBEL_OPENCV_CORE_LIBRARY
   OR NOT QUORBEL_OPENCV_IMGPROC_LIBRARY)
  message(FATAL_ERROR "OpenCV core and imgproc (4.5 or later) were not found; on Debian install "
                      "libopencv-core-dev and libopencv-imgproc-dev")
endif()

file(STRINGS "${QUORBEL_OPENCV_INCLUDE_DIR}/opencv2/core/version.hpp" _quorbel_cv_version
     REGEX "#define CV_VERSION_(MAJOR|MINOR|REVISION) ")
foreach(_part MAJOR MINOR REVISION)
  string(REGEX REPLACE ".*CV_VERSION_${_part} +([0-9]+).*" "\\1" _quorbel_cv_${_part}
                       "${_quorbel_cv_version}")
endforeach()
set(OpenCV_VERSION "${_quorbel_cv_MAJOR}.${_quorbel_cv_MINOR}.${_quorbel_cv_REVISION}")
if(OpenCV_VERSION VERSION_LESS 4.5)
  message(FATAL_ERROR "OpenCV ${OpenCV_VERSION} found; 4.5 or later is needed")
endif()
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
