# CMake toolchain file: cross-builds a 64-bit Windows program on Debian 12 with mingw-w64
# (package g++-mingw-w64-x86-64) and runs what it builds (ctest, custom commands) under Wine.
#
# Use:
#   scripts/windows-deps                      # once: freeglut, GLEW, GoogleTest into the prefix
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DXY_WINDOWS_DEPS=/abs/path/to/windows-deps/prefix     # prefix of another BUILD_DIR
#
# XY_WINDOWS_DEPS is the prefix that scripts/windows-deps fills (BUILD_DIR/windows-deps/prefix);
# it defaults to <repo>/build/windows-deps/prefix, the prefix of the script's default BUILD_DIR.
# This file adds that prefix to both CMAKE_FIND_ROOT_PATH and CMAKE_PREFIX_PATH, so nothing
# else is needed: find_package(GTest), find_package(FreeGLUT CONFIG), find_package(GLEW)
# (with GLEW_USE_STATIC_LIBS ON), find_path and find_library all look in that prefix and in the
# mingw sysroot /usr/x86_64-w64-mingw32, never in the host's /usr/include or /usr/lib.
# The prefix holds:
#   include/GL/{freeglut.h,freeglut_std.h,freeglut_ext.h,freeglut_ucall.h,glut.h}
#   include/GL/{glew.h,wglew.h,glxew.h}      include/gtest/  include/gmock/
#   lib/libfreeglut_static.a   lib/libglew32s.a
#   lib/libgtest.a lib/libgtest_main.a lib/libgmock.a lib/libgmock_main.a
#   lib/cmake/FreeGLUT/  lib/cmake/GTest/  lib/pkgconfig/
# A program using them compiles with -DFREEGLUT_STATIC -DGLEW_STATIC and links
#   freeglut_static glew32s opengl32 glu32 gdi32 winmm
#
# The compilers are the posix thread model ones (x86_64-w64-mingw32-g++-posix): Debian's default
# win32-model g++ has no std::thread or std::mutex. Executables link with -static (set below as
# the initial CMAKE_EXE_LINKER_FLAGS), so they need neither libstdc++-6.dll, libgcc_s_seh-1.dll
# nor libwinpthread-1.dll beside them, under Wine or on a real Windows machine.
# printf with "%E"/"% .6E" formats like glibc only with -D__USE_MINGW_ANSI_STDIO=1 (msvcrt's own
# printf prints three exponent digits); that define is the project's to add, not this file's.
#
# CMAKE_CROSSCOMPILING_EMULATOR is scripts/wine-run, so ctest and add_custom_command run the
# cross-built programs under Wine (prefix <repo>/build/wine-prefix unless WINEPREFIX is set).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_xy_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_xy_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_xy_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_xy_mingw}-windres)

get_filename_component(_xy_repo "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# A cache variable of the project being configured; try_compile projects get it through
# CMAKE_TRY_COMPILE_PLATFORM_VARIABLES, so they look in the same places.
if(NOT XY_WINDOWS_DEPS)
  set(XY_WINDOWS_DEPS "${_xy_repo}/build/windows-deps/prefix")
endif()
get_filename_component(XY_WINDOWS_DEPS "${XY_WINDOWS_DEPS}" ABSOLUTE)
set(XY_WINDOWS_DEPS "${XY_WINDOWS_DEPS}" CACHE PATH
    "Prefix holding the Windows builds of freeglut, GLEW and GoogleTest (scripts/windows-deps)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES XY_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_xy_mingw} "${XY_WINDOWS_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${XY_WINDOWS_DEPS}")
# Programs (cmake, ninja, wine, python) are the host's; everything linked or included is Windows'.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config, if a project uses it, must not answer with the host's .pc files either.
set(ENV{PKG_CONFIG_LIBDIR} "${XY_WINDOWS_DEPS}/lib/pkgconfig:/usr/${_xy_mingw}/lib/pkgconfig")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${_xy_repo}/scripts/wine-run")
