# System libraries that are not KnownDLLs (WinHTTP, the Winsock extensions) are imported late:
# the loader would otherwise look for them beside the program before any line of it runs, so a
# planted copy in Downloads would run inside velk. Imported this way, the first call loads them,
# after the entry point has limited every search to the system folder. dlltool's -y writes an
# import library whose calls go through the delay-load helper of libdelayimp.
find_program(VELK_DLLTOOL NAMES ${VELK_MINGW_PREFIX}-dlltool dlltool REQUIRED)

# velk_delay_import(NAME DEF_FILE): an imported library NAME whose functions load their DLL on
# first use.
function(velk_delay_import name def_file)
  set(library ${CMAKE_BINARY_DIR}/delay_imports/lib${name}.a)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/delay_imports)
  execute_process(COMMAND ${VELK_DLLTOOL} --input-def ${def_file} --output-delaylib ${library}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dlltool could not write the delay-import library of ${def_file}")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${library}
                                           INTERFACE_LINK_LIBRARIES delayimp)
endfunction()

velk_delay_import(velk_delayed_winhttp ${CMAKE_CURRENT_LIST_DIR}/windows/winhttp.def)
velk_delay_import(velk_delayed_mswsock ${CMAKE_CURRENT_LIST_DIR}/windows/mswsock.def)
