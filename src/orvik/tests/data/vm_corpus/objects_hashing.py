# golden: CPython 3.14
class EqOnly:
    def __init__(self, k):
        self.k = k
    def __eq__(self, other):
        return isinstance(other, EqOnly) and self.k == other.k


class EqHash(EqOnly):
    def __hash__(self):
        return hash(self.k)


class Inherit(EqOnly):
    pass


class EqHashChild(EqHash):
    def __eq__(self, other):
        return False


class HashOnlyChild(EqHash):
    pass


class Plain:
    pass


class HashNone:
    __hash__ = None


class BigHash:
    def __hash__(self):
        return 2 ** 100


class TrueHash:
    def __hash__(self):
        return True


for cls in [EqOnly, Inherit, EqHashChild, HashNone]:
    for what in ['hash', 'dict', 'set', 'in-set']:
        try:
            if what == 'hash':
                hash(cls(1) if cls is not HashNone else cls())
            elif what == 'dict':
                {cls(1) if cls is not HashNone else cls(): 1}
            elif what == 'set':
                {cls(1) if cls is not HashNone else cls()}
            else:
                (cls(1) if cls is not HashNone else cls()) in {1, 2}
            print(cls.__name__, what, 'ok')
        except TypeError as e:
            print(cls.__name__, what, 'TypeError:', e)

d = {EqHash(1): 'one', EqHash(2): 'two'}
print(d[EqHash(1)], EqHash(2) in d, EqHash(3) in d, len({EqHash(1), EqHash(1), HashOnlyChild(1)}))
print(hash(EqHash(5)) == hash(5), hash(TrueHash()), hash(BigHash()) == hash(2 ** 100))
p, q = Plain(), Plain()
print(hash(p) == hash(p), p in {p}, q in {p}, len({p, q, p}))
print(EqOnly(1) == EqOnly(1), EqOnly(1) != EqOnly(2), EqOnly(1) in [EqOnly(0), EqOnly(1)])


class HR:
    def __hash__(self):
        raise TypeError('custom detail')


class HV:
    def __hash__(self):
        raise ValueError('value detail')


for f in [lambda: {HR(): 1}, lambda: {HR()}, lambda: hash(HR()), lambda: {[1]: 2}, lambda: {HV()}, lambda: HR() in {1: 2}]:
    try:
        f()
    except (TypeError, ValueError) as e:
        print(type(e).__name__ + ':', e)
