# Man pages, installation and the Debian package.
#
#   cmake --install build --prefix <prefix>   (or: make install PREFIX=<prefix>)
#   make package                              (build/tiecheck_<version>_amd64.deb)
#
# The installed layout is the one the programs rely on: the EPSG tables in
# ../share/tiecheck/serf/geo/ from the folder of the program (the fallback
# of the projection converter's search), so bin/ and share/ are fixed here
# rather than taken from GNUInstallDirs.
include(GNUInstallDirs)

# Installing never builds: `make package` builds everything before it packs
# (its own dependency), and the package test packs what the build made
# without starting a build of its own among the running tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# tiecheck(1) and tieindex(1): the hand-written page of man/ with the
# program's own "-h" help as its OPTIONS section, written again whenever the
# program (and so possibly its help) or the page changes. Installed gzipped,
# as Debian wants them.
find_program(TIECHECK_GZIP gzip DOC "gzip, for the installed man pages")
set(TIECHECK_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(man_pages "")
foreach(program tiecheck tieindex)
  set(page ${TIECHECK_MAN_DIR}/${program}.1)
  set(template ${PROJECT_SOURCE_DIR}/man/${program}.1.in)
  set(generator ${PROJECT_SOURCE_DIR}/tools/manpage.sh)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TIECHECK_MAN_DIR}
    COMMAND bash ${generator} $<TARGET_FILE:${program}> ${template} ${PROJECT_VERSION} ${page}
    COMMAND ${TIECHECK_GZIP} -9 -n -k -f ${page}
    DEPENDS ${program} ${template} ${generator}
    COMMENT "Writing the man page ${program}(1) from '${program} -h'"
    VERBATIM)
  list(APPEND man_pages ${page} ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})

install(TARGETS tiecheck tieindex RUNTIME DESTINATION bin)
if(TARGET epsg_tables)
  install(FILES ${TIECHECK_EPSG_TABLE_DIR}/pcs.csv ${TIECHECK_EPSG_TABLE_DIR}/gcs.csv
                ${TIECHECK_EPSG_TABLE_DIR}/vertcs.csv
          DESTINATION share/tiecheck/serf/geo)
endif()
install(FILES ${TIECHECK_MAN_DIR}/tiecheck.1.gz ${TIECHECK_MAN_DIR}/tieindex.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its dependencies are those of the installed programs'
# shared libraries, as dpkg-shlibdeps finds them (Debian package dpkg-dev);
# unzip, which the programs run for ".zip" text inputs, is recommended
# (gzip is essential to Debian), 7z and unrar (".7z", ".rar") only suggested.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tiecheck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the tiecheck developers")
set(CPACK_PACKAGE_CONTACT "tiecheck maintainers <maintainers@users.noreply.c-seed-da4d9327.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "LiDAR elevation accuracy against surveyed ground control")
# The extended description; CPack indents it and marks the empty line.
set(CPACK_PACKAGE_DESCRIPTION
    "tiecheck keeps the airborne LiDAR points near each surveyed control point,
triangulates them into a TIN, samples the TIN at the control points and
reports the elevation error statistics (average absolute error, RMS,
standard deviation, average, skew) and the ASPRS vertical accuracy figures.
It can shift the inputs in z by the measured bias.

It reads LAS 1.0 to 1.4, compressed LAS (QPK) and text point files.
tieindex writes spatial indexes for its area queries.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS unzip)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "p7zip-full, unrar")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
