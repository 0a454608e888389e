// The load-and-write road of one Save, as the window drives it: load the template, append the
// PrsP entry to the root, write server.vqd.
#pragma once

#include <string>

#include "store/codec.h"

namespace bench {

// Runs the road once in the program directory dir. Throws store::StoreError when the template
// does not load, std::runtime_error when the write does not report "config saved".
void run_road(const std::string& dir, const store::CipherKey& key);

}  // namespace bench
