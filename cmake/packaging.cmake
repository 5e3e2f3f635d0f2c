# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Debian packages from CPack, one per install component:
#   libruv0      Runtime       the decoder library, libruv.so.0
#   libruvfile0  HostRuntime   the host stream library, libruvfile.so.0 (one SONAME a
#                              package, as Debian's policy asks)
#   libruv-dev   Development   headers, libruv.so, libruv.a, libruvfile.so, libruvfile.a,
#                             CMake package, pkg-config files
#   ruv         Tool          the ruv command and its manual page
# Build them from a tree configured for /usr (scripts/package.sh):
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr ... && cmake --build build-deb
#   cpack --config build-deb/CPackConfig.cmake -B build-deb/packages
# Dependencies on other packages come from dpkg-shlibdeps; libruvfile0 depends on
# libruv0, libruv-dev on both of the same version.
set(RUV_DEB_RUNTIME libruv${PROJECT_VERSION_MAJOR})
set(RUV_DEB_HOST_RUNTIME libruvfile${PROJECT_VERSION_MAJOR})
set(RUV_DEB_DEVELOPMENT libruv-dev)
set(RUV_DEB_TOOL ruv)

# Each package carries the licence where Debian looks for it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${RUV_DEB_RUNTIME}
        RENAME copyright COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${RUV_DEB_DEVELOPMENT}
        RENAME copyright COMPONENT Development)
set(RUV_PACKAGED_COMPONENTS Runtime Development)
if(TARGET ruvfile)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${RUV_DEB_HOST_RUNTIME}
          RENAME copyright COMPONENT HostRuntime)
  list(APPEND RUV_PACKAGED_COMPONENTS HostRuntime)
endif()
if(TARGET ruv_command)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${RUV_DEB_TOOL}
          RENAME copyright COMPONENT Tool)
  list(APPEND RUV_PACKAGED_COMPONENTS Tool)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruv)
set(CPACK_PACKAGE_VENDOR "the ruv authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${RUV_PACKAGED_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the ruv authors")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${RUV_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "bit-exact fixed-point CELP speech decoder library
libruv decodes ruv coded speech into 16-bit or 8-bit PCM at 8000, 11025
or 22050 Hz, the same bits on every CPU, in memory that the host owns.")

set(CPACK_DEBIAN_HOSTRUNTIME_PACKAGE_NAME ${RUV_DEB_HOST_RUNTIME})
set(CPACK_DEBIAN_HOSTRUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_HOSTRUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_HOSTRUNTIME_DEPENDS Runtime)
# dpkg-shlibdeps finds libruv.so.0 in the build tree; the dependency on the
# libruv0 package itself comes from the component dependency above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_HOSTRUNTIME_DESCRIPTION "ruv stream library: framing, seeking, concealment
libruvfile reads whole ruv streams over the libruv decoder: block framing,
coding-mode detection, decoding to PCM, seeking and concealment of lost
blocks.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${RUV_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
if(TARGET ruvfile)
  list(APPEND CPACK_COMPONENT_DEVELOPMENT_DEPENDS HostRuntime)
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "ruv speech decoder library (development files)
Headers, static libraries, CMake package (find_package(ruv): ruv::ruv,
ruv::ruv_static, ruv::ruvfile, ruv::ruvfile_static) and pkg-config files
(ruv.pc, ruvfile.pc) of the ruv decoder and its stream library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${RUV_DEB_TOOL})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "ruv speech codec command-line tool
ruv decode, info, encode and compare: ruv coded speech to and from WAV,
FLAC or raw PCM.")

include(CPack)
