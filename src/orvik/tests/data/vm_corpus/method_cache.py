# Method calls on instances, called again after every kind of change that decides which function
# a call finds: the function replaced on the class that holds it, a base class or the class
# itself gaining one that comes first in the class order, an instance attribute of the same name,
# the instance's class assigned, setattr on a class, and classes made again and again.
class Base:
    def greet(self):
        return "base greet"

    def name(self):
        return "base name"


class Mid(Base):
    pass


class Leaf(Mid):
    def name(self):
        return "leaf name"


def calls(obj, n):
    out = []
    for _ in range(n):
        out.append(obj.greet())
    return out


leaf = Leaf()
print(calls(leaf, 3), leaf.name())


def greet_again(self):
    return "base greet again"


Base.greet = greet_again
print(calls(leaf, 2))


def mid_greet(self):
    return "mid greet"


Mid.greet = mid_greet
print(calls(leaf, 2), calls(Mid(), 1), calls(Base(), 1))

Leaf.greet = lambda self: "leaf greet"
print(calls(leaf, 2), calls(Mid(), 1))

leaf.greet = lambda: "own greet"
print(calls(leaf, 2), calls(Leaf(), 1))

other = Leaf()
print(calls(other, 1), other.name())
other.__class__ = Mid
print(calls(other, 2), other.name())
other.__class__ = Base
print(calls(other, 1), other.name())

setattr(Base, "greet", lambda self: "set on Base")
print(calls(other, 1), calls(Mid(), 1), calls(Leaf(), 1))

# A method replaced by something that is not a function, and a function of another shape.
Leaf.name = "not callable"
try:
    print(leaf.name())
except TypeError as e:
    print("TypeError:", e)
Leaf.name = lambda self, suffix="!": "leaf name" + suffix
print(leaf.name(), leaf.name("?"))


# Classes made one after another (a freed class's place may be taken by the next one), each
# with a method of its own under the same name.
def first(self):
    return "first"


def second(self):
    return "second"


def fresh(method):
    class K:
        pass

    K.f = method
    k = K()
    return k.f() + "/" + k.f()


print([fresh(first if i % 2 == 0 else second) for i in range(6)])


# A method that changes its own class while it runs: the next call sees the new function.
class Self:
    def step(self):
        Self.step = lambda self: "replaced"
        return "original"


s = Self()
print(s.step(), s.step(), Self().step())
