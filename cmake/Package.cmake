# SPDX-License-Identifier: BSD-3-Clause
# What `make install` and `make package` install, and the Debian package of it: the tool, its
# manual page, the README and the examples, under the usual paths. The version is the project's.
include(GNUInstallDirs)

# Manual pages and changelogs go compressed, without a time stamp in the gzip header.
configure_file(doc/package/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(fluxcal_compressed)
foreach(source ${CMAKE_SOURCE_DIR}/doc/fluxcal.1 ${CMAKE_SOURCE_DIR}/doc/fluxcal-plot.1
    ${CMAKE_BINARY_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  set(target ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND gzip -9 -n -c ${source} > ${target}
    DEPENDS ${source} VERBATIM)
  list(APPEND fluxcal_compressed ${target})
endforeach()
add_custom_target(fluxcal_compressed_docs ALL DEPENDS ${fluxcal_compressed})

install(TARGETS fluxcal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/compressed/fluxcal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md doc/package/copyright ${CMAKE_BINARY_DIR}/compressed/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fluxcal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fluxcal developers <fluxcal@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calibrates a measured spectrum against a response curve")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "fluxcal reads a response curve and a spectrum named by its control file\nfluxcal.in, and writes the calibrated spectrum and its extrema, every digit\nfixed: correctly rounded single-precision input, 80-bit extended arithmetic\nand shortest round-trip output. A batch mode runs one calibration in each of\nmany directories; the examples include a Slurm job array.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for the target's architecture, which its toolchain file names; a
# native one is for the build machine's, as dpkg tells it.
if(CMAKE_CROSSCOMPILING AND FLUXCAL_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FLUXCAL_DEBIAN_ARCHITECTURE})
  # The target's C library is the cross one in the sysroot, whose package names the dependency.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_FIND_ROOT_PATH}/lib)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# fluxcal-plot draws with gnuplot; the tool itself needs nothing of it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
