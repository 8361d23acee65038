// Debug forms of records and of the values they hold, written through any writer with the
// shape of `yarl::ast::DebugWriter` (begin_struct/field/end_struct, begin_tuple/item/
// end_tuple, begin_list/end_list, unsigned_int, signed_int, boolean, quoted, raw). A value
// type joins in with an overload `debug(W&, const T&)` found by argument-dependent lookup.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace yarl::query {

template <class W, class T>
void debug_value(W& w, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.signed_int(int64_t(v));
    } else if constexpr (std::is_integral_v<T>) {
        w.unsigned_int(uint64_t(v));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        w.quoted(std::string_view(v));
    } else if constexpr (requires { v.has_value(); *v; requires !requires { v.error(); }; }) {
        if (!v.has_value()) {
            w.raw("None");
        } else {
            w.begin_tuple("Some");
            w.item();
            debug_value(w, *v);
            w.end_tuple();
        }
    } else if constexpr (requires { v.begin(); v.end(); v.size(); }) {
        w.begin_list();
        for (const auto& x : v) {
            w.item();
            debug_value(w, x);
        }
        w.end_list();
    } else {
        debug(w, v);
    }
}

}  // namespace yarl::query
