#!/usr/bin/env bash
# Times the start-up of PROGRAM against REFERENCE (interleaved runs, medians, their ratio) on a
# virtual X display of its own, so that no other client shares the server.
# Usage: startup.sh TIMER PROGRAM REFERENCE [RUNS]
set -euo pipefail
[[ $# -ge 3 ]] || { echo "usage: $0 TIMER PROGRAM REFERENCE [RUNS]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
timer=$(realpath "$1")
program=$(realpath "$2")
reference=$(realpath "$3")
runs=${4:-21}
env -u DISPLAY "$here/../scripts/with-display" "$timer" -n "$runs" "$program" "$reference"
