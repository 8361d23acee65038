// The hash objects of hashlib as Python code sees them: their four types, the methods update,
// digest, hexdigest and copy (SHAKE's digest and hexdigest take a length), the read-only
// attributes name, digest_size and block_size (and BLAKE2's four size constants), the attribute
// writes that fail, the repr; and what the constructors share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/value/value.h"
#include "orvik_hash/hash_core.h"

namespace orvik {

class VM;

// The Python type of a hash object of `algorithm`: _hashlib.HASHXOF for SHAKE,
// _blake2.blake2b / _blake2.blake2s, else _hashlib.HASH.
Type hash_object_type(uint8_t algorithm);

// A new heap hash object over `core`.
Value allocate_hash_object(VM& vm, hash::HashCore&& core);

// Absorbs `data` in slices of 65,536 bytes, the time limit consulted before every slice but the
// first; on a time stop the slices absorbed so far stay absorbed.
std::expected<void, RunError> hash_update_checked(VM& vm, hash::HashCore& core, std::string_view data);

// The data argument of a constructor or of update(): a bytes object's bytes; TypeError "Strings
// must be encoded before hashing" for a str, "object supporting the buffer API required" else.
std::expected<std::string_view, RunError> hash_data_arg(VM& vm, const Value& v);

// Lowercase hexadecimal text of bytes.
std::string bytes_to_hex(std::string_view bytes);

// A method call on a hash object (the receiver borrowed, the arguments consumed).
std::expected<Value, RunError> hash_call_method(VM& vm, const Value& object, const StrKey& name, ArgValues&& args);
// An attribute read: the value, or none when the object has no such attribute.
std::optional<Value> hash_getattr(VM& vm, const Value& object, std::string_view name);
// An attribute write: always an AttributeError (the value is released).
RunError hash_setattr(VM& vm, const Value& object, std::string_view name, Value value);
// The repr: "<md5 _hashlib.HASH object @ 0x...>", "<_blake2.blake2b object at 0x...>".
std::string hash_object_repr(const Value& object, std::string_view identity_hex);

// A call of _blake2.blake2b or _blake2.blake2s: the BLAKE2 constructor (the arguments consumed).
std::expected<Value, RunError> blake2_type_call(VM& vm, Type type, ArgValues&& args);

// MAX_DIGEST_SIZE, MAX_KEY_SIZE, PERSON_SIZE and SALT_SIZE of _blake2.blake2b and
// _blake2.blake2s (the type's class attributes); none for any other name.
std::optional<Value> blake2_class_attr(Type type, std::string_view name);

}  // namespace orvik
