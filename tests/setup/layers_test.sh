#!/usr/bin/env bash
# The layers of the source tree, from what each folder includes: the runtime and the
# platform layer know nothing of the tool, the shared presentation (display) or the front
# ends; the tool and the presentation nothing of the front ends; the front ends (window,
# terminal, batch) nothing of each other or of the tool. A front end is one layer on top, so
# adding one changes nothing below it. Inside the runtime, runtime/base (with the front-end contract, front_end.h) is
# the ground floor, the subsystems stand on it in a fixed order, each using only those
# before it, and runtime/frame is the roof: no include runs back up.
# Usage: layers_test.sh SOURCE_DIR. Prints each include that crosses a layer; exit status 1
# then.
set -uo pipefail
cd "$1" || exit 1
status=0
# forbid FOLDERS... -- TARGETS...: no file under FOLDERS includes a header from TARGETS.
forbid() {
  local folders=() targets=()
  while [ "$1" != "--" ]; do folders+=("$1"); shift; done
  shift
  targets=("$@")
  local pattern
  pattern="#include \"($(IFS='|'; echo "${targets[*]}"))/"
  local found
  found=$(grep -rnE "$pattern" "${folders[@]}" 2>/dev/null)
  if [ -n "$found" ]; then
    echo "includes across layers (${folders[*]} must not use ${targets[*]}):"
    echo "$found"
    status=1
  fi
}
forbid runtime platform -- tool display window batch terminal app
forbid platform -- runtime
# The runtime's floors, from the ground up.
floors=(runtime/base runtime/strings runtime/containers runtime/numbers runtime/files
        runtime/screen runtime/keyboard runtime/frame)
forbid runtime/front_end.h runtime/front_end.cpp -- "${floors[@]}"
for ((i = 0; i < ${#floors[@]} - 1; ++i)); do
  forbid "${floors[i]}" -- "${floors[@]:i+1}"
done
forbid tool display -- window batch terminal app
forbid window -- batch terminal tool app
forbid batch -- window terminal tool app
forbid terminal -- window batch tool app
exit $status
