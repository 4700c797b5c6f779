# Cross build for Windows with Debian's MinGW-w64, for the architecture PELOX_MINGW_ARCH. The posix
# thread model gives std::mutex and std::thread. How the runtime is linked is set in
# CMakeLists.txt; the Qt for Windows is added to the roots searched by cmake/PeloxWindowsQt.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PELOX_MINGW_ARCH})
set(CMAKE_C_COMPILER ${PELOX_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELOX_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${PELOX_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PELOX_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
