# CMake toolchain file: cross-builds a 64-bit Windows program on Debian 12 with mingw-w64
# (package g++-mingw-w64-x86-64) and runs what it builds (ctest, custom commands) under Wine.
#
# Use:
#   scripts/windows-deps                      # once: freeglut, GLEW, GoogleTest into the prefix
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DXY_WINDOWS_DEPS=/abs/path/to/windows-deps/prefix     # prefix of another BUILD_DIR
#
# XY_WINDOWS_DEPS is the prefix that scripts/windows-deps fills (BUILD_DIR/windows-deps/prefix,
# an absolute path); it defaults to <repo>/build/windows-deps/prefix, the prefix of the script's
# default BUILD_DIR. This file adds that prefix to both CMAKE_FIND_ROOT_PATH and
# CMAKE_PREFIX_PATH, so nothing else is needed: find_package, find_path and find_library look
# in that prefix and in the mingw sysroot /usr/x86_64-w64-mingw32 (opengl32, glu32, GL/glu.h),
# never in the host's /usr/include or /usr/lib; pkg-config reads only the prefix's .pc files.
# The prefix holds:
#   include/GL/{freeglut.h,freeglut_std.h,freeglut_ext.h,freeglut_ucall.h,glut.h}
#   include/GL/{glew.h,wglew.h,glxew.h}      include/gtest/  include/gmock/
#   lib/libfreeglut_static.a   lib/libglew32s.a
#   lib/libgtest.a lib/libgtest_main.a lib/libgmock.a lib/libgmock_main.a
#   lib/cmake/{FreeGLUT,GLEW,GTest}/  lib/pkgconfig/{freeglut,gtest,gtest_main,gmock,gmock_main}.pc
# and gives these targets:
#   find_package(FreeGLUT CONFIG)  FreeGLUT::freeglut_static (defines FREEGLUT_STATIC, links
#                                  opengl32 winmm gdi32). CMake's FindGLUT (GLUT::GLUT) does not
#                                  find it: it knows neither the name nor FREEGLUT_STATIC.
#   find_package(GLEW)             GLEW::GLEW (and GLEW::glew_s): defines GLEW_STATIC, links opengl32
#   find_package(GTest)            GTest::gtest GTest::gtest_main GTest::gmock GTest::gmock_main
#                                  (built without pthreads: -DGTEST_HAS_PTHREAD=0 comes with them;
#                                  GoogleTest is thread-safe on Windows through the Win32 API)
#   find_package(OpenGL)           OpenGL::GL OpenGL::GLU (opengl32, glu32; there is no GLX)
# By plain names: -I${XY_WINDOWS_DEPS}/include -DFREEGLUT_STATIC -DGLEW_STATIC and
#   -L${XY_WINDOWS_DEPS}/lib -lfreeglut_static -lglew32s -lopengl32 -lglu32 -lgdi32 -lwinmm
#
# The compilers are the posix thread model ones (x86_64-w64-mingw32-g++-posix): Debian's default
# win32-model g++ has no std::thread or std::mutex. Executables link with -static (set below as
# the initial CMAKE_EXE_LINKER_FLAGS), so they need neither libstdc++-6.dll, libgcc_s_seh-1.dll
# nor libwinpthread-1.dll beside them, under Wine or on a real Windows machine.
# printf: C++ code gets mingw's own C99 printf, as glibc formats "% .6E", anyway (mingw's libstdc++
# defines __USE_MINGW_ANSI_STDIO=1 in its os_defines.h); C code gets msvcrt's unless it is given
# -D__USE_MINGW_ANSI_STDIO=1 (Windows' msvcrt prints 1.234568E+004, Wine's 1.234568E+04).
# Saying it explicitly costs nothing; the define is the project's to add, not this file's.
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
