# The interpreter's `copy`: shallow and deep copies (no `replace`, no `Error`).

from typing import Any, TypeVar

_T = TypeVar("_T")

def deepcopy(x: _T, memo: dict[int, Any] | None = None, _nil: Any = []) -> _T: ...
def copy(x: _T) -> _T: ...
