# Sourced: copy_prefix_linked FROM TO makes a Wine prefix that is a copy of
# another. drive_c/windows/system32 and winsxs hold most of a prefix
# (hundreds of megabytes) and are only read: they are linked, the rest is
# copied.
copy_prefix_linked() {   # copy_prefix_linked FROM TO
  local from=$1 to=$2 d name
  rm -rf "$to"
  mkdir -p "$to/drive_c/windows"
  for d in "$from"/* "$from"/.[!.]*; do
    [ -e "$d" ] || [ -L "$d" ] || continue
    [ "$(basename "$d")" = drive_c ] || cp -a "$d" "$to/"
  done
  for d in "$from"/drive_c/*; do
    [ "$(basename "$d")" = windows ] || cp -a "$d" "$to/drive_c/"
  done
  for d in "$from"/drive_c/windows/*; do
    name=$(basename "$d")
    case "$name" in
      system32|syswow64|winsxs) cp -al "$d" "$to/drive_c/windows/" ;;
      *) cp -a "$d" "$to/drive_c/windows/" ;;
    esac
  done
}
# use_own_prefix FOLDER: a test's own copy of WINEPREFIX in FOLDER/prefix
# becomes WINEPREFIX, with no wineserver running there yet, so that the
# test's Wine starts afresh and can be ended without touching the slot's.
use_own_prefix() {   # use_own_prefix FOLDER
  copy_prefix_linked "$WINEPREFIX" "$1/prefix"
  export WINEPREFIX=$1/prefix
  wineserver -k >/dev/null 2>&1
}
