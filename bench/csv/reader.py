# csv.reader over 100,000 lines of five fields (two of them quoted, one with a doubled quote),
# the lines made first; prints the row count and a checksum of the field lengths.
import csv

lines = [f'{i},name {i},"quoted, {i}",{i * 7 % 1000},"say ""{i}"""\r\n' for i in range(100000)]
total = 0
rows = 0
for row in csv.reader(lines):
    rows += 1
    total += len(row[2]) + len(row[4])
print(rows, total)
