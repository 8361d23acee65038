# csv.writer.writerows of 100,000 rows of five fields (ints, plain strs, strs that need quotes)
# into an object whose write keeps the lines; prints the line count and their total length.
import csv


class Sink:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)
        return len(text)


rows = [[i, f"name {i}", f"quoted, {i}", i * 7 % 1000, f'say "{i}"'] for i in range(100000)]
sink = Sink()
csv.writer(sink).writerows(rows)
print(len(sink.parts), sum(len(p) for p in sink.parts))
