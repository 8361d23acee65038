# A long loop with no print at all: the poll finds nothing pending.
total = 0
for i in range(5_000_000):
    total += i % 7
total
