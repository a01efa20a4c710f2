#!/usr/bin/env bash
# scripts/setup.sh as root, as a user with and without sudo, with and without a terminal,
# against fake apt-get and sudo that record how they were called. The script under test is
# a copy beside package lists of this test's own: one package that is always installed
# (bash) and one that never is.
#
#   setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

missing=ardentis-no-such-package
mkdir -p "$work/tree/scripts" "$work/bin" "$work/fake" "$work/with-sudo"
cp "$source_dir/scripts/setup.sh" "$work/tree/scripts/"

# Only the tools the script uses, so that no real sudo is on PATH.
for tool in bash cat dpkg-query grep id env dirname true; do
  ln -s "$(type -P "$tool")" "$work/bin/$tool"
done
cat >"$work/fake/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$CALLS"
exit "${FAKE_APT_STATUS:-0}"
FAKE
cat >"$work/with-sudo/sudo" <<'FAKE'
#!/bin/bash
echo "sudo $*" >>"$CALLS"
if [[ $1 == -n ]]; then
  shift
  if [[ $FAKE_SUDO != nopasswd ]]; then
    echo "sudo: a password is required" >&2
    exit 1
  fi
elif [[ $FAKE_SUDO != nopasswd ]] && ! { true </dev/tty; } 2>/dev/null; then
  echo "sudo: a terminal is required to read the password" >&2
  exit 1
fi
exec "$@"
FAKE
chmod 755 "$work/fake/apt-get" "$work/with-sudo/sudo"
chmod -R a+rX "$work"

# Runs the copy as `who` (root or user), with or without sudo and a terminal.
#   run_setup WHO SUDO(none|password|nopasswd) TERMINAL(yes|no) PROGRAM_LIST TEST_LIST [ARGS]
run_setup() {
  local who=$1 sudo=$2 terminal=$3
  # The last lines end without a line feed, as an editor may leave them.
  printf '# the program\n%s' "$4" >"$work/tree/scripts/packages.txt"
  printf '# the tests\n%s' "$5" >"$work/tree/scripts/packages-test.txt"
  shift 5
  : >"$work/calls"
  chmod 666 "$work/calls"
  local path="$work/bin:$work/fake"
  [[ $sudo != none ]] && path="$work/with-sudo:$path"
  local command=(env -i "PATH=$path" "CALLS=$work/calls" "FAKE_SUDO=$sudo"
    "FAKE_APT_STATUS=${FAKE_APT_STATUS:-0}"
    bash "$work/tree/scripts/setup.sh" "$@")
  if [[ $who == user && $(id -u) -eq 0 ]]; then
    command=(setpriv --reuid=65534 --regid=65534 --clear-groups "${command[@]}")
  elif [[ $who == root && $(id -u) -ne 0 ]]; then
    command=(unshare --map-root-user "${command[@]}")
  fi
  set +e
  if [[ $terminal == yes ]]; then
    # A pseudo-terminal of its own; the script's output comes back through it.
    script -qefc "$(printf '%q ' "${command[@]}") 2>$work/err" /dev/null </dev/null >"$work/out"
  else
    setsid -w "${command[@]}" </dev/null >"$work/out" 2>"$work/err"
  fi
  status=$?
  set -e
  calls=$(cat "$work/calls")
  err=$(cat "$work/err")
  out=$(tr -d '\r' <"$work/out")
}

expect_status() { [[ $status -eq $1 ]] || fail "exit status $status, not $1 (stderr: $err)"; }
expect_calls() { [[ $calls == "$1" ]] || fail "calls were [$calls], not [$1]"; }
expect_err() { [[ $err == *"$1"* ]] || fail "standard error lacks [$1]: [$err]"; }
expect_quiet_stdout() { [[ -z $out ]] || fail "standard output is not empty: [$out]"; }

# What apt-get is asked to do for the packages $1, as root and through sudo.
install_calls() {
  printf '%s\n' "apt-get update [DEBIAN_FRONTEND=]" \
    "apt-get install -y --no-install-recommends $1 [DEBIAN_FRONTEND=noninteractive]"
}
sudo_install_calls() {
  printf '%s\n' "sudo apt-get update" "apt-get update [DEBIAN_FRONTEND=]" \
    "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $1" \
    "apt-get install -y --no-install-recommends $1 [DEBIAN_FRONTEND=noninteractive]"
}
root_available=yes
if [[ $(id -u) -ne 0 ]] && ! unshare --map-root-user true 2>/dev/null; then
  root_available=no
fi

case_name="nothing missing: a user without sudo needs none"
run_setup user none no bash bash --tests
expect_status 0
expect_calls ""
[[ -z $err ]] || fail "said [$err]"
expect_quiet_stdout

case_name="missing, a user without sudo: the packages and the command, no install"
run_setup user none no "bash $missing" ""
expect_status 1
expect_calls ""
expect_err "missing Debian packages: $missing"
expect_err "su -c 'apt-get update && apt-get install --no-install-recommends $missing'"
[[ $err != *"command not found"* ]] || fail "a command was not found: $err"

case_name="missing, sudo wants a password and there is no terminal: no prompt"
run_setup user password no "$missing" ""
expect_status 1
expect_calls "sudo -n true"
expect_err "missing Debian packages: $missing"
expect_err "sudo sh -c 'apt-get update && apt-get install --no-install-recommends $missing'"

if script -qec true /dev/null </dev/null >/dev/null 2>&1; then
  case_name="missing, sudo wants a password and asks on the terminal"
  run_setup user password yes "$missing" ""
  expect_status 0
  expect_calls "sudo -n true
$(sudo_install_calls "$missing")"
else
  echo "note: no pseudo-terminal to be had here (no /dev/pts); the terminal case is left out"
fi

case_name="missing, sudo without a password"
run_setup user nopasswd no "bash $missing" ""
expect_status 0
expect_calls "sudo -n true
$(sudo_install_calls "$missing")"
expect_err "Installing: $missing"
expect_quiet_stdout

case_name="the program's list alone leaves out what only the tests need"
run_setup user none no bash "$missing"
expect_status 0
run_setup user none no bash "$missing" --tests
expect_status 1
expect_err "missing Debian packages: $missing"
run_setup user none no "bash $missing" bash --tests
expect_status 1
expect_err "missing Debian packages: $missing"$'\n'"Install"

case_name="bad argument"
run_setup user none no bash bash --frobnicate
expect_status 2
expect_err "usage: scripts/setup.sh [--tests | --screenshots]"

if [[ $root_available == yes ]]; then
  case_name="root installs with apt-get itself, even where sudo is there"
  run_setup root password no "bash $missing" ""
  expect_status 0
  expect_calls "$(install_calls "$missing")"
  expect_quiet_stdout

  case_name="root, and apt-get fails"
  FAKE_APT_STATUS=100
  export FAKE_APT_STATUS
  run_setup root none no "$missing" ""
  unset FAKE_APT_STATUS
  expect_status 1
  expect_err "could not install: $missing"
else
  echo "note: no way to run as root here (neither root nor user namespaces); root cases left out"
fi

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "all set-up cases passed"
