#!/usr/bin/env bash
# A test command in a test slot talks to the wineserver that scripts/test.sh
# started for the slot and keeps up for the whole run, not to one of its own:
# Debian's Wine finds a prefix's wineserver under TMPDIR, and each slot has a
# TMPDIR of its own. A server of the test's own would boot Wine's background
# programs (desktop, services) again for every test executable, beside those
# of the slot's server on the same display and in the same prefix.
#   slot_wineserver.sh   (run by testslot.sh: WINEPREFIX, DISPLAY and TMPDIR set)
set -uo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
[ -n "${TOVANI_TEST_SLOTS:-}" ] || { echo "SKIP: not run in a test slot"; exit 0; }
wine cmd /c exit </dev/null >/dev/null 2>&1 || { echo "FAIL: wine cmd did not run"; exit 1; }
# The server's folder: server-DEVICE-INODE of the prefix (hexadecimal).
dir="server-$(stat -L -c %D "$WINEPREFIX")-$(printf %x "$(stat -L -c %i "$WINEPREFIX")")"
server=""
for p in $(pgrep wineserver); do
  case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in "$TMPDIR"/wine-*/"$dir") server=$p ;; esac
done
[ -n "$server" ] || { echo "FAIL: no wineserver of $WINEPREFIX under $TMPDIR"; exit 1; }
# The slot's server was started to stay ("-p" without a number of seconds);
# one started by a Wine program ends with the program's last process.
if tr '\0' '\n' <"/proc/$server/cmdline" | grep -qx -- '-p'; then
  echo "the test slot's wineserver serves the test"
  exit 0
fi
echo "FAIL: the test's Wine programs use a wineserver of their own ($(tr '\0' ' ' <"/proc/$server/cmdline")), not the slot's"
exit 1
