# Warnings in every target of ours; third-party headers are included as system headers. They are
# errors when DASTREL_WERROR is on, as the Makefile and CI build: a plain configure elsewhere, with
# a compiler that knows warnings ours does not, still builds.
option(DASTREL_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wcast-qual)
if(DASTREL_WERROR)
  add_compile_options(-Werror)
endif()
