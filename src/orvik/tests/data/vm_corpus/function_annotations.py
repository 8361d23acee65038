# golden: CPython 3.14
def plain(x: int, y: "str" = 1, *args: float, z: list = [], **kw: dict) -> None:
    pass


def bare(a, b=2):
    pass


def evaluated(n: len("abc") * 2, m: [int, str], o: (int, None)) -> {1: 2}:
    pass


class Box:

    def method(self, v: int, w: "Box") -> "Box":
        return self


def outer():
    def inner(q: int, r=5) -> str:
        pass
    return inner


seen = []


def counted() -> seen.append(1):
    pass


print(plain.__annotations__)
print(bare.__annotations__, (lambda a: a).__annotations__)
print(evaluated.__annotations__)
print(Box.method.__annotations__, Box().method(1, 2) is not None)
print(outer().__annotations__)
print(len(seen))
print(counted.__annotations__, len(seen))
print(type(plain.__annotations__).__name__, plain.__annotations__ == plain.__annotations__)
