# The input of reader.py alone: the same 100,000 lines built, and a pass over them that touches
# each line as the reading loop's body touches each row; reader.py less this is the csv part.
lines = [f'{i},name {i},"quoted, {i}",{i * 7 % 1000},"say ""{i}"""\r\n' for i in range(100000)]
total = 0
rows = 0
for line in lines:
    rows += 1
    total += len(line) + len(line)
print(rows, total)
