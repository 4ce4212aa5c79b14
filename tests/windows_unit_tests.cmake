# The unit tests of the Windows build: one program, run under wine by scripts/test-windows.
# Its source list leaves out only what a Windows system cannot run; each exclusion says why.
file(GLOB VELK_UNIT_TESTS CONFIGURE_DEPENDS unit/*.cpp)
# Terminals, processes and file modes of POSIX systems.
list(FILTER VELK_UNIT_TESTS EXCLUDE REGEX "_posix\\.cpp$")
set(VELK_UNIT_TEST_LIBRARIES velk_cli velk_test_support)
if(TARGET velk_api)
  list(APPEND VELK_UNIT_TEST_LIBRARIES velk_api)
else()
  list(FILTER VELK_UNIT_TESTS EXCLUDE REGEX "/unit/test_api_[a-z_]+\\.cpp$")
endif()

add_executable(velk_unit_tests ${VELK_UNIT_TESTS})
target_link_libraries(velk_unit_tests PRIVATE ${VELK_UNIT_TEST_LIBRARIES} GTest::gtest_main)
velk_warnings(velk_unit_tests)
