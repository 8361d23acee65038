# os policy: host_random
# Random generators seeded from the host's entropy when first drawn from: the module's, two
# Random objects (one drawing with a keyword), and the module's again after seed().
import random

r = random.Random()
s = random.Random()
print("start", ext(1))
print(random.randint(1, 1000), r.random())
print(s.choices("abcdef", k=3), s.random())
random.seed()
print(random.random(), r.randrange(50))
random.randrange(1000)
