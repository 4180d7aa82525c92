#!/usr/bin/env python3
"""Reads the workbooks written by office_tests with an independent reader
(openpyxl, and the package's XML for the picture anchors) and checks them."""
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

out = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


wb = openpyxl.load_workbook(f"{out}/cells.xlsx")
ws = wb.worksheets[0]
check(ws["A1"].value == "00123" and ws["A1"].number_format == "@", f"A1 text 00123 with @: {ws['A1'].value!r} {ws['A1'].number_format}")
check(ws["B1"].value == 123.45, f"B1 number: {ws['B1'].value!r}")
check(ws["C1"].value == "客户名称", f"C1 Chinese text: {ws['C1'].value!r}")
check(str(ws["D1"].value)[:10] == "2024-02-29" and ws["D1"].number_format == "yyyy-mm-dd", f"D1 date: {ws['D1'].value!r} {ws['D1'].number_format}")
check(str(ws["E1"].value) == "2024-02-29 12:00:00", f"E1 date and time: {ws['E1'].value!r}")
check(ws["F1"].value is True, f"F1 flag: {ws['F1'].value!r}")
check(ws["A2"].value == 'a<b & "c"', f"A2 escaped text: {ws['A2'].value!r}")
check(ws["C2"].value == "=B1*2", f"C2 formula: {ws['C2'].value!r}")

wb = openpyxl.load_workbook(f"{out}/quotation.xlsx")
ws = wb.worksheets[0]
check(ws["A1"].value == "报价单", "template title kept")
check(ws["B2"].value == "上海贸易公司" and ws["B2"].number_format == "@", "customer as text")
for i in range(3):
    r = 4 * i + 4
    check(ws.cell(r, 1).value == "编号" and ws.cell(r + 1, 1).value == "名称", f"block {i} labels")
    check(ws.cell(r, 2).value == f"P00{i + 1}" and ws.cell(r, 2).number_format == "@", f"block {i} number as text")
    check(ws.cell(r + 2, 6).value == 10.5 * (i + 1) and ws.cell(r + 2, 6).number_format == "0.00", f"block {i} price")
    check(ws.cell(r + 2, 8).value == f"=F{r + 2}*2", f"block {i} formula moved: {ws.cell(r + 2, 8).value!r}")
merged = sorted(str(m) for m in ws.merged_cells.ranges)
check(merged == ["G12:G14", "G4:G6", "G8:G10"], f"merged blocks: {merged}")
with zipfile.ZipFile(f"{out}/quotation.xlsx") as z:
    names = z.namelist()
    media = [n for n in names if n.startswith("xl/media/")]
    check(len(media) == 1 and z.read(media[0])[:4] == b"\x89PNG", f"one PNG picture: {media}")
    ns = {"xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"}
    drawing = ET.fromstring(z.read("xl/drawings/drawing1.xml"))
    anchors = drawing.findall("xdr:oneCellAnchor", ns)
    check(len(anchors) == 1, "one anchored picture")
    if anchors:
        a = anchors[0]
        col = int(a.find("xdr:from/xdr:col", ns).text)
        row = int(a.find("xdr:from/xdr:row", ns).text)
        ext = a.find("xdr:ext", ns)
        check((col, row) == (6, 7), f"picture at G8: {(col, row)}")
        check(int(a.find("xdr:from/xdr:colOff", ns).text) == 8 * 12700, "moved 8 points right")
        check(int(ext.get("cx")) == 110 * 12700 and int(ext.get("cy")) == 55 * 12700, "scaled to 110 wide")

ws = openpyxl.load_workbook(f"{out}/rows.xlsx", read_only=True).worksheets[0]
names = ["钢笔", "铅笔 & 墨水", "<文件夹>", " 前后空格 "]
count = 0
for r, row in enumerate(ws.iter_rows(min_row=1, max_row=20000, values_only=True), start=1):
    want = (r, f"XS{100000 + r}", names[r % 4], r * 0.25, r % 2 == 0)
    if row[:5] != want or str(row[5])[:10] != str(openpyxl.utils.datetime.from_excel(45000 + r % 400))[:10] \
            or ((row[6] if len(row) > 6 else None) == f"=A{r}*2") != (r % 1000 == 0):
        failures.append(f"rows.xlsx row {r}: {row!r}")
        break
    count += 1
check(count == 20000, f"rows.xlsx: {count} rows read")
# Parts written as they are made still carry their sizes in the ordinary
# headers: no large-archive (zip64) fields, which not every reader takes.
with zipfile.ZipFile(f"{out}/rows.xlsx") as z, open(f"{out}/rows.xlsx", "rb") as raw:
    for info in z.infolist():
        raw.seek(info.header_offset)
        head = raw.read(30)
        version, extra = int.from_bytes(head[4:6], "little"), int.from_bytes(head[28:30], "little")
        check(version <= 20 and extra == 0 and info.extract_version <= 20,
              f"rows.xlsx {info.filename}: version {version}, extra field {extra}")

# Every character of a text survives; bytes that were no UTF-8 are U+FFFD.
ws = openpyxl.load_workbook(f"{out}/texts.xlsx").worksheets[0]
for row, want in [(1, "第一行\r\n第二行"), (2, "a\rb\r"), (3, "\r"), (4, "tab\tline\nend"), (5, "  "),
                  (6, " \n "), (8, "_x000D_"), (10, "\ufffd(abc\ufffd")]:
    check(ws.cell(row, 1).value == want, f"texts.xlsx row {row}: {ws.cell(row, 1).value!r}")

# Literal "_xHHHH_" runs come back as written (the writer puts "_x005F_"
# before each; this reader leaves other escapes as they are).
ws = openpyxl.load_workbook(f"{out}/escapes.xlsx").worksheets[0]
for row, want in enumerate(["_x0041_", "_x0041__", "a_x0041__x0042_b", "__x00FF_", "_x0041_x", "_X0041_",
                            "_x004G_", "中_xD83D__xDE00_\U00020000", "_x00411_"], start=1):
    check(ws.cell(row, 1).value == want, f"escapes.xlsx row {row}: {ws.cell(row, 1).value!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("workbooks read back as written")
