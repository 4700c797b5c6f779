# The Qt 5.15 of the Windows cross build: the one PELOX_WINDOWS_QT names, or else Debian's own
# qtbase source built for Windows once per machine by tools/build-qt-windows.sh (about ten
# minutes the first time, then at once from its cache).
set(PELOX_WINDOWS_QT "" CACHE PATH
    "Qt 5.15 for Windows (its install prefix); empty: built by tools/build-qt-windows.sh")
if(PELOX_WINDOWS_QT)
    set(pelox_qt_prefix ${PELOX_WINDOWS_QT})
else()
    message(STATUS "Qt for Windows: tools/build-qt-windows.sh ${PELOX_MINGW_ARCH}")
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/tools/build-qt-windows.sh ${PELOX_MINGW_ARCH}
        OUTPUT_VARIABLE pelox_qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "tools/build-qt-windows.sh ${PELOX_MINGW_ARCH} failed (${status})")
    endif()
endif()
message(STATUS "Qt for Windows: ${pelox_qt_prefix}")
# Searched as a root beside MinGW's, so the build machine's own Qt can never be taken instead.
list(APPEND CMAKE_FIND_ROOT_PATH ${pelox_qt_prefix})
list(PREPEND CMAKE_PREFIX_PATH ${pelox_qt_prefix})
set(PELOX_WINDOWS_QT_PREFIX ${pelox_qt_prefix})
