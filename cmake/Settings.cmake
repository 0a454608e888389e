# The two cipher settings: the key text and the initialisation vector. They encrypt the delivered
# template at build time and are compiled into the program, so the two always agree.
set(DASTREL_KEY_TEXT "QW2RT7YP5MN3KL9ZX4CV8BA6" CACHE STRING
    "Cipher key text: 24 ASCII capital letters and digits")
set(DASTREL_IV "5093817206485917" CACHE STRING
    "Initialisation vector: 16 ASCII digits")

if(NOT DASTREL_KEY_TEXT MATCHES "^[A-Z0-9]+$")
  message(FATAL_ERROR "DASTREL_KEY_TEXT must be 24 ASCII capital letters and digits, got '${DASTREL_KEY_TEXT}'")
endif()
string(LENGTH "${DASTREL_KEY_TEXT}" _dastrel_key_length)
if(NOT _dastrel_key_length EQUAL 24)
  message(FATAL_ERROR "DASTREL_KEY_TEXT must be 24 characters long, got ${_dastrel_key_length}")
endif()
if(NOT DASTREL_IV MATCHES "^[0-9]+$")
  message(FATAL_ERROR "DASTREL_IV must be 16 ASCII digits, got '${DASTREL_IV}'")
endif()
string(LENGTH "${DASTREL_IV}" _dastrel_iv_length)
if(NOT _dastrel_iv_length EQUAL 16)
  message(FATAL_ERROR "DASTREL_IV must be 16 digits long, got ${_dastrel_iv_length}")
endif()
