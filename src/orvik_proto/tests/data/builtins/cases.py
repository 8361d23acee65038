"""The checks of the builtin table, the value-access layer, native iteration, the text builtins and
print, run end to end: each case is (program, what it prints, the exception that escapes as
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
}

# Cases that check the traceback as well: (program, the file name of the innermost frame).
TRACEBACKS = {
    "eval code is in <string>": ("eval('1 / 0')", "<string>"),
    "exec code is in <string>": ("exec('x = 1\\ny = x / 0')", "<string>"),
}
