# Class patterns reading attributes of builtin values: a present attribute is matched against
# its sub-pattern, a missing one is no match.
def kind(v):
    match v:
        case int(real=0):
            return "zero int"
        case int(real=r, imag=0) if r > 100:
            return f"big int {r}"
        case complex(real=0.0, imag=i):
            return f"imaginary {i}"
        case complex(real=r, imag=i):
            return f"complex {r} {i}"
        case float(real=r, nope=_):
            return "never"
        case range(start=s, stop=e, step=1):
            return f"range {s}..{e}"
        case _:
            return "other"


for v in [0, 7, 250, 2j, 1 + 3j, 1.5, range(2, 5), range(0, 10, 2), "s", None]:
    print(repr(v), "->", kind(v))
