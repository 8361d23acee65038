import random

random.seed(12345)
total = 0.0
for _ in range(200000):
    total += random.random()
for _ in range(50000):
    total += random.randrange(1000) + random.randint(1, 6)
for _ in range(20000):
    total += random.gauss() + random.expovariate(1.5)
data = list(range(1000))
for _ in range(200):
    random.shuffle(data)
    total += sum(random.sample(data, 50))
total += len(random.choices(data, k=100000))
print(total)
