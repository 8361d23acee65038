import random
import statistics

random.seed(7)
floats = [random.uniform(-1e6, 1e6) for _ in range(100000)]
ints = [random.randint(-10**9, 10**9) for _ in range(100000)]
result = []
for data in (floats, ints):
    result.append(statistics.mean(data))
    result.append(statistics.variance(data))
    result.append(statistics.pstdev(data))
    result.append(statistics.median(data))
    result.append(statistics.quantiles(data, n=10))
print(result[0], result[-1][0])
