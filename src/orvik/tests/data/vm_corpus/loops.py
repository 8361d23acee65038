total = 0
for i in range(10):
    if i % 2:
        continue
    if i > 6:
        break
    total += i
print(total)
n = 0
while n < 5:
    n += 1
else:
    print("while else", n)
for c in "hi":
    print(c)
for k in {"x": 1, "y": 2}:
    print(k)
for i in []:
    print("never")
else:
    print("empty for else")
for i, c in enumerate("ab"):
    print(i, c)
for x in 5:
    pass
