# Keywords and soft keywords of Python.

from collections.abc import Sequence
from typing import Final

def iskeyword(s: str) -> bool: ...
def issoftkeyword(s: str) -> bool: ...

kwlist: Final[Sequence[str]]
softkwlist: Final[Sequence[str]]
