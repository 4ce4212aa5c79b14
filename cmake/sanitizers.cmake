# VELK_SANITIZE=address,undefined builds every target with those sanitizers. Nothing recovers:
# a finding ends the program, so a test that meets one fails instead of printing and passing.
set(VELK_SANITIZE "" CACHE STRING "Comma-separated sanitizers for all targets")
if(VELK_SANITIZE)
  add_compile_options(-fsanitize=${VELK_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELK_SANITIZE} -fno-sanitize-recover=all)
  # The vptr check reads an object's type through a pipe of its own: a server out of file
  # descriptors (as one test drives it on purpose) has every object taken for a wrong type.
  if(VELK_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=vptr)
    add_link_options(-fno-sanitize=vptr)
  endif()
endif()
