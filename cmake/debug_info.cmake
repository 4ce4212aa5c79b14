# How much debug information the optimised builds carry: "full" (-g, for a debugger), "lines"
# (-g1: the line tables alone, which is all that a sanitizer's report or a backtrace needs, and
# a fifth less compile time per unit) or "none". scripts/test builds with "lines".
set(VELK_DEBUG_INFO "full" CACHE STRING "Debug information in RelWithDebInfo builds: full, lines or none")
set_property(CACHE VELK_DEBUG_INFO PROPERTY STRINGS full lines none)
if(VELK_DEBUG_INFO STREQUAL "lines")
  set(velk_debug_flag "-g1")
elseif(VELK_DEBUG_INFO STREQUAL "none")
  set(velk_debug_flag "")
elseif(NOT VELK_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VELK_DEBUG_INFO is full, lines or none, not '${VELK_DEBUG_INFO}'")
endif()
if(DEFINED velk_debug_flag)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1${velk_debug_flag}\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
                       "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()
