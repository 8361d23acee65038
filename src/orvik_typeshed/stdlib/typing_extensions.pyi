# Typing helpers for the stubs: everything of `typing` that the interpreter's `typing` offers,
# re-exported, and the forms, decorators and protocols the stubs annotate with beside them.
# Exists for type checking only: the sandbox cannot import it.

import abc
from _collections_abc import (
    AsyncGenerator as AsyncGenerator,
    AsyncIterable as AsyncIterable,
    AsyncIterator as AsyncIterator,
    Awaitable as Awaitable,
    Buffer as Buffer,
    Collection as Collection,
    Container as Container,
    Coroutine as Coroutine,
    Hashable as Hashable,
    ItemsView as ItemsView,
    KeysView as KeysView,
    MappingView as MappingView,
    MutableMapping as MutableMapping,
    MutableSequence as MutableSequence,
    MutableSet as MutableSet,
    Reversible as Reversible,
    Sized as Sized,
    ValuesView as ValuesView,
)
from _collections_abc import Set as AbstractSet
from typing import (
    TYPE_CHECKING as TYPE_CHECKING,
    Annotated as Annotated,
    Any as Any,
    Callable as Callable,
    ClassVar as ClassVar,
    Dict as Dict,
    Final as Final,
    ForwardRef as ForwardRef,
    FrozenSet as FrozenSet,
    Generator as Generator,
    Generic as Generic,
    Iterable as Iterable,
    Iterator as Iterator,
    List as List,
    Literal as Literal,
    Mapping as Mapping,
    Never as Never,
    NoReturn as NoReturn,
    Optional as Optional,
    Protocol as Protocol,
    Self as Self,
    Sequence as Sequence,
    Set as Set,
    Tuple as Tuple,
    Type as Type,
    Union as Union,
    _SpecialForm,
    assert_never as assert_never,
    assert_type as assert_type,
    cast as cast,
    get_type_hints as get_type_hints,
)
from typing import TypeVar as _TypingTypeVar

_T = _TypingTypeVar("_T")
_F = _TypingTypeVar("_F")
_T_co = _TypingTypeVar("_T_co", covariant=True)
_TC = _TypingTypeVar("_TC", bound=type[object])

# Special forms beside those of `typing`.

TypeAlias: _SpecialForm
TypeGuard: _SpecialForm
TypeIs: _SpecialForm
Concatenate: _SpecialForm
Unpack: _SpecialForm
Required: _SpecialForm
NotRequired: _SpecialForm
ReadOnly: _SpecialForm
LiteralString: _SpecialForm
TypedDict: _SpecialForm
TypeForm: _SpecialForm

# Decorators and functions.

def overload(func: _F) -> _F: ...
def final(f: _T) -> _T: ...
def override(method: _F, /) -> _F: ...
def runtime_checkable(cls: _TC) -> _TC: ...
def no_type_check(arg: _F) -> _F: ...
def dataclass_transform(
    *,
    eq_default: bool = True,
    order_default: bool = False,
    kw_only_default: bool = False,
    frozen_default: bool = False,
    field_specifiers: tuple[type[Any] | Callable[..., Any], ...] = (),
    **kwargs: Any,
) -> Callable[[_T], _T]: ...
def reveal_type(obj: _T, /) -> _T: ...
def get_origin(tp: Any) -> Any | None: ...
def get_args(tp: Any) -> tuple[Any, ...]: ...
def get_overloads(func: Callable[..., object]) -> Sequence[Callable[..., object]]: ...
def is_typeddict(tp: object) -> bool: ...

class deprecated:
    message: str
    category: type[Warning] | None
    stacklevel: int
    def __init__(self, message: str, /, *, category: type[Warning] | None = ..., stacklevel: int = 1) -> None: ...
    def __call__(self, arg: _T, /) -> _T: ...

# Type variables and their relatives.

class TypeVar:
    @property
    def __name__(self) -> str: ...
    @property
    def __bound__(self) -> Any | None: ...
    @property
    def __constraints__(self) -> tuple[Any, ...]: ...
    @property
    def __covariant__(self) -> bool: ...
    @property
    def __contravariant__(self) -> bool: ...
    @property
    def __infer_variance__(self) -> bool: ...
    @property
    def __default__(self) -> Any: ...
    def __init__(
        self,
        name: str,
        *constraints: Any,
        bound: Any | None = None,
        covariant: bool = False,
        contravariant: bool = False,
        default: Any = ...,
        infer_variance: bool = False,
    ) -> None: ...
    def has_default(self) -> bool: ...

class ParamSpecArgs:
    @property
    def __origin__(self) -> ParamSpec: ...
    def __init__(self, origin: ParamSpec) -> None: ...

class ParamSpecKwargs:
    @property
    def __origin__(self) -> ParamSpec: ...
    def __init__(self, origin: ParamSpec) -> None: ...

class ParamSpec:
    @property
    def __name__(self) -> str: ...
    @property
    def __bound__(self) -> Any | None: ...
    @property
    def __covariant__(self) -> bool: ...
    @property
    def __contravariant__(self) -> bool: ...
    @property
    def __infer_variance__(self) -> bool: ...
    @property
    def __default__(self) -> Any: ...
    def __init__(
        self,
        name: str,
        *,
        bound: None | type[Any] | str = None,
        contravariant: bool = False,
        covariant: bool = False,
        default: Any = ...,
    ) -> None: ...
    @property
    def args(self) -> ParamSpecArgs: ...
    @property
    def kwargs(self) -> ParamSpecKwargs: ...
    def has_default(self) -> bool: ...

class TypeVarTuple:
    @property
    def __name__(self) -> str: ...
    @property
    def __default__(self) -> Any: ...
    def __init__(self, name: str, *, default: Any = ...) -> None: ...
    def __iter__(self) -> Any: ...
    def has_default(self) -> bool: ...

class TypeAliasType:
    def __init__(self, name: str, value: Any, *, type_params: tuple[Any, ...] = ()) -> None: ...
    @property
    def __value__(self) -> Any: ...
    @property
    def __type_params__(self) -> tuple[Any, ...]: ...
    @property
    def __parameters__(self) -> tuple[Any, ...]: ...
    @property
    def __name__(self) -> str: ...
    @property
    def __module__(self) -> str | None: ...  # type: ignore[override]
    def __getitem__(self, parameters: Any) -> Any: ...
    def __or__(self, right: Any) -> _SpecialForm: ...
    def __ror__(self, left: Any) -> _SpecialForm: ...

class NewType:
    def __init__(self, name: str, tp: Any) -> None: ...
    def __call__(self, obj: _T, /) -> _T: ...
    __supertype__: type | NewType
    def __or__(self, other: Any) -> _SpecialForm: ...
    def __ror__(self, other: Any) -> _SpecialForm: ...

NoDefault: Any

# The base of typed dict classes as the checker sees them.
class _TypedDict(Mapping[str, object], metaclass=abc.ABCMeta):
    __required_keys__: ClassVar[frozenset[str]]
    __optional_keys__: ClassVar[frozenset[str]]
    __total__: ClassVar[bool]
    def copy(self) -> Self: ...
    def setdefault(self, k: Never, default: object) -> object: ...
    def pop(self, k: Never, default: _T = ...) -> object: ...
    def update(self, m: Self, /) -> None: ...
    def items(self) -> ItemsView[str, object]: ...
    def keys(self) -> KeysView[str]: ...
    def values(self) -> ValuesView[object]: ...
    def __delitem__(self, k: Never) -> None: ...

class NamedTuple(tuple[Any, ...]):
    _field_defaults: ClassVar[dict[str, Any]]
    _fields: ClassVar[tuple[str, ...]]
    def __init__(self, typename: str, fields: Iterable[tuple[str, Any]] = ..., /) -> None: ...
    @classmethod
    def _make(cls, iterable: Iterable[Any]) -> Self: ...
    def _asdict(self) -> dict[str, Any]: ...
    def _replace(self, **kwargs: Any) -> Self: ...

# Protocols of the numeric and container dunders.

@runtime_checkable
class SupportsInt(Protocol, metaclass=abc.ABCMeta):
    @abc.abstractmethod
    def __int__(self) -> int: ...

@runtime_checkable
class SupportsFloat(Protocol, metaclass=abc.ABCMeta):
    @abc.abstractmethod
    def __float__(self) -> float: ...

@runtime_checkable
class SupportsComplex(Protocol, metaclass=abc.ABCMeta):
    @abc.abstractmethod
    def __complex__(self) -> complex: ...

@runtime_checkable
class SupportsBytes(Protocol, metaclass=abc.ABCMeta):
    @abc.abstractmethod
    def __bytes__(self) -> bytes: ...

@runtime_checkable
class SupportsIndex(Protocol, metaclass=abc.ABCMeta):
    @abc.abstractmethod
    def __index__(self) -> int: ...

@runtime_checkable
class SupportsAbs(Protocol[_T_co]):
    @abc.abstractmethod
    def __abs__(self) -> _T_co: ...

@runtime_checkable
class SupportsRound(Protocol[_T_co]):
    @overload
    def __round__(self) -> int: ...
    @overload
    def __round__(self, ndigits: int, /) -> _T_co: ...

AnyStr = _TypingTypeVar("AnyStr", str, bytes)
