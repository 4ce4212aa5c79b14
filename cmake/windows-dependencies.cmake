# The libraries of the Windows build. fmt, spdlog, toml++, CLI11 and Boost come from the
# Debian headers of the build machine, used header-only; GoogleTest is built from Debian's
# sources with the cross compiler. Only the named header folders are exposed to the cross
# compiler, never /usr/include as a whole (its C library headers are the build machine's).
find_package(Threads REQUIRED)

set(VELK_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VELK_HOST_HEADERS})
foreach(folder fmt spdlog toml++ CLI boost)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/bootstrap")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${VELK_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()

add_library(velk_host_headers INTERFACE)
target_include_directories(velk_host_headers SYSTEM INTERFACE ${VELK_HOST_HEADERS})

add_library(fmt::fmt INTERFACE IMPORTED)
target_link_libraries(fmt::fmt INTERFACE velk_host_headers)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

add_library(spdlog::spdlog INTERFACE IMPORTED)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL=1)

add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
target_link_libraries(tomlplusplus::tomlplusplus INTERFACE velk_host_headers)
target_compile_definitions(tomlplusplus::tomlplusplus INTERFACE TOML_HEADER_ONLY=1)

add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_link_libraries(CLI11::CLI11 INTERFACE velk_host_headers)

include(${CMAKE_CURRENT_LIST_DIR}/delay_imports.cmake)

# Asio runs on I/O completion ports; Windows 10 is the oldest system served.
add_library(Boost::headers INTERFACE IMPORTED)
target_link_libraries(Boost::headers INTERFACE velk_host_headers ws2_32 velk_delayed_mswsock)
target_compile_definitions(Boost::headers INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN
                                                    NOMINMAX)

# Every target speaks to the system through its wide-character functions.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00)

if(VELK_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
