# Sourced by run.sh and wineprefix.sh: the programs running under Wine, so
# that a start of the program never ends or changes a copy a user has open
# (a wineserver -k ends every program of its prefix; a program file written
# over changes the code of the copy running it).
#   wine_programs PREFIX   the process ids of the programs running in
#                          PREFIX, one a line: Wine processes of that prefix
#                          other than Wine's own background programs
#                          (services, drivers, the desktop)
#   wine_programs_using FILE   the process ids of the Wine processes that
#                          have FILE loaded (a program file, a font)
#   wine_desktop_display PREFIX   the X display of the desktop process
#                          (explorer.exe /desktop) running in PREFIX, if any

# The Wine processes of the machine, as their /proc folders.
wine_processes() {
  local exe
  for exe in $(find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname '*/wine' -o -lname '*/wine64' \
                 -o -lname '*/wine-preloader' -o -lname '*/wine64-preloader' \) 2>/dev/null); do
    echo "${exe%/exe}"
  done
}
wine_programs() {
  wine_processes_of "$1" programs
}
wine_desktop_display() {
  wine_processes_of "$1" desktop
}
# The programs of PREFIX (programs), or the display of its first desktop
# process (desktop).
wine_processes_of() {   # wine_processes_of PREFIX programs|desktop
  local prefix proc item value command display
  local -a words
  local -A resolved=()
  prefix=$(realpath -m "$1")
  for proc in $(wine_processes); do
    # (Wine processes keep the environment they were started with; the
    # ones Wine starts itself inherit the prefix from the one that asked.)
    mapfile -d "" -t words 2>/dev/null <"$proc/environ" || continue
    value=$HOME/.wine
    display=""
    for item in "${words[@]}"; do
      case "$item" in
        WINEPREFIX=*) value=${item#WINEPREFIX=} ;;
        DISPLAY=*) display=${item#DISPLAY=} ;;
      esac
    done
    if [ -z "${resolved[$value]+set}" ]; then
      resolved[$value]=$(cd "$proc/cwd" 2>/dev/null && realpath -m "$value")
    fi
    [ "${resolved[$value]}" = "$prefix" ] || continue
    # A Wine process's command line is its Windows command line.
    mapfile -d "" -t words 2>/dev/null <"$proc/cmdline" || continue
    command="${words[*]}"
    if [ "$2" = desktop ]; then
      case "${command,,}" in 'c:\windows\system32\explorer.exe /desktop'*) echo "$display"; return 0 ;; esac
      continue
    fi
    case "${command,,}" in
      'c:\windows\system32\services.exe'* | 'c:\windows\system32\winedevice.exe'* | \
      'c:\windows\system32\plugplay.exe'* | 'c:\windows\system32\svchost.exe'* | \
      'c:\windows\system32\rpcss.exe'* | 'c:\windows\system32\wineboot.exe'* | \
      'c:\windows\system32\winemenubuilder.exe'* | 'c:\windows\system32\conhost.exe'* | \
      'c:\windows\system32\explorer.exe /desktop'*) continue ;;
    esac
    echo "${proc#/proc/}"
  done
  return 0
}
wine_programs_using() {
  local file proc
  file=$(realpath -m "$1")
  for proc in $(wine_processes); do
    grep -qF " $file" "$proc/maps" 2>/dev/null && echo "${proc#/proc/}"
  done
  return 0
}
