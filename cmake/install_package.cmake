# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# The installed CMake package: find_package(ruv) finds ruvConfig.cmake and
# ruvConfigVersion.cmake (any version of the same major version is accepted)
# in <libdir>/cmake/ruv, which import every target of the export set
# ruvTargets under the namespace ruv::.
#
# How a library joins the package (as ruvfile does): in its CMakeLists.txt,
#   add_library(ruv::NAME ALIAS NAME)          # the same name for add_subdirectory hosts
#   if(RUV_INSTALL)
#     install(TARGETS NAME EXPORT ruvTargets
#       LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
#       ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
#     install(FILES include/NAME.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
#     ruv_install_pkgconfig(NAME ${CMAKE_CURRENT_SOURCE_DIR}/NAME.pc.in Development)
#   endif()
# A library with a SONAME of its own installs into a runtime component of its own,
# which becomes a Debian package of its own (ruvfile's HostRuntime; see packaging.cmake).
# Hosts then find it as ruv::NAME, or with find_package(ruv COMPONENTS NAME).
# Its libraries go into the Debian packages of the components (cmake/packaging.cmake).
# A target of the set may link only targets that are in the set too (or
# INTERFACE targets used PRIVATE by a shared library).
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(RUV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ruv)
install(EXPORT ruvTargets NAMESPACE ruv:: DESTINATION ${RUV_CMAKE_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ruvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ruvConfig.cmake INSTALL_DESTINATION ${RUV_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ruvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ruvConfig.cmake ${PROJECT_BINARY_DIR}/ruvConfigVersion.cmake
  DESTINATION ${RUV_CMAKE_PACKAGE_DIR} COMPONENT Development)
