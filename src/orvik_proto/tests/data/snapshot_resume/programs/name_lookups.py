def scaled(x):
    return [w * x for w in WEIGHTS]


print(GREETING, LIMIT)
print(scaled(2))
total = 0
for i in range(LIMIT):
    total += host_add(i, LIMIT)
print("total", total)
try:
    print(NOT_DEFINED_ANYWHERE)
except NameError as e:
    print("NameError", e)
GREETING + "!"
