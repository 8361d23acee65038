# golden: CPython 3.14
from annotationlib import get_annotations, Format
from typing import Annotated

Later = int


def f(x: Annotated[int, 'meta'], y: 'Annotated[str, 1]', z: 'Later' = 0) -> list[Annotated[float, 'r']]:
    pass


class C:
    a: Annotated[int, 'x']
    b: 'Later'


def show(annotations):
    print(sorted((name, repr(value)) for name, value in annotations.items()))


# Annotations as they are: Annotated kept, strings left unevaluated unless eval_str.
show(get_annotations(f))
show(get_annotations(f, eval_str=True))
show(get_annotations(C))
show(get_annotations(C, eval_str=True))
show(get_annotations(f, format=Format.FORWARDREF))


def g(p: 'T'):
    pass


show(get_annotations(g, eval_str=True, globals={'T': bytes}))
show(get_annotations(g, eval_str=True, locals={'T': str}))
print(get_annotations(len), get_annotations(lambda: 0))
for call in [lambda: get_annotations(5), lambda: get_annotations(f, format=2), lambda: get_annotations(f, format=5),
             lambda: get_annotations(f, format=None), lambda: get_annotations(f, eval_str=True, format=Format.STRING),
             lambda: get_annotations(f, eval_str=True, format='x'), lambda: get_annotations(f, eval_str=1, format=1.0),
             lambda: get_annotations(f, format=True), lambda: get_annotations(f, format=False),
             lambda: get_annotations(), lambda: get_annotations(f, 1)]:
    try:
        result = call()
        show(result)
    except Exception as e:
        print(type(e).__name__, e)
