# The test programs of the Windows build, run under Wine (the toolchain file makes ctest
# start them through scripts/wine-run). xy_windows_tests: everything the Wine stage of
# `make test` needs from this build.
add_custom_target(xy_windows_tests)
add_dependencies(xy_windows_tests xyraster)

# One program per folder, as on Linux, from the folder's *_test.cpp less those named in
# EXCLUDE (files whose every case is about Linux alone). Each runs in a scratch folder of
# the build tree, so a file it leaves in its current directory never lands among the sources.
function(xy_windows_test_folder folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(name IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${name}$")
  endforeach()
  set(target test_${folder})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE xy_test_support GTest::gtest_main ${ARG_LIBS})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/scratch/${folder})
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${folder} COMMAND ${target} WORKING_DIRECTORY ${scratch})
  set_tests_properties(${folder} PROPERTIES LABELS unit TIMEOUT 600)
  add_dependencies(xy_windows_tests ${target})
endfunction()

xy_windows_test_folder(frame      LIBS xytool)
xy_windows_test_folder(errors)
xy_windows_test_folder(strings)
xy_windows_test_folder(containers)
xy_windows_test_folder(numbers)
xy_windows_test_folder(files)
xy_windows_test_folder(screen)
xy_windows_test_folder(display)
xy_windows_test_folder(keyboard)
xy_windows_test_folder(input)
# command_line_test starts the executable through the POSIX child-process helper and checks
# the Linux answers (the drive links under XDG_CONFIG_HOME, the missing X display).
xy_windows_test_folder(tool       LIBS xytool EXCLUDE command_line_test.cpp)
target_compile_definitions(test_tool PRIVATE XY_PROGRAM="$<TARGET_FILE:xyraster>"
  XY_VERSION_TEXT="${PROJECT_VERSION}" XY_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")

# The Linux name table against this machine's own CreateFileA, on a drive letter of the run's
# own that with_drive.sh makes in the Wine prefix for as long as the program runs.
add_executable(test_win32_names win32/names_test.cpp)
target_include_directories(test_win32_names PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(test_win32_names PRIVATE GTest::gtest_main)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_names)
add_test(NAME win32_names
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/with_drive.sh ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:test_win32_names>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_names)
set_tests_properties(win32_names PROPERTIES LABELS "wine" TIMEOUT 600)
add_dependencies(xy_windows_tests test_win32_names)
