# The checker's own extension module, for type checking only: the interpreter has no such
# module. It declares the special forms that the checker recognises here, the protocol that
# every named tuple satisfies and the assertion that the checker evaluates statically.
from collections.abc import Iterable
from typing import Any, Protocol, _SpecialForm
from typing_extensions import LiteralString, Self, classmethod

# Special forms: a type that every truthy (falsy) value has; the complement, the
# intersection, the top and bottom materialisations of a type.
AlwaysTruthy: _SpecialForm
AlwaysFalsy: _SpecialForm
Not: _SpecialForm
Intersection: _SpecialForm
Top: _SpecialForm
Bottom: _SpecialForm

# What the checker knows of every named tuple's class.
class NamedTupleLike(Protocol):
    _fields: tuple[str, ...]
    _field_defaults: dict[str, Any]
    @classmethod
    def _make(cls, iterable: Iterable[Any]) -> Self: ...
    def _asdict(self) -> dict[str, Any]: ...
    def _replace(self, **kwargs: Any) -> Self: ...

# Reports `condition` when the checker cannot show it to be true.
def static_assert(condition: object, message: LiteralString | None = None) -> None: ...
