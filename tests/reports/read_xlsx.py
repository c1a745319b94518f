#!/usr/bin/env python3
"""Prints the first sheet of an XLSX workbook as JSON, read by openpyxl:
its sheet names, every cell's value and type, and the header row's style."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    rows.append([{"v": cell.value, "t": cell.data_type} for cell in row])
header = []
for cell in sheet[1] if sheet.max_row >= 1 else []:
    fill = cell.fill.fgColor.rgb if cell.fill is not None and cell.fill.fill_type else None
    header.append({"bold": bool(cell.font.b), "align": cell.alignment.horizontal, "fill": fill})
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "header": header}, default=str))
