# The classes and values every case of cases.txt may use (run before each case).
class C:
    pass
class D(C):
    pass
class WithLen:
    def __len__(self): return 3
class WithIndex:
    def __index__(self): return 5
class BadIndex:
    def __index__(self): return 'x'
class WithAbs:
    def __abs__(self): return 'abs!'
class WithRepr:
    def __repr__(self): return 'R!'
class BadRepr:
    def __repr__(self): raise ValueError('bad repr')
class WithStr:
    def __str__(self): return 's!'
class BadStr:
    def __str__(self): raise ValueError('bad str')
class WithRound:
    def __round__(self, *n): return ('round', n)
class WithIter:
    def __iter__(self): return iter([1, 2, 3])
class NoIter:
    __iter__ = None
class Countdown:
    def __init__(self, n): self.n = n
    def __iter__(self): return self
    def __next__(self):
        if self.n == 0: raise StopIteration
        self.n -= 1
        return self.n
class AlwaysEq:
    def __eq__(self, other): return True
class NeverEq:
    def __eq__(self, other): return False
class WithFormat:
    def __format__(self, spec): return 'F<' + spec + '>'
class WithHash:
    def __hash__(self): return 42
class WithCall:
    def __call__(self): return 'called'
class Slots:
    def __init__(self): self.a = 1
    def method(self): return 'm'
class GetAttr:
    def __getattr__(self, name): return 'got ' + name
class Refuse:
    def __setattr__(self, name, value): raise TypeError('refused ' + name)
class WithNew:
    def __new__(cls, *a): return object.__new__(cls)
class WithInit:
    def __init__(self, *a): pass
class Hook:
    def __init_subclass__(cls, **kw):
        cls.seen = sorted(kw.items())
class E1(Exception):
    pass
def fn_locals(a, b=2):
    c = 3
    return sorted(locals().items())
def fn_locals_snapshot():
    x = 1
    l = locals()
    x = 2
    return l
def fn_locals_fresh():
    return locals() is locals()
class HookCm:
    @classmethod
    def __init_subclass__(cls, **kw):
        cls.seen = ('cm', sorted(kw.items()))
class SubCm(HookCm, w=1):
    pass
class HookRaises:
    def __init_subclass__(cls, **kw):
        raise ValueError('hook refused ' + cls.__name__)
