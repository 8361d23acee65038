// Predicates: the conditions recorded at branches (a test was truthy, a context manager
// suppressed the exception, a pattern matched), and the tracked and interned records they
// refer to.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/expression/expression.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/program_file/program_file.h"
#include "zu_python_core/scope/scope.h"
#include "zu_python_core/symbol/compact_name.h"

namespace zu::core {

// ---------------------------------------------------------------- pattern predicate kinds

enum class PatternSingleton : uint8_t { None = 0, True = 1, False = 2 };

struct PatternPredicateKind;
struct ClassPatternKeywordPredicateKind;
struct MappingPatternEntryPredicateKind;

struct ClassPatternPredicateKind {
    Expression class_;
    std::vector<PatternPredicateKind> positional;
    std::vector<ClassPatternKeywordPredicateKind> keywords;
    bool operator==(const ClassPatternPredicateKind& other) const;
};
struct MappingPatternPredicateKind {
    std::vector<MappingPatternEntryPredicateKind> entries;
    std::optional<CompactName> rest;
    bool operator==(const MappingPatternPredicateKind& other) const;
};
struct SequencePatternPredicateKind {
    std::vector<PatternPredicateKind> patterns;
    bool operator==(const SequencePatternPredicateKind& other) const;
};

// What a `case` pattern tests, in the variant order `Singleton`, `Value`, `Or`, `Class`,
// `Mapping`, `Sequence`, `As`, `Star`.
struct PatternPredicateKind {
    struct Singleton {
        PatternSingleton value;
        bool operator==(const Singleton&) const = default;
    };
    struct Value {
        Expression value;
        bool operator==(const Value&) const = default;
    };
    struct Or {
        std::vector<PatternPredicateKind> alternatives;
        bool operator==(const Or& other) const;
    };
    struct As {
        // Boxed so that the kind stays a value type.
        std::vector<PatternPredicateKind> pattern;  // zero or one element
        std::optional<CompactName> name;
        bool operator==(const As& other) const;
    };
    struct Star {
        std::optional<CompactName> name;
        bool operator==(const Star&) const = default;
    };
    std::variant<Singleton, Value, Or, ClassPatternPredicateKind, MappingPatternPredicateKind, SequencePatternPredicateKind, As, Star> v;

    bool operator==(const PatternPredicateKind& other) const { return v == other.v; }
};

struct ClassPatternKeywordPredicateKind {
    CompactName attr;
    PatternPredicateKind pattern;
    bool operator==(const ClassPatternKeywordPredicateKind&) const = default;
};
struct MappingPatternEntryPredicateKind {
    Expression key;
    PatternPredicateKind pattern;
    bool operator==(const MappingPatternEntryPredicateKind&) const = default;
};

void debug(yarl::ast::DebugWriter& w, const PatternPredicateKind& kind);
void debug(yarl::ast::DebugWriter& w, const ClassPatternPredicateKind& kind);
void debug(yarl::ast::DebugWriter& w, const ClassPatternKeywordPredicateKind& kind);
void debug(yarl::ast::DebugWriter& w, const MappingPatternPredicateKind& kind);
void debug(yarl::ast::DebugWriter& w, const MappingPatternEntryPredicateKind& kind);
void debug(yarl::ast::DebugWriter& w, const SequencePatternPredicateKind& kind);

// ---------------------------------------------------------------- records

// A reference to a pattern predicate inside another's data (the record is not complete
// where its own data is declared).
struct PatternPredicateRef {
    yarl::query::Id id;
    bool operator==(const PatternPredicateRef&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(id.as_u64()); }
};

struct PatternPredicateData {
    ProgramFile program_file;
    FileScopeId file_scope;
    Expression subject;
    PatternPredicateKind kind;
    std::optional<Expression> guard;
    std::optional<PatternPredicateRef> previous_predicate;
    bool operator==(const PatternPredicateData&) const = default;
    auto identity() const { return std::tuple(program_file, file_scope); }
};
YARL_TRACKED(PatternPredicate, PatternPredicateData, "PatternPredicate", program_file, file_scope, subject, kind, guard,
             previous_predicate);
inline PatternPredicateRef ref_of(PatternPredicate p) { return PatternPredicateRef{p.id()}; }
inline PatternPredicate record_of(PatternPredicateRef r) { return PatternPredicate::from_id(r.id); }
void debug(yarl::ast::DebugWriter& w, const PatternPredicateRef& p);

struct StarImportPlaceholderPredicateData {
    ProgramFile importing_file;
    ScopedSymbolId symbol_id;
    ProgramFile referenced_file;
    bool operator==(const StarImportPlaceholderPredicateData&) const = default;
    auto identity() const { return std::tuple(importing_file, symbol_id); }
};
YARL_TRACKED(StarImportPlaceholderPredicate, StarImportPlaceholderPredicateData, "StarImportPlaceholderPredicate", importing_file,
             symbol_id, referenced_file);

struct CallableAndCallExprData {
    Expression callable;
    Expression call_expr;
    bool is_await = false;
    bool operator==(const CallableAndCallExprData&) const = default;
};
YARL_INTERNED(CallableAndCallExpr, CallableAndCallExprData, "CallableAndCallExpr", callable, call_expr, is_await);

// ---------------------------------------------------------------- predicates

struct ContextManagerSuppressesPredicate {
    Expression expression;
    bool is_async = false;
    bool operator==(const ContextManagerSuppressesPredicate&) const = default;
};
struct FinallyNormalPathImpossiblePredicate {
    ScopedReachabilityConstraintId continuation;
    ScopeId scope;
    bool operator==(const FinallyNormalPathImpossiblePredicate&) const = default;
};
struct SubjectElementPatternPredicate {
    PatternPredicate pattern;
    Expression target;
    bool operator==(const SubjectElementPatternPredicate&) const = default;
};

// What a predicate tests, in the variant order `Expression`, `ContextManagerSuppresses`,
// `FinallyNormalPathImpossible`, `IsNonTerminalCall`, `IsNonEmptyIterable`, `Pattern`,
// `OrPatternAlternative`, `SubjectElementPattern`, `StarImportPlaceholder`.
struct PredicateNode {
    struct IsNonEmptyIterable {
        Expression iterable;
        bool operator==(const IsNonEmptyIterable&) const = default;
    };
    struct OrPatternAlternative {
        ScopeId scope;
        bool operator==(const OrPatternAlternative&) const = default;
    };
    std::variant<Expression, ContextManagerSuppressesPredicate, FinallyNormalPathImpossiblePredicate, CallableAndCallExpr,
                 IsNonEmptyIterable, PatternPredicate, OrPatternAlternative, SubjectElementPatternPredicate,
                 StarImportPlaceholderPredicate>
        v;
    bool operator==(const PredicateNode&) const = default;
};

struct Predicate {
    PredicateNode node;
    // False: the predicate holds when the tested thing is false.
    bool is_positive = true;
    bool operator==(const Predicate&) const = default;
    Predicate negated() const { return Predicate{node, !is_positive}; }
};

// A predicate, or a literal truth value (which never enters a predicate list).
struct PredicateOrLiteral {
    std::variant<Predicate, bool> v;
    static PredicateOrLiteral predicate(Predicate p) { return PredicateOrLiteral{std::move(p)}; }
    static PredicateOrLiteral literal(bool value) { return PredicateOrLiteral{value}; }
    bool is_literal() const { return std::holds_alternative<bool>(v); }
    PredicateOrLiteral negated() const;
    bool operator==(const PredicateOrLiteral&) const = default;
};

void debug(yarl::ast::DebugWriter& w, const PredicateNode& node);
void debug(yarl::ast::DebugWriter& w, const Predicate& predicate);

}  // namespace zu::core
