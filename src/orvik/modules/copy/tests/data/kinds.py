import copy
import functools
import random
import re
from collections import defaultdict

# Kinds both functions share: functions, classes, builtins, slices, numbers, patterns, caches.
def f():
    return 1
class C:
    pass
pattern = re.compile('a+')
match = pattern.match('aa')
cached = functools.lru_cache(maxsize=None)(f)
shared = [f, C, len, 3 + 4j, 2 ** 80, pattern, match, cached, range(5), 'text',
          b'bytes', None, Ellipsis]
print([copy.copy(x) is x for x in shared])
print([copy.deepcopy(x) is x for x in shared])
print(copy.deepcopy([f, C, pattern])[0] is f)

# functools.partial: a shallow copy shares the arguments, a deep copy copies them.
def g(*args, **kwargs):
    return args, kwargs
p = functools.partial(g, [1], k=[2])
q = copy.copy(p)
print(q is p, q.func is g, q.args[0] is p.args[0], q.keywords['k'] is p.keywords['k'], q())
r = copy.deepcopy(p)
print(r is p, r.func is g, r.args == p.args, r.args[0] is p.args[0], r.keywords['k'] is p.keywords['k'], r())
box = []
selfref = functools.partial(g, box)
box.append(selfref)
copied = copy.deepcopy(selfref)
print(copied.args[0][0] is copied, copied.args[0] is box)

# random.Random: both copies carry on the source's sequence.
gen = random.Random(7)
gen.random()
twin, deep_twin = copy.copy(gen), copy.deepcopy(gen)
print(twin is gen, [twin.random() for _ in range(3)] == [gen.random() for _ in range(3)])
gen2 = random.Random(7)
gen2.random()
print([deep_twin.random() for _ in range(2)] == [gen2.random() for _ in range(2)])

# A defaultdict whose deep-copied factory that is no longer callable.
class Factory:
    def __call__(self):
        return 0
    def __deepcopy__(self, memo):
        return 5
try:
    copy.deepcopy(defaultdict(Factory()))
except TypeError as e:
    print('TypeError:', e)
print(copy.copy(defaultdict(Factory())).default_factory.__class__.__name__)

# __deepcopy__ results are recorded in the memo; the memo is the caller's dict.
class Hooked:
    def __deepcopy__(self, memo):
        memo['seen'] = True
        return 'replacement'
memo = {}
h = Hooked()
print(copy.deepcopy([h, h], memo), memo['seen'], memo[id(h)])
