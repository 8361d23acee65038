# The smallest program: print output reaches standard output as it streams.
print("Hello from the orvik worker!")
print(1 + 1)
print("two", "words", sep=", ")
