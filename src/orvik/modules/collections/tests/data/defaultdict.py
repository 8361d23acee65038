from collections import defaultdict

def attempt(f):
    try:
        return f()
    except Exception as e:
        return f'{type(e).__name__}: {e}'

d = defaultdict(list)
d['a'].append(1)
first = d['a']
d['a'].append(2)
print(d, d['a'] is first, d.default_factory is list)
print(defaultdict(), defaultdict(None), defaultdict(list, a=1), defaultdict(int, {'x': 1}, y=2))
print(defaultdict(list, [('k', [1])]), defaultdict(dict, default_factory=3))
print(attempt(lambda: defaultdict(1)), attempt(lambda: defaultdict('x', a=1)))
n = defaultdict()
print(attempt(lambda: n['x']), len(n))
d = defaultdict(int)
print(d.__missing__('k'), d)
print(attempt(lambda: d.__missing__()), attempt(lambda: d.__missing__(1, 2)))
def boom():
    raise ValueError('no default')
e = defaultdict(boom)
print(attempt(lambda: e['q']), 'q' in e)
print(attempt(lambda: {}['missing']))
counts = defaultdict(int)
for w in 'the cat the hat the end'.split():
    counts[w] += 1
print(counts, dict(counts))
d = defaultdict(lambda: 'dflt')
print(d['z'], d.get('y'), dict(d))
d.default_factory = None
print(attempt(lambda: d['w']), d.default_factory)
print(defaultdict.fromkeys('ab'), defaultdict.fromkeys('ab').default_factory)
print(type(defaultdict(int)).__name__, isinstance(defaultdict(int), dict))
print(defaultdict(int, a=1) == {'a': 1}, defaultdict(list, a=[1]).copy())
nested = defaultdict(lambda: defaultdict(int))
nested['a']['b'] += 1
print(dict(nested['a']))
