# The interpreter's `bisect`.

from _typeshed import SupportsLenAndGetItem, SupportsRichComparisonT
from collections.abc import Callable, MutableSequence
from typing import TypeVar

from typing_extensions import overload

_T = TypeVar("_T")

@overload
def bisect_left(a: SupportsLenAndGetItem[SupportsRichComparisonT], x: SupportsRichComparisonT, lo: int = 0, hi: int | None = None, *, key: None = None) -> int: ...
@overload
def bisect_left(a: SupportsLenAndGetItem[_T], x: object, lo: int = 0, hi: int | None = None, *, key: Callable[[_T], object]) -> int: ...
@overload
def bisect_right(a: SupportsLenAndGetItem[SupportsRichComparisonT], x: SupportsRichComparisonT, lo: int = 0, hi: int | None = None, *, key: None = None) -> int: ...
@overload
def bisect_right(a: SupportsLenAndGetItem[_T], x: object, lo: int = 0, hi: int | None = None, *, key: Callable[[_T], object]) -> int: ...
@overload
def insort_left(a: MutableSequence[SupportsRichComparisonT], x: SupportsRichComparisonT, lo: int = 0, hi: int | None = None, *, key: None = None) -> None: ...
@overload
def insort_left(a: MutableSequence[_T], x: _T, lo: int = 0, hi: int | None = None, *, key: Callable[[_T], object]) -> None: ...
@overload
def insort_right(a: MutableSequence[SupportsRichComparisonT], x: SupportsRichComparisonT, lo: int = 0, hi: int | None = None, *, key: None = None) -> None: ...
@overload
def insort_right(a: MutableSequence[_T], x: _T, lo: int = 0, hi: int | None = None, *, key: Callable[[_T], object]) -> None: ...

bisect = bisect_right
insort = insort_right
