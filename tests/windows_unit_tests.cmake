# The unit tests of the Windows build: one program, run under wine by scripts/test-windows.
# Its source list leaves out what only a POSIX system can run and what needs a library that
# has no Windows build here; each exclusion says why.
file(GLOB VELK_UNIT_TESTS CONFIGURE_DEPENDS unit/*.cpp)
# Terminals, processes and file modes of POSIX systems.
list(FILTER VELK_UNIT_TESTS EXCLUDE REGEX "_posix\\.cpp$")
set(VELK_UNIT_TESTS_NOT_ON_WINDOWS
    # The configuration folder comes from the environment given on POSIX systems; on Windows it
    # is the known folder, which a test cannot move (the smoke suite covers it under wine).
    test_core_config.cpp
    test_core_credentials.cpp
    test_api_ask.cpp
    # The user's profile folder comes from HOME there, the known folder Profile here.
    test_cli_init.cpp
    # Permission bits of replaced files are POSIX modes; Windows keeps access lists instead.
    test_cli_answer.cpp
    # The test support (fake HTTP server, loopback ports, fault listener) is written on POSIX
    # sockets.
    test_support_fake_http_server.cpp
    test_core_http_client.cpp
    test_core_provider_chat.cpp
    test_core_provider_gemini.cpp
    test_core_provider_probe.cpp)
foreach(test ${VELK_UNIT_TESTS_NOT_ON_WINDOWS})
  list(REMOVE_ITEM VELK_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/${test})
endforeach()
set(VELK_UNIT_TEST_LIBRARIES velk_cli)
if(TARGET velk_api)
  list(APPEND VELK_UNIT_TEST_LIBRARIES velk_api)
else()
  list(FILTER VELK_UNIT_TESTS EXCLUDE REGEX "/unit/test_api_[a-z_]+\\.cpp$")
endif()

add_executable(velk_unit_tests ${VELK_UNIT_TESTS})
target_link_libraries(velk_unit_tests PRIVATE ${VELK_UNIT_TEST_LIBRARIES} GTest::gtest_main)
velk_warnings(velk_unit_tests)
