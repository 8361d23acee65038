# make_cases.py seed 1, program 1
def show(*values):
    print(*values)


def attempt(f):
    try:
        return f()
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def items(d):
    return list(d.items())



d = {}
e = {}
s = set()
t = set()
e['k2'] = 80
show('views', sorted(map(repr, e.keys() & [5])), sorted(map(repr, e.keys() | ['k10'])), sorted(map(repr, e.keys() - ['k5'])), sorted(map(repr, e.keys() ^ ['k10', 'k1', 8, 'k10'])))
show('items view', sorted(map(repr, d.items() & [(10, 11)])), d.keys().isdisjoint([]))
show('fromkeys', items(dict.fromkeys([7, 10, 11.0, 7], 27)), items(dict.fromkeys(['k10'])))
show(3, items(e))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show(4, items(e))
s ^= {1, 4}
show('len', len(t), bool(t), sorted(t.copy()))
show(6, sorted(t))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
d = d | {}
show(8, items(d))
s.add(12)
show(9, sorted(s))
d[10] = 28
t.update([12, 11, 1, 1])
show('in', 9 in e, 9 in e.keys(), 21 in e.values(), (9, 21) in e.items())
s |= {4, 0, 10, 15, 9}
t.add(1)
e.update({'k7': 16})
show(15, items(e))
show('popitem', attempt(lambda: d.popitem()))
d = d.copy()
show('get', e.get(4), e.get(4, -1))
show('iter', list(e), list(e.values()))
show('pop!', attempt(lambda: e.pop(1)))
show('getitem', attempt(lambda: d[2]))
show('keys op', sorted(t | {3: 0}.keys()), sorted({3: 0}.keys() & t))
show(22, sorted(t))
d['k7'] = 31
show('pop', e.pop(4, None))
show(24, items(e))
d[7] = 23
show(25, items(d))
show('pop', d.pop('k1', None))
e |= {'k2': 15, 'k5': 14, 'k2': 18}
show('methods', sorted(s.union([0, 11])), sorted(s.intersection([2, 13, 7])), sorted(s.difference([])), sorted(s.symmetric_difference([13, 8, 7, 11, 7])))
show(28, sorted(s))
show('items view', sorted(map(repr, e.items() & [(4, 95)])), e.keys().isdisjoint(['k7', 'k5', 5]))
show('keys op', sorted(t | {2: 0}.keys()), sorted({2: 0}.keys() & t))
s.clear()
show('len', len(d), len(d.keys()), len(d.values()), bool(d))
show(32, items(d))
t -= {8, 12, 13, 11, 9}
show(33, sorted(t))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
t.update([7, 15, 7])
show(35, sorted(t))
show('fromkeys', items(dict.fromkeys(['k6', 'k6', 9, 'k7'], 80)), items(dict.fromkeys([0])))
e = e.copy()
t.add(11)
show('get', d.get('k10'), d.get('k10', -1))
t -= {13}
e = e.copy()
show('views', sorted(map(repr, e.keys() & [7, 'k6', 9, 'k6'])), sorted(map(repr, e.keys() | [9, 'k5', 11])), sorted(map(repr, e.keys() - [6, 8, 'k5'])), sorted(map(repr, e.keys() ^ ['k2', 'k4'])))
show(42, items(e))
show('in', 8 in e, 8 in e.keys(), 42 in e.values(), (8, 42) in e.items())
d.update({'k2': 76, 5: 12, 7: 66}, x=38)
show(44, items(d))
e = e.copy()
t ^= {3, 15, 9}
show(46, sorted(t))
d.update({2: 64}, x=20)
show(47, items(d))
e[0.0] = 54
e[2] = 89
show(49, items(e))
e['k10'] = 51
e.update({7: 94})
show(51, items(e))
t.discard(9)
s.add(3)
show('in', 5 in s, 5 in frozenset(s))
d = d | {'k7': 12, 'k8': 49}
show('in', 5 in s, 5 in frozenset(s))
show(56, sorted(s))
show('len', len(s), bool(s), sorted(s.copy()))
show('get', e.get(8), e.get(8, -1))
show(58, items(e))
t.update(s)
s |= {6, 0, 7, 4, 7}
show(60, sorted(s))
show('or', items({11: 50, 2: 25, 0: 92} | e))
show(61, items(e))
show('keys op', sorted(s | {4: 0}.keys()), sorted({4: 0}.keys() & s))
show(62, sorted(s))
e.update([('k8', 53), (9, 54)])
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show(64, sorted(t))
s.discard(14)
show('keys op', sorted(t | {14: 0}.keys()), sorted({14: 0}.keys() & t))
s -= {12, 12, 11}
t ^= {1}
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show(69, sorted(t))
show('remove', attempt(lambda: t.remove(9)))
d |= {}
e[1] = 52
t = s ^ frozenset({0, 4, 1, 6})
show(73, sorted(s))
show('fromkeys', items(dict.fromkeys([3, 'k3'], 79)), items(dict.fromkeys([6])))
show(74, items(e))
d = d.copy()
show(75, items(d))
show('get', e.get('k11'), e.get('k11', -1))
show('remove', attempt(lambda: s.remove(13)))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
t ^= {10}
e[8] = 14
show(80, items(e))
show('methods', sorted(s.union([4, 13])), sorted(s.intersection([1, 10, 3, 15, 5])), sorted(s.difference([12, 14])), sorted(s.symmetric_difference([])))
show('in', 0 in s, 0 in frozenset(s))
show('pop', e.pop(1, None))
t = s | {8, 10, 15, 9}
show(84, sorted(s))
show('get', e.get(0), e.get(0, -1))
show('in', 'k2' in d, 'k2' in d.keys(), 59 in d.values(), ('k2', 59) in d.items())
show('views', sorted(map(repr, e.keys() & ['k0', 9, 'k11'])), sorted(map(repr, e.keys() | [2.0, 8, 'k1'])), sorted(map(repr, e.keys() - [0, 1])), sorted(map(repr, e.keys() ^ ['k0'])))
show(87, items(e))
s.update(t)
show(88, sorted(s))
t.add(13)
s &= {9}
show(90, sorted(s))
show('fromkeys', items(dict.fromkeys([], 52)), items(dict.fromkeys([6, 9.0, 'k6'])))
show(91, items(d))
show('tests', s.issubset([15, 12, 10, 5]), s.issuperset([3, 8, 3, 8]), s.isdisjoint([3, 8, 15, 2, 6]))
show('dict()', items(dict(e, extra=9)), items(dict(**{'a': 9}, b=1)))
show('keys op', sorted(s | {8: 0}.keys()), sorted({8: 0}.keys() & s))
show(94, sorted(s))
t |= {10}
show('dict()', items(dict(e, extra=50)), items(dict(**{'a': 50}, b=1)))
show(96, items(e))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show('len', len(t), bool(t), sorted(t.copy()))
e.update({10: 35}, x=8)
show('pop!', attempt(lambda: e.pop('k9')))
s.discard(2)
show('len', len(s), bool(s), sorted(s.copy()))
show('fromkeys', items(dict.fromkeys([], 40)), items(dict.fromkeys([2.0, 'k6', 5])))
show('frozen', sorted(frozenset(t) | s), type(frozenset(t) & s).__name__, frozenset(t) == t, {frozenset(t): 1}.get(frozenset(t)))
show(104, sorted(t))
t = s | {6, 14, 4, 0}
show(105, sorted(s))
s |= {8, 12}
show(106, sorted(s))
t.discard(14)
show(107, sorted(t))
show('or', items({} | e))
show('pop', e.pop(0, None))
show('tests', s.issubset([11]), s.issuperset([3, 0, 4, 9]), s.isdisjoint([2, 13, 0, 2, 8]))
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
show('frozen', sorted(frozenset(t) | s), type(frozenset(t) & s).__name__, frozenset(t) == t, {frozenset(t): 1}.get(frozenset(t)))
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
show(113, sorted(t))
s |= {2, 2, 6, 9}
show('tests', s.issubset([4, 7, 4, 6, 14]), s.issuperset([6, 4, 10, 0]), s.isdisjoint([3, 13, 6]))
show(115, sorted(s))
s -= {8, 11, 4, 8, 1}
show('or', items({9.0: 84} | e))
show(117, items(e))
s -= {5, 10, 9, 5}
show('pop!', attempt(lambda: e.pop(2)))
show('len', len(t), bool(t), sorted(t.copy()))
show('tests', s.issubset([10, 1, 0, 6, 14]), s.issuperset([1, 3, 14, 14]), s.isdisjoint([8, 11, 3, 15]))
show('setdefault', d.setdefault('k8', 44))
show(122, items(d))
show('eq', d == {}, d == dict(d), d.keys() == set(d), d.items() == set(d.items()))
d[11] = 12
e[6] = 98
show(125, items(e))
show('or', items({'k5': 92, 7: 93, 10: 42} | d))
show('dict()', items(dict(e, extra=42)), items(dict(**{'a': 42}, b=1)))
show(127, items(e))
e = e | {9.0: 92, 'k4': 61, 0: 40}
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show(129, sorted(t))
show('relations', s <= t, s < t, s >= t, s > t, s == t, s != t)
show('views', sorted(map(repr, e.keys() & [])), sorted(map(repr, e.keys() | [6])), sorted(map(repr, e.keys() - [])), sorted(map(repr, e.keys() ^ [3.0, 6, 8])))
show(131, items(e))
show('tests', s.issubset([7]), s.issuperset([2, 8, 4, 8, 3]), s.isdisjoint([11, 9, 0, 10, 13]))
show('keys op', sorted(t | {8: 0}.keys()), sorted({8: 0}.keys() & t))
t &= {14, 6, 0, 6}
show(134, sorted(t))
t.update([1, 5, 12])
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show('views', sorted(map(repr, d.keys() & [8, 5, 5])), sorted(map(repr, d.keys() | [9, 'k10', 3, 6.0])), sorted(map(repr, d.keys() - [7, 1])), sorted(map(repr, d.keys() ^ [4.0])))
show(137, items(d))
show('pop', e.pop(4, None))
show(138, items(e))
show('methods', sorted(t.union([])), sorted(t.intersection([2, 14, 4, 2])), sorted(t.difference([4, 6])), sorted(t.symmetric_difference([6])))
show(139, sorted(t))
e[10] = 66
t = s | {9, 10}
e.update([(2.0, 66), (7, 67)])
show(142, items(e))
t.update(s)
show(143, sorted(t))
t = s | {3, 6, 1, 6}
show(144, sorted(s))
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
show('or', items({'k10': 82, 11: 55} | e))
show('dict()', items(dict(d, extra=5)), items(dict(**{'a': 5}, b=1)))
s.update(t)
show('or', items({} | d))
t.update(s)
show(150, sorted(t))
show('views', sorted(map(repr, d.keys() & [8, 5.0, 'k9'])), sorted(map(repr, d.keys() | [8, 8, 7])), sorted(map(repr, d.keys() - ['k1', 10])), sorted(map(repr, d.keys() ^ ['k1', 10, 'k7'])))
show('iter', list(e), list(e.values()))
show('dict()', items(dict(d, extra=81)), items(dict(**{'a': 81}, b=1)))
t.update([14, 1])
show('methods', sorted(t.union([14])), sorted(t.intersection([6])), sorted(t.difference([4])), sorted(t.symmetric_difference([1])))
t.update(s)
d[0] = 69
show('relations', s <= t, s < t, s >= t, s > t, s == t, s != t)
show(158, sorted(s))
e = e | {}
show(159, items(e))
show('in', 6 in t, 6 in frozenset(t))
show('pop!', attempt(lambda: e.pop('k5')))
show(161, items(e))
t |= set()
t.add(8)
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show(164, sorted(t))
d[8] = 35
show(165, items(d))
e |= {'k6': 40}
t.add(12)
d = d | {10.0: 59}
show('views', sorted(map(repr, e.keys() & ['k4', 4, 6, 4])), sorted(map(repr, e.keys() | [6, 'k2'])), sorted(map(repr, e.keys() - ['k5', 'k10', 'k2', 11])), sorted(map(repr, e.keys() ^ [])))
d[3] = 66
show('items view', sorted(map(repr, d.items() & [(4, 33)])), d.keys().isdisjoint([3, 'k7', 3, 6]))
show('fromkeys', items(dict.fromkeys([7, 'k10', 4], 29)), items(dict.fromkeys([])))
show('remove', attempt(lambda: s.remove(14)))
d[1] = 66
d['k10'] = 13
show(175, items(d))
e.update([(3, 13), (10, 14)])
t |= set()
show('dict()', items(dict(e, extra=49)), items(dict(**{'a': 49}, b=1)))
show(178, items(e))
show('fromkeys', items(dict.fromkeys([], 44)), items(dict.fromkeys([])))
s = t | {10}
show('tests', t.issubset([8]), t.issuperset([]), t.isdisjoint([11, 5]))
show('tests', s.issubset([]), s.issuperset([7]), s.isdisjoint([]))
show('get', e.get(1), e.get(1, -1))
show(183, items(e))
show('fromkeys', items(dict.fromkeys([1, 5, 'k1'], 94)), items(dict.fromkeys([])))
show('items view', sorted(map(repr, d.items() & [(7, 10)])), d.keys().isdisjoint([0, 5, 4.0]))
d.update({5: 55}, x=59)
show(186, items(d))
s &= {14, 8}
show('setdefault', d.setdefault(4, 88))
d.update({}, x=29)
show('tests', s.issubset([14, 0, 8]), s.issuperset([10, 9, 11]), s.isdisjoint([]))
show('pop!', attempt(lambda: d.pop(10)))
s.discard(15)
e['k2'] = 45
t -= {3, 7}
d.update({}, x=8)
show('keys op', sorted(s | {4: 0}.keys()), sorted({4: 0}.keys() & s))
e = e.copy()
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show('pop', e.pop('k11', None))
t.add(7)
d[2.0] = 68
e = e | {10: 40, 3: 90}
show(202, items(e))
e[11] = 93
t -= {5, 15, 15, 10, 0}
t -= {8, 2, 2, 3, 0}
e |= {}
t -= {0, 1}
d['k0'] = 43
show('remove', attempt(lambda: t.remove(1)))
show(209, sorted(t))
s.discard(12)
show(210, sorted(s))
show('relations', s <= t, s < t, s >= t, s > t, s == t, s != t)
s.update([9])
show('views', sorted(map(repr, d.keys() & [4, 'k11', 'k6', 'k0'])), sorted(map(repr, d.keys() | ['k2', 'k3'])), sorted(map(repr, d.keys() - ['k10', 9.0, 9])), sorted(map(repr, d.keys() ^ [10, 3])))
show(213, items(d))
show('fromkeys', items(dict.fromkeys(['k11', 'k9', 9, 10], 58)), items(dict.fromkeys([])))
e['k0'] = 93
show(215, items(e))
show('pop!', attempt(lambda: e.pop('k1')))
show('ops', sorted(s | t), sorted(s & t), sorted(s - t), sorted(s ^ t))
show(217, sorted(s))
show('popitem', attempt(lambda: e.popitem()))
t &= {14, 9, 4, 12}
t |= set()
show(220, sorted(t))
s &= {15, 7}
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show('views', sorted(map(repr, d.keys() & ['k4', 9.0, 'k3'])), sorted(map(repr, d.keys() | [])), sorted(map(repr, d.keys() - [7, 11, 7])), sorted(map(repr, d.keys() ^ [8, 8, 0.0])))
show(223, items(d))
show('dict()', items(dict(e, extra=62)), items(dict(**{'a': 62}, b=1)))
s.update(t)
show('setdefault', d.setdefault(3, 19))
show(226, items(d))
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
d.update([(0.0, 77), (5, 78)])
show('tests', t.issubset([13]), t.issuperset([10, 6]), t.isdisjoint([2, 9, 6, 9, 14]))
show(229, sorted(t))
show('items view', sorted(map(repr, e.items() & [(0, 40)])), e.keys().isdisjoint([2, 'k8', 0]))
show(230, items(e))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
show('getitem', attempt(lambda: d[11.0]))
show('dict()', items(dict(e, extra=51)), items(dict(**{'a': 51}, b=1)))
e.update({}, x=89)
show('ops', sorted(s | t), sorted(s & t), sorted(s - t), sorted(s ^ t))
show(235, sorted(s))
e.update([(3, 52), (3, 53)])
t.update(s)
show(237, sorted(t))
show('views', sorted(map(repr, d.keys() & [2, 'k11', 6])), sorted(map(repr, d.keys() | [6, 'k2'])), sorted(map(repr, d.keys() - [7])), sorted(map(repr, d.keys() ^ [2.0])))
t |= {13, 15, 0, 15}
show('in', 5 in e, 5 in e.keys(), 87 in e.values(), (5, 87) in e.items())
show('ops', sorted(s | t), sorted(s & t), sorted(s - t), sorted(s ^ t))
s.add(7)
e.update({1.0: 69, 'k5': 49})
d = d | {}
e[10] = 52
show(245, items(e))
show('pop!', attempt(lambda: e.pop('k5')))
show('setdefault', e.setdefault(10, 48))
show('keys op', sorted(t | {4: 0}.keys()), sorted({4: 0}.keys() & t))
t.add(7)
show(249, sorted(t))
show('popitem', attempt(lambda: e.popitem()))
show('or', items({} | d))
s = t ^ frozenset({13, 6, 8, 4, 13})
show(252, sorted(t))
show('views', sorted(map(repr, d.keys() & [2])), sorted(map(repr, d.keys() | ['k1', 9, 'k4', 7.0])), sorted(map(repr, d.keys() - ['k10', 'k2', 10])), sorted(map(repr, d.keys() ^ [10])))
d.update([(7, 20), ('k7', 21)])
show('pop!', attempt(lambda: d.pop(8)))
show('keys op', sorted(s | {11: 0}.keys()), sorted({11: 0}.keys() & s))
e['k9'] = 56
show(257, items(e))
t = s ^ frozenset(set())
s = t ^ frozenset({4})
show('getitem', attempt(lambda: e[9]))
s.update(t)
e.update({})
s = t ^ frozenset({13, 14, 2, 13, 5})
s.add(0)
show('tests', t.issubset([8]), t.issuperset([0, 9, 7]), t.isdisjoint([15, 2]))
d |= {}
show(266, items(d))
show('get', e.get(1.0), e.get(1.0, -1))
show(267, items(e))
show('setdefault', e.setdefault(4, 46))
show(268, items(e))
t ^= set()
t &= {0, 0}
show('methods', sorted(s.union([2, 10, 11, 11, 1])), sorted(s.intersection([13, 5, 11, 6, 10])), sorted(s.difference([])), sorted(s.symmetric_difference([1, 5, 4, 15])))
show(271, sorted(s))
s ^= {12, 2}
show('tests', t.issubset([4, 4, 9, 9, 0]), t.issuperset([13]), t.isdisjoint([4, 0, 9, 14, 2]))
show(273, sorted(t))
show('tests', t.issubset([0, 2, 0, 7, 8]), t.issuperset([15, 15]), t.isdisjoint([]))
s -= set()
show('views', sorted(map(repr, e.keys() & ['k11'])), sorted(map(repr, e.keys() | [1.0, 'k9', 'k11'])), sorted(map(repr, e.keys() - [])), sorted(map(repr, e.keys() ^ [])))
show('pop!', attempt(lambda: d.pop(10)))
d.update({10: 45})
show('tests', s.issubset([10, 12]), s.issuperset([5, 7, 15, 12]), s.isdisjoint([]))
e |= {0: 29}
show(280, items(e))
show('methods', sorted(s.union([])), sorted(s.intersection([12, 1, 13, 1])), sorted(s.difference([14, 9, 11, 15, 9])), sorted(s.symmetric_difference([])))
d.update({2.0: 80}, x=82)
show(282, items(d))
t = s ^ frozenset({13, 10, 10, 7, 2})
d.update([('k3', 64), ('k11', 65)])
s.discard(14)
show('get', d.get('k4'), d.get('k4', -1))
show('in', 3 in e, 3 in e.keys(), 58 in e.values(), (3, 58) in e.items())
show(287, items(e))
show('pop', d.pop(2, None))
show('in', 11 in d, 11 in d.keys(), 6 in d.values(), (11, 6) in d.items())
t = s ^ frozenset(set())
t.add(6)
show('iter', list(d), list(d.values()))
show('in', 9 in e, 9 in e.keys(), 70 in e.values(), (9, 70) in e.items())
show(293, items(e))
show('remove', attempt(lambda: t.remove(2)))
e = e | {}
show(295, items(e))
show('pop', d.pop(7, None))
show(296, items(d))
show('relations', s <= t, s < t, s >= t, s > t, s == t, s != t)
show('dict()', items(dict(e, extra=41)), items(dict(**{'a': 41}, b=1)))
s -= {11, 0, 4}
show('end', items(d), items(e), sorted(s), sorted(t))
