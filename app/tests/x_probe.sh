# Sourced by the X input tests that ask the program's windows through the
# window probe (window_layout.exe.so, in probe) right after an action of
# theirs, where the program answers on a timer of its own (a box it shows
# after ten seconds): a probe started after the action would itself take
# seconds to come up on a loaded machine, and the program would have moved
# on. One probe is started before and asked (window_layout.exe.so --serve).
#   source x_probe.sh     (after x_program.sh; probe set)
# start_probe: starts it (ended with the test) and waits until it is ready.
# ask_probe WORDS...: what it answers to WORDS, the words of its command
#   line (--texts XWINDOW, ...), without carriage returns.
start_probe() {
  local line
  mkfifo "$folder/probe.in" "$folder/probe.out" || fail "cannot make the probe's pipes"
  wine "$probe" --serve <"$folder/probe.in" >"$folder/probe.out" 2>"$(program_log probe)" &
  probe_pid=$!
  pids+=("$probe_pid")
  exec {probe_to}>"$folder/probe.in" {probe_from}<"$folder/probe.out"
  probe_ready() {
    kill -0 "$probe_pid" 2>/dev/null || fail "the window probe ended"
    read -r -t 0.2 -u "$probe_from" line && [ "${line%$'\r'}" = ready ]
  }
  WATCH="${WATCH:-} $probe_pid" wait_for "the window probe" probe_ready
}
ask_probe() {
  local line
  echo "$*" >&"$probe_to"
  while IFS= read -r -u "$probe_from" line; do
    line=${line%$'\r'}
    [ "$line" = . ] && return 0
    printf '%s\n' "$line"
  done
  return 1
}
