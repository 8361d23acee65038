import datetime
dt = datetime.datetime(2024, 11, 3, 1, 30, 15, 250, fold=1)
t = datetime.time(23, 59, fold=1)
x = ext(1)
# A datetime shows no fold here (its repr leaves it out): its fold is in the snapshot's bytes.
print(dt, dt == datetime.datetime(2024, 11, 3, 1, 30, 15, 250))
print(repr(t), t == datetime.time(23, 59))
x
