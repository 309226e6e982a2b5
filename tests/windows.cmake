# The test programs of the Windows build, run under Wine (the toolchain file makes ctest
# start them through scripts/wine-run). xy_windows_tests: everything the Wine stage of
# `make test` needs from this build.
add_custom_target(xy_windows_tests)
add_dependencies(xy_windows_tests xyraster)

# The same folders as on Linux (xy_test_folder, in CMakeLists.txt), less the files whose
# every case is about Linux alone.
xy_test_folder(frame      LABELS unit LIBS xytool)
xy_test_folder(errors     LABELS unit)
xy_test_folder(strings    LABELS unit)
xy_test_folder(containers LABELS unit)
xy_test_folder(numbers    LABELS unit)
xy_test_folder(files      LABELS unit)
xy_test_folder(screen     LABELS unit)
xy_test_folder(display    LABELS unit)
xy_test_folder(keyboard   LABELS unit)
xy_test_folder(input      LABELS unit)
# command_line_test starts the executable through the POSIX child-process helper and checks
# the Linux answers (the drive links under XDG_CONFIG_HOME, the missing X display).
xy_test_folder(tool       LABELS unit LIBS xytool EXCLUDE command_line_test.cpp)
target_compile_definitions(test_tool PRIVATE XY_PROGRAM="$<TARGET_FILE:xyraster>"
  XY_VERSION_TEXT="${PROJECT_VERSION}" XY_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")

# The Linux name table through the Windows backend, on a drive letter of the run's own that
# with_drive.sh makes in the Wine prefix for as long as the program runs.
add_executable(test_win32_names win32/names_test.cpp)
target_link_libraries(test_win32_names PRIVATE xyruntime GTest::gtest_main)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_names)
add_test(NAME win32_names
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/win32/with_drive.sh ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:test_win32_names>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_names)
set_tests_properties(win32_names PROPERTIES LABELS "wine" TIMEOUT 600)
add_dependencies(xy_windows_tests test_win32_names)

# Keys through the window's procedure, with the messages Windows sends for them (AltGr among
# them): a real window of the window library, so it runs in the Wine stage with an X display.
add_executable(test_win32_window_keys win32/window_keys_test.cpp)
target_link_libraries(test_win32_window_keys PRIVATE xy_test_support GTest::gtest_main)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_window_keys)
add_test(NAME win32_window_keys COMMAND test_win32_window_keys
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_window_keys)
set_tests_properties(win32_window_keys PROPERTIES LABELS "wine;window" TIMEOUT 300)
add_dependencies(xy_windows_tests test_win32_window_keys)

# xyraster.exe started from a console without standard handles, as cmd.exe starts it: the
# test plays the console's parent, so it runs in a pseudo-terminal, where Wine gives it a
# console whose screen buffer it can read.
add_executable(test_win32_console win32/console_test.cpp)
target_link_libraries(test_win32_console PRIVATE GTest::gtest_main)
target_compile_definitions(test_win32_console PRIVATE XY_PROGRAM="$<TARGET_FILE:xyraster>"
  XY_VERSION_TEXT="${PROJECT_VERSION}" XY_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_console)
add_test(NAME win32_console
  COMMAND script -qec "${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:test_win32_console>" /dev/null
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_console)
set_tests_properties(win32_console PROPERTIES LABELS "wine" TIMEOUT 300)
add_dependencies(xy_windows_tests test_win32_console xyraster)

# xyraster.exe as a file: its version information, manifest and icons, and no symbol table in
# the release build; read with Windows' own calls, the program never run.
add_executable(test_win32_program_file win32/program_file_test.cpp)
target_link_libraries(test_win32_program_file PRIVATE GTest::gtest_main version)
target_compile_definitions(test_win32_program_file PRIVATE
  XY_PROGRAM="$<TARGET_FILE:xyraster>" XY_VERSION_TEXT="${PROJECT_VERSION}"
  XY_STRIPPED=$<CONFIG:Release>)
add_dependencies(test_win32_program_file xyraster)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_program_file)
add_test(NAME win32_program_file COMMAND test_win32_program_file
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scratch/win32_program_file)
set_tests_properties(win32_program_file PROPERTIES LABELS "wine" TIMEOUT 120)
add_dependencies(xy_windows_tests test_win32_program_file)
