# Sourced by the tests that need a CUPS scheduler of their own (queues they
# add and remove, or none at all), beside the machine's, which the other
# tests print to and which is left alone: its own folder, its own socket,
# no browsing, no printcap or state outside its folder. Its queues print
# PostScript into files of that folder. Started as root (sudo otherwise),
# as scripts/cups.sh starts the machine's.
#   source own_cups.sh      (fail MESSAGE defined, waits.sh sourced)
# start_own_cups: starts it and waits until it answers; leaves OWN_CUPS (its
# folder), OWN_CUPS_PID and CUPS_SERVER (its socket, exported: the programs
# started afterwards, and the Wine processes they start, ask it). Its
# access log ($OWN_CUPS/log/access_log) has a line for every request it
# answered.
# add_own_queue NAME: a queue whose jobs land in $OWN_CUPS/out/NAME.ps.
# stop_own_cups: ends the scheduler (by its process id) and removes its folder
# (CUPS_SERVER then names a scheduler that does not answer).
OWN_CUPS=""
OWN_CUPS_PID=""
own_cups_sudo=""
[ "$(id -u)" -eq 0 ] || own_cups_sudo="sudo"

start_own_cups() {
  command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || fail "cupsd is not installed (scripts/setup.sh installs it)"
  OWN_CUPS=$(mktemp -d /tmp/tovani-cups.XXXXXX)
  # (The filters run as the scheduler's own user, lp: they read and write
  # in these folders.)
  chmod 755 "$OWN_CUPS"
  mkdir -p "$OWN_CUPS"/{ppd,spool,tmp,state,cache,log,out}
  chmod 1777 "$OWN_CUPS/tmp" "$OWN_CUPS/out"
  cat >"$OWN_CUPS/cups-files.conf" <<EOF
ServerRoot $OWN_CUPS
RequestRoot $OWN_CUPS/spool
TempDir $OWN_CUPS/tmp
StateDir $OWN_CUPS/state
CacheDir $OWN_CUPS/cache
ErrorLog $OWN_CUPS/log/error_log
AccessLog $OWN_CUPS/log/access_log
PageLog $OWN_CUPS/log/page_log
Printcap $OWN_CUPS/printcap
FileDevice Yes
SystemGroup root lpadmin
EOF
  cat >"$OWN_CUPS/cupsd.conf" <<EOF
Listen $OWN_CUPS/cups.sock
Browsing No
WebInterface No
LogLevel warn
AccessLogLevel all
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
  # (In the foreground, it writes no process id file of the machine's.)
  $own_cups_sudo /usr/sbin/cupsd -f -c "$OWN_CUPS/cupsd.conf" -s "$OWN_CUPS/cups-files.conf" \
    >"$OWN_CUPS/log/cupsd.out" 2>&1 &
  OWN_CUPS_PID=$!
  export CUPS_SERVER=$OWN_CUPS/cups.sock
  own_cups_runs() {
    kill -0 "$OWN_CUPS_PID" 2>/dev/null ||
      fail "the test's CUPS scheduler ended: $(cat "$OWN_CUPS/log/cupsd.out" "$OWN_CUPS/log/error_log" 2>/dev/null)"
    LC_ALL=C lpstat -h "$CUPS_SERVER" -r 2>/dev/null | grep -q "is running"
  }
  WATCH="${WATCH:-} $OWN_CUPS_PID" wait_for "the test's CUPS scheduler" own_cups_runs
}

add_own_queue() {   # add_own_queue NAME
  # (lpadmin warns that PPD drivers are deprecated; cups-pdf ships only one.)
  $own_cups_sudo lpadmin -h "$CUPS_SERVER" -p "$1" -v "file://$OWN_CUPS/out/$1.ps" \
    -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -E 2>/dev/null || fail "lpadmin could not add the queue $1"
}

# The queue's jobs are all done (none pending or printing), and it had one.
own_queue_printed() {   # own_queue_printed NAME
  [ -n "$(LC_ALL=C lpstat -h "$CUPS_SERVER" -W completed -o "$1" 2>/dev/null)" ] &&
    [ -z "$(LC_ALL=C lpstat -h "$CUPS_SERVER" -W not-completed -o "$1" 2>/dev/null)" ]
}

stop_own_cups() {
  if [ -n "$OWN_CUPS_PID" ]; then
    $own_cups_sudo kill "$OWN_CUPS_PID" >/dev/null 2>&1
    wait "$OWN_CUPS_PID" 2>/dev/null
  fi
  [ -z "$OWN_CUPS" ] || rm -rf "$OWN_CUPS"
  OWN_CUPS_PID=""
  OWN_CUPS=""
}
