# The two cipher settings: the key text and the initialisation vector. They encrypt the delivered
# template at build time and are compiled into the program, so the two always agree.
set(DASTREL_KEY_TEXT "QW2RT7YP5MN3KL9ZX4CV8BA6" CACHE STRING
    "Cipher key text: 24 ASCII capital letters and digits")
set(DASTREL_IV "5093817206485917" CACHE STRING
    "Initialisation vector: 16 ASCII digits")

# Stops the configure step unless the setting `name` is `length` characters from `pattern`.
function(dastrel_require_form name pattern length what)
  string(LENGTH "${${name}}" actual)
  if(NOT "${${name}}" MATCHES "^${pattern}+$" OR NOT actual EQUAL length)
    message(FATAL_ERROR "${name} must be ${length} ${what}, got '${${name}}'")
  endif()
endfunction()

dastrel_require_form(DASTREL_KEY_TEXT "[A-Z0-9]" 24 "ASCII capital letters and digits")
dastrel_require_form(DASTREL_IV "[0-9]" 16 "ASCII digits")
