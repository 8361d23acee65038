# The input of writer.py alone: the same 100,000 rows built, and the summing of the kept lines
# over a list of the same length; writer.py less this is the writerows call.
rows = [[i, f"name {i}", f"quoted, {i}", i * 7 % 1000, f'say "{i}"'] for i in range(100000)]
parts = [row[1] for row in rows]
print(len(parts), sum(len(p) for p in parts))
