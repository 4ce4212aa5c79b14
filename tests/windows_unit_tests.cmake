# The unit tests of the Windows build: one program, run under wine by scripts/test-windows.
# Its source list leaves out only what a Windows system cannot run; each exclusion says why.
file(GLOB VELK_UNIT_TESTS CONFIGURE_DEPENDS unit/*.cpp)
# Terminals, processes and file modes of POSIX systems.
list(FILTER VELK_UNIT_TESTS EXCLUDE REGEX "_posix\\.cpp$")

add_executable(velk_unit_tests ${VELK_UNIT_TESTS})
target_link_libraries(velk_unit_tests PRIVATE velk_cli velk_api velk_test_support GTest::gtest_main)
velk_warnings(velk_unit_tests)
velk_test_program(velk_unit_tests)

# The stand-in program of the smoke suite (scripts/test-windows): planted where a program must
# never be taken from, and behind a batch-file editor.
add_executable(velk_test_recorder helpers/recorder_win32.cpp)
target_link_options(velk_test_recorder PRIVATE -municode)
velk_warnings(velk_test_recorder)

# The stand-in library of the smoke suite, planted as winhttp.dll and mswsock.dll beside the
# programs: it must never be loaded from there.
add_library(velk_test_planted_library SHARED helpers/planted_library_win32.cpp)
set_target_properties(velk_test_planted_library PROPERTIES PREFIX "")
target_link_options(velk_test_planted_library PRIVATE -static -static-libgcc -static-libstdc++)
velk_warnings(velk_test_planted_library)

# A holder of a file with a chosen share mode, for the smoke suite.
add_executable(velk_hold_file windows/hold_file.cpp)
target_link_options(velk_hold_file PRIVATE -municode)
velk_warnings(velk_hold_file)
