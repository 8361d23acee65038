// The out-of-line parts of the opcodes of ordinary programs: container building, items and
// attributes, iteration, function creation, unpacking, f-strings, with statements, asserts,
// raise-from and the collection updates. Each takes the machine as the loop left it (SYNCed):
// it pops its operands from `vm.stack`, pushes its result there, and answers the way the loop
// goes on (an error in `vm.loop_error`, an exit in `vm.loop_exit`). Every value popped is
// released exactly once on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/types/iterators.h"

namespace orvik {

// The top n values, in push order, taken off the stack (their counts move to the caller).
inline std::vector<Value> pop_values(VM& vm, size_t n) {
    if (vm.stack.size() < n) platform::panic("stack underflow");
    std::vector<Value> values(vm.stack.data() + vm.stack.size() - n, vm.stack.data() + vm.stack.size());
    vm.stack.set_size(vm.stack.size() - n);
    return values;
}

// ---- containers -----------------------------------------------------------------------------------
LoopStep build_list(VM& vm, uint16_t n);
LoopStep build_tuple(VM& vm, uint16_t n);
LoopStep build_dict(VM& vm, uint16_t n);
LoopStep build_set(VM& vm, uint16_t n);
LoopStep build_slice(VM& vm);
// del container[key]: pops the key and the container.
LoopStep delete_subscr(VM& vm);
LoopStep list_extend(VM& vm);
LoopStep list_to_tuple(VM& vm);
LoopStep list_append(VM& vm, uint8_t depth);
LoopStep set_add(VM& vm, uint8_t depth);
LoopStep dict_set_item(VM& vm, uint8_t depth);
LoopStep dict_update(VM& vm, uint8_t depth);
LoopStep set_extend(VM& vm, uint8_t depth);

// ---- items and attributes -------------------------------------------------------------------------
LoopStep binary_subscr(VM& vm);
LoopStep store_subscr(VM& vm);
// container[a:b:c], container[a:b:c] = value and del container[a:b:c], the three bounds on top
// of the container (None for a bound left out): bounds that are None or ints slice a list,
// tuple, str, bytes or range (a store or deletion: a list) without a slice object; any other
// operands get the slice object and go the way of the subscript instructions.
LoopStep binary_slice(VM& vm);
LoopStep store_slice(VM& vm);
LoopStep delete_slice(VM& vm);
// `item in container` of the two values on top (the container on top), both popped and
// released: 1, 0, or -1 with the error stored. Sets, frozensets, dicts and their views are asked
// first. (Returns the truth rather than pushing it: a jump that follows is taken by the caller.)
int membership_step(VM& vm);
// `item in container` when the container is a dict, set or frozenset and the item an int or
// inline str its table decides by the bits (no code runs, nothing changes): 1 or 0; else -1.
[[gnu::hot]] int bits_membership(const Value& container, const Value& item);
// `CallAttr name n`: a set or dict receiver's traffic method is called with its arguments on the
// stack (containers/direct_methods.h) and its result pushed; any other call goes through
// `call_attr_op` and `apply_call_outcome`.
LoopStep call_attr_step(VM& vm, StringId name, size_t n);
// `call_attr_step` for a receiver the caller found to be a set or a dict (no str or module
// method to look for first).
LoopStep call_container_attr_step(VM& vm, StringId name, size_t n);
LoopStep load_attr(VM& vm, StringId name);
LoopStep store_attr(VM& vm, StringId name);

// ---- iteration ------------------------------------------------------------------------------------
LoopStep get_iter(VM& vm);
// One step of the loop's iterator (on top): the item is pushed and the loop continues with the
// next instruction; at the end the iterator is popped and `jumped` set (the caller jumps).
LoopStep for_iter(VM& vm, bool& jumped);

// ---- functions ------------------------------------------------------------------------------------
LoopStep make_function(VM& vm, FunctionId function, uint8_t defaults);
LoopStep make_closure(VM& vm, FunctionId function, uint8_t defaults, uint8_t cells);

// ---- unpacking ------------------------------------------------------------------------------------
LoopStep unpack_sequence(VM& vm, uint8_t count);
LoopStep unpack_ex(VM& vm, uint8_t before, uint8_t after);

// ---- f-strings ------------------------------------------------------------------------------------
LoopStep format_value_op(VM& vm, uint8_t flags);
// The text of `value` (borrowed) under the format spec `spec`, as a replacement field without a
// conversion formats it; no spec gives str()'s text. format() calls it.
std::expected<std::string, RunError> format_field_text(VM& vm, Value value, std::optional<std::string_view> spec);
LoopStep build_fstring(VM& vm, uint16_t n);

// ---- with statements and stack shuffles ------------------------------------------------------------
LoopStep before_with(VM& vm);
LoopStep with_exit(VM& vm);
LoopStep with_except_start(VM& vm);

// ---- asserts and raise-from -----------------------------------------------------------------------
LoopStep assert_op(VM& vm, uint8_t flags);
LoopStep assert_failed(VM& vm, uint8_t flags);
LoopStep raise_from(VM& vm);

// ---- pattern matching ------------------------------------------------------------------------------
// subject -> subject, flag: a sequence (kind bit 0 clear) or mapping of exactly (bit 1 clear) or
// at least `count` items.
LoopStep match_shape(VM& vm, uint16_t count, uint8_t kind);
// Mode 0: subject, keys -> subject, keys, values tuple, true (or None, false); mode 1: subject,
// keys -> the rest dictionary.
LoopStep match_keys(VM& vm, uint8_t mode);
// subject, class, keyword names -> subject, class, names tuple, true (or None, false).
LoopStep match_class(VM& vm, uint8_t positional);
// subject, class, names -> subject, class, names, attribute value, true (or None, false).
LoopStep match_attr(VM& vm, uint8_t index);

// ---- names, cells and namespaces ----------------------------------------------------------------
// LoadName, StoreName, DeleteName: `slot` is the module global slot, `mode` bit 0 a callee, bit 1
// a name declared global (the locals dictionary is passed over).
LoopStep load_name(VM& vm, uint16_t slot, StringId name, uint8_t mode);
LoopStep store_name(VM& vm, uint16_t slot, StringId name, uint8_t mode);
LoopStep delete_name(VM& vm, uint16_t slot, StringId name, uint8_t mode);
LoopStep delete_global(VM& vm, uint16_t slot);
// UnboundLocalError for `name`, stored for the error path.
void raise_unbound_local_name(VM& vm, StringId name);

}  // namespace orvik
