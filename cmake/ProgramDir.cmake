# Lays out the data delivered beside the program, in the build tree's program directory and under
# `cmake --install build --prefix DIR`, where DIR becomes the program directory.
set(DASTREL_STYLIST_FILES EncoDinG.xml LanGage.xml)
set(_dastrel_stylist_outputs)
foreach(name IN LISTS DASTREL_STYLIST_FILES)
  set(out ${DASTREL_PROGRAM_DIR}/stylist/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/stylist/${name} ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/stylist/${name}
    COMMENT "Laying out stylist/${name}")
  list(APPEND _dastrel_stylist_outputs ${out})
endforeach()
add_custom_target(stylist ALL DEPENDS ${_dastrel_stylist_outputs})
install(DIRECTORY ${DASTREL_PROGRAM_DIR}/stylist DESTINATION .)
