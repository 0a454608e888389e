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

# The template as the program reads it: need/zero.xml encrypted under the build's cipher settings.
set(DASTREL_TEMPLATE ${DASTREL_PROGRAM_DIR}/need/zero.vqd)
add_custom_command(OUTPUT ${DASTREL_TEMPLATE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DASTREL_PROGRAM_DIR}/need
  COMMAND encrypt_template ${CMAKE_SOURCE_DIR}/need/zero.xml ${DASTREL_TEMPLATE}
  DEPENDS encrypt_template ${CMAKE_SOURCE_DIR}/need/zero.xml
  COMMENT "Encrypting need/zero.xml into need/zero.vqd")
add_custom_target(template ALL DEPENDS ${DASTREL_TEMPLATE})
install(FILES ${DASTREL_TEMPLATE} DESTINATION need)
