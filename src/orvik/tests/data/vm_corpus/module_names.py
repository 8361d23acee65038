# The names every module has without defining them, read at module level and from a function.
print(__name__, __doc__, __spec__, __package__, __debug__)
print(type(__file__).__name__, __file__.startswith("/"))
print(__annotations__, type(__annotations__).__name__, len(__annotations__))


def inside():
    return __name__, __doc__, __spec__, __package__, __debug__, __annotations__, __file__ == FILE


FILE = __file__
print(inside())
print([__name__ for _ in range(2)], (lambda: __debug__)())
