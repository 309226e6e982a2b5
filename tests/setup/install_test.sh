#!/usr/bin/env bash
# `make install`'s step, for real: the build tree's install rules put the executable into a
# fresh prefix, and the copy there runs the worked example on its own, away from the build
# tree. Usage: install_test.sh BUILD_TREE EXAMPLES_DIR. Prints one line per failed check.
set -uo pipefail
build_tree=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build_tree" --prefix "$work/prefix" >"$work/install.out" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.out")"
program=$work/prefix/bin/xyraster
[ -x "$program" ] || fail "no executable at prefix/bin/xyraster: $(cd "$work/prefix" && find .)"

# The worked example through the installed copy, D: mapped to a copy of the examples.
cp -r "$examples" "$work/examples"
rm -f "$work/examples/wells/"*B.CSV
mkdir -p "$work/config/xyraster/drives"
ln -s "$work/examples" "$work/config/xyraster/drives/d"
out=$(printf 'D\nwells\nList\n' | (cd "$work" && env -u DISPLAY XDG_CONFIG_HOME="$work/config" \
  "$program" --batch 2>&1))
status=$?
[ $status -eq 0 ] || fail "the installed program's batch run ended with $status: $out"
for f in SiteB.CSV WellNoB.CSV; do
  cmp -s "$work/examples/wells/$f" "$examples/expected/$f" || fail "$f differs from the expected bytes"
done

[ $failures -eq 0 ] && echo "install: all checks passed"
[ $failures -eq 0 ]
