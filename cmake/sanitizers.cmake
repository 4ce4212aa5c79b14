# VELK_SANITIZE=address,undefined builds every target with those sanitizers.
set(VELK_SANITIZE "" CACHE STRING "Comma-separated sanitizers for all targets")
if(VELK_SANITIZE)
  add_compile_options(-fsanitize=${VELK_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELK_SANITIZE})
endif()
