# Writes a note as a tool writes one into a memo or a text column: Chinese
# and Latin words in one paragraph, of a megabyte of UTF-8 (or BYTES), and
# "（完）" at its end.
#   python3 long_note.py FILE [BYTES]
import sys

words = ["订单", "Order ", "客户名称", "delivery ", "数量与单价，", "备注内容。", "ABC-123 ", "付款方式 "]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 20
out, n, i = [], 0, 0
while n < size:
    w = words[i % len(words)]
    out.append(w)
    n += len(w.encode())
    i += 1
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("".join(out) + "（完）")
