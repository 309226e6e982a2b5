#!/usr/bin/env bash
# The first run on a fresh machine, against stand-in tools in a temporary folder:
#  - `make run` asks the package script for the run's packages alone, configures only after
#    it has run (so a ninja that the packages bring is the generator of the very first build
#    directory), builds only the executable, then starts it;
#  - `make install` installs the build into PREFIX (by default ~/.local) and says where;
#  - the package script installs the run's packages for `run` and adds the cross compiler,
#    Wine and the test tools only for the jobs that use them; it hands the non-interactive
#    front end to apt-get through sudo, which starts its command with a fresh environment,
#    and directly when run as root; it says how much will be downloaded before it starts;
#    and a user whom sudo refuses is told which packages to ask an administrator for.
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
echo "install-deps \$*" >>"$calls"
printf '#!/bin/sh\n' >"$bin/ninja"
chmod +x "$bin/ninja"
STANDIN
# Configuring (-S . -B DIR ...) leaves a cache; building leaves an executable that logs its run.
cat >"$bin/cmake" <<STANDIN
#!/bin/sh
echo "cmake \$*" >>"$calls"
case "\$1" in
  -S) mkdir -p "\$4" && : >"\$4/CMakeCache.txt" ;;
  --install) ;;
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
check "make run asks for the run's packages alone: $(grep '^install-deps' "$calls" | paste -sd,)" \
  [ "$(grep '^install-deps' "$calls" | sort -u)" = "install-deps run" ]

: >"$calls"
(cd "$work/tree" && PATH="$bin:$tools" HOME=/home/someone make install JOBS=2 \
  >"$work/install.out" 2>&1)
check "make install succeeds ($(cat "$work/install.out"))" [ $? -eq 0 ]
check "make install installs the build into ~/.local: $(grep -- '--install' "$calls")" \
  grep -qx -- 'cmake --install build/plain --prefix /home/someone/.local' "$calls"
check "make install says where the program went and that it is not on PATH" \
  grep -q '/home/someone/.local/bin/xyraster' "$work/install.out"
grep -q 'not on your PATH' "$work/install.out"
check "make install says the folder is not on PATH" [ $? -eq 0 ]

# ---- the package lists of the jobs.
run_list=" $("$source_dir/scripts/install-deps" --list run) "
test_list=" $("$source_dir/scripts/install-deps" --list test) "
for p in freeglut3-dev libglew-dev cmake; do
  check "the run's packages include $p" [ "${run_list/ $p /}" != "$run_list" ]
done
for p in wine g++-mingw-w64-x86-64 libgtest-dev xvfb clang; do
  check "the run's packages leave out $p" [ "${run_list/ $p /}" = "$run_list" ]
done
for p in freeglut3-dev wine g++-mingw-w64-x86-64 libgtest-dev xvfb tmux; do
  check "the test's packages include $p" [ "${test_list/ $p /}" != "$test_list" ]
done

# ---- the package script with every package missing, as a user and as root, and as a user
# whom sudo refuses.
pkgbin=$work/pkgbin
apt_calls=$work/apt-calls.log
mkdir -p "$pkgbin"
printf '#!/bin/sh\nexit 1\n' >"$pkgbin/dpkg-query"
# sudo's default env_reset: the command sees a fresh environment. `sudo -v` asks whether the
# user may use sudo: SUDO_ALLOWED says.
printf '#!/bin/sh\nif [ "$1" = -v ]; then [ "$SUDO_ALLOWED" = yes ]; exit; fi\necho sudo >>"%s"\nexec env -i PATH="$PATH" "$@"\n' \
  "$apt_calls" >"$pkgbin/sudo"
# apt-get: logs its action; asked for the files it would fetch, lists two of 1.5 and 2 MB.
cat >"$pkgbin/apt-get" <<STANDIN
#!/bin/sh
case " \$* " in
  *" --print-uris "*)
    echo "'http://mirror/a.deb' a.deb 1500000 MD5Sum:0"
    echo "'http://mirror/b.deb' b.deb 2000000 MD5Sum:0"
    exit 0 ;;
esac
echo "apt-get \$1 DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-unset}" >>"$apt_calls"
STANDIN
chmod +x "$pkgbin/dpkg-query" "$pkgbin/sudo" "$pkgbin/apt-get"

while read -r uid sudo_allowed status expected; do
  printf '#!/bin/sh\necho %s\n' "$uid" >"$pkgbin/id"
  chmod +x "$pkgbin/id"
  : >"$apt_calls"
  PATH="$pkgbin:$PATH" SUDO_ALLOWED=$sudo_allowed "$source_dir/scripts/install-deps" run \
    >"$work/deps.out" 2>&1
  got_status=$?
  check "install-deps as uid $uid (sudo $sudo_allowed) ends with $status, not $got_status" \
    [ "$got_status" -eq "$status" ]
  got=$(paste -sd ' ' "$apt_calls")
  [ "$expected" = "none" ] && expected=""
  check "install-deps as uid $uid (sudo $sudo_allowed): expected '$expected', got '$got'" \
    [ "$got" = "$expected" ]
  if [ "$status" -eq 0 ]; then
    check "install-deps says what it will download ($(cat "$work/deps.out"))" \
      grep -q '2 packages, 4 MB to download' "$work/deps.out"
  else
    check "install-deps names the packages to ask an administrator for ($(cat "$work/deps.out"))" \
      grep -q 'administrator.*' "$work/deps.out"
    check "... among them the run's ($(cat "$work/deps.out"))" \
      grep -q 'apt-get install --no-install-recommends .*freeglut3-dev' "$work/deps.out"
  fi
done <<'ROWS'
1000 yes 0 sudo apt-get update DEBIAN_FRONTEND=noninteractive sudo apt-get install DEBIAN_FRONTEND=noninteractive
0 no 0 apt-get update DEBIAN_FRONTEND=noninteractive apt-get install DEBIAN_FRONTEND=noninteractive
1000 no 1 none
ROWS

[ $failures -eq 0 ] && echo "first run: all checks passed"
[ $failures -eq 0 ]
