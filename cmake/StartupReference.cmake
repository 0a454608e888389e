# The reference program `startup_reference`: the window's widgets built straight through Tcl/Tk.
# Both the start-up benchmark and the end-to-end harness tests use it, so either may include this.
if(TARGET startup_reference)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(DASTREL_REFERENCE_TK REQUIRED IMPORTED_TARGET tk8.6)
add_executable(startup_reference ${CMAKE_SOURCE_DIR}/bench/startup_reference.c)
target_link_libraries(startup_reference PRIVATE PkgConfig::DASTREL_REFERENCE_TK)
set_target_properties(startup_reference PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
