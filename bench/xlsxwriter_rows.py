#!/usr/bin/env python3
"""The anchor of the workbook pair: WorkbookBench.cpp's rows written as an .xlsx
workbook with XlsxWriter (Debian's python3-xlsxwriter) in its usual mode (the
cells kept until the workbook is closed, texts in the shared string table):
a number, an order number, a customer and a product name, a quantity, a
price, an amount and a date shown as yyyy-mm-dd, for each row. The rows are
made before the clock starts, as on our side. Prints the seconds the writing
took, its processor seconds, the process's peak resident memory in kilobytes
and the peak before the writing began.

  xlsxwriter_rows.py ROWS OUTPUT.xlsx
"""
import resource
import sys
import time

import xlsxwriter

CUSTOMERS = ['上海贸易公司', '北京文具店', '广州办公用品', '深圳科技', '杭州商行', '南京书店', '成都批发部']
PRODUCTS = ['钢笔', '铅笔', '墨水', '笔记本', '文件夹', '胶水', '剪刀', '尺子', 'Notebook A4', '订书机', '橡皮']


def rows(n):
    out = []
    for i in range(n):
        qty = 1 + i % 13
        price = (i % 500) / 4.0
        out.append((i + 1, 'XS%08d' % (i + 1), CUSTOMERS[i % len(CUSTOMERS)], PRODUCTS[i % len(PRODUCTS)],
                    qty, price, qty * price, 45000 + i % 3650))
    return out


def main():
    n, output = int(sys.argv[1]), sys.argv[2]
    data = rows(n)
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    started = time.perf_counter()
    started_cpu = time.process_time()
    wb = xlsxwriter.Workbook(output)
    ws = wb.add_worksheet('Sheet1')
    date = wb.add_format({'num_format': 'yyyy-mm-dd'})
    for r, (no, order, customer, product, qty, price, amount, day) in enumerate(data):
        ws.write_number(r, 0, no)
        ws.write_string(r, 1, order)
        ws.write_string(r, 2, customer)
        ws.write_string(r, 3, product)
        ws.write_number(r, 4, qty)
        ws.write_number(r, 5, price)
        ws.write_number(r, 6, amount)
        ws.write_number(r, 7, day, date)
    wb.close()
    seconds = time.perf_counter() - started
    cpu = time.process_time() - started_cpu
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f'{seconds:.6f} {cpu:.6f} {peak} {base}')


main()
