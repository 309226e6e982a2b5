#!/usr/bin/env bash
# The first run on a fresh machine, against stand-in tools in a temporary folder:
#  - `make run` configures only after the package script has run (so a ninja that the
#    packages bring is the generator of the very first build directory), builds only the
#    executable, then starts it;
#  - the package script hands the non-interactive front end to apt-get through sudo, which
#    starts its command with a fresh environment, and directly when run as root.
# Usage: first_run_test.sh SOURCE_DIR. Prints one line per failed check; exit status 1 then.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || { echo "FAIL: $what"; failures=$((failures + 1)); }
}

# ---- make run, with only these tools on PATH: no ninja until the package script brings it.
tools=$work/tools
bin=$work/bin
calls=$work/make-calls.log
mkdir -p "$tools" "$bin" "$work/tree/scripts"
for t in make sh mkdir chmod cat; do ln -s "$(command -v "$t")" "$tools/$t"; done
cp "$source_dir/Makefile" "$work/tree/"

cat >"$work/tree/scripts/install-deps" <<STANDIN
#!/bin/sh
echo install-deps >>"$calls"
printf '#!/bin/sh\n' >"$bin/ninja"
chmod +x "$bin/ninja"
STANDIN
# Configuring (-S . -B DIR ...) leaves a cache; building leaves an executable that logs its run.
cat >"$bin/cmake" <<STANDIN
#!/bin/sh
echo "cmake \$*" >>"$calls"
case "\$1" in
  -S) mkdir -p "\$4" && : >"\$4/CMakeCache.txt" ;;
  --build) printf '#!/bin/sh\necho xyraster ran >>"$calls"\n' >"\$2/xyraster" && chmod +x "\$2/xyraster" ;;
esac
STANDIN
chmod +x "$work/tree/scripts/install-deps" "$bin/cmake"

(cd "$work/tree" && PATH="$bin:$tools" make run JOBS=2 >"$work/make.out" 2>&1)
check "make run succeeds ($(cat "$work/make.out"))" [ $? -eq 0 ]
configure_line=$(grep -n '^cmake -S' "$calls" | head -1 || true)
deps_line=$(grep -n '^install-deps' "$calls" | head -1 || true)
configure_line=${configure_line:-0:none}
deps_line=${deps_line:-999:none}
check "the package script runs before the first configure" \
  [ "${deps_line%%:*}" -lt "${configure_line%%:*}" ]
check "the first configure uses the ninja the packages brought: ${configure_line#*:}" \
  grep -q -- '^cmake -S .* -G Ninja' "$calls"
builds=$(grep '^cmake --build' "$calls")
check "one build, of the executable alone: $builds" \
  [ "$builds" = "cmake --build build/plain -j 2 --target xyraster" ]
check "the executable is started after its build" [ "$(tail -1 "$calls")" = "xyraster ran" ]

# ---- the package script with every package missing, as a user and as root.
pkgbin=$work/pkgbin
apt_calls=$work/apt-calls.log
mkdir -p "$pkgbin"
printf '#!/bin/sh\nexit 1\n' >"$pkgbin/dpkg-query"
# sudo's default env_reset: the command sees a fresh environment.
printf '#!/bin/sh\necho sudo >>"%s"\nexec env -i PATH="$PATH" "$@"\n' "$apt_calls" >"$pkgbin/sudo"
printf '#!/bin/sh\necho "apt-get $1 DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset}" >>"%s"\n' \
  "$apt_calls" >"$pkgbin/apt-get"
chmod +x "$pkgbin/dpkg-query" "$pkgbin/sudo" "$pkgbin/apt-get"

while read -r uid expected; do
  printf '#!/bin/sh\necho %s\n' "$uid" >"$pkgbin/id"
  chmod +x "$pkgbin/id"
  : >"$apt_calls"
  PATH="$pkgbin:$PATH" "$source_dir/scripts/install-deps" >"$work/deps.out" 2>&1
  check "install-deps as uid $uid succeeds ($(cat "$work/deps.out"))" [ $? -eq 0 ]
  got=$(paste -sd ' ' "$apt_calls")
  check "install-deps as uid $uid: expected '$expected', got '$got'" [ "$got" = "$expected" ]
done <<'ROWS'
1000 sudo apt-get update DEBIAN_FRONTEND=noninteractive sudo apt-get install DEBIAN_FRONTEND=noninteractive
0 apt-get update DEBIAN_FRONTEND=noninteractive apt-get install DEBIAN_FRONTEND=noninteractive
ROWS

[ $failures -eq 0 ] && echo "first run: all checks passed"
[ $failures -eq 0 ]
