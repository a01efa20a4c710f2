#!/usr/bin/env bash
# scripts/run.sh with a fake set-up, a fake cmake and a fake program: it builds only the
# program and its tools, keeps the set-up's and the build's output off standard output,
# and runs batch mode without a display.
#
#   run_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

mkdir -p "$work/tree/scripts" "$work/tree/build/bin" "$work/fake"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/"
cat >"$work/tree/scripts/setup.sh" <<'FAKE'
#!/usr/bin/env bash
echo "setup $*" >>"$CALLS"
echo "Installing: nothing"
FAKE
cat >"$work/fake/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
echo "ninja: no work to do."
FAKE
cat >"$work/tree/build/bin/ardentis" <<'FAKE'
#!/usr/bin/env bash
echo "the report, from ardentis $*"
FAKE
chmod 755 "$work/tree/scripts/"*.sh "$work/fake/cmake" "$work/tree/build/bin/ardentis"

run() {
  : >"$work/calls"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY "PATH=$work/fake:$PATH" "CALLS=$work/calls" "$@" \
    >"$work/out" 2>"$work/err"
  status=$?
  set -e
  out=$(cat "$work/out")
  calls=$(cat "$work/calls")
}

case_name="no display: batch mode, and standard output is the program's alone"
run bash "$work/tree/scripts/run.sh"
[[ $status -eq 0 ]] || fail "exit status $status"
[[ $out == "the report, from ardentis --batch" ]] || fail "standard output was [$out]"
grep -q "ninja: no work to do." "$work/err" || fail "the build's output went nowhere"
[[ $calls == "setup 
cmake --preset default
cmake --build --preset default --target ardentis vcachesim -j "* ]] ||
  fail "calls were [$calls]"

case_name="arguments go to the program"
run bash "$work/tree/scripts/run.sh" --list-adapters
[[ $out == "the report, from ardentis --list-adapters" ]] || fail "standard output was [$out]"

case_name="with a display and no arguments: the window"
run env DISPLAY=:1 bash "$work/tree/scripts/run.sh"
[[ $out == "the report, from ardentis " ]] || fail "standard output was [$out]"

case_name="a failing set-up stops the run"
printf '#!/usr/bin/env bash\nexit 1\n' >"$work/tree/scripts/setup.sh"
run bash "$work/tree/scripts/run.sh"
[[ $status -ne 0 && -z $out && -z $calls ]] || fail "status $status, output [$out], calls [$calls]"

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "all run cases passed"
