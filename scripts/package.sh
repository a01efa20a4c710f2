#!/usr/bin/env bash
# Makes the Debian package, build/package/ardentis_<version>_<arch>.deb, from a release build
# of its own (the preset "package": installed under /usr, without the tests), and checks it
# with lintian where lintian is installed: an error fails the script, the warnings are shown.
# Messages go to standard error; the package's path goes to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/setup.sh
  cmake --preset package
  cmake --build --preset package -j "$(nproc)"
  rm -f build/package/ardentis_*.deb
  (cd build/package && cpack -G DEB)
} >&2
deb=$(ls build/package/ardentis_*.deb)
if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" >&2
else
  echo "scripts/package.sh: lintian is not installed (Debian package lintian); not checked" >&2
fi
realpath "$deb"
