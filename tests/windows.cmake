# The test programs of the Windows build, run under Wine (the toolchain file makes ctest
# start them through scripts/wine-run). xy_windows_tests: everything the Wine stage of
# `make test` needs from this build.
add_custom_target(xy_windows_tests)
add_dependencies(xy_windows_tests xyraster)
