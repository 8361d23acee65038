import typing
from typing import ClassVar
from dataclasses import dataclass, field, MISSING, FrozenInstanceError

def attempt(f):
    try:
        return f()
    except Exception as e:
        return f'{type(e).__name__}: {e}'

# Field objects: what their attributes read.
@dataclass
class Item:
    z: str = field()
    x: int = 3
    y: list = field(default_factory=list)
    w: 'Item' = None

fs = Item.__dataclass_fields__
x, y, z, w = fs['x'], fs['y'], fs['z'], fs['w']
print(x.name, x.type is int, x.default, x.default_factory is MISSING, x.init, x.repr, x.hash, x.compare, x.kw_only)
print(y.name, y.default is MISSING, y.default_factory is list, z.default is MISSING, z.default_factory is MISSING)
print(w.name, w.type, w.default)
made = field(default=7)
print(made.default, made.default_factory is MISSING, type(made).__name__)
print(attempt(lambda: x.foo))

# Parameters.
@dataclass(frozen=True, eq=True)
class F:
    a: int
params = F.__dataclass_params__
print(params.frozen, params.eq, params.init, params.repr, params.order, params.unsafe_hash)
print(Item.__dataclass_params__.frozen, Item.__dataclass_params__.eq)

# Class variables are not fields, and their defaults are not checked.
@dataclass
class WithClassVars:
    a: int
    shared: ClassVar[list] = []
    bare: ClassVar = {}
    dotted: typing.ClassVar[int] = 5
    text: 'ClassVar[dict]' = {}
    b: int = 2
print(WithClassVars.__match_args__, WithClassVars(1), WithClassVars(1, 3), attempt(lambda: WithClassVars(1, 2, 3)))
print(WithClassVars.shared, WithClassVars.bare, WithClassVars.dotted, WithClassVars.text)

# Every decorated class of the method resolution order is compared for frozenness.
@dataclass(frozen=True)
class FA:
    a: int = 0
@dataclass
class NB:
    b: int = 0
def plain_over_mixed():
    @dataclass
    class Z(NB, FA):
        z: int = 0
print(attempt(plain_over_mixed))
class Between(FA):
    pass
def plain_over_undecorated():
    @dataclass
    class Z(Between):
        z: int = 0
print(attempt(plain_over_undecorated))

# The frozen __setattr__ and __delattr__ refuse every name, through the instance and the class.
fz = FA(1)
print(attempt(lambda: fz.__delattr__('a')), attempt(lambda: fz.__delattr__('nope')))
print(attempt(lambda: FA.__delattr__(fz, 'a')), attempt(lambda: FA.__setattr__(fz, 'a', 2)))
print(attempt(lambda: setattr(fz, 'a', 5)), fz.a, isinstance(FrozenInstanceError('m'), AttributeError))

# __post_init__ sees every field; it may set attributes of a frozen instance only through object.
@dataclass
class Span:
    lo: int
    hi: int = 10
    def __post_init__(self):
        self.width = self.hi - self.lo
print(Span(3).width, Span(1, 4).width, Span(1, 4))
@dataclass(frozen=True)
class FrozenPost:
    v: int
    def __post_init__(self):
        self.w = 1
print(attempt(lambda: FrozenPost(1)))
