cmake_minimum_required(VERSION 3.16)
# Configures the project against a stand-in for an installed OpenCV of an unverified version and
# checks that configure stops with the message naming the verified versions and the bundled
# option. KIND selects the stand-in: "package", a CMake package (OpenCVConfig.cmake) of OpenCV
# 4.10.0, or "headers", Debian's layout without a package (headers saying 4.5.4, and library
# files), found through CMAKE_PREFIX_PATH. WORK is a scratch folder; SOURCE the project;
# GENERATOR, C_COMPILER and CXX_COMPILER those of the calling build.
file(REMOVE_RECURSE "${WORK}")
if(KIND STREQUAL "package")
  set(version 4.10.0)
  file(WRITE "${WORK}/opencv/OpenCVConfig.cmake"
       "set(OpenCV_VERSION ${version})\nset(OpenCV_LIBS opencv_core opencv_imgproc)\n")
  set(find_arguments "-DOpenCV_DIR=${WORK}/opencv")
elseif(KIND STREQUAL "headers")
  set(version 4.5.4)
  file(WRITE "${WORK}/opencv/include/opencv4/opencv2/core.hpp" "")
  file(WRITE "${WORK}/opencv/include/opencv4/opencv2/core/version.hpp"
       "#define CV_VERSION_MAJOR    4\n#define CV_VERSION_MINOR    5\n"
       "#define CV_VERSION_REVISION 4\n")
  file(WRITE "${WORK}/opencv/lib/libopencv_core.so" "")
  file(WRITE "${WORK}/opencv/lib/libopencv_imgproc.so" "")
  set(find_arguments "-DCMAKE_PREFIX_PATH=${WORK}/opencv" -DCMAKE_DISABLE_FIND_PACKAGE_OpenCV=ON)
else()
  message(FATAL_ERROR "KIND is package or headers")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
          "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
          -DQUORBEL_OPENCV=system ${find_arguments}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\n]+" " " message "${output}")
string(CONCAT expected "OpenCV ${version} \\([^)]*\\) has not been verified with Quorbel: .* "
       "the test suite has passed only with OpenCV 4\\.6\\.0\\. Use the bundled OpenCV "
       "\\(-DQUORBEL_OPENCV=bundled, the default\\)")
if(result EQUAL 0 OR NOT message MATCHES "${expected}")
  message(FATAL_ERROR "configure against OpenCV ${version} (${KIND}) was not refused as expected "
                      "(exit ${result}):\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "OpenCV ${version} (${KIND}) refused")
