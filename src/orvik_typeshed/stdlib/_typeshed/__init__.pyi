# Helper types for the stubs: protocols and aliases that the stubs annotate with. Exists for type
# checking only; nothing here is importable at run time.

from types import FrameType, TracebackType
from typing import Any, Generic, Protocol, TypeVar

from typing_extensions import Buffer, LiteralString, SupportsIndex, TypeAlias, final, runtime_checkable

_KT = TypeVar("_KT")
_KT_co = TypeVar("_KT_co", covariant=True)
_KT_contra = TypeVar("_KT_contra", contravariant=True)
_VT = TypeVar("_VT")
_VT_co = TypeVar("_VT_co", covariant=True)
_T = TypeVar("_T")
_T_co = TypeVar("_T_co", covariant=True)
_T_contra = TypeVar("_T_contra", contravariant=True)

# An annotation that is not precise yet.
Incomplete: TypeAlias = Any
# A parameter whose value is never used.
Unused: TypeAlias = object

# The sentinel of a missing argument.
@final
class sentinel: ...

class IdentityFunction(Protocol):
    def __call__(self, x: _T, /) -> _T: ...

# Comparison protocols

class SupportsDunderLT(Protocol[_T_contra]):
    def __lt__(self, other: _T_contra, /) -> bool: ...

class SupportsDunderGT(Protocol[_T_contra]):
    def __gt__(self, other: _T_contra, /) -> bool: ...

class SupportsDunderLE(Protocol[_T_contra]):
    def __le__(self, other: _T_contra, /) -> bool: ...

class SupportsDunderGE(Protocol[_T_contra]):
    def __ge__(self, other: _T_contra, /) -> bool: ...

class SupportsAllComparisons(
    SupportsDunderLT[Any], SupportsDunderGT[Any], SupportsDunderLE[Any], SupportsDunderGE[Any], Protocol
): ...

SupportsRichComparison: TypeAlias = SupportsDunderLT[Any] | SupportsDunderGT[Any]
SupportsRichComparisonT = TypeVar("SupportsRichComparisonT", bound=SupportsRichComparison)

# Arithmetic protocols

class SupportsAdd(Protocol[_T_contra, _T_co]):
    def __add__(self, x: _T_contra, /) -> _T_co: ...

class SupportsRAdd(Protocol[_T_contra, _T_co]):
    def __radd__(self, x: _T_contra, /) -> _T_co: ...

class SupportsSub(Protocol[_T_contra, _T_co]):
    def __sub__(self, x: _T_contra, /) -> _T_co: ...

class SupportsRSub(Protocol[_T_contra, _T_co]):
    def __rsub__(self, x: _T_contra, /) -> _T_co: ...

class SupportsMul(Protocol[_T_contra, _T_co]):
    def __mul__(self, x: _T_contra, /) -> _T_co: ...

class SupportsRMul(Protocol[_T_contra, _T_co]):
    def __rmul__(self, x: _T_contra, /) -> _T_co: ...

class SupportsDivMod(Protocol[_T_contra, _T_co]):
    def __divmod__(self, other: _T_contra, /) -> _T_co: ...

class SupportsRDivMod(Protocol[_T_contra, _T_co]):
    def __rdivmod__(self, other: _T_contra, /) -> _T_co: ...

class SupportsBool(Protocol):
    def __bool__(self) -> bool: ...

# Iteration and containers

class SupportsNext(Protocol[_T_co]):
    def __next__(self) -> _T_co: ...

class SupportsAnext(Protocol[_T_co]):
    def __anext__(self) -> Any: ...

class SupportsIter(Protocol[_T_co]):
    def __iter__(self) -> _T_co: ...

class SupportsLenAndGetItem(Protocol[_T_co]):
    def __len__(self) -> int: ...
    def __getitem__(self, k: int, /) -> _T_co: ...

class SupportsGetItem(Protocol[_KT_contra, _VT_co]):
    def __getitem__(self, key: _KT_contra, /) -> _VT_co: ...

class SupportsContainsAndGetItem(Protocol[_KT_contra, _VT_co]):
    def __contains__(self, x: Any, /) -> bool: ...
    def __getitem__(self, key: _KT_contra, /) -> _VT_co: ...

class SupportsItemAccess(Protocol[_KT_contra, _VT]):
    def __contains__(self, x: Any, /) -> bool: ...
    def __getitem__(self, key: _KT_contra, /) -> _VT: ...
    def __setitem__(self, key: _KT_contra, value: _VT, /) -> None: ...
    def __delitem__(self, key: _KT_contra, /) -> None: ...

class SupportsKeysAndGetItem(Protocol[_KT, _VT_co]):
    def keys(self) -> Any: ...
    def __getitem__(self, key: _KT, /) -> _VT_co: ...

class SupportsItems(Protocol[_KT_co, _VT_co]):
    def items(self) -> Any: ...

# Text and files

_AnyStr_co = TypeVar("_AnyStr_co", str, bytes, covariant=True)

# An object with a file-system path: what `os.fspath` accepts beside str and bytes. The
# interpreter's `os` module has no name for it, so it lives here.
@runtime_checkable
class PathLike(Protocol[_AnyStr_co]):
    def __fspath__(self) -> _AnyStr_co: ...

StrPath: TypeAlias = str | PathLike[str]
BytesPath: TypeAlias = bytes | PathLike[bytes]
StrOrBytesPath: TypeAlias = str | bytes | PathLike[str] | PathLike[bytes]
GenericPath: TypeAlias = str | PathLike[str]
FileDescriptorOrPath: TypeAlias = int | str | bytes | PathLike[str] | PathLike[bytes]

OpenTextModeUpdating: TypeAlias = str
OpenTextModeWriting: TypeAlias = str
OpenTextModeReading: TypeAlias = str
OpenTextMode: TypeAlias = str
OpenBinaryMode: TypeAlias = str

class SupportsRead(Protocol[_T_co]):
    def read(self, length: int = ..., /) -> _T_co: ...

class SupportsReadline(Protocol[_T_co]):
    def readline(self, length: int = ..., /) -> _T_co: ...

class SupportsWrite(Protocol[_T_contra]):
    def write(self, s: _T_contra, /) -> object: ...

class SupportsFlush(Protocol):
    def flush(self) -> object: ...

ReadOnlyBuffer: TypeAlias = Buffer
ReadableBuffer: TypeAlias = Buffer
WriteableBuffer: TypeAlias = Buffer
SliceableBuffer: TypeAlias = Buffer

# Exceptions

ExcInfo: TypeAlias = tuple[type[BaseException], BaseException, TracebackType]
OptExcInfo: TypeAlias = ExcInfo | tuple[None, None, None]

# The type of `None`.
@final
class NoneType:
    def __bool__(self) -> bool: ...

# A tuple with named fields, as the `time` and `os` structures are.
class structseq(Generic[_T_co]):
    n_fields: int
    n_sequence_fields: int
    n_unnamed_fields: int

# The frame argument of trace and profile functions.
TraceFunction: TypeAlias = Any
ProfileFunction: TypeAlias = Any

class DataclassInstance(Protocol):
    __dataclass_fields__: dict[str, Any]

Frame: TypeAlias = FrameType

AnyStr_co = TypeVar("AnyStr_co", str, bytes, covariant=True)
StrOrLiteralStr = TypeVar("StrOrLiteralStr", LiteralString, str)

class HasFileno(Protocol):
    def fileno(self) -> int: ...

FileDescriptor: TypeAlias = int
FileDescriptorLike: TypeAlias = int | HasFileno

class SupportsTrunc(Protocol):
    def __trunc__(self) -> int: ...

ConvertibleToInt: TypeAlias = str | Buffer | SupportsIndex | SupportsTrunc
ConvertibleToFloat: TypeAlias = str | Buffer | SupportsIndex
