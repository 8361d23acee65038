# The interpreter's `annotationlib`: the `Format` numbers, `ForwardRef` and `get_annotations`.

from collections.abc import Callable, Mapping
from typing import Any, ClassVar, Final, ForwardRef as ForwardRef

from typing_extensions import final

# The formats of `get_annotations`: 1 VALUE, 2 VALUE_WITH_FAKE_GLOBALS, 3 FORWARDREF, 4 STRING,
# the class attributes of a plain class.
class Format:
    VALUE: ClassVar[int]
    VALUE_WITH_FAKE_GLOBALS: ClassVar[int]
    FORWARDREF: ClassVar[int]
    STRING: ClassVar[int]

def get_annotations(
    obj: Any,
    *,
    globals: dict[str, object] | None = None,
    locals: Mapping[str, object] | None = None,
    eval_str: bool = False,
    format: int = 1,
) -> dict[str, Any]: ...
