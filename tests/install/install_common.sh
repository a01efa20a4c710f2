# Sourced by the install tests (install_test.sh, package_test.sh): a work folder that goes on
# exit, failures counted rather than ending the test at the first, the tools they need from
# Debian packages, and the installed program's short batch run.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: a command failed at line $LINENO"' ERR
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# need PACKAGE TOOL: a tool from a Debian package of scripts/packages*.txt.
need() {
  command -v "$2" >/dev/null && return 0
  if [[ -n ${ARDENTIS_TESTS_NEED_ALL_PACKAGES:-} && $ARDENTIS_TESTS_NEED_ALL_PACKAGES != 0 ]]; then
    echo "FAIL: $2 is missing: the Debian package $1; scripts/setup.sh --tests installs it"
    exit 1
  fi
  echo "skipped: $2 is missing (the Debian package $1)"
  exit 77
}

# write_short_settings FILE: a short detection that the modeled clock measures exactly as the
# default one, in the CR LF lines a settings file from Windows has.
write_short_settings() {
  printf '[Intro]\r\nTime=0.2\r\nStartDistance=100\r\n[Adjust]\r\nDesiredFPS=1000\r\nEveryNFrames=5\r\n[Test]\r\nEveryNFrames=5\r\n' \
    >"$1"
}

# installed_batch PROGRAM OUT ERR [ENV...]: PROGRAM --batch from a folder of its own, on the
# software adapter with an LRU cache of 12 entries and the modeled clock, with no display and
# no library path; ENV are env's words (every -u before the assignments). Sets batch_status.
installed_batch() {
  local program=$1 out=$2 err=$3
  shift 3
  mkdir -p "$work/cwd"
  set +e
  (cd "$work/cwd" && env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$@" ARDENTIS_ADAPTERS=software ARDENTIS_SOFTWARE_VCACHE=lru:12 ARDENTIS_CLOCK=modeled \
    "$program" --batch --timeout 500 >"$out" 2>"$err")
  batch_status=$?
  set -e
}

# found_lru12 OUT: the batch run's report names the cache it was given.
found_lru12() {
  grep -qx ' Size : 12' "$1" && grep -qx ' Replace strategy : LRU' "$1"
}

# finish MESSAGE: the test's end, failed when anything failed.
finish() {
  if ((failures > 0)); then
    echo "$failures failed"
    exit 1
  fi
  echo "$1"
}
