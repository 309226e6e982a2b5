#!/usr/bin/env bash
# The layers of the source tree, from what each folder includes: the runtime and the
# platform layer know nothing of the tool, the display side or the front ends; the tool and
# the display side nothing of the front ends without a window; those front ends nothing of
# each other or of the tool. A front end is one layer on top, so adding one changes nothing
# below it. Usage: layers_test.sh SOURCE_DIR. Prints each include that crosses a layer;
# exit status 1 then.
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
forbid runtime platform -- tool display batch terminal app
forbid tool display -- batch terminal app
forbid batch -- terminal tool app
forbid terminal -- batch tool app
exit $status
