#!/usr/bin/env bash
# with_drive.sh BUILD_TREE PROGRAM [ARGS...]: runs a Windows test program under Wine
# (scripts/wine-run) with a drive letter of its own. It makes a fresh temporary folder OUTER and,
# for as long as the program runs, a drive L: naming OUTER/drive (a folder the program makes).
# The program finds both in its environment: XY_DRIVE_LETTER=L, XY_DRIVE_OUTER=OUTER (a Unix
# path). Exit status: the program's; 1 when no letter or folder could be had.
#
# Under Wine a drive letter is the entry `<l>:` of $WINEPREFIX/dosdevices, a link to a Unix
# folder; Wine reads it on every open, so a link made while the prefix is in use counts at once.
# A Windows program cannot make that entry itself (a colon cannot stand in a Windows file name,
# and Wine's DefineDosDevice only records the name: files opened through it are not found), so
# it is made here. The letter is claimed by creating the link, which fails when the entry
# exists: a letter the prefix already has (the user's, or another run's) is never replaced, and
# runs started together never get the same one. C:, Z: and Q: (the name table's missing drive)
# are never taken. The prefix is the one scripts/wine-run uses, and only one inside a build tree
# is ever changed. The link goes when the program ends; a link left by a run killed outright
# leads into a folder that is gone, and the next run removes it.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_TREE PROGRAM [ARGS...]" >&2
  exit 2
fi
build_tree=$(cd "$1" && pwd -P)
shift

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)
wine_run="$repo/scripts/wine-run"
export WINEPREFIX="${WINEPREFIX:-$repo/build/wine-prefix}"
mkdir -p "$WINEPREFIX"
prefix=$(cd "$WINEPREFIX" && pwd -P)
case "$prefix/" in
  "$repo/build/"* | "$build_tree/"*) ;;
  *)
    echo "$0: WINEPREFIX $prefix lies outside the build tree; no drive is added to it" >&2
    exit 1
    ;;
esac

# The prefix's first start makes dosdevices (with c: and z:); nothing may be put there before.
if [ ! -d "$prefix/dosdevices" ]; then
  "$wine_run" cmd.exe /c exit 0 >/dev/null 2>&1 </dev/null || true
fi
if [ ! -d "$prefix/dosdevices" ]; then
  echo "$0: the Wine prefix $prefix has no dosdevices folder" >&2
  exit 1
fi

pattern="xy-drive-XXXXXX"
outer=$(mktemp -d "${TMPDIR:-/tmp}/$pattern")
letter=""
link=""
cleanup() {
  # Only the link made here, still leading where it was made to lead.
  if [ -n "$link" ] && [ "$(readlink "$link" 2>/dev/null)" = "$outer/drive" ]; then
    rm -f "$link"
  fi
  rm -rf "$outer"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Links of earlier runs that were killed: they lead into a folder of this script's making
# that no longer exists.
for entry in "$prefix"/dosdevices/?:; do
  target=$(readlink "$entry" 2>/dev/null) || continue
  case "$target" in
    */xy-drive-??????/drive) [ -d "$(dirname "$target")" ] || rm -f "$entry" ;;
  esac
done

for candidate in d e f g h i j k l m n o p r s t u v w x y; do
  if ln -s "$outer/drive" "$prefix/dosdevices/$candidate:" 2>/dev/null; then
    letter=$candidate
    link="$prefix/dosdevices/$candidate:"
    break
  fi
done
if [ -z "$letter" ]; then
  echo "$0: every drive letter of $prefix is in use" >&2
  exit 1
fi

status=0
XY_DRIVE_LETTER=${letter^^} XY_DRIVE_OUTER="$outer" "$wine_run" "$@" || status=$?
exit "$status"
