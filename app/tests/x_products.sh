#!/usr/bin/env bash
# The product window as a user works in it, on a bare X display without a
# window manager (clicks and keys sent by xdotool without a pause):
#  1. A phone's photo (4032 x 3024) as a product's picture: its row chosen
#     and 修改 clicked at once, the product dialog opens; and so it does
#     with 修改 clicked 0.05 to 0.3 s after the row, while the picture page
#     reads the photo.
#  2. A cost line typed (item chosen from the list, Tab, the cost) and a
#     class of the tree clicked at once: the line is stored for its
#     product, with the product's cost, and nothing else is (no product is
#     started in the class clicked, no box comes up).
#   x_products.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_products.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-products
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
command -v cjpeg >/dev/null || fail "cjpeg is not installed (scripts/setup.sh installs libjpeg-turbo-progs)"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the classes and products"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1), (2, '鞋帽', 0, 1)")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled) values "
           "(1, 'P001', '衬衫', 12.5, 0, 1), (1, 'P002', '外套', 30, 0, 1)")
db.execute("insert into CostItems (COS_ID, COS_Item) values (1, '运费'), (2, '材料费')")
db.commit()
PY
# The photo: light from top to bottom, and the sensor's grain.
mkdir -p "$folder/Pictures"
python3 - "$folder/photo.ppm" <<'PY' || fail "cannot make the photo"
import os, sys
w, h = 4032, 3024
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h))
    for y in range(h):
        base = 40 + y * 150 // h
        f.write(os.urandom(w * 3).translate(bytes(base + (b & 15) + (b >> 6) * 3 for b in range(256))))
PY
cjpeg -quality 90 "$folder/photo.ppm" >"$folder/Pictures/P001.jpg" || fail "cannot make the photo"
rm -f "$folder/photo.ppm"

main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
# The main window fills the screen, its caption above the screen's edge:
# the product window's tree and list lie at the top of the screen, and its
# pages along the bottom edge of the main window, given as in a main window
# of the designed height (573) and following its bottom edge.
down=$(($(xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p') - 573))
atb() { at "$1" "$2" $(($3 + down)); }
at "$main" 73 96; xdotool click 1               # 导航: 产品管理
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
away
wait_for "the product window laid out and idle" settled "$main"
atb "$main" 93 334; xdotool click 1             # 图片资料
at "$main" 210 128; xdotool click 1             # P002 (no picture)
away
wait_for "idle program" quiet

# 1. The photo's row, and 修改 at once.
at "$main" 210 110; xdotool click 1             # P001 (the photo)
at "$main" 380 41; xdotool click 1              # 修改
wait_for "the product dialog after 修改 clicked with the photo's row" shown "^产品资料$"
away
wait_for "idle program" quiet
xdotool key alt+F4
wait_for "the product dialog to close" gone "^产品资料$"
away
wait_for "idle program" quiet
for pause in 0.05 0.1 0.15 0.2 0.3; do
  at "$main" 210 128; xdotool click 1           # P002 (no picture)
  away
  wait_for "idle program" quiet
  at "$main" 210 110; xdotool click 1           # P001 (the photo)
  sleep "$pause"
  at "$main" 380 41; xdotool click 1            # 修改
  wait_for "the product dialog after 修改 clicked $pause s after the photo's row" shown "^产品资料$"
  away
  wait_for "idle program" quiet
  xdotool key alt+F4
  wait_for "the product dialog to close" gone "^产品资料$"
  away
  wait_for "idle program" quiet
done

# 2. A cost line of P002, and a click on the class 鞋帽 at once.
at "$main" 210 128; xdotool click 1             # P002
atb "$main" 150 334; xdotool click 1            # 成本
atb "$main" 24 366; xdotool click 1             # 添加
atb "$main" 80 417; xdotool click 1             # the item cell
away
wait_for "idle program" quiet
atb "$main" 131 417; xdotool click 1            # its list
away
wait_for "idle program" quiet
windows=$(shown_count)
atb "$main" 45 449; xdotool click 1             # 材料费
xdotool key Tab
xdotool type 40
at "$main" 48 86; xdotool click 1               # the class 鞋帽
away
wait_for "idle program" quiet
line=$(sql "select p.P_NO || '|' || c.COS_ID || '|' || cast(c.PC_Cost as real) || '|' || cast(p.P_Cost as real) from ProductCosts c join Products p on p.P_ID = c.P_ID")
[ "$line" = "P002|2|40.0|40.0" ] || fail "the cost line stored is '$line', not P002's 材料费 40 with its cost"
[ "$(sql "select count(*) from Products")" = 2 ] || fail "a product was started in the class clicked"
# (On a bare display the item list leaves the screen a moment after the
# program rests; a box that came up instead keeps the count.)
fewer_shown() { [ "$(shown_count)" -lt "$1" ]; }
wait_for "the item list to leave the screen, with no box after the class was clicked" fewer_shown "$windows"
echo "the photo's row and 修改 open the dialog, and a cost line typed before a class is clicked is stored"
exit 0
