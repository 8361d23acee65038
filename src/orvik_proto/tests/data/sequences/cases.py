"""The checks of the sequence kinds, run end to end: sum, zip, enumerate, map, filter, min, max,
sorted, the numeric builtins, next and iter, slices, ranges, deques, named tuples, bytes(), list
methods and slice assignment, tuple methods, copies, floor division and the list comparisons of
instances. Each case is (program, what it prints, the exception that escapes as "Type: message"
or None). The texts are the interpreter's own; where they differ from CPython 3.11's the case
says why."""

CASES = {
    # sum: compensated floats, the int total, the refused starts.
    "compensated float sum": ("print(sum([0.1] * 10) == 1.0, sum([1e100, 1.0, -1e100]))", "True 1.0\n", None),
    "a huge int in a float sum": ("sum([10**400], 0.0)", "", "OverflowError: int too large to convert to float"),
    "a str start": ("sum(['a'], '')", "", "TypeError: sum() can't sum strings [use ''.join(seq) instead]"),
    "a non-iterable before the start": ("sum(5, '')", "", "TypeError: 'int' object is not iterable"),
    "ints past 64 bits and bools": (
        "print(sum([2**62, 2**62, 2**62]), sum([True, True, 3]), sum(range(10**6)), sum([1, 2.5, 3]))",
        "13835058055282163712 5 499999500000 6.5\n", None),
    "an instance's __radd__ takes over an int total": (
        "class R:\n    def __radd__(self, other):\n        return ('r', other)\nprint(sum([1, 2, R()]))",
        "('r', 3)\n", None),
    # zip, enumerate, map, filter.
    "a strict zip with a longer third": (
        "zip([1], [2], [3, 4], strict=True)", "", "ValueError: zip() argument 3 is longer than arguments 1-2"),
    "enumerate's start alone": (
        "enumerate(start=1)", "", "TypeError: 'start' is an invalid keyword argument for enumerate()"),
    "enumerate past the 64-bit range": (
        "print(enumerate(['a', 'b'], 2**63 - 1))", "[(9223372036854775807, 'a'), (9223372036854775808, 'b')]\n", None),
    "map with a function only": ("map(str)", "", "TypeError: map() must have at least two arguments."),
    "a strict map with a shorter second": (
        "list(map(lambda a, b: a, [1, 2], [3], strict=True))", "",
        "ValueError: map() argument 2 is shorter than argument 1"),
    "filter with one argument": ("filter(None)", "", "TypeError: filter expected 2 arguments, got 1"),
    # min, max, sorted.
    "a default with several positionals": (
        "max(1, 2, default=0)", "", "TypeError: Cannot specify a default for max() with multiple positional arguments"),
    "a nan first stays the maximum": ("print(max([float('nan'), 1.0]))", "nan\n", None),
    "sorted's keywords bind as sort's": ("sorted([1], cmp=len)", "", "TypeError: sort() got an unexpected keyword argument 'cmp'"),
    # Numeric builtins.
    "round to even and to tens": ("print(round(2.5), round(25, -1), round(1.5, -400))", "2 20 0.0\n", None),
    "pow with a float modulus": (
        "pow(2, 3, 5.0)", "", "TypeError: pow() 3rd argument not allowed unless all arguments are integers"),
    "id of a large int": ("print(id(2**62))", "295147905179352825861\n", None),
    "divmod of an int and a str": ("divmod(1, 'a')", "", "TypeError: unsupported operand type(s) for divmod(): 'int' and 'str'"),
    # next and iter.
    "next with a default on an exhausted iterator": ("print(next(iter([]), 5))", "5\n", None),
    "iter with a sentinel needs a callable": ("iter(5, 3)", "", "TypeError: iter(v, w): v must be callable"),
    # Slices: the type, bounds clamped to 64 bits, steps past the 64-bit range.
    "a zero step fails where the slice is used": (
        "s = slice(1, 2, 0)\nprint(s)\n[1, 2][s]", "slice(1, 2, 0)\n", "ValueError: slice step cannot be zero"),
    "huge steps": (
        "print([0, 1, 2][::-10**30], [0, 1, 2][1::2**63 - 1], [0, 1, 2][::2**63], [0, 1, 2][-10**30:10**30])",
        "[2] [1] [0] [0, 1, 2]\n", None),
    "slice objects": (
        "s = slice(1, None, -2)\n"
        "print(s, s.start, s.stop, s.step, s.indices(10), slice(5), slice(None, 10).indices(5))\n"
        "print(slice(1, 2) == slice(1, 2, None), slice(1, None) == slice(1, 0), {slice(1, 2): 'k'}[slice(1, 2)])",
        "slice(1, None, -2) 1 None -2 (1, -1, -2) slice(None, 5, None) (0, 5, 1)\nTrue False k\n", None),
    "slice bounds are clamped when the slice is made": (
        "print(slice(10**30), slice(-10**30, True))",
        "slice(None, 9223372036854775807, None) slice(-9223372036854775808, 1, None)\n", None),
    "a slice bound that is no index (CPython 3.11 stores any object)": (
        "slice(1.5)", "", "TypeError: slice indices must be integers or None or have an __index__ method"),
    "slice argument counts": ("slice()", "", "TypeError: slice expected at least 1 argument, got 0"),
    "slice with keywords": ("slice(1, stop=2)", "", "TypeError: slice() takes no keyword arguments"),
    "indices of a negative length": ("slice(1).indices(-1)", "", "ValueError: length should not be negative"),
    # Ranges.
    "ranges equal by their values": ("print(range(0, 3, 2) == range(0, 4, 2), range(0) == range(5, 5))", "True True\n", None),
    "a sliced range keeps a normalised stop (CPython: range(1, 8, 3))": (
        "print(range(10)[1:8:3], range(10)[::-1], range(10)[5:2])", "range(1, 10, 3) range(9, -1, -1) range(5, 2)\n", None),
    "range membership of floats and bools": (
        "print(3.0 in range(0, 10, 3), 3.5 in range(0, 10, 3), True in range(2), 10**30 in range(10))",
        "True False True False\n", None),
    # Deques.
    "a repeated deque keeps its maxlen": ("from collections import deque\nprint(list(deque([1, 2, 3], 5) * 3))", "[2, 3, 1, 2, 3]\n", None),
    "a float maxlen": ("from collections import deque\ndeque([], 2.0)", "", "TypeError: an integer is required"),
    "a deque index past 64 bits": (
        "from collections import deque\ndeque([1])[2**70]", "", "IndexError: cannot fit 'int' into an index-sized integer"),
    "in-place repetition at maxlen": (
        "from collections import deque\nd = deque([1, 2, 3], maxlen=4)\nd *= 2\nprint(d)", "deque([3, 1, 2, 3], maxlen=4)\n", None),
    "changes that keep a running iterator valid (it goes on by position; CPython's follows the item)": (
        "from collections import deque\nd = deque([1, 2, 3])\nit = iter(d)\nprint(next(it))\n"
        "d.reverse()\nd[0] = 9\nprint(list(it))\ne = deque([1])\nj = iter(e)\ne.rotate(5)\nprint(list(j))",
        "1\n[2, 1]\n[1]\n", None),
    "a length change ends a running iterator": (
        "from collections import deque\nd = deque([1, 2])\nit = iter(d)\nnext(it)\nd.append(3)\nnext(it)", "",
        "RuntimeError: deque mutated during iteration"),
    "every deque method": (
        "from collections import deque\nd = deque([3, 1, 2], maxlen=6)\nd.append(4)\nd.appendleft(0)\nd.extend([5, 6])\n"
        "d.extendleft([7])\nprint(d, d.pop(), d.popleft(), d.count(1), d.index(2))\nd.insert(1, 8)\nd.remove(8)\n"
        "d.rotate(2)\nprint(d, d.copy(), len(d), d.maxlen, 2 in d)\nd.reverse()\nprint(d, list(reversed(d)))\n"
        "d.clear()\nprint(d, deque('ab') + deque('c'), deque([1]) == deque([1]), deque([1, 2]) < deque([1, 3]))",
        "deque([3, 1, 2, 4], maxlen=6) 5 7 1 2\ndeque([2, 4, 3, 1], maxlen=6) deque([2, 4, 3, 1], maxlen=6) 4 6 True\n"
        "deque([1, 3, 4, 2], maxlen=6) [2, 4, 3, 1]\ndeque([], maxlen=6) deque(['a', 'b', 'c']) True True\n", None),
    # Named tuples.
    "_make with too few items": (
        "from collections import namedtuple\nP = namedtuple('P', 'x y')\nP._make([1])", "",
        "TypeError: Expected 2 arguments, got 1"),
    "the class's doc and an ordering against a tuple": (
        "from collections import namedtuple\nP = namedtuple('P', 'x y')\nprint(P.__doc__, P(1, 2) < (1, 3), P(1, 2) == (1, 2))",
        "P(x, y) True True\n", None),
    "too many positionals with defaults": (
        "from collections import namedtuple\nP = namedtuple('P', 'x y', defaults=[0])\nP(1, 2, 3)", "",
        "TypeError: P.__new__() takes from 2 to 3 positional arguments but 4 were given"),
    "_replace of an unknown field (CPython 3.11: ValueError)": (
        "from collections import namedtuple\nP = namedtuple('P', 'x y')\nP(1, 2)._replace(z=3)", "",
        "TypeError: Got unexpected field names: ['z']"),
    "the named-tuple methods": (
        "from collections import namedtuple\nP = namedtuple('P', ['x', 'y'], defaults=[5])\np = P(1)\n"
        "print(p, p._asdict(), p._replace(y=2), P._fields, P._field_defaults, P._make((3, 4)), p.count(1), p.index(5))",
        "P(x=1, y=5) {'x': 1, 'y': 5} P(x=1, y=2) ('x', 'y') {'y': 5} P(x=3, y=4) 1 1\n", None),
    "a named-tuple class is callable where a callable is asked for": (
        "from collections import namedtuple\nfrom functools import partial, lru_cache\nP = namedtuple('P', 'x y')\n"
        "make = partial(P, 1)\ncached = lru_cache(P)\nprint(make(2), cached(3, 4), cached(3, 4) is cached(3, 4), "
        "list(map(P, [1], [2])), next(iter(partial(P, 0, 0), None)))",
        "P(x=1, y=2) P(x=3, y=4) True [P(x=1, y=2)] P(x=0, y=0)\n", None),
    # bytes().
    "bytes of an iterator with a value out of range": (
        "bytes(iter([256]))", "", "ValueError: bytes must be in range(0, 256)"),
    # Lists: a sort changed under it, slice assignment and deletion, +=, comparisons of
    # instances through their own methods, every index in every position through __index__.
    "a key that appends during sort": (
        "a = [2, 1]\ntry:\n    a.sort(key=lambda v: a.append(v) or v)\nexcept ValueError as e:\n    print(e)\nprint(a)",
        "list modified during sort\n[1, 2]\n", None),
    "slice assignment and deletion": (
        "a = list(range(10))\na[::3] = 'abcd'\na[1:3] = []\na[-1:] = (7, 8)\ndel a[::2]\nb = [1, 2, 3]\nb[:] = b\n"
        "b[1:1] = iter([9])\nprint(a, b)", "['b', 5, 7, 7] [1, 9, 2, 3]\n", None),
    "an extended slice of another size": (
        "a = [1, 2, 3]\na[::2] = [1]", "", "ValueError: attempt to assign sequence of size 1 to extended slice of size 2"),
    "a non-iterable to an extended slice": ("a = [1, 2, 3]\na[::2] = 5", "", "TypeError: must assign iterable to extended slice"),
    "+= extends a list with any iterable": (
        "a = [1]\nb = a\na += (2, 3)\na += 'xy'\na += range(2)\nprint(a, b is a)", "[1, 2, 3, 'x', 'y', 0, 1] True\n", None),
    "lists of instances compare through __eq__ and __lt__": (
        "class V:\n    def __init__(self, v):\n        self.v = v\n    def __eq__(self, o):\n        return self.v == o.v\n"
        "    def __lt__(self, o):\n        return self.v < o.v\n"
        "print([V(1), V(2)] == [V(1), V(2)], [V(1)] < [V(2)], (V(1), V(3)) > (V(1), V(2)), [V(1)] != [V(1)])",
        "True True True False\n", None),
    "__index__ in every index position": (
        "class I:\n    def __index__(self):\n        return 1\na = [1, 2, 3]\na[I()] = 9\nt = (4, 5)\n"
        "from collections import namedtuple, deque\nP = namedtuple('P', 'x y')\nd = deque([6, 7])\n"
        "a.insert(I(), 0)\nprint(a, t[True], t[I()], P(1, 2)[True], P(1, 2)[I()], d[I()], a.pop(I()), [0, 1, 2][I():])",
        "[1, 9, 3] 5 5 2 2 7 0 [1, 2]\n", None),
    "tuple methods": (
        "t = (1, 2, 1, 3)\nprint(t.count(1), t.index(1, 1), t.index(3, -2))\nt.index(1, None)", "2 2 3\n",
        "TypeError: slice indices must be integers or have an __index__ method"),
    # Copies.
    "a list that holds itself copies to one that holds its copy": (
        "import copy\na = [1]\na.append(a)\nb = copy.deepcopy(a)\nt = (1, 'x')\nprint(b[1] is b, b is a, copy.deepcopy(t) is t)",
        "True False True\n", None),
    "deques and named tuples copy": (
        "import copy\nfrom collections import deque, namedtuple\nP = namedtuple('P', 'x')\nd = deque([[1], P([2])], maxlen=3)\n"
        "e = copy.deepcopy(d)\nf = copy.copy(d)\nprint(e, e.maxlen, e[0] is d[0], e[1].x is d[1].x, f[0] is d[0])",
        "deque([[1], P(x=[2])], maxlen=3) 3 False False True\n", None),
    # Floor division.
    "floor division by kind": (
        "print(-2**63 // -1, 7 // -2, -7.5 // 2, True // 2, 2**70 // -3)",
        "9223372036854775808 -4 -4.0 0 -393530540239137101142\n", None),
}
