# Search that must stay linear: a needle that almost matches everywhere, forward and backward.
hay = "a" * 10**7
needle = "a" * 1000 + "b"
print(hay.find(needle), hay.rfind("b" + "a" * 1000), hay.count(needle), (needle in hay))
