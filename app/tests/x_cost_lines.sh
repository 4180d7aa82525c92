#!/usr/bin/env bash
# Cost lines typed by a fast typist in the product window, on a bare X
# display without a window manager (the click on 添加 and the keys after it
# sent by xdotool in one call, 12 ms apart):
#   typed: 添加 and at once the item, Tab, the cost and Return: the keys
#     reach the new line, and 保存 stores it with the product's cost.
#   again: a product with a stored line; 添加, and 添加 again with another
#     line's keys while the new line is still empty: the empty line is said
#     (a box, which takes the keys after it, and their Return closes it),
#     the line above keeps its values, and the keys typed once the box is
#     answered go into the new line.
#   x_cost_lines.sh PROGRAM [PARTS]   (the built tovani.exe.so; WINEPREFIX
#                                      set; PARTS: "typed again" by default)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_cost_lines.sh PROGRAM [PARTS]}
parts=${2:-typed again}
# (A display of its own: the keyboard map is changed below.)
X_DISPLAY=own source "$ROOT/app/tests/x_program.sh" x-cost-lines
cp "$program" "$folder/program.exe.so"
# The items' characters on keys of their own, as a keyboard or an input
# method gives them (see x_typing.sh): 人 工 费 材 料.
xmodmap -e "keycode 98 = U4EBA" -e "keycode 99 = U5DE5" -e "keycode 125 = U8D39" -e "keycode 126 = U6750" \
  -e "keycode 130 = U6599" || fail "cannot set the keyboard map"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the class, the product and the cost items"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
db.execute("insert into Products (P_ID, CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled) values "
           "(1, 1, 'P001', '衬衫', 12.5, 0, 1), (2, 1, 'P002', '外套', 30, 30, 1)")
db.execute("insert into CostItems (COS_ID, COS_Item) values (1, '运费'), (2, '材料费'), (3, '人工费')")
db.execute("insert into ProductCosts (P_ID, COS_ID, PC_Cost) values (2, 3, 30)")
db.commit()
PY

main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
# (The product window's pages follow the main window's bottom edge: see
# x_products.sh.)
down=$(($(xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p') - 573))
atb() { at "$1" "$2" $(($3 + down)); }
at "$main" 73 96; xdotool click 1               # 导航: 产品管理
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
away
wait_for "the product window laid out and idle" settled "$main"
atb "$main" 150 334; xdotool click 1            # 成本
away
wait_for "idle program" quiet

# The stored cost lines, item|cost in their order, and the product's cost.
stored_lines() {
  sql "select group_concat(line, ' ') from (select i.COS_Item || '|' || cast(c.PC_Cost as real) as line from ProductCosts c left join CostItems i on i.COS_ID = c.COS_ID where c.P_ID = $1 order by c.PC_ID)"
}
product_cost() { sql "select cast(P_Cost as real) from Products where P_ID = $1"; }
no_box() {
  local box
  box=$(visible "^(错误|信息|提示|确认)$")
  [ -z "$box" ] && return 0
  SEEN="a box '$(xdotool getwindowname "$box")' is on the screen"
  return 1
}

# The product in the list's row ROW (0 the first) made current.
choose_product() {   # choose_product ROW
  at "$main" 210 $((110 + 18 * $1)); xdotool click 1
  away
  wait_for "idle program" quiet
}
add_button() { atb "$main" 24 366; }
save_button() { atb "$main" 98 366; }
save() {   # save WHAT
  save_button; xdotool click 1
  away
  wait_for "idle program" quiet
  no_box || fail "保存 after $1: $SEEN"
}
expect_lines() {   # expect_lines PRODUCT LINES COST WHEN
  local lines
  lines=$(stored_lines "$1")
  [ "$lines" = "$2" ] || fail "$4: the cost lines stored are '$lines', not '$2'"
  [ "$(product_cost "$1")" = "$3" ] || fail "$4: the product's cost is '$(product_cost "$1")', not $3"
}

for part in $parts; do
  case "$part" in
    typed)
      choose_product 0                          # P001, no lines
      add_button
      xdotool click 1 key --delay 12 U4EBA U5DE5 U8D39 Tab 3 0 Return
      away
      wait_for "idle program" quiet
      save "the line typed at once after 添加"
      expect_lines 1 "人工费|30.0" 30.0 "the line typed at once after 添加"
      echo "a cost line typed at once after 添加 is stored"
      ;;
    again)
      choose_product 1                          # P002, 人工费 30
      add_button; xdotool click 1
      away
      wait_for "idle program" quiet
      add_button
      xdotool click 1 key --delay 12 U6750 U6599 U8D39 Tab 5 0 0 Return
      away
      wait_for "idle program" quiet
      no_box || fail "after the keys typed with the second 添加: $SEEN"
      expect_lines 2 "人工费|30.0" 30.0 "after the second 添加"
      # Said each time: 添加 once more brings the box; once it is
      # answered, the keys go into the new line.
      add_button; xdotool click 1
      WAIT_PAUSE=0 WAIT_BOUND=30 wait_for "the box saying that the new line is empty" shown "^信息$"
      xdotool key Return
      away
      wait_for "the box to leave" gone "^信息$"
      xdotool key --delay 12 U6750 U6599 U8D39 Tab 5 0 0 Return
      away
      wait_for "idle program" quiet
      save "the line typed into the empty new line"
      expect_lines 2 "人工费|30.0 材料费|500.0" 530.0 "the line typed into the empty new line"
      echo "添加 with a new line still empty says so and keeps the lines"
      ;;
    *) fail "no part $part (typed, again)" ;;
  esac
done
echo "cost lines typed at once reach their lines"
exit 0
