# Qualified names of functions and classes defined inside functions and class bodies. Their
# reprs show the plain name here, unlike CPython's: typing_programs_test.cpp holds those.
def show(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(f"{type(e).__name__}: {e}")


def outer():
    class Local:
        def method(self):
            def deep():
                pass
            return deep
    def inner(x: Local):
        return lambda: 0
    return Local, inner


Local, inner = outer()
print(Local.__name__, Local.__qualname__)
print(inner.__name__, inner.__qualname__, inner(1).__qualname__)
print(Local.method.__qualname__, Local().method().__qualname__, Local().method.__qualname__)
print({k: v.__qualname__ for k, v in inner.__annotations__.items()})


class Top:
    def m(self):
        pass
    def make(self):
        class InMethod:
            pass
        return InMethod


print(Top.__qualname__, Top.m.__qualname__, Top().make().__qualname__)
print((lambda: 0).__qualname__, show.__qualname__, show.__name__)


def declares_global():
    global made_global
    def made_global():
        pass
    class Kept:
        pass
    return Kept


print(declares_global().__qualname__, made_global.__qualname__)


def annotated(x: int):
    pass


print(annotated.__annotate__.__qualname__)

# type() with a qualified name of its own, and one that is not a str.
T = type("T", (), {"__qualname__": "Outer.T"})
print(T.__name__, T.__qualname__)
show(lambda: type("U", (), {"__qualname__": 5}))


# A subclass does not inherit its base's qualified name.
def make_pair():
    class Base:
        pass
    class Derived(Base):
        pass
    return Base, Derived


B, D = make_pair()
print(B.__qualname__, D.__qualname__, [k.__qualname__ for k in D.__mro__])
print(show.__qualname__ == "show", type(Local()).__qualname__)
