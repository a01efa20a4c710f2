#!/usr/bin/env bash
# The program's build as scripts/run.sh configures it, on a machine without GoogleTest and
# Google Benchmark (CMake is told not to find them): it configures, and the targets that
# run.sh builds are there while no test or benchmark is.
#
#   program_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the program does not configure without GoogleTest and Google Benchmark"
  exit 1
fi
targets=$(ninja -C "$work" -t targets all | sed 's/:.*//')
failures=0
for wanted in bin/ardentis bin/vcachesim; do
  grep -qx "$wanted" <<<"$targets" || {
    echo "FAIL: no target $wanted"
    failures=$((failures + 1))
  }
done
if grep -E '^(tests|bench)/' <<<"$targets"; then
  echo "FAIL: tests or benchmarks are configured without their packages"
  failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "the program configures without GoogleTest and Google Benchmark"
