# Sourced by the X input tests of the product list's preview and its
# printing (after x_program.sh and x_dialogs.sh): the preview opened, the
# print dialog found, the printer it shows, and the program ended by its
# menu.
# open_product_preview: 导航: 产品管理, then its 打印; leaves main (the main
# window) and preview (the preview of the product list), both idle.
open_product_preview() {
  wait_for "the main window" found main "Tovani订单管理软件 - "
  wait_for "the main window laid out and idle" settled "$main"
  at_window "$main" 73 96; xdotool click 1        # 导航: 产品管理
  wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
  away
  wait_for "the product window laid out and idle" settled "$main"
  at_window "$main" 622 55; xdotool click 1       # 打印: the product list's preview
  wait_for "the preview" found preview "^产品清单$"
  away
  wait_for "the preview laid out and idle" settled "$preview"
}
# The print dialog, into dialog (the hint of the preview's 打印 is a small
# window of that name too).
print_dialog() {
  local w
  for w in $(xdotool search --onlyvisible --name "^打印$" 2>/dev/null); do
    if [ "$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {print $2}')" -gt 200 ]; then
      dialog=$w
      return 0
    fi
  done
  return 1
}
no_print_dialog() { ! print_dialog; }
# The printer the print dialog shows: the text of the box in its group
# 打印机 (probe: the built window_layout.exe.so).
dialog_printer() {
  wine "$probe" --texts "$dialog" 2>/dev/null | tr -d '\r' |
    awk '/^TGroupBox 打印机$/ { group = 1; next } group && /^TComboBox / { sub(/^TComboBox /, ""); print; exit }'
}
# 退出系统 from the 系统 menu of the main window, which has the keyboard:
# the program must end with exit status 0.
end_by_menu() {   # end_by_menu AFTER (what came before, for the failure)
  local before status
  before=$(others_shown)
  xdotool key alt+s
  wait_for "the 系统 menu" more_others_shown "$before"
  xdotool key Up Return                   # 退出系统, the menu's last item
  gone_process() { ! kill -0 "$pid" 2>/dev/null; }
  WAIT_BOUND=60 wait_for "the end of the program" gone_process
  wait "$pid" 2>/dev/null
  status=$?
  [ "$status" -eq 0 ] || fail "退出系统 $1 ended the program with exit status $status"
}
