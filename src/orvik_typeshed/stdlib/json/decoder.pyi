# The decode error of `json`. Exists for type checking only: the interpreter's `json` has no
# `decoder` submodule.

class JSONDecodeError(ValueError):
    msg: str
    doc: str
    pos: int
    lineno: int
    colno: int
    def __init__(self, msg: str, doc: str, pos: int) -> None: ...
