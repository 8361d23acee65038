# The decode error of `json`. Exists for type checking only: the interpreter's `json` has no
# `decoder` submodule.

class JSONDecodeError(ValueError):
    def __init__(self, msg: str, doc: str, pos: int, /) -> None: ...
