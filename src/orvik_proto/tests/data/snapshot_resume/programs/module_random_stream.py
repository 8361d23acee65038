import random
r = random.Random(42)
print(r.random(), r.randint(1, 100), r.gauss(0, 1))
x = ext(1)
print(r.random(), r.choice('abcdef'), r.gauss(0, 1))
print(random.Random(7).random())
x
