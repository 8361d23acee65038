# csv.writer.writerows of 100,000 rows of five fields (ints, plain strs, strs that need quotes)
# into an object whose write keeps the lines, the rows made first; prints the line count, their
# total length, and the time of the writerows call alone (perf_counter around it).
import csv
import time


class Sink:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)
        return len(text)


rows = [[i, f"name {i}", f"quoted, {i}", i * 7 % 1000, f'say "{i}"'] for i in range(100000)]
sink = Sink()
start = time.perf_counter()
csv.writer(sink).writerows(rows)
elapsed = time.perf_counter() - start
print(len(sink.parts), sum(len(p) for p in sink.parts))
print(f"csv part: {elapsed * 1000:.1f} ms")
