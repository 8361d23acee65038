# csv.reader over 100,000 lines of five fields (two of them quoted, one with a doubled quote),
# the lines made first; prints the row count, a checksum of the field lengths, and the time of
# the reading loop alone (perf_counter around it).
import csv
import time

lines = [f'{i},name {i},"quoted, {i}",{i * 7 % 1000},"say ""{i}"""\r\n' for i in range(100000)]
start = time.perf_counter()
total = 0
rows = 0
for row in csv.reader(lines):
    rows += 1
    total += len(row[2]) + len(row[4])
elapsed = time.perf_counter() - start
print(rows, total)
print(f"csv part: {elapsed * 1000:.1f} ms")
