# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# ruv_install_pkgconfig(NAME TEMPLATE COMPONENT)
# Installs NAME.pc into <libdir>/pkgconfig as part of COMPONENT. The file is
# written at install time, so that its prefix is the one installed to: the
# configured CMAKE_INSTALL_PREFIX, `cmake --install --prefix DIR`, or the
# packaging prefix of CPack (DESTDIR is honoured). TEMPLATE is configured with
# @ONLY: @PROJECT_VERSION@ and the like are filled in at configure time,
# @RUV_PC_PREFIX@, @RUV_PC_LIBDIR@ and @RUV_PC_INCLUDEDIR@ at install time
# (the last two as "${prefix}/..." unless the install dirs are absolute).
include(GNUInstallDirs)

function(ruv_install_pkgconfig name template component)
  # Keep the install-time placeholders through the first pass.
  set(RUV_PC_PREFIX "@RUV_PC_PREFIX@")
  set(RUV_PC_LIBDIR "@RUV_PC_LIBDIR@")
  set(RUV_PC_INCLUDEDIR "@RUV_PC_INCLUDEDIR@")
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc.staged)
  configure_file(${template} ${staged} @ONLY)

  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  set(destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  install(CODE "
    set(RUV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(RUV_PC_LIBDIR [[${pc_LIBDIR}]])
    set(RUV_PC_INCLUDEDIR [[${pc_INCLUDEDIR}]])
    if(IS_ABSOLUTE [[${destination}]])
      set(pc_file [[${destination}/${name}.pc]])
    else()
      set(pc_file \"\${CMAKE_INSTALL_PREFIX}/${destination}/${name}.pc\")
    endif()
    message(STATUS \"Installing: \$ENV{DESTDIR}\${pc_file}\")
    configure_file([[${staged}]] \"\$ENV{DESTDIR}\${pc_file}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${pc_file}\")
  " COMPONENT ${component})
endfunction()
