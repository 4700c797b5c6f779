# The Windows setup beside the zip, made by the same `--target package` (CPack's NSIS generator,
# makensis from Debian's nsis): build/win32/pelox-ausgabe-<version>-win32-setup.exe (-win64), with
# the zip's files. It installs for the current user without administrator rights, into
# %LOCALAPPDATA%\Programs\Pelox Ausgabe by default, puts a folder "Pelox Ausgabe" into the Start
# menu and registers its uninstaller under "Apps"; the script is
# packaging/windows/NSIS.template.in. The 64-bit setup is a 64-bit program itself, as its
# uninstaller is, so that every program it brings has its bitness.
list(APPEND CPACK_GENERATOR NSIS)
set(CPACK_VERBATIM_VARIABLES ON) # the NSIS lines below hold quotes, backslashes and $
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
# The zip keeps its name; the setup's name ends in -setup (CPackSetupName.cmake, read per
# generator).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/CPackSetupName.cmake)
set(PELOX_WINDOWS_SETUP
    ${PROJECT_BINARY_DIR}/pelox-ausgabe-${PROJECT_VERSION}-${pelox_zip_suffix}-setup.exe)

set(CPACK_PACKAGE_INSTALL_DIRECTORY "Pelox Ausgabe")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Pelox Ausgabe")
set(CPACK_NSIS_PACKAGE_NAME "Pelox Ausgabe")
set(CPACK_NSIS_DISPLAY_NAME "Pelox Ausgabe ${PROJECT_VERSION} (${PELOX_BITS} Bit)")
set(CPACK_NSIS_UNINSTALL_NAME Deinstallieren)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The PE machine type of a Pelox.dll that this setup's programs cannot load: the other
# bitness's (IMAGE_FILE_MACHINE_I386 332, IMAGE_FILE_MACHINE_AMD64 34404), and its setup.
if(PELOX_BITS EQUAL 64)
    set(CPACK_PELOX_NSIS_TARGET amd64-unicode)
    set(CPACK_PELOX_NSIS_OTHER_BITS 32)
    set(CPACK_PELOX_NSIS_OTHER_MACHINE 332)
else()
    set(CPACK_PELOX_NSIS_TARGET x86-unicode)
    set(CPACK_PELOX_NSIS_OTHER_BITS 64)
    set(CPACK_PELOX_NSIS_OTHER_MACHINE 34404)
endif()
set(CPACK_PELOX_NSIS_BITS ${PELOX_BITS})
set(CPACK_PELOX_NSIS_OTHER_SETUP
    "pelox-ausgabe-${PROJECT_VERSION}-win${CPACK_PELOX_NSIS_OTHER_BITS}-setup.exe")

# The programs that hold their files while they run: a setup or uninstaller that finds one of
# them in use says so before it changes anything.
set(pelox_running_files pelox-ausgabe.exe pelox-pruefen.exe)
if(TARGET pelox-vorschau)
    list(APPEND pelox_running_files pelox-vorschau.exe)
endif()
list(APPEND pelox_running_files simulator\\Pelox.dll)
set(CPACK_PELOX_NSIS_IN_USE_CHECKS "")
foreach(file ${pelox_running_files})
    string(APPEND CPACK_PELOX_NSIS_IN_USE_CHECKS "    !insertmacro PeloxCheckInUse \"${file}\"\n")
endforeach()

# The Start menu's program on the simulated cards, with the preview where the build has one.
set(CPACK_PELOX_NSIS_SIMULATOR_ARGUMENTS "--bibliothek \"$INSTDIR\\simulator\\Pelox.dll\"")
if(TARGET pelox-vorschau)
    string(APPEND CPACK_PELOX_NSIS_SIMULATOR_ARGUMENTS " --vorschau")
endif()

# The setup and its uninstaller show the program's icon, where the build made one.
set(CPACK_PELOX_NSIS_ICON "")
if(EXISTS "${pelox_icon}")
    set(CPACK_PELOX_NSIS_ICON "!define MUI_ICON \"${pelox_icon}\"\n  !define MUI_UNICON \"${pelox_icon}\"")
endif()
