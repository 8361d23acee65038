# make_cases.py seed 1, program 0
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
show('fromkeys', items(dict.fromkeys([10, 'k6', 8], 97)), items(dict.fromkeys(['k7', 5, 'k3'])))
show(0, items(d))
show('popitem', attempt(lambda: e.popitem()))
show('in', 'k10' in e, 'k10' in e.keys(), 58 in e.values(), ('k10', 58) in e.items())
show(2, items(e))
e.update([(8, 87), ('k4', 88)])
show(3, items(e))
show('iter', list(e), list(e.values()))
show(4, items(e))
t.update(s)
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show(6, sorted(t))
show('keys op', sorted(s | {12: 0}.keys()), sorted({12: 0}.keys() & s))
show(7, sorted(s))
show('dict()', items(dict(d, extra=25)), items(dict(**{'a': 25}, b=1)))
show('tests', t.issubset([6, 7, 10, 8]), t.issuperset([]), t.isdisjoint([]))
show('in', 2 in d, 2 in d.keys(), 94 in d.values(), (2, 94) in d.items())
d[7] = 49
show('pop', e.pop(1.0, None))
show(12, items(e))
t &= {8, 15, 14}
e |= {3: 68, 6: 62, 1: 65}
show(14, items(e))
e = e.copy()
show(15, items(e))
show('dict()', items(dict(d, extra=53)), items(dict(**{'a': 53}, b=1)))
show(16, items(d))
show('fromkeys', items(dict.fromkeys([], 64)), items(dict.fromkeys([])))
show('in', 4 in s, 4 in frozenset(s))
show('tests', t.issubset([14, 1, 3]), t.issuperset([1, 0, 1]), t.isdisjoint([]))
show('fromkeys', items(dict.fromkeys([6, 5, 5, 11], 83)), items(dict.fromkeys([8, 'k5', 8, 'k10'])))
d.update([(2.0, 13), ('k8', 14)])
show('dict()', items(dict(e, extra=72)), items(dict(**{'a': 72}, b=1)))
show('len', len(s), bool(s), sorted(s.copy()))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
show(24, sorted(s))
show('pop', d.pop('k7', None))
show('or', items({} | d))
e |= {}
show(27, items(e))
show('eq', e == {}, e == dict(e), e.keys() == set(e), e.items() == set(e.items()))
show('items view', sorted(map(repr, e.items() & [(6, 72)])), e.keys().isdisjoint(['k7']))
show('items view', sorted(map(repr, e.items() & [(4, 42)])), e.keys().isdisjoint(['k10', 5, 1, 6]))
show('relations', s <= t, s < t, s >= t, s > t, s == t, s != t)
show(31, sorted(s))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
show(32, sorted(s))
e |= {'k4': 32, 4.0: 53}
show('methods', sorted(t.union([])), sorted(t.intersection([11, 6, 5])), sorted(t.difference([14])), sorted(t.symmetric_difference([])))
show(34, sorted(t))
show('items view', sorted(map(repr, d.items() & [(5, 94)])), d.keys().isdisjoint([6]))
d.update({'k3': 27})
e['k10'] = 1
e['k3'] = 26
d.update({})
show(39, items(d))
t.add(11)
show(40, sorted(t))
d |= {}
show('remove', attempt(lambda: s.remove(15)))
t.discard(3)
show(43, sorted(t))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
s.update(t)
show('popitem', attempt(lambda: e.popitem()))
show('fromkeys', items(dict.fromkeys([4, 4, 1, 'k8'], 13)), items(dict.fromkeys(['k4'])))
show(47, items(d))
show('or', items({'k2': 20, 8: 64, 11: 22} | d))
show(48, items(d))
show('in', 9 in t, 9 in frozenset(t))
e |= {'k6': 43, 7.0: 10}
show('pop!', attempt(lambda: d.pop('k11')))
s.add(2)
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
e |= {1: 35, 1: 54, 6: 85}
show('len', len(d), len(d.keys()), len(d.values()), bool(d))
show('views', sorted(map(repr, e.keys() & [9])), sorted(map(repr, e.keys() | [11, 1, 0])), sorted(map(repr, e.keys() - [8, 'k0'])), sorted(map(repr, e.keys() ^ ['k0', 4, 6, 4])))
show('pop!', attempt(lambda: d.pop(3.0)))
show('ops', sorted(t | s), sorted(t & s), sorted(t - s), sorted(t ^ s))
show('views', sorted(map(repr, e.keys() & [6, 2, 3.0, 'k2'])), sorted(map(repr, e.keys() | [6])), sorted(map(repr, e.keys() - ['k2', 7, 'k1'])), sorted(map(repr, e.keys() ^ ['k3'])))
t.discard(5)
s |= {1, 12, 6, 1, 9}
e.update([(11, 15), (11.0, 16)])
show(62, items(e))
show('or', items({0: 19, 'k7': 19} | d))
t = s | {7, 1}
show('frozen', sorted(frozenset(t) | s), type(frozenset(t) & s).__name__, frozenset(t) == t, {frozenset(t): 1}.get(frozenset(t)))
show('tests', t.issubset([6, 6, 0, 11, 7]), t.issuperset([13]), t.isdisjoint([13, 5, 7, 0]))
d = d.copy()
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
s = t ^ frozenset({2, 3, 10})
show('frozen', sorted(frozenset(t) | s), type(frozenset(t) & s).__name__, frozenset(t) == t, {frozenset(t): 1}.get(frozenset(t)))
e.update([(2.0, 65), (6, 66)])
e = e | {'k7': 10}
show(72, items(e))
show('eq', e == {}, e == dict(e), e.keys() == set(e), e.items() == set(e.items()))
d = d | {2: 95}
d = d | {'k10': 28, 9: 10, 3: 54}
s.add(8)
show(76, sorted(s))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show('get', e.get('k7'), e.get('k7', -1))
show('pop', d.pop(9.0, None))
show('in', 1 in s, 1 in frozenset(s))
s.add(7)
s |= {2, 5}
show('keys op', sorted(t | {14: 0}.keys()), sorted({14: 0}.keys() & t))
show(83, sorted(t))
show('in', 0 in d, 0 in d.keys(), 21 in d.values(), (0, 21) in d.items())
t &= {1, 12, 8, 10}
show('fromkeys', items(dict.fromkeys([1.0, 9, 5.0], 17)), items(dict.fromkeys(['k10', 'k5', 'k11', 4])))
show('eq', e == {}, e == dict(e), e.keys() == set(e), e.items() == set(e.items()))
show(87, items(e))
d = d.copy()
t = s | {14, 8, 14}
show('in', 4 in s, 4 in frozenset(s))
t.add(9)
show('fromkeys', items(dict.fromkeys([4, 6.0], 95)), items(dict.fromkeys(['k0', 'k3'])))
s.add(15)
d[4] = 38
show(94, items(d))
show('tests', t.issubset([9, 15, 8, 9, 3]), t.issuperset([14, 4, 8, 10, 9]), t.isdisjoint([10, 1, 9, 6]))
s |= {3, 2, 13}
show('setdefault', d.setdefault(11, 71))
show(97, items(d))
e = e | {3: 51, 5: 7}
show('get', d.get('k0'), d.get('k0', -1))
show(99, items(d))
t -= {15}
t |= set()
s = t ^ frozenset({10, 14, 8})
show(102, sorted(t))
e[1] = 32
show('getitem', attempt(lambda: d[2.0]))
e[3.0] = 89
show(105, items(e))
show('ops', sorted(s | t), sorted(s & t), sorted(s - t), sorted(s ^ t))
d[10] = 3
t.add(15)
show('in', 9 in d, 9 in d.keys(), 24 in d.values(), (9, 24) in d.items())
t.add(8)
show('getitem', attempt(lambda: e[7]))
show('methods', sorted(s.union([1, 3, 14, 8])), sorted(s.intersection([])), sorted(s.difference([10, 14, 4, 9])), sorted(s.symmetric_difference([1, 4, 9])))
d[2] = 35
show(113, items(d))
show('in', 'k1' in e, 'k1' in e.keys(), 57 in e.values(), ('k1', 57) in e.items())
d.update({}, x=93)
show('pop', d.pop('k7', None))
show('keys op', sorted(t | {7: 0}.keys()), sorted({7: 0}.keys() & t))
t.discard(13)
show(118, sorted(t))
show('len', len(d), len(d.keys()), len(d.values()), bool(d))
show('in', 14 in t, 14 in frozenset(t))
show(120, sorted(t))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
t.add(5)
t |= {5, 14, 2, 0}
s.update(t)
show('get', d.get(11), d.get(11, -1))
t.update([])
show('remove', attempt(lambda: t.remove(14)))
e.update([(10, 69), (11, 70)])
t = s ^ frozenset({9, 15})
s.add(5)
e['k7'] = 52
show('keys op', sorted(s | {14: 0}.keys()), sorted({14: 0}.keys() & s))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show(133, items(e))
d.update([(8, 50), ('k3', 51)])
s.add(2)
show(135, sorted(s))
show('views', sorted(map(repr, d.keys() & [])), sorted(map(repr, d.keys() | [])), sorted(map(repr, d.keys() - ['k0'])), sorted(map(repr, d.keys() ^ [])))
show(136, items(d))
show('fromkeys', items(dict.fromkeys([7, 10.0], 53)), items(dict.fromkeys([4])))
show(137, items(d))
show('pop', d.pop(10, None))
s ^= set()
show('items view', sorted(map(repr, d.items() & [(6.0, 38)])), d.keys().isdisjoint(['k2', 8, 8, 0]))
show(140, items(d))
d.update({}, x=86)
s.add(2)
show('views', sorted(map(repr, e.keys() & [10.0])), sorted(map(repr, e.keys() | [8, 4.0])), sorted(map(repr, e.keys() - [])), sorted(map(repr, e.keys() ^ ['k3', 'k11', 3])))
show(143, items(e))
e = e | {7: 2}
show('keys op', sorted(s | {7: 0}.keys()), sorted({7: 0}.keys() & s))
e[10.0] = 12
show(146, items(e))
show('or', items({9: 27, 11: 93} | d))
show(147, items(d))
show('keys op', sorted(t | {10: 0}.keys()), sorted({10: 0}.keys() & t))
show('getitem', attempt(lambda: e[4]))
e = e | {'k11': 89, 'k4': 35, 8: 48}
show(150, items(e))
e |= {}
t -= set()
d[2] = 40
show(153, items(d))
show('getitem', attempt(lambda: d['k4']))
show('fromkeys', items(dict.fromkeys([2, 0, 7, 11], 82)), items(dict.fromkeys([])))
show('len', len(s), bool(s), sorted(s.copy()))
d = d.copy()
show('views', sorted(map(repr, d.keys() & [8])), sorted(map(repr, d.keys() | [3, 7, 10, 'k4'])), sorted(map(repr, d.keys() - [5.0, 5, 10])), sorted(map(repr, d.keys() ^ ['k6', 'k4', 5.0, 'k2'])))
show('tests', s.issubset([15, 13]), s.issuperset([4, 6, 11]), s.isdisjoint([6, 12, 4, 10]))
show(159, sorted(s))
s.update(t)
e = e.copy()
show(161, items(e))
show('tests', s.issubset([]), s.issuperset([]), s.isdisjoint([13, 13]))
show('views', sorted(map(repr, d.keys() & [4])), sorted(map(repr, d.keys() | [])), sorted(map(repr, d.keys() - [10, 6, 'k3', 11])), sorted(map(repr, d.keys() ^ ['k10', 'k5', 11, 'k5'])))
e |= {2.0: 66}
show(164, items(e))
show('setdefault', e.setdefault(10.0, 5))
show('methods', sorted(s.union([7, 8])), sorted(s.intersection([14, 8, 6])), sorted(s.difference([5])), sorted(s.symmetric_difference([6, 7, 9, 2])))
d.update({5.0: 7})
show(167, items(d))
s -= {14, 10}
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
show('remove', attempt(lambda: t.remove(13)))
show(170, sorted(t))
e = e.copy()
e = e | {9: 96}
show('pop!', attempt(lambda: e.pop(4.0)))
show(173, items(e))
s.add(10)
show('remove', attempt(lambda: t.remove(15)))
show(175, sorted(t))
e.update({'k4': 71, 2: 21})
e[2] = 41
show('iter', list(e), list(e.values()))
show('dict()', items(dict(e, extra=42)), items(dict(**{'a': 42}, b=1)))
d.update({'k2': 19, 10.0: 72})
e = e.copy()
s |= {2}
e[11] = 79
show(183, items(e))
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
d.update([(1, 71), (5, 72)])
show(185, items(d))
s &= {8, 12, 1, 7}
show('in', 8 in s, 8 in frozenset(s))
show('or', items({11: 77} | e))
d[5.0] = 96
show(189, items(d))
show('pop', d.pop(1, None))
show(190, items(d))
show('in', 4 in s, 4 in frozenset(s))
show('or', items({11: 47} | e))
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
show(193, sorted(t))
t &= {10, 15, 0}
show(194, sorted(t))
show('eq', d == {'k10': 61}, d == dict(d), d.keys() == set(d), d.items() == set(d.items()))
s |= {2, 6, 12, 13, 9}
s &= {10, 13, 10, 1}
e |= {}
show('methods', sorted(t.union([9, 0])), sorted(t.intersection([15, 9, 11])), sorted(t.difference([15, 10, 2, 2])), sorted(t.symmetric_difference([5, 14, 13])))
t.discard(12)
show(200, sorted(t))
s = t | {13, 6, 6, 15, 0}
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
show(202, sorted(t))
e = e.copy()
s.update([13, 13, 4, 7])
s ^= set()
show(205, sorted(s))
show('keys op', sorted(t | {15: 0}.keys()), sorted({15: 0}.keys() & t))
s.update([11])
t.add(15)
show(208, sorted(t))
show('popitem', attempt(lambda: d.popitem()))
show(209, items(d))
e.update({1: 26}, x=59)
s.update(t)
show(211, sorted(s))
d[8.0] = 70
s |= {2, 12}
show('tests', t.issubset([1, 7, 1]), t.issuperset([5, 1, 7]), t.isdisjoint([]))
show('len', len(t), bool(t), sorted(t.copy()))
show('len', len(t), bool(t), sorted(t.copy()))
show(216, sorted(t))
d |= {}
show(217, items(d))
d.update([(8, 34), (8, 35)])
show(218, items(d))
show('setdefault', e.setdefault('k1', 96))
e['k6'] = 44
show(220, items(e))
e = e.copy()
e = e | {3: 72, 'k2': 83}
show(222, items(e))
e.update({7: 27})
d |= {'k5': 66}
show('eq', d == {0: 36, 1: 48}, d == dict(d), d.keys() == set(d), d.items() == set(d.items()))
d.update([(3, 9), ('k5', 10)])
d.update([('k4', 94), (9.0, 95)])
show('methods', sorted(s.union([8])), sorted(s.intersection([])), sorted(s.difference([10, 13, 4, 5, 15])), sorted(s.symmetric_difference([3, 15, 7, 5, 12])))
show('get', e.get(6), e.get(6, -1))
show('fromkeys', items(dict.fromkeys([1], 70)), items(dict.fromkeys(['k1', 11.0, 7, 'k5'])))
show(230, items(e))
s = t | {0, 12, 1, 14}
show(231, sorted(t))
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show('keys op', sorted(s | {7: 0}.keys()), sorted({7: 0}.keys() & s))
show('in', 2 in e, 2 in e.keys(), 85 in e.values(), (2, 85) in e.items())
t.add(6)
s = t ^ frozenset(set())
show('remove', attempt(lambda: s.remove(7)))
s.update([2, 8, 3, 5, 1])
show('keys op', sorted(t | {14: 0}.keys()), sorted({14: 0}.keys() & t))
e[0] = 80
show('iter', list(e), list(e.values()))
show('pop!', attempt(lambda: e.pop(1)))
show('popitem', attempt(lambda: d.popitem()))
s.discard(12)
show('fromkeys', items(dict.fromkeys(['k8', 10, 11], 59)), items(dict.fromkeys([11, 11, 11, 7])))
d = d | {'k5': 76, 8: 37}
show('len', len(e), len(e.keys()), len(e.values()), bool(e))
show('or', items({} | e))
t -= set()
show('frozen', sorted(frozenset(s) | t), type(frozenset(s) & t).__name__, frozenset(s) == s, {frozenset(s): 1}.get(frozenset(s)))
t.add(3)
show(251, sorted(t))
s = t ^ frozenset({12, 7, 0})
d[10] = 80
t ^= {5, 15, 0, 10, 3}
d = d.copy()
show(255, items(d))
show('ops', sorted(s | t), sorted(s & t), sorted(s - t), sorted(s ^ t))
show(256, sorted(s))
show('len', len(s), bool(s), sorted(s.copy()))
show('fromkeys', items(dict.fromkeys(['k7', 2, 'k9'], 99)), items(dict.fromkeys([0, 4, 'k0'])))
d['k11'] = 59
e |= {'k10': 89, 'k9': 67, 7: 56}
show('get', e.get(2), e.get(2, -1))
show('get', d.get('k8'), d.get('k8', -1))
show('frozen', sorted(frozenset(t) | s), type(frozenset(t) & s).__name__, frozenset(t) == t, {frozenset(t): 1}.get(frozenset(t)))
t.update([5, 8, 2])
s.discard(9)
show('in', 15 in s, 15 in frozenset(s))
t = s ^ frozenset({12})
show(267, sorted(s))
t = s | {14, 5, 14}
show(268, sorted(s))
e.clear()
show('remove', attempt(lambda: s.remove(3)))
s = t ^ frozenset({4, 14, 2, 15, 0})
s.update(t)
e[9] = 21
show(273, items(e))
s.add(11)
t.discard(8)
show('popitem', attempt(lambda: d.popitem()))
show('tests', s.issubset([5, 8, 7]), s.issuperset([10, 12]), s.isdisjoint([]))
show('methods', sorted(s.union([5, 5])), sorted(s.intersection([])), sorted(s.difference([])), sorted(s.symmetric_difference([])))
show(278, sorted(s))
show('in', 7 in t, 7 in frozenset(t))
show(279, sorted(t))
show('setdefault', d.setdefault(4, 3))
show(280, items(d))
t.update([])
s &= set()
s &= {11, 5, 4, 15, 8}
show('pop!', attempt(lambda: d.pop('k7')))
e['k3'] = 78
s &= {8}
show(286, sorted(s))
t.discard(2)
show('popitem', attempt(lambda: d.popitem()))
show('setdefault', e.setdefault(7, 63))
show(289, items(e))
show('methods', sorted(s.union([14])), sorted(s.intersection([10, 10, 6])), sorted(s.difference([8, 12, 2])), sorted(s.symmetric_difference([7])))
t.add(11)
show('fromkeys', items(dict.fromkeys([7, 0.0], 46)), items(dict.fromkeys(['k5'])))
s = t ^ frozenset({10, 15, 13})
show('pop!', attempt(lambda: e.pop(8)))
show(294, items(e))
e.update([(6, 38), (5, 39)])
show('frozen', sorted(frozenset(t) | s), type(frozenset(t) & s).__name__, frozenset(t) == t, {frozenset(t): 1}.get(frozenset(t)))
t -= {13, 14, 0}
show(297, sorted(t))
show('relations', t <= s, t < s, t >= s, t > s, t == s, t != s)
s.update([2, 3, 11])
show('end', items(d), items(e), sorted(s), sorted(t))
