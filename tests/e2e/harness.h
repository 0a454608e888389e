// The end-to-end harness: everything a test needs to run a real program on its own virtual X
// display and drive it as a user does, and, from the general test helpers, to start programs and
// read what they wrote without the program's code.
//
// A test reads like a user's session:
//
//   VirtualDisplay display;                       // its own Xvfb, stopped at the end
//   ProgramDir dir;                               // its own copy of server, stylist/, need/
//   Process server({dir.server().string()}, display.environment());
//   Screen screen(display);
//   Widget window = screen.find_toplevel("Dastrel Web Server Configuration");
//   Grid row(screen.wait_for_widget_count(window, 3), {0, 1}, {0, 1});
//   screen.choose(row.at(1, 0), 1, 2);            // the language menu's second entry
//   ...
//   screen.close(window);                         // WM_DELETE_WINDOW, as a window manager sends it
//   EXPECT_EQ(server.wait_for(milliseconds(5000)), std::optional<int>(0));
//   EXPECT_EQ(openssl_decrypt_file(dir / "server.vqd"), expected_plaintext(document_text));
//
// The toplevel is mapped before its widgets: wait for the widgets a step should have made
// (wait_for_widget_count) before reading the grid. Grid names the occupied columns and rows,
// since an empty one takes no room.
#pragma once

#include "e2e/grid.h"
#include "e2e/program_dir.h"
#include "e2e/screen.h"
#include "e2e/virtual_display.h"
#include "tests/support/expected_plaintext.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hex.h"
#include "tests/support/openssl_cli.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace e2e {

// The title by which the tests find the program's window (and the reference program's).
inline constexpr const char* window_title = "Dastrel Web Server Configuration";

// How long a closed program may take to exit.
inline constexpr milliseconds exit_timeout{5000};

}  // namespace e2e
