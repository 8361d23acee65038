# deque.insert at every position of small deques, straight and rotated, against list.insert; and
# a long run of insert(0, x), which moves no items.
from collections import deque
import random
random.seed(5)
for n in range(0, 12):
    for p in range(-n - 2, n + 3):
        d = deque(range(n)); l = list(range(n))
        d.insert(p, 'x'); l.insert(p, 'x')
        assert list(d) == l, (n, p, d, l)
        d.rotate(1); l = l[-1:] + l[:-1]
        d.insert(p, 'y'); l.insert(p, 'y')
        assert list(d) == l, (n, p, d, l)
d = deque(maxlen=None)
for i in range(20000): d.insert(0, i)
print(d[0], d[-1], len(d))
