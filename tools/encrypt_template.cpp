// Encrypts the readable template into the file the program reads, under the build's cipher
// settings. Usage: encrypt_template INPUT.xml OUTPUT.vqd
#include <cstdio>
#include <exception>

#include "store/codec.h"
#include "store/read_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.xml OUTPUT.vqd\n", argc > 0 ? argv[0] : "encrypt_template");
    return 2;
  }
  try {
    store::Gencrypt(store::read_file(argv[1]), argv[2], store::configured_key());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "encrypt_template: %s\n", failure.what());
    return 1;
  }
  return 0;
}
