#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   scripts/setup.sh          what the program and its tools need (scripts/packages.txt)
#   scripts/setup.sh --tests  that and what the tests need (scripts/packages-test.txt)
#   scripts/setup.sh --screenshots  that and what scripts/screenshots.sh needs
#                             (scripts/packages-screenshots.txt)
# Root installs them with apt-get, another user through sudo where sudo can run without a
# password or ask for one on a terminal. Otherwise the script names the missing packages
# and the command that installs them, and fails. With nothing missing it needs neither
# root nor sudo. Everything it says goes to standard error.
set -euo pipefail
exec 1>&2
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here/packages.txt")
case "${1:-}" in
  "") ;;
  --tests) lists+=("$here/packages-test.txt") ;;
  --screenshots) lists+=("$here/packages-screenshots.txt") ;;
  *)
    echo "usage: scripts/setup.sh [--tests | --screenshots]"
    exit 2
    ;;
esac

# One package a line (more, separated by blanks, are read too); '#' starts a comment.
wanted=()
for list in "${lists[@]}"; do
  while read -r line || [[ -n $line ]]; do
    read -ra words <<<"${line%%#*}"
    wanted+=("${words[@]}")
  done <"$list"
done

missing=()
if command -v dpkg-query >/dev/null; then
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
else
  echo "scripts/setup.sh: dpkg-query not found; the set-up needs a Debian system."
  exit 1
fi
((${#missing[@]} == 0)) && exit 0

# Whether sudo can run here without stopping: no password needed, or a terminal to ask on.
sudo_usable() {
  command -v sudo >/dev/null || return 1
  sudo -n true 2>/dev/null && return 0
  { true </dev/tty; } 2>/dev/null
}

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! sudo_usable; then
    install="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    if command -v sudo >/dev/null; then
      how="sudo sh -c '$install'"
    else
      how="su -c '$install'"
    fi
    echo "scripts/setup.sh: missing Debian packages: ${missing[*]}"
    echo "Install them with this command, then run this again:"
    echo "  $how"
    exit 1
  fi
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
if ! "${as_root[@]}" apt-get update ||
  ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"; then
  echo "scripts/setup.sh: could not install: ${missing[*]}"
  exit 1
fi
