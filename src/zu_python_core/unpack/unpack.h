// `Unpack`: a destructuring target (`a, b = t`, `for a, b in ...`, `with f() as (a, b)`) with
// the value it unpacks.
#pragma once

#include <cstdint>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/expression/expression.h"
#include "zu_python_core/lib/ast_node_ref.h"
#include "zu_python_core/scope/scope.h"

namespace zu::core {

enum class UnpackMode : uint8_t { Sync = 0, Async = 1 };
void debug(yarl::ast::DebugWriter& w, UnpackMode mode);

// How the value is unpacked: an iterable (`for`, comprehensions), a context manager (`with`),
// or a plain assignment.
struct UnpackKind {
    enum class Tag : uint8_t { Iterable = 0, ContextManager = 1, Assign = 2 };
    Tag tag = Tag::Assign;
    UnpackMode mode = UnpackMode::Sync;  // for Iterable and ContextManager

    static constexpr UnpackKind iterable(UnpackMode mode) { return {Tag::Iterable, mode}; }
    static constexpr UnpackKind context_manager(UnpackMode mode) { return {Tag::ContextManager, mode}; }
    static constexpr UnpackKind assign() { return {Tag::Assign}; }
    bool operator==(const UnpackKind& o) const { return tag == o.tag && (tag == Tag::Assign || mode == o.mode); }
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(uint64_t(tag) << 8 | (tag == Tag::Assign ? 0 : uint64_t(mode))); }
};
void debug(yarl::ast::DebugWriter& w, const UnpackKind& kind);

struct UnpackValue {
    UnpackKind kind;
    Expression expression;
    bool operator==(const UnpackValue&) const = default;
    void hash_into(yarl::query::Hasher& h) const {
        kind.hash_into(h);
        expression.hash_into(h);
    }
};
void debug(yarl::ast::DebugWriter& w, const UnpackValue& value);

// Where an unpacked target stands among the targets of its construct.
enum class UnpackPosition : uint8_t { First = 0, Other = 1 };
void debug(yarl::ast::DebugWriter& w, UnpackPosition position);

struct UnpackData {
    ProgramFile program_file;
    FileScopeId value_file_scope;
    FileScopeId target_file_scope;
    AstNodeRef _target;
    UnpackValue value;
    bool operator==(const UnpackData&) const = default;
    auto identity() const { return std::tuple(program_file, value_file_scope, target_file_scope); }
};
YARL_TRACKED(Unpack, UnpackData, "Unpack", program_file, value_file_scope, target_file_scope, _target, value);

}  // namespace zu::core
