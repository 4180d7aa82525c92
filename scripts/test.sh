#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test under Wine.
#   BUILD_DIR   build folder (default: build)
#   CI=true     also used by .ci/run; nothing else differs
#   JOBS        parallel compile jobs (default: all processors)
# Arguments are passed to ctest (for example -R dbgrid to run one library's tests).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
# Debian's Wine starts without its preloader: the loader's heap lies at a
# random place in the gigabyte above the loader, and when it covers the page
# Wine maps into every Windows process at 0x7ffe0000 (about one start in
# eight thousand), the start fails ("failed to map the shared user data").
# A test run starts Wine hundreds of times, so it runs with the places not
# chosen at random: the heap then begins 48 MB under that page.
if ! (( 0x$(cat /proc/self/personality 2>/dev/null || echo 0) & 0x40000 )) &&
   setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R bash "$0" "$@"
fi
bash "$ROOT/scripts/setup.sh"

# Paths relative to the build folder, so clones, worktrees and build
# folders share cache hits.
source "$ROOT/scripts/buildpaths.sh"
export CXX=wineg++ CC=winegcc
cmake -S "$SOURCE_LINK" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
# The tests run the program as its users do, under a Chinese locale (Wine's
# own dialogs and date pickers follow it); wineprefix.sh generates the
# locale when the system lacks it.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# The tests' Wine prefix is made while the build runs (Wine's boot mostly
# waits); its messages are shown after the build's.
PREFIX_LOG="$BUILD_DIR/wineprefix.log"
bash "$ROOT/scripts/wineprefix.sh" "$WINEPREFIX" >"$PREFIX_LOG" 2>&1 &
PREFIX_JOB=$!
# The benchmarks (not built by default: run by hand) are built with the rest,
# before any test runs: their build takes no test's time.
TARGETS=(all)
if (cd "$BUILD_DIR" && cmake --build . --target help | grep '^benchmarks:' >/dev/null); then
  TARGETS+=(benchmarks)
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target "${TARGETS[@]}" || { wait "$PREFIX_JOB" || true; exit 1; }

prefix_rc=0
wait "$PREFIX_JOB" || prefix_rc=$?
cat "$PREFIX_LOG"
[ "$prefix_rc" -eq 0 ] || { echo "test.sh: making the Wine prefix failed" >&2; exit 1; }
source "$ROOT/scripts/xvfb.sh"
# The printing tests print to the PDF queue of the machine's CUPS; a
# scheduler a test run started is stopped when the last run side by side
# with it ends.
export TOVANI_CUPS_USER=$$
bash "$ROOT/scripts/cups.sh" >/dev/null

# Test executables run side by side, each in a slot of its own: an Xvfb
# display and a Wine prefix with its own wineserver (windows of two programs
# on one display overlap and steal the focus from each other; one prefix
# would share the registry and the desktop). Slot 0 uses the prefix made
# above; the others are copies of it whose large, read-only system folders
# are hard links. scripts/testslot.sh hands a free slot to each test.
# The tests mostly wait (for windows, timers, the print queue) rather than
# compute: three run side by side on each processor, up to six.
TEST_JOBS=${TEST_JOBS:-$(( 3 * $(nproc) < 6 ? 3 * $(nproc) : 6 ))}
# No more slots than tests chosen.
NTESTS=$(cd "$BUILD_DIR" && ctest -N "$@" | sed -n 's/^Total Tests: //p')
if [ -n "$NTESTS" ] && [ "$NTESTS" -ge 1 ] && [ "$NTESTS" -lt "$TEST_JOBS" ]; then TEST_JOBS=$NTESTS; fi
SLOTS="$BUILD_DIR/test-slots"
rm -rf "$SLOTS"
mkdir -p "$SLOTS"
PREFIXES=()
cleanup() {
  local n
  for n in "${!PREFIXES[@]}"; do
    WINEPREFIX="${PREFIXES[$n]}" TMPDIR="$SLOTS/$n.tmp" wineserver -k >/dev/null 2>&1 || true
  done
  stop_all
  bash "$ROOT/scripts/cups.sh" stop
}
trap cleanup EXIT
source "$ROOT/scripts/prefixcopy.sh"
# One wineserver per prefix for the whole run instead of one per test
# executable, with Wine's background services and a process that keeps the
# slot's Wine desktop open (scripts/slotwine.sh).
source "$ROOT/scripts/slotwine.sh"
export TOVANI_SLOT_DESKTOP="$BUILD_DIR/slot_desktop.exe.so"
wineserver -w >/dev/null 2>&1 || true
for n in $(seq 0 $((TEST_JOBS - 1))); do
  if [ "$n" -eq 0 ]; then
    prefix=$WINEPREFIX
  else
    prefix="$BUILD_DIR/wineprefix-$n"
    copy_prefix_linked "$WINEPREFIX" "$prefix"
  fi
  PREFIXES+=("$prefix")
done
# The slots' prefixes boot side by side.
BOOTS=()
for n in $(seq 0 $((TEST_JOBS - 1))); do
  prefix=${PREFIXES[$n]}
  new_xvfb
  # The tests of a slot keep their files in a folder of the slot's own
  # (see testslot.sh). Debian's Wine finds a prefix's wineserver under
  # TMPDIR, so the slot's server is started with it: a test would otherwise
  # start a server of its own, and boot Wine's background programs again,
  # beside this one on the same display.
  mkdir -p "$SLOTS/$n.tmp"
  printf 'DISPLAY=%s\nWINEPREFIX=%s\nTMPDIR=%s\nTOVANI_SLOT_XVFB=%s\n' "$NEW_DISPLAY" "$prefix" "$SLOTS/$n.tmp" \
    "$XVFB_PID" > "$SLOTS/$n.env"
  (
    export DISPLAY="$NEW_DISPLAY" WINEPREFIX="$prefix" TMPDIR="$SLOTS/$n.tmp"
    start_slot_wine
  ) &
  BOOTS+=($!)
done
wait "${BOOTS[@]}"
export TOVANI_TEST_SLOTS="$SLOTS"
cd "$BUILD_DIR"
# One CTest job more than slots, for the entries that need none (reading
# back files, checking the build); an entry that needs a slot waits for one.
ctest --output-on-failure -j "$((TEST_JOBS + 1))" "$@"
