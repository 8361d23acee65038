// The cache wrappers of functools.lru_cache and functools.cache.
//
// A wrapper (`LruCache`, Python type functools._lru_cache_wrapper) memoises the calls of one
// function by a key built from the call's arguments. A hit answers from the table; a miss starts
// the frozen cache-miss helper, which calls the function as ordinary Python code and hands the
// result back through the `store` operation of the Frozen module (`lru_cache_store`). A bounded
// cache evicts the entry with the smallest use stamp (the clock value of its last store or hit);
// a bound of 0 keeps nothing. The decorator form (no function yet, from `lru_cache(maxsize)`)
// makes a new wrapper for every function it is called with.
#pragma once

#include <optional>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/intern/str_key.h"

namespace orvik {

// functools.cache(user_function) and functools.lru_cache(maxsize=128, typed=False).
CallOutcome functools_cache(VM& vm, ArgValues&& args);
CallOutcome functools_lru_cache(VM& vm, ArgValues&& args);

// The call of a wrapper (borrowed): a cached result, the miss helper's pushed frame, a new
// wrapper (decorator form) or an error.
CallOutcome call_lru_cache(VM& vm, const Value& wrapper, ArgValues&& args);

// cache_info(), cache_clear(), cache_parameters() and __wrapped__(...) of a wrapper (borrowed).
CallOutcome lru_cache_method(VM& vm, const Value& wrapper, const StrKey& name, ArgValues&& args);

// `__wrapped__` of a wrapper that has a function (a new reference); none for anything else.
std::optional<Value> lru_cache_getattr(VM& vm, const Value& wrapper, std::string_view name);

// The store after a miss: `key` and `result` are taken over. Nothing is kept by a cache of bound
// 0; an entry a nested call stored meanwhile gets the new result in an unbounded cache and is
// left alone in a bounded one; otherwise the entry is appended after the memory check, the least
// recently used one evicted first when the cache is full.
std::expected<void, RunError> lru_cache_store(VM& vm, const Value& wrapper, Value key, Value result);

}  // namespace orvik
