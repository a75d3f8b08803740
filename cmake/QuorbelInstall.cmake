# Installs the headers (the C interface and its C++ wrapper), the library (with its SONAME links,
# or the DLL with its import library), a CMake package giving the imported target
# Quorbel::Quorbel, and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS Quorbel EXPORT QuorbelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES "${PROJECT_SOURCE_DIR}/include/quorbel.h" "${PROJECT_SOURCE_DIR}/include/quorbel.hpp"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(QUORBEL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quorbel")
install(EXPORT QuorbelTargets NAMESPACE Quorbel:: DESTINATION "${QUORBEL_CMAKE_DIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/QuorbelConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/QuorbelConfig.cmake" INSTALL_DESTINATION "${QUORBEL_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuorbelConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuorbelConfig.cmake"
              "${PROJECT_BINARY_DIR}/QuorbelConfigVersion.cmake"
        DESTINATION "${QUORBEL_CMAKE_DIR}")

# The pkg-config file locates the prefix from its own folder, so the installed tree can move.
file(RELATIVE_PATH QUORBEL_PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" QUORBEL_PC_PREFIX "${QUORBEL_PC_PREFIX}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/quorbel.pc.in" "${PROJECT_BINARY_DIR}/quorbel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/quorbel.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
