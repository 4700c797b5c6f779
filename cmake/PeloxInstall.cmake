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
install(FILES packaging/pelox-ausgabe.desktop packaging/pelox-ausgabe-sim.desktop
    packaging/pelox-vorschau.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/pelox-ausgabe.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME pelox-ausgabe)
set(CPACK_PACKAGE_VENDOR "Pelox Ausgabe")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Drives vector output cards, with simulated cards and a preview")
set(CPACK_PACKAGE_CONTACT "Pelox Ausgabe <pelox-ausgabe@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
include(CPack)
