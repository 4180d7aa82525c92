#!/usr/bin/env bash
# A test executable whose first window cannot be made (here its X display
# is not there, so Wine has no display driver for it) ends at that window,
# with exit code 1 and Wine's own words on why, instead of running every
# test into the same failure without a word of the cause.
#   no_windows.sh TEST_EXECUTABLE FILTER   (WINEPREFIX set)
set -uo pipefail
exe=${1:?usage: no_windows.sh TEST_EXECUTABLE FILTER}
filter=${2:?usage: no_windows.sh TEST_EXECUTABLE FILTER}
source "$(dirname "$0")/../../scripts/prefixcopy.sh"
folder=$(mktemp -d /tmp/tovani-no-windows.XXXXXX)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$folder"' EXIT
use_own_prefix "$folder"
out=$folder/output
(cd "$(dirname "$exe")" && DISPLAY=:65000 exec wine "$exe" --gtest_filter="$filter") >"$out" 2>&1
rc=$?
fail() {
  echo "FAIL: $*"
  echo "--- what it printed (the last 60 lines):"
  tail -n 60 "$out"
  exit 1
}
[ "$rc" = 1 ] || fail "it ended with exit code $rc, not 1"
grep -q 'nodrv_CreateWindow' "$out" || fail "Wine's words on why no window could be made are not in its output"
grep -q '程序无法创建窗口' "$out" || fail "it did not say that no window can be made"
[ "$(grep -c '^\[ RUN' "$out")" = 1 ] || fail "it ran on after its first window failed"
echo "a test executable without windows ends at its first window, with Wine's words on why"
