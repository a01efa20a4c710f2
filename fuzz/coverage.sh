#!/usr/bin/env bash
# The coverage of each fuzz target over its corpus: builds the corpus runners with clang's
# source-based coverage in build-fuzz-coverage/, runs each over its corpus as its ctest test
# does, and prints llvm-cov's report for the program sources the target is about.
#
#   fuzz/coverage.sh [TARGET...]      (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz-coverage
jobs=${JOBS:-6}

declare -A sources=(
  [ini_fuzz]="src/detect/IniFile.cpp src/detect/Settings.cpp"
  [settings_file_fuzz]="src/detect/IniFile.cpp src/detect/Settings.cpp"
  [bmp_decoder_fuzz]="src/platform/d3dx/BitmapDecoder.cpp src/platform/d3dx/ImageScaling.cpp"
  [logo_resource_fuzz]="src/platform/d3dx/D3DXTexture.cpp src/platform/win/Resource.cpp
                        src/platform/d3dx/BitmapDecoder.cpp src/platform/d3dx/ImageScaling.cpp"
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(ini_fuzz settings_file_fuzz bmp_decoder_fuzz logo_resource_fuzz)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DARDENTIS_BUILD_GUI=OFF -DARDENTIS_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

for target in "${targets[@]}"; do
  rm -f "$build/$target".profraw
  LLVM_PROFILE_FILE="$PWD/$build/$target.profraw" \
    ctest --test-dir "$build" -R "^fuzz_corpus\.$target\$" --output-on-failure >/dev/null
  llvm-profdata merge -o "$build/$target.profdata" "$build/$target.profraw"
  echo "== $target"
  # shellcheck disable=SC2086
  llvm-cov report "$build/fuzz/$target" -instr-profile="$build/$target.profdata" \
    ${sources[$target]}
done
