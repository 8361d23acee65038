// The interpreter's own tree: what the conversion makes of a parsed module, what scope
// preparation fills in and what the bytecode compiler reads.
//
// Expressions are `ExprLoc` (an expression with its source position), statements `Node`. Every
// name and constant is interned before it enters the tree, so the tree holds ids, never text.
// The tree of one compilation lives in one `TreeArena` (tagged.h): nodes are trivially
// copyable and destructible, lists are `Span`s, boxed children `Box`es, and dropping the arena
// drops the tree. A node is moved, never shared.
//
// Alternatives are numbered in the order listed; `kind()` gives the number as the kind enum.
// After conversion no `Identifier` has a `namespace_id` and every one has `NameScope::Local`;
// there is no `expr::Builtin` or `expr::Lambda` yet (scope preparation makes them) and every
// `captured_slots` is empty.
#pragma once

#include <cstdint>
#include <optional>

#include "orvik/args/function_signature.h"
#include "orvik/expressions/tagged.h"
#include "orvik/source/code_range.h"
#include "orvik/value/value.h"

namespace orvik {

struct ExprLoc;
struct Node;
struct UnpackTarget;
struct MatchPattern;
struct PreparedFunction;
struct PreparedClass;
struct RawFunctionDef;
struct ArgExprs;
struct FStringPart;

// ---- names ---------------------------------------------------------------------------------

// A slot of a namespace; every slot handed out is below 65536.
using NamespaceId = uint16_t;

// Where a resolved name lives.
enum class NameScope : uint8_t { Local, Global, Cell, CompVar, Name };

// One occurrence of a name.
struct Identifier {
    std::optional<NamespaceId> namespace_id;  // set by scope preparation
    CodeRange position;                       // the name's own range
    StringId name;
    NameScope scope = NameScope::Local;
};

// A builtin function (kind 0) or builtin type (kind 1) and its number, as the value's builtin
// variant carries them.
struct BuiltinId {
    uint8_t kind = 0;
    uint8_t id = 0;
};

// ---- literals and operators ----------------------------------------------------------------

namespace literal {
struct Ellipsis {};
struct None {};
struct Bool {
    bool value;
};
// 0 to 2^63 - 1 from source; negative numbers are `expr::UnaryNeg`.
struct Int {
    int64_t value;
};
struct Float {
    double value;
};
// The imaginary part of an imaginary literal (its real part is zero).
struct Imaginary {
    double value;
};
struct Str {
    StringId id;
};
struct Bytes {
    BytesId id;
};
struct LongInt {
    LongIntId id;
};
}  // namespace literal

enum class LiteralKind : uint8_t { Ellipsis, None, Bool, Int, Float, Imaginary, Str, Bytes, LongInt };

using Literal = Tagged<LiteralKind, NoHead, 8, literal::Ellipsis, literal::None, literal::Bool,
                       literal::Int, literal::Float, literal::Imaginary, literal::Str,
                       literal::Bytes, literal::LongInt>;

// Values 0 to 12 are the parsed binary operators in their order; And and Or are the parsed
// boolean operators plus 13.
enum class Operator : uint8_t {
    Add,
    Sub,
    Mult,
    MatMult,
    Div,
    Mod,
    Pow,
    LShift,
    RShift,
    BitOr,
    BitXor,
    BitAnd,
    FloorDiv,
    And,
    Or,
};

// The parsed comparison operators in their order.
enum class CmpOperator : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

enum class ConversionFlag : uint8_t { None = 0, Str = 1, Repr = 2, Ascii = 3 };

// ---- format specifications -------------------------------------------------------------------

// The packed word of a static format specification (bit 0 the least significant):
//   0-7 fill code point; 8-10 alignment (0 none, else 1 + `<` 0 `>` 1 `^` 2 `=` 3);
//   11-12 sign (0 none, else 1 + `+` 0 `-` 1 space 2); 13 zero fill; 14-33 width;
//   34-54 precision + 1 (0 none); 55-59 type + 1 (0 none; b c d e E f F g G n o s x X %);
//   60-61 grouping (0 none, 1 `,`, 2 `_`); 62 alternate form; 63 always 0.
inline constexpr uint64_t kMaxEncodedPrecision = 2'097'150;

namespace format_spec {
struct Absent {};
struct Encoded {
    uint64_t word;
};
// Assembled at run time from its parts; a static specification that is not packed is one
// literal part holding its text.
struct Dynamic {
    Span<FStringPart> parts;
};
}  // namespace format_spec

enum class FormatSpecKind : uint8_t { Absent, Encoded, Dynamic };

using FormatSpec = Tagged<FormatSpecKind, NoHead, 16, format_spec::Absent, format_spec::Encoded,
                          format_spec::Dynamic>;

namespace fstring_part {
struct Literal {
    StringId text;
};
struct Interpolation {
    FormatSpec format_spec;
    // For a self-documenting field (`{x=}`): the text printed before the value.
    std::optional<StringId> debug_prefix;
    Box<ExprLoc> expr;
    ConversionFlag conversion;
};
}  // namespace fstring_part

enum class FStringPartKind : uint8_t { Literal, Interpolation };

struct FStringPart
    : Tagged<FStringPartKind, NoHead, 48, fstring_part::Literal, fstring_part::Interpolation> {
    using Tagged::Tagged;
    FStringPart(const Tagged& t) : Tagged(t) {}
};

// ---- the expression variants -----------------------------------------------------------------

namespace callable {
struct Name {
    Identifier id;
};
struct Builtin {
    BuiltinId id;
};
}  // namespace callable

enum class CallableKind : uint8_t { Name, Builtin };
using Callable = Tagged<CallableKind, NoHead, 24, callable::Name, callable::Builtin>;

// One (operator, operand) step of a comparison chain.
struct Comparison;
struct SequenceItem;
struct DictDisplayEntry;
struct CompGenerator;
struct RawParam;

namespace expr {
struct Literal {
    orvik::Literal value;
};
// Made by scope preparation for a name that denotes a builtin.
struct Builtin {
    BuiltinId id;
};
struct Name {
    Identifier id;
};
struct Call {
    Callable callable;
    Box<ArgExprs> args;
};
// `object.attr(args)`.
struct AttrCall {
    StringId attr;
    Box<ExprLoc> object;
    Box<ArgExprs> args;
};
// A call of any computed callee.
struct IndirectCall {
    Box<ExprLoc> callable;
    Box<ArgExprs> args;
};
struct AttrGet {
    StringId attr;
    Box<ExprLoc> object;
};
struct Op {
    Box<ExprLoc> left;
    Box<ExprLoc> right;
    Operator op;
};
struct CmpOp {
    Box<ExprLoc> left;
    Box<ExprLoc> right;
    CmpOperator op;
};
struct ChainCmp {
    Span<Comparison> comparisons;
    Box<ExprLoc> left;  // the leftmost operand
};
struct List {
    Span<SequenceItem> items;
};
struct Tuple {
    Span<SequenceItem> items;
};
struct Subscript {
    Box<ExprLoc> object;
    Box<ExprLoc> index;
};
struct Slice {
    Option<Box<ExprLoc>> lower;
    Option<Box<ExprLoc>> upper;
    Option<Box<ExprLoc>> step;
};
struct Dict {
    Span<DictDisplayEntry> entries;
};
struct Set {
    Span<SequenceItem> items;
};
struct Not {
    Box<ExprLoc> operand;
};
struct UnaryNeg {
    Box<ExprLoc> operand;
};
struct UnaryPos {
    Box<ExprLoc> operand;
};
struct UnaryInvert {
    Box<ExprLoc> operand;
};
struct Await {
    Box<ExprLoc> operand;
};
struct FString {
    Span<FStringPart> parts;
};
// `body if test else orelse`.
struct IfElse {
    Box<ExprLoc> test;
    Box<ExprLoc> body;
    Box<ExprLoc> orelse;
};
// Also what a generator expression becomes: it evaluates eagerly to a list.
struct ListComp {
    Span<CompGenerator> generators;
    Span<NamespaceId> captured_slots;  // filled by scope preparation
    Box<ExprLoc> elt;
};
struct SetComp {
    Span<CompGenerator> generators;
    Span<NamespaceId> captured_slots;
    Box<ExprLoc> elt;
};
struct DictComp {
    Span<CompGenerator> generators;
    Span<NamespaceId> captured_slots;
    Box<ExprLoc> key;
    Box<ExprLoc> value;
};
// A lambda before scope preparation; preparation turns it into `Lambda`.
struct LambdaRaw {
    Span<RawParam> positional_only;
    Span<RawParam> params;
    Span<RawParam> keyword_only;
    std::optional<StringId> var_args;
    std::optional<StringId> var_kwargs;
    Box<ExprLoc> body;
    StringId name;  // always "<lambda>"
};
struct Lambda {
    Box<PreparedFunction> function;
};
// `target := value`.
struct Named {
    Identifier target;
    Box<ExprLoc> value;
};
}  // namespace expr

enum class ExprKind : uint8_t {
    Literal,
    Builtin,
    Name,
    Call,
    AttrCall,
    IndirectCall,
    AttrGet,
    Op,
    CmpOp,
    ChainCmp,
    List,
    Tuple,
    Subscript,
    Slice,
    Dict,
    Set,
    Not,
    UnaryNeg,
    UnaryPos,
    UnaryInvert,
    Await,
    FString,
    IfElse,
    ListComp,
    SetComp,
    DictComp,
    LambdaRaw,
    Lambda,
    Named,
};

// An expression and its position: 64 bytes, the position and the tag sharing the first 16.
struct ExprLoc
    : Tagged<ExprKind, CodeRange, 48, expr::Literal, expr::Builtin, expr::Name, expr::Call,
             expr::AttrCall, expr::IndirectCall, expr::AttrGet, expr::Op, expr::CmpOp,
             expr::ChainCmp, expr::List, expr::Tuple, expr::Subscript, expr::Slice, expr::Dict,
             expr::Set, expr::Not, expr::UnaryNeg, expr::UnaryPos, expr::UnaryInvert,
             expr::Await, expr::FString, expr::IfElse, expr::ListComp, expr::SetComp,
             expr::DictComp, expr::LambdaRaw, expr::Lambda, expr::Named> {
    using Tagged::Tagged;
    ExprLoc(const Tagged& t) : Tagged(t) {}

    const CodeRange& position() const { return head; }
    CodeRange& position() { return head; }
};

static_assert(sizeof(ExprLoc) == 64);
static_assert(std::is_trivially_copyable_v<ExprLoc>);

struct Comparison {
    CmpOperator op;
    ExprLoc operand;
};

// An item of a list, tuple or set display, of the general argument form and of a class's
// bases: a plain expression, or the expression after a `*`.
struct SequenceItem {
    enum class Kind : uint8_t { Plain, Unpack };
    Kind kind;
    ExprLoc value;
};

// An entry of a dict display: a key and a value, or (`**mapping`) only the value.
struct DictDisplayEntry {
    enum class Kind : uint8_t { Pair, Unpack };
    Kind kind;
    std::optional<ExprLoc> key;  // present exactly for a pair
    ExprLoc value;
};

// `key=value`; also a keyword argument of a class statement.
struct Kwarg {
    ExprLoc value;
    Identifier key;  // positioned at the keyword name
};

// A keyword item of the general argument form: a keyword, or a `**mapping`.
struct KeywordItem {
    enum class Kind : uint8_t { Keyword, Unpack };
    Kind kind;
    Kwarg keyword;  // for Unpack only `keyword.value` is meaningful
};

// A parameter of a raw lambda or function definition.
struct RawParam {
    StringId name;
    std::optional<ExprLoc> default_value;
};

// ---- call arguments --------------------------------------------------------------------------

namespace arg_exprs {
struct Empty {};
struct One {
    ExprLoc arg;
};
struct Two {
    ExprLoc first;
    ExprLoc second;
};
// Three or more positional arguments.
struct Args {
    Span<ExprLoc> args;
};
// Keywords only (at least one).
struct Kwargs {
    Span<Kwarg> kwargs;
};
// At most one trailing `*` and one `**`; an absent list is empty (never present and empty).
struct ArgsKargs {
    Span<ExprLoc> args;
    Span<Kwarg> kwargs;
    Option<Box<ExprLoc>> var_args;
    Option<Box<ExprLoc>> var_kwargs;
};
// Unpacking in the middle of the positional arguments, or several `**`.
struct General {
    Span<SequenceItem> args;
    Span<KeywordItem> kwargs;
};
}  // namespace arg_exprs

enum class ArgExprsKind : uint8_t { Empty, One, Two, Args, Kwargs, ArgsKargs, General };

struct ArgExprs : Tagged<ArgExprsKind, NoHead, 128, arg_exprs::Empty, arg_exprs::One, arg_exprs::Two,
                         arg_exprs::Args, arg_exprs::Kwargs, arg_exprs::ArgsKargs, arg_exprs::General> {
    using Tagged::Tagged;
    ArgExprs(const Tagged& t) : Tagged(t) {}
};

// ---- targets ---------------------------------------------------------------------------------

namespace unpack_target {
struct Name {
    Identifier id;
};
struct Attr {
    StringId attr;
    Box<ExprLoc> object;
    CodeRange position;
};
struct Subscript {
    Box<ExprLoc> object;
    Box<ExprLoc> index;
    CodeRange position;
};
// The target under a star (the starred expression keeps no position of its own).
struct Starred {
    Box<UnpackTarget> target;
};
// A list or a tuple target; never empty.
struct Tuple {
    Span<UnpackTarget> targets;
    CodeRange position;
};
}  // namespace unpack_target

enum class UnpackTargetKind : uint8_t { Name, Attr, Subscript, Starred, Tuple };

// An element of an unpacking target; the target of a `for` loop, a `with` item and a
// comprehension clause.
struct UnpackTarget : Tagged<UnpackTargetKind, NoHead, 32, unpack_target::Name,
                             unpack_target::Attr, unpack_target::Subscript,
                             unpack_target::Starred, unpack_target::Tuple> {
    using Tagged::Tagged;
    UnpackTarget(const Tagged& t) : Tagged(t) {}
};

namespace assign_target {
struct Name {
    Identifier id;
};
struct Attr {
    ExprLoc object;
    StringId attr;
    CodeRange position;
};
struct Subscript {
    ExprLoc object;
    ExprLoc index;
    CodeRange position;
};
// A list or tuple target; may be empty (`[] = x`).
struct Unpack {
    Span<UnpackTarget> targets;
    CodeRange position;
};
}  // namespace assign_target

enum class AssignTargetKind : uint8_t { Name, Attr, Subscript, Unpack };

// The target of an assignment statement.
struct AssignTarget : Tagged<AssignTargetKind, NoHead, 32, assign_target::Name,
                             assign_target::Attr, assign_target::Subscript,
                             assign_target::Unpack> {
    using Tagged::Tagged;
    AssignTarget(const Tagged& t) : Tagged(t) {}
};

// One `for ... in ... if ...` clause of a comprehension.
struct CompGenerator {
    Span<ExprLoc> ifs;
    UnpackTarget target;
    ExprLoc iter;
};

// ---- match patterns --------------------------------------------------------------------------

namespace pattern {
struct Value {
    ExprLoc value;
};
// The literal None, True or False.
struct Singleton {
    ExprLoc value;
};
struct Sequence {
    Span<MatchPattern> patterns;
    CodeRange position;
};
struct Mapping {
    Span<ExprLoc> keys;
    Span<MatchPattern> patterns;  // one per key
    std::optional<Identifier> rest;
    CodeRange position;
};
struct Class {
    ExprLoc cls;
    Span<MatchPattern> patterns;
    Span<StringId> attribute_names;
    Span<MatchPattern> attribute_patterns;  // one per attribute name
    CodeRange position;
};
struct Star {
    std::optional<Identifier> name;  // absent for `*_`
    CodeRange position;
};
// The wildcard (neither part), a capture (the name only) or `pattern as name`.
struct As {
    Option<Box<MatchPattern>> pattern;
    std::optional<Identifier> name;
    CodeRange position;
};
struct Or {
    Span<MatchPattern> patterns;
    CodeRange position;
};
}  // namespace pattern

enum class MatchPatternKind : uint8_t { Value, Singleton, Sequence, Mapping, Class, Star, As, Or };

struct MatchPattern
    : Tagged<MatchPatternKind, NoHead, 64, pattern::Value, pattern::Singleton, pattern::Sequence,
             pattern::Mapping, pattern::Class, pattern::Star, pattern::As, pattern::Or> {
    using Tagged::Tagged;
    MatchPattern(const Tagged& t) : Tagged(t) {}

    // The pattern's range (a value or singleton pattern: its expression's).
    CodeRange position() const;
};

struct MatchCaseNode {
    MatchPattern pattern;
    std::optional<ExprLoc> guard;
    Span<Node> body;
    CodeRange position;  // the case's pattern
};

// ---- statement records -----------------------------------------------------------------------

// A module name of an import: the first component, then per further component the component
// and the dotted prefix ending with it (a.b.c: a; (b, a.b), (c, a.b.c)).
struct DottedComponent {
    StringId component;
    StringId prefix;
};
struct DottedName {
    StringId first;
    Span<DottedComponent> rest;
};

// One name of an `import` statement.
struct ImportItem {
    DottedName module;
    Identifier binding;  // positioned at the whole statement
    // No alias and more than one component: the binding receives the top package.
    bool binds_top_package;
};

// One name of a `from ... import` statement.
struct ImportFromName {
    StringId name;
    Identifier binding;  // the alias or the name, positioned at the whole statement
};

struct WithItem {
    ExprLoc context;
    std::optional<UnpackTarget> target;
};

struct ExceptHandlerNode {
    std::optional<ExprLoc> type;
    std::optional<Identifier> name;
    Span<Node> body;
};

// A `def` statement, a generated annotate function or a class body.
struct RawFunctionDef {
    Span<RawParam> positional_only;
    Span<RawParam> params;
    Span<RawParam> keyword_only;
    std::optional<StringId> var_args;
    std::optional<StringId> var_kwargs;
    Span<Node> body;
    Identifier name;
    // The generated `__annotate__`, present only when the definition has an annotation.
    Option<Box<RawFunctionDef>> annotate;
    bool is_async = false;
    bool is_annotate_function = false;
};

// ---- statements ------------------------------------------------------------------------------

namespace node {
struct Pass {};
struct Expr {
    ExprLoc value;
};
struct Return {
    std::optional<ExprLoc> value;
    // The statement's range; none for the returns added by the system (an eval's expression,
    // a program's last value, a lambda's body), which may stand at module level.
    std::optional<CodeRange> position;
};
struct Raise {
    std::optional<ExprLoc> exception;
    std::optional<ExprLoc> cause;
    CodeRange position;  // the whole statement: where a traceback places the raise
};
struct Assert {
    ExprLoc test;
    std::optional<ExprLoc> message;
};
struct Assign {
    Identifier target;
    ExprLoc value;
};
struct UnpackAssign {
    Span<UnpackTarget> targets;
    CodeRange position;  // the list or tuple on the left
    ExprLoc value;
};
struct OpAssign {
    Operator op;
    Identifier target;
    ExprLoc value;
    CodeRange statement;  // the whole statement: where the operation's errors point
};
struct SubscriptOpAssign {
    Operator op;
    CodeRange position;  // the target
    ExprLoc object;
    ExprLoc index;
    ExprLoc value;
    CodeRange statement;  // the whole statement: where the operation's errors point
};
struct SubscriptAssign {
    assign_target::Subscript target;
    ExprLoc value;
};
struct AttrOpAssign {
    Operator op;
    CodeRange position;  // the target
    ExprLoc object;
    StringId attr;
    ExprLoc value;
    CodeRange statement;  // the whole statement: where the operation's errors point
};
struct AttrAssign {
    assign_target::Attr target;
    ExprLoc value;
};
struct MultiAssign {
    Span<AssignTarget> targets;
    ExprLoc value;
};
// `del a[i], b[j:k]`: every target is a subscript, deleted left to right.
struct SubscriptDelete {
    Span<AssignTarget> targets;
};
struct For {
    UnpackTarget target;
    ExprLoc iter;
    Span<Node> body;
    Span<Node> orelse;
    CodeRange position;  // the whole statement: where the iteration's errors point
};
struct While {
    ExprLoc test;
    Span<Node> body;
    Span<Node> orelse;
};
struct Break {
    CodeRange position;
};
struct Continue {
    CodeRange position;
};
struct If {
    ExprLoc test;
    Span<Node> body;
    Span<Node> orelse;
};
// Before scope preparation the raw definition, afterwards the prepared one.
struct FunctionDef {
    RawFunctionDef* definition;
    PreparedFunction* prepared = nullptr;
    Span<ExprLoc> decorators;
};
struct ClassDef {
    CodeRange position;  // from the `class` keyword (not a decorator) to the end
    Identifier name;
    Span<SequenceItem> bases;
    Span<Kwarg> keywords;
    // No parameters; the converted body, ending with the `__doc__` assignment (and the
    // annotations member when the class has annotated names); named like the class.
    Box<RawFunctionDef> class_body;
    Span<Identifier> member_names;  // in binding order
    Span<ExprLoc> decorators;
    PreparedClass* prepared = nullptr;  // set by scope preparation
};
struct Global {
    CodeRange position;
    Span<StringId> names;
};
struct Nonlocal {
    CodeRange position;
    Span<StringId> names;
};
struct Try {
    Span<Node> body;
    Span<ExceptHandlerNode> handlers;
    Span<Node> orelse;
    Span<Node> finalbody;
};
struct Match {
    CodeRange position;
    ExprLoc subject;
    Span<MatchCaseNode> cases;
};
// One item; several items nest.
struct With {
    CodeRange position;
    WithItem item;
    Span<Node> body;
};
struct Import {
    Span<ImportItem> items;
};
struct ImportFrom {
    DottedName module;
    CodeRange position;
    Span<ImportFromName> names;
};
struct ImportStar {
    DottedName module;
    CodeRange position;
    CodeRange star_position;
};
}  // namespace node

enum class NodeKind : uint8_t {
    Pass,
    Expr,
    Return,
    Raise,
    Assert,
    Assign,
    UnpackAssign,
    OpAssign,
    SubscriptOpAssign,
    SubscriptAssign,
    AttrOpAssign,
    AttrAssign,
    MultiAssign,
    For,
    While,
    Break,
    Continue,
    If,
    FunctionDef,
    ClassDef,
    Global,
    Nonlocal,
    Try,
    Match,
    With,
    Import,
    ImportFrom,
    ImportStar,
    SubscriptDelete,
};

// A statement: 104 bytes; the larger statements are kept in the arena behind a pointer.
struct Node
    : Tagged<NodeKind, NoHead, 96, node::Pass, node::Expr, node::Return, node::Raise, node::Assert,
             node::Assign, node::UnpackAssign, node::OpAssign, node::SubscriptOpAssign,
             node::SubscriptAssign, node::AttrOpAssign, node::AttrAssign, node::MultiAssign,
             node::For, node::While, node::Break, node::Continue, node::If, node::FunctionDef,
             node::ClassDef, node::Global, node::Nonlocal, node::Try, node::Match, node::With,
             node::Import, node::ImportFrom, node::ImportStar, node::SubscriptDelete> {
    using Tagged::Tagged;
    Node(const Tagged& t) : Tagged(t) {}
};

static_assert(sizeof(Node) == 104);
static_assert(std::is_trivially_copyable_v<Node>);

// ---- the prepared function record ------------------------------------------------------------

// Where the enclosing scope finds a free variable's cell: kind 0 an enclosing slot, kind 1 a
// comprehension variable.
struct FreeVarSource {
    uint16_t kind;
    uint16_t slot;
};

// The prepared form of a function, lambda, class body or annotate body, made by scope
// preparation. It owns a signature, so it is made with `make_owned` (its destructor runs when the
// arena is dropped).
struct PreparedFunction {
    Span<Node> body;
    Span<FreeVarSource> free_var_sources;
    Span<NamespaceId> free_var_slots;  // ascending
    Span<StringId> free_var_names;     // the names at `free_var_slots`
    Span<NamespaceId> cell_var_slots;  // ascending
    Span<std::optional<uint64_t>> cell_param_indexes;
    Span<ExprLoc> defaults;
    FunctionSignature signature;
    // A lambda and an annotate function get a name that is never bound (slot 0, Local).
    Identifier name;
    uint64_t namespace_size = 0;
    PreparedFunction* annotate_function = nullptr;
    bool is_async = false;
    bool is_annotate_function = false;
};

// The prepared form of a class statement. Its lists are the statement's own, prepared in place.
struct PreparedClass {
    Span<SequenceItem> bases;    // prepared in the enclosing scope
    Span<Kwarg> keywords;        // prepared in the enclosing scope
    PreparedFunction* function;  // the class body
    Span<Identifier> members;    // each with its slot in the class body
    Span<ExprLoc> decorators;    // prepared in the enclosing scope
    Identifier name;             // bound in the enclosing scope
    CodeRange position;
    // The slot of the `__class__` cell when a method uses `__class__` (also the last of the
    // body's cell slots).
    std::optional<NamespaceId> class_cell_slot;
};

// Places a value whose destructor must run into the arena; it runs when the arena is dropped.
template <class T>
T* make_owned(TreeArena& arena, T value) {
    void* memory = arena.allocate(sizeof(T), alignof(T));
    T* object = new (memory) T(std::move(value));
    arena.on_teardown([](void* p) { static_cast<T*>(p)->~T(); }, object);
    return object;
}

}  // namespace orvik
