#!/usr/bin/env bash
# `cpack -G DEB` of the build under test (scripts/package.sh makes the release package, and
# checks it with lintian, which is too slow for here):
# the control file (dependencies from dpkg-shlibdeps beside those loaded at run time), the
# files a Debian program has (stripped binaries, compressed manual pages, copyright and
# changelog, desktop entry, icons, AppStream metadata that validates), and the package,
# unpacked into a throwaway root, measuring in batch mode there.
#
#   package_test.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail
build=$1 version=$2
source "$(dirname "${BASH_SOURCE[0]}")/install_common.sh"
need dpkg-dev dpkg-shlibdeps
need file file
need binutils readelf
need appstream appstreamcli
need man-db man

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
deb="$work/out/ardentis_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || {
  cat "$work/cpack.log"
  echo "FAIL: no $(basename "$deb") among: $(ls "$work/out")"
  exit 1
}

# The control file: shlibdeps found the libraries the programs link, with versions, and the
# ones loaded at run time are named.
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in 'libc6 (>= ' 'libqt6widgets6 (>= ' 'libfreetype6 (>= ' libegl-mesa0 libgl1-mesa-dri \
  qt6-qpa-plugins fonts-liberation; do
  [[ $depends == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done
[[ $(dpkg-deb -f "$deb" Package) == ardentis ]] || fail "the package is not named ardentis"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
for file in usr/bin/ardentis usr/bin/vcachesim \
  usr/share/man/man1/ardentis.1.gz usr/share/man/man1/vcachesim.1.gz \
  usr/share/doc/ardentis/copyright usr/share/doc/ardentis/changelog.gz \
  usr/share/applications/ardentis.desktop usr/share/metainfo/org.example.ardentis.metainfo.xml \
  usr/share/icons/hicolor/256x256/apps/ardentis.png; do
  [[ -f $root/$file ]] || fail "$file is not in the package"
done
# Debian has the licence at /usr/share/common-licenses; the copyright file points there.
[[ ! -e $root/usr/share/doc/ardentis/LICENSE ]] || fail "the package carries a copy of the GPL"
uncompressed=$(find "$root/usr/share/man" -type f -not -name '*.gz')
[[ -z $uncompressed ]] || fail "manual pages not compressed: $uncompressed"

# Every ELF file stripped of its symbol table and debugging information.
elves=0
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
  elves=$((elves + 1))
  sections=$(readelf -SW "$file")
  if grep -qE '\.(symtab|debug_info) ' <<<"$sections"; then
    fail "${file#"$root"} is not stripped"
  fi
done < <(find "$root" -type f -print0)
((elves >= 5)) || fail "only $elves ELF files in the package"

validation=$(appstreamcli validate --no-net --strict \
  "$root/usr/share/metainfo/org.example.ardentis.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $validation"
releases=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/org.example.ardentis.metainfo.xml")
[[ $(head -n 1 <<<"$releases") == "<release version=\"$version\"" ]] ||
  fail "the AppStream metadata's newest release is not $version: $releases"
changelog=$(gzip -dc "$root/usr/share/doc/ardentis/changelog.gz" 2>&1 | head -n 1) || true
[[ $changelog == "ardentis ($version) "* ]] ||
  fail "the changelog's newest entry is not $version: $changelog"

# With the unpacked bin/ on PATH, man finds the page beside it (man-db maps bin/ to
# share/man), with no warning.
page=$(env -u MANPATH PATH="$root/usr/bin:/usr/bin:/bin" man -w ardentis 2>&1) || true
[[ $page == "$root/usr/share/man/man1/ardentis.1.gz" ]] || fail "man -w ardentis found [$page]"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$root/usr/share/man/man1/ardentis.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns about the packaged ardentis.1: $warnings"

# The unpacked program measures a known cache, finding its libraries through its run path
# alone; its report and settings stay in the throwaway root and home.
write_short_settings "$root/usr/bin/ardentis.ini"
mkdir -p "$work/home"
installed_batch "$root/usr/bin/ardentis" "$work/run.out" "$work/run.err" \
  -u XDG_DATA_HOME HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
[[ $batch_status -eq 0 ]] ||
  fail "the packaged program's batch run exited with $batch_status: $(cat "$work/run.err")"
found_lru12 "$work/run.out" ||
  fail "the packaged program did not find the cache: $(cat "$work/run.out")"
printf '0 1 2  2 1 3\n' | "$root/usr/bin/vcachesim" simulate --size 4 >"$work/sim" ||
  fail "the packaged vcachesim failed"

finish "packaged, unpacked and ran"
