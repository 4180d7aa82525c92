# Sourced by the tests that run the program on a bare X display of their
# own: the program's environment as scripts/run.sh gives it (its window names
# are then readable), a fresh Xvfb in DISPLAY, a scratch folder, and a
# clean-up on exit that ends the programs started, the display and the folder.
#   source x_program.sh STEM      (ROOT set to the checkout)
# Leaves: folder (the scratch folder), pid / pids (programs the caller
# starts, ended on exit), fail MESSAGE (prints FAIL and exits 1).
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
source "$ROOT/scripts/xvfb.sh"
folder=$(mktemp -d "/tmp/tovani-$1.XXXXXX")
pid=""
pids=()
x_program_cleanup() {
  local p
  for p in $pid "${pids[@]}"; do kill -9 "$p" >/dev/null 2>&1; done
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$folder"
}
trap x_program_cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
new_xvfb || fail "no Xvfb"
export DISPLAY=$NEW_DISPLAY
