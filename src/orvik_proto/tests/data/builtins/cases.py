"""The checks of the builtin table, the value-access layer, native iteration, the text builtins,
print, class creation, the attribute, isinstance and eval builtins, run end to end: each case is (program, what it prints, the exception that escapes as
"Type: message" or None). The texts are the interpreter's own (where CPython 3.14 says the same,
it is noted)."""

CASES = {
    # print: the separator, the terminator and the stream are checked before anything is written.
    "print with no arguments writes the newline": ("print()", "\n", None),
    "an empty separator": ("print(1, 2, sep='')", "12\n", None),
    "a file other than the two streams writes nothing": (
        "print('x', file=5)", "",
        "TypeError: print() 'file' argument must be sys.stdout or sys.stderr, not int"),
    "a bad separator is refused with one argument too": (
        "print('x', sep=1)", "", "TypeError: sep must be None or a string, not int"),
    "a str() that fails stops after the separator before it": (
        "class B:\n    def __str__(self):\n        raise ValueError('no')\nprint('a', B(), 'c')", "a ",
        "ValueError: no"),
    "standard error is a stream of its own": ("import sys\nprint('e', file=sys.stderr)", "e\n", None),
    # The dispatcher's shapes count positional arguments only.
    "a keyword counts as no argument": ("abs(x=1)", "", "TypeError: abs() takes exactly one argument (0 given)"),
    "two positional arguments to len": ("len(1, 2)", "", "TypeError: len() takes exactly one argument (2 given)"),
    "a refused call frees its arguments": (
        "for i in range(4000):\n    try:\n        len([0] * 2000, 2)\n    except TypeError:\n        pass\nprint('done')",
        "done\n", None),
    # Text builtins.
    "bin of a negative number": ("print(bin(-5))", "-0b101\n", None),
    "hex of the most negative 64-bit int": ("print(hex(-9223372036854775808))", "-0x8000000000000000\n", None),
    "chr refuses surrogates": ("chr(0xD800)", "", "ValueError: chr() arg not in range(0x110000)"),
    "ord counts characters": ("ord('éé')", "", "TypeError: ord() expected a character, but string of length 2 found"),
    "ord takes str only": ("ord(b'a')", "", "TypeError: ord() expected string of length 1, but bytes found"),
    # A slice of a range whose bounds or step pass 64 bits (CPython makes a range of big ints).
    "a range slice past 64 bits": (
        "range(0, 2**63 - 1, 2**62)[2:]", "", "OverflowError: Python int too large to convert to C ssize_t"),
    "a range slice step past 64 bits": (
        "range(0, 10, 2**62)[::4]", "", "OverflowError: Python int too large to convert to C ssize_t"),
    # The stop of a sliced range is the end of its selection (9, 6, 3 end at 0).
    "a range slice within 64 bits": ("print(range(0, 2**62, 2**61)[1:], range(10)[-1:2:-3])",
                                     "range(2305843009213693952, 4611686018427387904, 2305843009213693952) range(9, 0, -3)\n", None),
    "a range too long for len": (
        "len(range(-2**63, 2**63 - 1))", "", "OverflowError: Python int too large to convert to C ssize_t"),
    "format's spec must be a str": ("format(5, 3)", "", "TypeError: format() argument 2 must be str, not int"),
    # The value-access layer.
    "in on a value with no membership and no iteration": (
        "1 in 5", "", "TypeError: argument of type 'int' is not a container or iterable"),
    "in iterates an instance with __iter__ only": (
        "class It:\n    def __iter__(self):\n        return iter([1, 2])\nprint(2 in It(), 3 in It())", "True False\n", None),
    "a builtin type's missing attribute": ("int.x", "", "AttributeError: type object 'int' has no attribute 'x'"),
    "a builtin function has no attributes": (
        "len.x", "", "AttributeError: 'builtin_function_or_method' object has no attribute 'x'"),
    "next of a value that is no iterator": ("next(5)", "", "TypeError: 'int' object is not an iterator"),
    # Every builtin reaches a body of its own.
    "object and type methods": (
        "class A:\n    pass\nprint(type(object.__new__(A)).__name__, type.mro(bool), int.mro(), bool.__mro__)",
        "A [<class 'bool'>, <class 'int'>, <class 'object'>] [<class 'int'>, <class 'object'>] "
        "(<class 'bool'>, <class 'int'>, <class 'object'>)\n", None),
    # type() and class creation.
    "an inconsistent order": (
        "class A:\n    pass\nclass B(A):\n    pass\ntype('C', (A, B), {})", "",
        "TypeError: Cannot create a consistent method resolution order (MRO) for bases A, B"),
    "no builtin base but object": (
        "type('A', (int,), {})", "",
        "TypeError: Orvik does not support subclassing 'int': classes can only inherit from classes defined in Python and object"),
    "a namespace key that is no str": ("type('A', (), {1: 2})", "", "TypeError: non-string key (int) in the namespace of class 'A'"),
    "keywords without a hook": ("type('A', (), {}, x=1)", "", "TypeError: A.__init_subclass__() takes no keyword arguments"),
    "an __init_subclass__ written as a classmethod": (
        "class P:\n    @classmethod\n    def __init_subclass__(cls, **kw):\n        print(cls.__name__, kw)\n"
        "class Q(P, x=1):\n    pass\nR = type('R', (P,), {}, y=2)", "Q {'x': 1}\nR {'y': 2}\n", None),
    "object.__new__ with an argument the class does not take": (
        "class A:\n    pass\nobject.__new__(A, 1)", "", "TypeError: A() takes no arguments"),
    "type.mro counts the extra arguments": ("type.mro(int, 1)", "", "TypeError: int.mro() takes no arguments (1 given)"),
    "the orders of builtin types": (
        "print(type.mro(bool), bool.__mro__, IndexError.__mro__, int.__name__, type(int | str).__name__)",
        "[<class 'bool'>, <class 'int'>, <class 'object'>] (<class 'bool'>, <class 'int'>, <class 'object'>) "
        "(<class 'IndexError'>, <class 'LookupError'>, <class 'Exception'>, <class 'BaseException'>, <class 'object'>) "
        "int Union\n", None),
    # The attribute builtins.
    "an attribute name that is no str": ("getattr(5, 1)", "", "TypeError: attribute name must be string, not 'int'"),
    "setattr on an int": (
        "setattr(1, 'x', 2)", "", "AttributeError: 'int' object has no attribute 'x' and no __dict__ for setting new attributes"),
    "only an AttributeError becomes the default": (
        "def f(x: undefined_name):\n    pass\nprint(getattr(1, 'nope', 'default'))\ngetattr(f, '__annotations__', 'default')",
        "default\n", "NameError: name 'undefined_name' is not defined"),
    "an AttributeError raised by the code that computes an attribute": (
        "def f(x: (1).nope):\n    pass\nprint(getattr(f, '__annotations__', 'default'), hasattr(f, '__annotations__'))",
        "default False\n", None),
    "setattr writes through the kind's own assignment": (
        "class A:\n    pass\nsetattr(A, 'k', 1)\na = A()\nsetattr(a, 'v', 2)\nprint(A.k, a.k, a.v)\nsetattr([], 'x', 1)", "1 1 2\n",
        "AttributeError: 'list' object has no attribute 'x' and no __dict__ for setting new attributes"),
    # isinstance and issubclass.
    "nested tuples and unions": (
        "print(isinstance(1, ((((int,),),),)), isinstance(1, (str, int | None)), issubclass(1, ()))", "True True False\n", None),
    "a parameterized generic": ("isinstance([], list[int])", "", "TypeError: isinstance() argument 2 cannot be a parameterized generic"),
    "issubclass checks its class when a type is reached": (
        "issubclass(1, (int,))", "", "TypeError: issubclass() arg 1 must be a class"),
    "a tuple nested past the recursion limit, then the depth back": (
        "t = int\nfor i in range(5000):\n    t = (t,)\ntry:\n    isinstance(1, t)\nexcept RecursionError as e:\n    print(e)\n"
        "def down(n):\n    return 0 if n == 0 else down(n - 1)\nprint(down(900))",
        "maximum recursion depth exceeded\n0\n", None),
    # eval, exec and locals.
    "undecodable bytes name their line": (
        "eval(b'1\\n\\xff')", "",
        "SyntaxError: Non-UTF-8 code starting with '\\xff' on line 2, but no encoding declared; see "
        "https://peps.python.org/pep-0263/ for details (<string>, line 2)"),
    "a null byte in the source": ("exec('1\\x00')", "", "SyntaxError: source code string cannot contain null bytes"),
    "globals that are no dict": ("eval('1', [])", "", "TypeError: globals must be a real dict; try eval(expr, {}, mapping)"),
    "exec stores in its globals": ("g = {}\nexec('x = 5', g)\nprint(g['x'])", "5\n", None),
    "locals() inside exec with a locals dict": (
        "l = {}\nexec('r = locals()', {}, l)\nprint(l['r'] is l)", "True\n", None),
    # Forward references outside stringification take part in no operator.
    "a forward reference or-ed outside stringification": (
        "import annotationlib\nprint(annotationlib.ForwardRef('A') | None)", "ForwardRef('A') | None\n", None),
    # A format spec's grouping conflict.
    "two grouping options": ("format(1, ',_')", "", "ValueError: Cannot specify both ',' and '_'."),
}

# Cases that check the traceback as well: (program, the file name of the innermost frame).
TRACEBACKS = {
    "eval code is in <string>": ("eval('1 / 0')", "<string>"),
    "exec code is in <string>": ("exec('x = 1\\ny = x / 0')", "<string>"),
}
