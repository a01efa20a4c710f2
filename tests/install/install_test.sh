#!/usr/bin/env bash
# `cmake --install` into a DESTDIR, as a packager or a user installing under a prefix does:
# both programs, their manual pages (which man reads without a warning, and finds through
# PATH), the desktop entry, the AppStream metadata and the icons, the licence, and the private
# libraries in a folder of their own that the programs' run paths point at. Then the installed
# program measures in batch mode on the software adapter with the modeled clock, with nothing
# of the build tree in reach.
#
#   install_test.sh BUILD_DIR SOURCE_DIR BINDIR PRIVATE_LIBDIR MANDIR DATADIR
# The directories are the install's, relative to the prefix.
set -euo pipefail
build=$1 source_dir=$2 bindir=$3 libdir=$4 mandir=$5 datadir=$6
prefix=/opt/ardentis
source "$(dirname "${BASH_SOURCE[0]}")/install_common.sh"
need man-db man
need groff-base troff
need desktop-file-utils desktop-file-validate
need binutils readelf

DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
root="$work/root$prefix"

# The files, and no library outside the private folder.
for file in "$bindir/ardentis" "$bindir/vcachesim" \
  "$libdir/libardentis.so" "$libdir/libardentis_d3d8.so" "$libdir/libardentis_win.so" \
  "$mandir/man1/ardentis.1" "$mandir/man1/vcachesim.1" \
  "$datadir/applications/ardentis.desktop" "$datadir/doc/ardentis/LICENSE" \
  "$datadir/ardentis/ardentis-report.schema.json" \
  "$datadir/metainfo/org.example.ardentis.metainfo.xml"; do
  [[ -f "$root/$file" ]] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256; do
  icon="$datadir/icons/hicolor/${size}x${size}/apps/ardentis.png"
  [[ -f "$root/$icon" ]] || fail "$icon is not installed"
done
stray=$(find "$root" -name '*.so*' -not -path "$root/$libdir/*")
[[ -z $stray ]] || fail "libraries outside $libdir: $stray"

# Run paths: the programs find the libraries, the libraries each other, in the install.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
libs_from_bin=$(realpath -m --relative-to="/$bindir" "/$libdir")
[[ $(runpath "$root/$bindir/ardentis") == "\$ORIGIN/$libs_from_bin" ]] ||
  fail "ardentis's run path is [$(runpath "$root/$bindir/ardentis")]"
for library in "$root/$libdir"/*.so; do
  [[ $(runpath "$library") == "\$ORIGIN" || -z $(runpath "$library") ]] ||
    fail "$(basename "$library")'s run path is [$(runpath "$library")]"
done
resolved=$(env -u LD_LIBRARY_PATH ldd "$root/$bindir/ardentis" |
  awk '/libardentis/ { print $3 }' | xargs -r realpath -m)
[[ $(grep -c "^$root/$libdir/" <<<"$resolved") -eq 3 ]] ||
  fail "the installed program does not find its own libraries: $resolved"

# The manual pages: no warning from man, and ardentis(1) names every option and every
# variable that --help names.
for page in ardentis vcachesim; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/$mandir/man1/$page.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man warns about $page.1: $warnings"
done
# With the prefix's bin/ on PATH, man finds the pages with no MANPATH (man-db looks in
# ../share/man beside each folder of PATH).
for page in ardentis vcachesim; do
  found=$(env -u MANPATH PATH="$root/$bindir:/usr/bin:/bin" man -w "$page" 2>&1) || true
  [[ $found == "$root/$mandir/man1/$page.1" ]] ||
    fail "man -w $page with $prefix/$bindir on PATH found [$found]"
done
help=$("$root/$bindir/ardentis" --help)
page=$(sed 's/\\-/-/g' "$root/$mandir/man1/ardentis.1")
for name in $(grep -oE -- '(^| )(-h|--[a-z-]+)|ARDENTIS_[A-Z_]+|QT_QPA_PLATFORM' <<<"$help" |
  tr -d ' ' | sort -u); do
  grep -qF -- "$name" <<<"$page" || fail "ardentis.1 does not mention $name"
done
# vcachesim(1) names every option, model and mesh format, and every result that --help names.
help=$("$root/$bindir/vcachesim" --help)
page=$(sed 's/\\-/-/g' "$root/$mandir/man1/vcachesim.1")
for name in $(grep -oE -- '--[a-z-]+|batch:|distinct=|whole=|atvr|acmr|\.obj|\.gltf|\.glb' <<<"$help" |
  sort -u); do
  grep -qF -- "$name" <<<"$page" || fail "vcachesim.1 does not mention $name"
done

# The desktop entry: valid, one main category, and it starts the installed program.
validation=$(desktop-file-validate "$root/$datadir/applications/ardentis.desktop" 2>&1)
[[ -z $validation ]] || fail "desktop-file-validate: $validation"
grep -qx 'Exec=ardentis' "$root/$datadir/applications/ardentis.desktop" ||
  fail "the desktop entry does not start ardentis"

# The installed program measures a known cache; a short detection that the modeled clock
# measures exactly as the default one. Its settings beside it are the last place searched, so
# the user's and the system's settings files point into the work folder, where there are none.
write_short_settings "$root/$bindir/ardentis.ini"
mkdir "$work/home"
user_env=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  ARDENTIS_SYSTEM_SETTINGS="$work/etc/ardentis.ini")
installed_batch "$root/$bindir/ardentis" "$work/out" "$work/err" "${user_env[@]}"
[[ $batch_status -eq 0 ]] ||
  fail "the installed program's batch run exited with $batch_status: $(cat "$work/err")"
found_lru12 "$work/out" || fail "the installed program did not find the cache: $(cat "$work/out")"
# Its report goes to the user's data folder, never into bin/.
[[ ! -e "$root/$bindir/VCache_Report.txt" ]] || fail "the installed program wrote into $bindir"
[[ -f "$work/data/ardentis/VCache_Report.txt" ]] ||
  fail "the installed program's report is not in \$XDG_DATA_HOME/ardentis/"
settings=$(env "${user_env[@]}" "$root/$bindir/ardentis" --print-settings) ||
  fail "--print-settings failed"
grep -qx "; The settings in force, read from $root/$bindir/ardentis.ini" <<<"$settings" &&
  grep -qx 'EveryNFrames=5' <<<"$settings" ||
  fail "--print-settings printed: $settings"

printf '0 1 2  2 1 3  3 1 4\n' | "$root/$bindir/vcachesim" simulate --size 4 >"$work/sim" ||
  fail "the installed vcachesim failed"
grep -q '^acmr ' "$work/sim" || fail "vcachesim printed: $(cat "$work/sim")"

finish "installed and ran"
