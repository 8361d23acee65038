# Containers nested deeply: every way of turning one into text gives the same text; the same
# shapes a few levels deep print. (Past the recursion limit this interpreter writes the mark of
# the container at the limit where CPython raises RecursionError: see differences.txt.)
def nest(depth, wrap):
    x = 0
    for _ in range(depth):
        x = wrap(x)
    return x


shapes = [
    ("list", lambda x: [x]),
    ("tuple", lambda x: (x,)),
    ("dict", lambda x: {1: x}),
    ("list in dict", lambda x: {"k": [x]}),
]
texts = [
    ("str", str),
    ("repr", repr),
    ("f-string", lambda v: f"{v}"),
    ("f-string !r", lambda v: f"{v!r}"),
    ("format", format),
    ("str.format", lambda v: "{}".format(v)),
    ("join", lambda v: "".join([str(v)])),
    ("print", print),
]
for name, wrap in shapes:
    shallow = nest(3, wrap)
    print(name, str(shallow), repr(shallow), f"{shallow}")
    deep = nest(200, wrap)
    shown = repr(deep)
    for how, text in texts:
        if how == "print":
            text(deep)
        else:
            print(name, how, len(text(deep)), text(deep) == shown)
# The machine is sound afterwards: a fresh nesting prints in full.
print(nest(4, lambda x: [x, {1: x}]))
