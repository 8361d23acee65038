# golden: CPython 3.14
from annotationlib import ForwardRef, Format
import typing
print(typing.ForwardRef is ForwardRef)
r = ForwardRef(' int')
print(repr(r), r.__forward_arg__, r.__forward_module__, r.__owner__, r.__forward_is_argument__, r.__forward_is_class__)
# The text check: indented first lines, NUL characters and texts that do not compile.
for text in [' int', '\tint', 'int', '# c\nint', 'a\0b', 'x +', '  # only\nint', '\x0cint', '(\n  int)', '\n\n int']:
    for fmt in [1, 4]:
        try:
            print(repr(text), fmt, repr(ForwardRef(text).evaluate(format=fmt)))
        except Exception as e:
            print(repr(text), fmt, type(e).__name__, e)
try:
    ForwardRef(3)
except TypeError as e:
    print("TypeError", e)
print(repr(ForwardRef('x', module='m')), repr(ForwardRef('x', is_class=True)), ForwardRef('x', is_argument=False).__forward_is_argument__)
for f in [2, 1.0, 16.0, True, Format.STRING, 5]:
    try:
        print(f, ForwardRef('int').evaluate(format=f))
    except Exception as e:
        print(f, type(e).__name__, e)
print(ForwardRef('len').evaluate(globals={'len': 5}), ForwardRef('a + b').evaluate(globals={'a': 1}, locals={'b': 2}))
print(ForwardRef('[x, y]').evaluate(locals={'x': 1, 'y': 'two'}))
print(ForwardRef('undefined_name').evaluate(format=Format.STRING))
try:
    ForwardRef('int').evaluate(bad=1)
except TypeError as e:
    print("TypeError", e)
