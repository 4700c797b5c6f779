# cmake --install: the programs, their desktop entries and icon where the desktop finds them
# (freedesktop conventions), and the simulated card library in a private folder of the program,
# reached only by the pelox-ausgabe-sim launcher, never as a system-wide libpelox.so that could
# shadow a real one. `cpack -G DEB` makes a Debian package of the same.
include(GNUInstallDirs)

set(PELOX_SIM_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pelox-ausgabe/sim)
install(TARGETS pelox-ausgabe pelox-vorschau pelox-pruefen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pelox_sim LIBRARY DESTINATION ${PELOX_SIM_INSTALL_DIR} NAMELINK_SKIP)

file(RELATIVE_PATH PELOX_SIM_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${PELOX_SIM_INSTALL_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/pelox-ausgabe-sim.in
    ${PROJECT_BINARY_DIR}/packaging/pelox-ausgabe-sim @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/pelox-ausgabe-sim
    DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/pelox-ausgabe.desktop packaging/pelox-ausgabe-sparsam.desktop
    packaging/pelox-ausgabe-sim.desktop packaging/pelox-vorschau.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/pelox-ausgabe.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The address the package names as its maintainer, and the day of this version.
set(PELOX_PACKAGE_CONTACT
    "Pelox Ausgabe maintainers <maintainers@users.noreply.c-seed-0a624518.example>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
set(PELOX_RELEASE_DATE 2026-12-22)
set(PELOX_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 12:00:00 +0000")

# Manual pages, written from each program's --help (see PeloxManPage.cmake), and the launcher's.
set(PELOX_PROGRAMS pelox-ausgabe pelox-vorschau pelox-pruefen)
set(man_dir ${PROJECT_BINARY_DIR}/packaging/man)
file(MAKE_DIRECTORY ${man_dir})
set(man_pages ${man_dir}/pelox-ausgabe-sim.1.gz)
foreach(program IN LISTS PELOX_PROGRAMS)
    set(others ${PELOX_PROGRAMS} pelox-ausgabe-sim)
    list(REMOVE_ITEM others ${program})
    add_custom_command(OUTPUT ${man_dir}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            -DVERSION=${PROJECT_VERSION} -DDATE=${PELOX_RELEASE_DATE} "-DSEE_ALSO=${others}"
            -DOUTPUT=${man_dir}/${program}.1.gz -P ${PROJECT_SOURCE_DIR}/cmake/PeloxManPage.cmake
        DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/PeloxManPage.cmake VERBATIM)
    list(APPEND man_pages ${man_dir}/${program}.1.gz)
endforeach()
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${man_dir}/pelox-ausgabe-sim.1.gz
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/pelox-ausgabe-sim.1
        > ${man_dir}/pelox-ausgabe-sim.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/pelox-ausgabe-sim.1)
# The Debian changelog of this version, and the copyright file.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
    @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${GZIP} -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
        > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_target(pelox_package_files ALL
    DEPENDS ${man_pages} ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelox-ausgabe)

set(CPACK_PACKAGE_NAME pelox-ausgabe)
set(CPACK_PACKAGE_VENDOR "Pelox Ausgabe")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drives vector output cards, with simulated cards and a preview")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelox Ausgabe finds and opens up to ten Pelox vector output cards and
sends the chosen card a test figure: a line swept left and right while
its centre travels a circle. The package has the program (pelox-ausgabe),
a console check of a card library and its cards (pelox-pruefen),
simulated cards with the same C interface, and a preview of what the
simulated cards draw (pelox-vorschau). The launcher pelox-ausgabe-sim
starts the program on the simulated cards with the preview beside it;
the vendor's card library is not needed for that.")
set(CPACK_PACKAGE_CONTACT "${PELOX_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON) # no debug information in the package
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries the programs link (shlibdeps): what their icon needs, which no program
# links. The icon is an SVG in the hicolor theme: Qt draws it with its SVG plugins, found in the
# theme that hicolor-icon-theme lays out.
if(Qt6_FOUND AND NOT PELOX_USE_QT5)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, hicolor-icon-theme")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5svg5, hicolor-icon-theme")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
include(CPack)
