#!/usr/bin/env python3
"""Checks every cell of a workbook written by WorkbookBench.cpp with openpyxl:
the values xlsxwriter_rows.py writes, row by row, and the date format. Prints
"ok ROWS" or the first wrong cells.

  xlsx_readback.py ROWS WORKBOOK.xlsx
"""
import sys

import openpyxl

CUSTOMERS = ['上海贸易公司', '北京文具店', '广州办公用品', '深圳科技', '杭州商行', '南京书店', '成都批发部']
PRODUCTS = ['钢笔', '铅笔', '墨水', '笔记本', '文件夹', '胶水', '剪刀', '尺子', 'Notebook A4', '订书机', '橡皮']
n, path = int(sys.argv[1]), sys.argv[2]
ws = openpyxl.load_workbook(path, read_only=True).worksheets[0]
wrong = []
count = 0
for i, row in enumerate(ws.iter_rows()):
    qty = 1 + i % 13
    price = (i % 500) / 4.0
    want = [i + 1, 'XS%08d' % (i + 1), CUSTOMERS[i % len(CUSTOMERS)], PRODUCTS[i % len(PRODUCTS)], qty, price,
            qty * price]
    got = [c.value for c in row]
    if got[:7] != want or len(got) != 8 or str(got[7])[:10] != str(openpyxl.utils.datetime.from_excel(45000 + i % 3650))[:10] \
            or row[7].number_format != 'yyyy-mm-dd':
        wrong.append(f'row {i + 1}: {got!r}')
        if len(wrong) > 5:
            break
    count += 1
if count != n and not wrong:
    wrong.append(f'{count} rows instead of {n}')
print('\n'.join(wrong) if wrong else f'ok {count}')
