# The interpreter's `json`: `dumps`, `dump`, `loads`, `load` and the decode error.

from _typeshed import SupportsRead, SupportsWrite
from collections.abc import Callable
from typing import Any

from .decoder import JSONDecodeError as JSONDecodeError

def dumps(
    obj: Any,
    *,
    indent: None | int | str = None,
    sort_keys: bool = False,
    ensure_ascii: bool = True,
    allow_nan: bool = True,
    separators: tuple[str, str] | list[str] | None = None,
    skipkeys: bool = False,
    default: Callable[[Any], Any] | None = None,
) -> str: ...
def dump(
    obj: Any,
    fp: SupportsWrite[str],
    *,
    indent: None | int | str = None,
    sort_keys: bool = False,
    ensure_ascii: bool = True,
    allow_nan: bool = True,
    separators: tuple[str, str] | list[str] | None = None,
    skipkeys: bool = False,
    default: Callable[[Any], Any] | None = None,
) -> None: ...
def loads(
    s: str | bytes,
    *,
    parse_float: Callable[[str], Any] | None = None,
    parse_int: Callable[[str], Any] | None = None,
) -> Any: ...
def load(fp: SupportsRead[str | bytes]) -> Any: ...
