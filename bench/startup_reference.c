/* The yardstick of the start-up benchmark and the practice target of the end-to-end harness: the
 * configuration window's widgets built straight through the Tcl/Tk C library, reading no files.
 * Each pick builds new widgets over the old ones, as the real window does. When the window is
 * closed the program prints its variables on standard output, one "name=value" a line, so that a
 * test can see what a user's clicks and keys did without reaching into the program. */
#include <stdio.h>
#include <string.h>

#include <tcl.h>
#include <tk.h>

static const char window_script[] =
    "wm geometry . 640x180\n"
    "wm title . \"Dastrel Web Server Configuration\"\n"
    "foreach name {language server kind login password} { set $name {} }\n"
    "set saves 0\n"
    "set widgets 0\n"
    "array set texts {\n"
    "  Francais {\"Choix du serveur :\" \"Serveur Kadrion\" \"Serveur personnel\" \"Identifiant :\" \"Mot de "
    "passe :\"}\n"
    "  English {\"Server choice:\" \"Kadrion server\" \"Personal server\" \"Login:\" \"Password:\"}\n"
    "}\n"
    "proc fresh {} { return .w[incr ::widgets] }\n"
    "proc cell {widget column row} {\n"
    "  grid $widget -column $column -row $row -sticky w -padx 5 -pady 5\n"
    "}\n"
    "proc picked {variable text callback} {\n"
    "  set ::$variable $text\n"
    "  $callback $text\n"
    "}\n"
    "proc option_menu {variable default entries callback} {\n"
    "  set button [ttk::menubutton [fresh] -textvariable $variable]\n"
    "  menu $button.menu -tearoff 0\n"
    "  $button configure -menu $button.menu\n"
    "  foreach text $entries {\n"
    "    $button.menu add radiobutton -label $text -variable $variable\\\n"
    "        -command [list picked $variable $text $callback]\n"
    "  }\n"
    "  if {$default ne {}} { set ::$variable $default }\n"
    "  return $button\n"
    "}\n"
    "proc language_row {} {\n"
    "  cell [ttk::label [fresh] -text Language:] 0 0\n"
    "  cell [option_menu language Francais {Francais English} language_changed] 1 0\n"
    "  cell [ttk::label [fresh] -foreground red] 0 1\n"
    "}\n"
    "proc language_changed {args} {\n"
    "  set ::current $::texts($::language)\n"
    "  cell [ttk::label [fresh] -text [lindex $::current 0]] 0 0\n"
    "  set servers [lrange $::current 1 2]\n"
    "  cell [option_menu server [lindex $servers 0] $servers server_changed] 3 0\n"
    "  cell [ttk::label [fresh] -foreground red] 0 1\n"
    "}\n"
    "proc server_changed {args} {\n"
    "  cell [ttk::button [fresh] -command save -text Save] 3 2\n"
    "  if {$::server eq [lindex $::current 1]} { set ::kind ServerKadrion }\n"
    "  if {$::server eq [lindex $::current 2]} { set ::kind ServerPerso; user_rows }\n"
    "}\n"
    "proc user_rows {} {\n"
    "  cell [ttk::label [fresh] -text [lindex $::current 3]] 1 1\n"
    "  cell [ttk::entry [fresh] -textvariable login -width 18] 2 1\n"
    "  cell [ttk::label [fresh] -text [lindex $::current 4]] 1 2\n"
    "  cell [ttk::entry [fresh] -textvariable password -width 18 -show 0] 2 2\n"
    "}\n"
    "proc save {} { incr ::saves }\n"
    "language_row\n";

static const char* const reported_variables[] = {"language", "server", "kind", "login", "password", "saves"};

static int fail(Tcl_Interp* interp, const char* step) {
  fprintf(stderr, "startup_reference: %s: %s\n", step, Tcl_GetStringResult(interp));
  return 1;
}

static void report_variables(Tcl_Interp* interp) {
  for (size_t i = 0; i < sizeof reported_variables / sizeof reported_variables[0]; ++i) {
    const char* value = Tcl_GetVar(interp, reported_variables[i], TCL_GLOBAL_ONLY);
    printf("%s=%s\n", reported_variables[i], value ? value : "");
  }
  fflush(stdout);
}

int main(int argc, char** argv) {
  (void)argc;
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK) return fail(interp, "Tcl_Init");
  /* Tk reads its own options from argv: ours takes none. */
  Tcl_SetVar(interp, "argv", "", TCL_GLOBAL_ONLY);
  Tcl_SetVar(interp, "argc", "0", TCL_GLOBAL_ONLY);
  if (Tk_Init(interp) != TCL_OK) return fail(interp, "Tk_Init");
  if (Tcl_Eval(interp, window_script) != TCL_OK) return fail(interp, "window");
  Tk_MainLoop();
  report_variables(interp);
  Tcl_DeleteInterp(interp);
  return 0;
}
