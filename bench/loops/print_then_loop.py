# A line printed, then a long loop that prints nothing: the periodic check polls the print
# writer all through it, with the line pending for the first interval.
print("first")
total = 0
for i in range(5_000_000):
    total += i % 7
print("end", total)
