# Run at build time: writes what `VELK completions SHELL` prints into OUTPUT, so the installed
# completion scripts are exactly the ones the built program generates.
execute_process(COMMAND "${VELK}" completions "${SHELL}" OUTPUT_FILE "${OUTPUT}.part"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "velk completions ${SHELL} failed (${status}): ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
