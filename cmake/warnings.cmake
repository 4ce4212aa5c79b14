# Warnings are errors: the tree stays clean under both compilers. Third-party headers come in
# through imported targets as system headers, so their warnings never reach -Werror.
option(VELK_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" ON)

function(velk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wconversion -Wno-sign-conversion)
  if(VELK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 reports -Wrestrict for plain `"literal" + std::string` once optimised (its bug
  # 105329): a false positive on correct code, so it stays off for that compiler only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
    # At -O3 it also takes a string moved out of an engaged std::variant alternative for an
    # uninitialised one (-Wmaybe-uninitialized): kept as a warning, never an error.
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
  endif()
endfunction()
