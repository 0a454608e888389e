// The end-to-end harness: everything a test needs to run a real program on its own virtual X
// display and drive it as a user does, and to read what it wrote without the program's code.
#pragma once

#include "e2e/files.h"
#include "e2e/grid.h"
#include "e2e/plaintext.h"
#include "e2e/process.h"
#include "e2e/program_dir.h"
#include "e2e/screen.h"
#include "e2e/virtual_display.h"
