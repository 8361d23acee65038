# Containers nested past the recursion limit: every way of turning one into text raises
# RecursionError (none hands back a text cut short); the same shapes a few levels deep print.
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
    deep = nest(5000, wrap)
    for how, text in texts:
        try:
            text(deep)
            print(name, how, "gave a text")
        except RecursionError as exc:
            print(name, how, "RecursionError:", exc)
# The machine is sound afterwards: a fresh nesting prints in full.
print(nest(4, lambda x: [x, {1: x}]))
