# The ready zip for a card owner on Windows, made by `cmake --build --preset win32 --target
# package` (or win64): build/win32/pelox-ausgabe-<version>-win32.zip with the programs, the Qt
# and MinGW DLLs they need, qt.conf, LIESMICH.txt, the licences and where their sources are, and
# the simulator in a folder of its own. Never a Pelox.dll beside the program: it would stand in for
# the card's own.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(PELOX_BITS 32)
    set(pelox_zip_suffix win32)
    set(pelox_gcc_runtime libgcc_s_dw2-1.dll)
    set(pelox_deb_arch i686)
else()
    set(PELOX_BITS 64)
    set(pelox_zip_suffix win64)
    set(pelox_gcc_runtime libgcc_s_seh-1.dll)
    set(pelox_deb_arch x86-64)
endif()
set(PELOX_VERSION ${PROJECT_VERSION})

# The MinGW runtime the Qt DLLs and the program share, stripped (libstdc++: 21 MB to 2 MB).
set(pelox_runtime_dir ${PROJECT_BINARY_DIR}/packaging/runtime)
set(pelox_runtime_files)
foreach(dll ${pelox_gcc_runtime} libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${source}" OR NOT EXISTS "${source}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
    endif()
    add_custom_command(OUTPUT ${pelox_runtime_dir}/${dll}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${pelox_runtime_dir}
        COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${pelox_runtime_dir}/${dll} ${source}
        DEPENDS ${source} VERBATIM)
    list(APPEND pelox_runtime_files ${pelox_runtime_dir}/${dll})
endforeach()
add_custom_target(pelox_runtime_dlls ALL DEPENDS ${pelox_runtime_files})
# The simulator's Pelox.dll without its debug information (1.4 MB to a few hundred KB); the
# programs are stripped by CPack.
set(pelox_packaged_sim ${PROJECT_BINARY_DIR}/packaging/simulator/Pelox.dll)
add_custom_command(OUTPUT ${pelox_packaged_sim}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/simulator
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${pelox_packaged_sim} $<TARGET_FILE:pelox_sim>
    DEPENDS pelox_sim VERBATIM)
add_custom_target(pelox_packaged_sim ALL DEPENDS ${pelox_packaged_sim})
string(REPLACE ";" ", " PELOX_RUNTIME_DLLS "${pelox_gcc_runtime};libstdc++-6.dll;libwinpthread-1.dll")

# Texts for Windows: CRLF line ends and a byte order mark, so that every editor shows them.
function(pelox_windows_text source destination)
    configure_file(${source} ${destination}.lf @ONLY)
    file(READ ${destination}.lf text)
    string(REPLACE "\n" "\r\n" text "${text}")
    string(ASCII 239 187 191 bom)
    file(WRITE ${destination} "${bom}${text}")
endfunction()

set(qt ${PELOX_WINDOWS_QT_PREFIX})
file(STRINGS ${qt}/licences/debian-version PELOX_QT_DEBIAN_VERSION LIMIT_COUNT 1)
set(PELOX_QT_VERSION ${Qt5Core_VERSION})
execute_process(COMMAND dpkg-query -W -f=\${Version} gcc-mingw-w64-${pelox_deb_arch}-posix-runtime
    OUTPUT_VARIABLE PELOX_GCC_DEBIAN_VERSION)
execute_process(COMMAND dpkg-query -W -f=\${Version} mingw-w64-${pelox_deb_arch}-dev
    OUTPUT_VARIABLE PELOX_MINGW_DEBIAN_VERSION)
set(text_dir ${PROJECT_BINARY_DIR}/packaging/windows)
pelox_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/LIESMICH.txt ${text_dir}/LIESMICH.txt)
pelox_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/QUELLEN.txt ${text_dir}/QUELLEN.txt)
pelox_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${text_dir}/LICENSE.txt)
file(READ "${PROJECT_SOURCE_DIR}/packaging/windows/Simulator starten.cmd" cmd)
string(REPLACE "\n" "\r\n" cmd "${cmd}")
file(WRITE "${text_dir}/Simulator starten.cmd" "${cmd}")

install(TARGETS pelox-ausgabe pelox-pruefen pelox-vorschau RUNTIME DESTINATION .)
# qt.conf pins Qt's prefix, and so its plugins, to the programs' folder.
install(FILES ${qt}/bin/Qt5Core.dll ${qt}/bin/Qt5Gui.dll ${qt}/bin/Qt5Widgets.dll
    ${pelox_runtime_files} ${text_dir}/LIESMICH.txt ${PROJECT_SOURCE_DIR}/packaging/windows/qt.conf
    DESTINATION .)
install(FILES ${qt}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${pelox_packaged_sim} "${text_dir}/Simulator starten.cmd" DESTINATION simulator)
install(FILES ${text_dir}/QUELLEN.txt ${text_dir}/LICENSE.txt ${qt}/licences/LICENSE.LGPL3 ${qt}/licences/LICENSE.GPL3
    DESTINATION lizenzen)
install(FILES ${qt}/licences/debian-copyright DESTINATION lizenzen RENAME Qt-debian-copyright.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-${pelox_deb_arch}-posix-runtime/copyright
    DESTINATION lizenzen RENAME MinGW-gcc-copyright.txt)
install(FILES /usr/share/doc/mingw-w64-${pelox_deb_arch}-dev/copyright
    DESTINATION lizenzen RENAME MinGW-w64-copyright.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pelox-ausgabe)
set(CPACK_PACKAGE_VENDOR "Pelox Ausgabe")
set(CPACK_PACKAGE_FILE_NAME pelox-ausgabe-${PROJECT_VERSION}-${pelox_zip_suffix})
set(PELOX_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
include(cmake/PeloxWindowsSetup.cmake)
include(CPack)
