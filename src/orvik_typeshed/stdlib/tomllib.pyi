# The interpreter's `tomllib`: `loads` and `load` (no `parse_float`); the decode error carries
# only a message.

from _typeshed import SupportsRead
from typing import Any

class TOMLDecodeError(ValueError):
    def __init__(self, msg: str = ..., /) -> None: ...

def load(fp: SupportsRead[bytes], /) -> dict[str, Any]: ...
def loads(s: str, /) -> dict[str, Any]: ...
