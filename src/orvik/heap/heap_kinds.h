// The heap object kinds, in discriminant order. This is the one table every per-kind switch is
// generated from: X(Name, snapshot name, cycle-candidate rule). Never reorder: the number of a
// kind is its discriminant, and snapshots and per-kind tables are keyed by it.
//
// Candidate rules: Yes and No are fixed per kind; PerObject is decided by the payload
// (`is_cycle_candidate` in heap.cpp): itertools objects other than count iterators, directory
// scans in their walk-generator states, and exceptions that carry a cause or context chain.
#pragma once

#define ORVIK_HEAP_KINDS(X)                                   \
    X(Str, "S", No)                                           \
    X(Bytes, "B", No)                                         \
    X(List, "L", Yes)                                         \
    X(Deque, "Q", Yes)                                        \
    X(Tuple, "T", Yes)                                        \
    X(NamedTuple, "N", Yes)                                   \
    X(NamedTupleClass, "NamedTupleClass", Yes)                \
    X(Dict, "D", Yes)                                         \
    X(DictKeysView, "DictKeysView", Yes)                      \
    X(DictItemsView, "DictItemsView", Yes)                    \
    X(DictValuesView, "DictValuesView", Yes)                  \
    X(Set, "E", Yes)                                          \
    X(FrozenSet, "F", Yes)                                    \
    X(Closure, "C", Yes)                                      \
    X(Function, "U", Yes)                                     \
    X(Cell, "K", Yes)                                         \
    X(Range, "Range", No)                                     \
    X(Slice, "Slice", No)                                     \
    X(Exception, "X", PerObject)                              \
    X(HostClass, "HostClass", Yes)                            \
    X(HostClassType, "HostClassType", Yes)                    \
    X(Class, "A", Yes)                                        \
    X(Instance, "I", Yes)                                     \
    X(BoundMethod, "M", Yes)                                  \
    X(DataclassField, "DataclassField", Yes)                  \
    X(DataclassMethod, "DataclassMethod", Yes)                \
    X(ListIterator, "ListIterator", Yes)                      \
    X(DequeIterator, "DequeIterator", Yes)                    \
    X(TupleIterator, "TupleIterator", Yes)                    \
    X(StringIterator, "StringIterator", No)                   \
    X(BytesIterator, "BytesIterator", No)                     \
    X(RangeIterator, "RangeIterator", No)                     \
    X(DictKeyIterator, "DictKeyIterator", Yes)                \
    X(DictItemIterator, "DictItemIterator", Yes)              \
    X(DictValueIterator, "DictValueIterator", Yes)            \
    X(SetIterator, "SetIterator", Yes)                        \
    X(CallableIterator, "CallableIterator", Yes)              \
    X(MapFilter, "MapFilter", Yes)                            \
    X(LongInt, "G", No)                                       \
    X(Complex, "J", No)                                       \
    X(Module, "Module", Yes)                                  \
    X(Coroutine, "O", Yes)                                    \
    X(GatherFuture, "GatherFuture", Yes)                      \
    X(ExternalFuture, "ExternalFuture", Yes)                  \
    X(Task, "Task", Yes)                                      \
    X(WaitFuture, "WaitFuture", Yes)                          \
    X(Path, "Path", No)                                       \
    X(OpenFile, "OpenFile", No)                               \
    X(RePattern, "RePattern", No)                             \
    X(ReMatch, "ReMatch", No)                                 \
    X(ExtFunction, "ExtFunction", No)                         \
    X(Date, "Date", No)                                       \
    X(DateTime, "DateTime", No)                               \
    X(TimeDelta, "TimeDelta", No)                             \
    X(TimeZone, "TimeZone", No)                               \
    X(Itertools, "Itertools", PerObject)                      \
    X(DataclassParams, "DataclassParams", No)                 \
    X(Time, "Time", No)                                       \
    X(Partial, "Partial", Yes)                                \
    X(GenericAlias, "GenericAlias", Yes)                      \
    X(Union, "Union", Yes)                                    \
    X(ForwardRef, "ForwardRef", Yes)                          \
    X(Random, "Random", No)                                   \
    X(LruCache, "LruCache", Yes)                              \
    X(HashObject, "HashObject", No)                           \
    X(DirScan, "DirScan", PerObject)                          \
    X(Csv, "Csv", Yes)                                        \
    X(Decimal, "Decimal", No)                                 \
    X(DecimalContext, "DecimalContext", No)                   \
    X(DecimalSignalDict, "DecimalSignalDict", No)             \
    X(DecimalContextManager, "DecimalContextManager", No)
