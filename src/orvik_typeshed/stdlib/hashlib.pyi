# The interpreter's `hashlib`, with its own digests: the constructors, `new`, `pbkdf2_hmac`, the
# BLAKE2 classes and the algorithm sets (no `file_digest`, no `scrypt`).

from _typeshed import ReadableBuffer
from collections.abc import Set as AbstractSet
from typing import Any

from typing_extensions import Self, final

class _Hash:
    @property
    def digest_size(self) -> int: ...
    @property
    def block_size(self) -> int: ...
    @property
    def name(self) -> str: ...
    def copy(self) -> Self: ...
    def digest(self) -> bytes: ...
    def hexdigest(self) -> str: ...
    def update(self, obj: ReadableBuffer, /) -> None: ...

class _VarLenHash(_Hash):
    def digest(self, length: int) -> bytes: ...  # type: ignore[override]
    def hexdigest(self, length: int) -> str: ...  # type: ignore[override]

@final
class blake2b(_Hash):
    MAX_DIGEST_SIZE: int
    MAX_KEY_SIZE: int
    PERSON_SIZE: int
    SALT_SIZE: int
    def __new__(
        cls,
        data: ReadableBuffer = b"",
        /,
        *,
        digest_size: int = 64,
        key: ReadableBuffer = b"",
        salt: ReadableBuffer = b"",
        person: ReadableBuffer = b"",
        fanout: int = 1,
        depth: int = 1,
        leaf_size: int = 0,
        node_offset: int = 0,
        node_depth: int = 0,
        inner_size: int = 0,
        last_node: bool = False,
        usedforsecurity: bool = True,
    ) -> Self: ...

@final
class blake2s(_Hash):
    MAX_DIGEST_SIZE: int
    MAX_KEY_SIZE: int
    PERSON_SIZE: int
    SALT_SIZE: int
    def __new__(
        cls,
        data: ReadableBuffer = b"",
        /,
        *,
        digest_size: int = 32,
        key: ReadableBuffer = b"",
        salt: ReadableBuffer = b"",
        person: ReadableBuffer = b"",
        fanout: int = 1,
        depth: int = 1,
        leaf_size: int = 0,
        node_offset: int = 0,
        node_depth: int = 0,
        inner_size: int = 0,
        last_node: bool = False,
        usedforsecurity: bool = True,
    ) -> Self: ...

def new(name: str, data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def md5(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha1(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha224(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha256(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha384(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha512(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha3_224(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha3_256(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha3_384(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def sha3_512(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _Hash: ...
def shake_128(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _VarLenHash: ...
def shake_256(data: ReadableBuffer = b"", *, usedforsecurity: bool = True) -> _VarLenHash: ...
def pbkdf2_hmac(hash_name: str, password: ReadableBuffer, salt: ReadableBuffer, iterations: int, dklen: int | None = None) -> bytes: ...

algorithms_guaranteed: AbstractSet[str]
algorithms_available: AbstractSet[str]
