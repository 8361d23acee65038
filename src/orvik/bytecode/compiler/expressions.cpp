// Expressions, name loads and stores, and call arguments.
#include <fmt/format.h>

#include "orvik/bytecode/compiler/checks.h"
#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/objects/builtin_type.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr uint16_t kNoName = 0xFFFF;
constexpr size_t kMaxCallArgs = 255;
constexpr size_t kMaxElements = 65535;

CompileError too_many_elements(size_t count, const CodeRange& position) {
    return compile_error_at(
        fmt::format("collection literal has too many elements ({}); maximum is {}", count, kMaxElements),
        position);
}

CompileResult<> check_elements(size_t count, const CodeRange& position) {
    if (count > kMaxElements) return std::unexpected(too_many_elements(count, position));
    return {};
}

// The CallBuiltinType number of a builtin type, for the types that have one.
std::optional<uint8_t> call_type_id(uint8_t type_number) {
    static constexpr Type kCallTypes[] = {
        Type::Bool, Type::Int,       Type::Float,    Type::Str,   Type::Bytes, Type::List,
        Type::Tuple, Type::Dict,     Type::Set,      Type::FrozenSet, Type::Range, Type::Slice,
        Type::Iterator, Type::Path, Type::Complex, Type::Map,   Type::Filter,
    };
    for (size_t i = 0; i < std::size(kCallTypes); ++i)
        if (static_cast<uint8_t>(kCallTypes[i]) == type_number) return static_cast<uint8_t>(i);
    return std::nullopt;
}

uint16_t slot_of(const Identifier& id) {
    if (!id.namespace_id) ORVIK_UNREACHABLE("Identifier not prepared with namespace_id");
    return *id.namespace_id;
}

Opcode compare_opcode(CmpOperator op) {
    return static_cast<Opcode>(static_cast<uint8_t>(Opcode::CompareEq) + static_cast<uint8_t>(op));
}

Opcode binary_opcode(Operator op) {
    switch (op) {
        case Operator::Add: return Opcode::BinaryAdd;
        case Operator::Sub: return Opcode::BinarySub;
        case Operator::Mult: return Opcode::BinaryMul;
        case Operator::MatMult: return Opcode::BinaryMatMul;
        case Operator::Div: return Opcode::BinaryDiv;
        case Operator::Mod: return Opcode::BinaryMod;
        case Operator::Pow: return Opcode::BinaryPow;
        case Operator::LShift: return Opcode::BinaryLShift;
        case Operator::RShift: return Opcode::BinaryRShift;
        case Operator::BitOr: return Opcode::BinaryOr;
        case Operator::BitXor: return Opcode::BinaryXor;
        case Operator::BitAnd: return Opcode::BinaryAnd;
        case Operator::FloorDiv: return Opcode::BinaryFloorDiv;
        case Operator::And:
        case Operator::Or: break;
    }
    ORVIK_UNREACHABLE("boolean operators have no binary opcode");
}

CompileResult<> load_const(CodeBuilder& b, Value v) {
    COMPILE_TRY(uint16_t i, b.add_const(v));
    return b.emit(Opcode::LoadConst, Operand::u16(i));
}

CompileResult<> compile_literal(CodeBuilder& b, CompileContext& c, const Literal& lit) {
    (void)c;
    switch (lit.kind()) {
        case LiteralKind::Ellipsis:
            return load_const(b, Value::ellipsis());
        case LiteralKind::None: return b.emit(Opcode::LoadNone);
        case LiteralKind::Bool:
            return b.emit(lit.as<literal::Bool>().value ? Opcode::LoadTrue : Opcode::LoadFalse);
        case LiteralKind::Int: {
            const int64_t v = lit.as<literal::Int>().value;
            if (v >= -128 && v <= 127)
                return b.emit(Opcode::LoadSmallInt, Operand::i8(static_cast<int8_t>(v)));
            COMPILE_TRY(uint16_t i, b.add_const(Value::integer(v)));
            return b.emit(Opcode::LoadConst, Operand::u16(i));
        }
        case LiteralKind::Float: {
            COMPILE_TRY(uint16_t i, b.add_const(Value::floating(lit.as<literal::Float>().value)));
            return b.emit(Opcode::LoadConst, Operand::u16(i));
        }
        case LiteralKind::Imaginary: {
            COMPILE_TRY(uint16_t zero, b.add_const(Value::floating(0.0)));
            COMPILE_CHECK(b.emit(Opcode::LoadConst, Operand::u16(zero)));
            COMPILE_TRY(uint16_t i, b.add_const(Value::floating(lit.as<literal::Imaginary>().value)));
            COMPILE_CHECK(b.emit(Opcode::LoadConst, Operand::u16(i)));
            return b.emit(Opcode::CallBuiltinType,
                          Operand::u8u8(*call_type_id(static_cast<uint8_t>(Type::Complex)), 2));
        }
        case LiteralKind::Str: {
            COMPILE_TRY(uint16_t i, b.add_const(Value::intern_string(lit.as<literal::Str>().id)));
            return b.emit(Opcode::LoadConst, Operand::u16(i));
        }
        case LiteralKind::Bytes: {
            COMPILE_TRY(uint16_t i, b.add_const(Value::intern_bytes(lit.as<literal::Bytes>().id)));
            return b.emit(Opcode::LoadConst, Operand::u16(i));
        }
        case LiteralKind::LongInt: {
            COMPILE_TRY(uint16_t i, b.add_const(Value::intern_long_int(lit.as<literal::LongInt>().id)));
            return b.emit(Opcode::LoadConst, Operand::u16(i));
        }
    }
    ORVIK_UNREACHABLE("literal kind");
}

// `a and b`, `a or b`: the left value stays on the stack when the jump is taken.
CompileResult<> compile_bool_op(CodeBuilder& b, CompileContext& c, const expr::Op& op) {
    COMPILE_CHECK(compile_expression(b, c, *op.left));
    Label label;
    if (!b.is_dead()) {
        label = Label{true, b.position(), {}, *b.stack_depth()};
        COMPILE_TRY(Label written, b.emit_jump(op.op == Operator::And ? Opcode::JumpIfFalseOrPop
                                                                       : Opcode::JumpIfTrueOrPop));
        label.offset = written.offset;
        label.location = written.location;
    }
    COMPILE_CHECK(compile_expression(b, c, *op.right));
    return b.patch_jump(label);
}

// A jump that keeps the tested value on its path: the label's depth is the depth before it.
CompileResult<Label> emit_or_pop_jump(CodeBuilder& b, Opcode op) {
    if (b.is_dead()) return Label{};
    const uint16_t depth = *b.stack_depth();
    COMPILE_TRY(Label label, b.emit_jump(op));
    label.depth = depth;
    return label;
}

CompileResult<> compile_chain(CodeBuilder& b, CompileContext& c, const expr::ChainCmp& chain,
                              const CodeRange& range) {
    COMPILE_CHECK(compile_expression(b, c, *chain.left));
    std::vector<Label> cleanups;
    const uint32_t n = chain.comparisons.size();
    for (uint32_t k = 0; k < n; ++k) {
        const Comparison& step = chain.comparisons[k];
        const bool last = k + 1 == n;
        COMPILE_CHECK(compile_expression(b, c, step.operand));
        if (!last) {
            COMPILE_CHECK(b.emit(Opcode::Dup));
            COMPILE_CHECK(b.emit(Opcode::Rot3));
        }
        b.set_location(range);
        COMPILE_CHECK(b.emit(compare_opcode(step.op)));
        if (!last && !b.is_dead()) {
            COMPILE_TRY(Label label, emit_or_pop_jump(b, Opcode::JumpIfFalseOrPop));
            cleanups.push_back(label);
        }
    }
    Label end;
    if (!b.is_dead()) {
        COMPILE_TRY(Label label, b.emit_jump(Opcode::Jump));
        end = label;
    }
    for (const Label& label : cleanups) COMPILE_CHECK(b.patch_jump(label));
    COMPILE_CHECK(b.emit(Opcode::Rot2));
    COMPILE_CHECK(b.emit(Opcode::Pop));
    return b.patch_jump(end);
}

CompileResult<> compile_if_else(CodeBuilder& b, CompileContext& c, const expr::IfElse& e) {
    COMPILE_CHECK(compile_expression(b, c, *e.test));
    Label skip;
    if (!b.is_dead()) {
        if (*b.stack_depth() == 0)
            return std::unexpected(compile_error_at(std::string(kStackTooDeep), {}));
        COMPILE_TRY(Label label, b.emit_jump(Opcode::JumpIfFalse));
        skip = label;
    }
    COMPILE_CHECK(compile_expression(b, c, *e.body));
    Label end;
    if (!b.is_dead()) {
        COMPILE_TRY(Label label, b.emit_jump(Opcode::Jump));
        end = label;
    }
    COMPILE_CHECK(b.patch_jump(skip));
    COMPILE_CHECK(compile_expression(b, c, *e.orelse));
    return b.patch_jump(end);
}

bool any_starred(Span<SequenceItem> items) {
    for (const SequenceItem& item : items)
        if (item.kind == SequenceItem::Kind::Unpack) return true;
    return false;
}

// A list or set display.
CompileResult<> compile_display(CodeBuilder& b, CompileContext& c, Span<SequenceItem> items,
                                const CodeRange& range, Opcode build, Opcode add, Opcode extend,
                                Operand extend_operand) {
    if (!any_starred(items)) {
        for (const SequenceItem& item : items) COMPILE_CHECK(compile_expression(b, c, item.value));
        COMPILE_CHECK(check_elements(items.size(), range));
        return b.emit(build, Operand::u16(static_cast<uint16_t>(items.size())));
    }
    COMPILE_CHECK(b.emit(build, Operand::u16(0)));
    for (const SequenceItem& item : items) {
        COMPILE_CHECK(compile_expression(b, c, item.value));
        if (item.kind == SequenceItem::Kind::Unpack)
            COMPILE_CHECK(b.emit(extend, extend_operand));
        else
            COMPILE_CHECK(b.emit(add, Operand::u8(0)));
    }
    return {};
}

CompileResult<> compile_dict(CodeBuilder& b, CompileContext& c, Span<DictDisplayEntry> entries,
                             const CodeRange& range) {
    bool spread = false;
    for (const DictDisplayEntry& e : entries) spread = spread || e.kind == DictDisplayEntry::Kind::Unpack;
    if (!spread) {
        for (const DictDisplayEntry& e : entries) {
            COMPILE_CHECK(compile_expression(b, c, *e.key));
            COMPILE_CHECK(compile_expression(b, c, e.value));
        }
        COMPILE_CHECK(check_elements(entries.size(), range));
        return b.emit(Opcode::BuildDict, Operand::u16(static_cast<uint16_t>(entries.size())));
    }
    COMPILE_CHECK(b.emit(Opcode::BuildDict, Operand::u16(0)));
    for (const DictDisplayEntry& e : entries) {
        if (e.kind == DictDisplayEntry::Kind::Unpack) {
            COMPILE_CHECK(compile_expression(b, c, e.value));
            COMPILE_CHECK(b.emit(Opcode::DictUpdate, Operand::u8(0)));
        } else {
            COMPILE_CHECK(compile_expression(b, c, *e.key));
            COMPILE_CHECK(compile_expression(b, c, e.value));
            COMPILE_CHECK(b.emit(Opcode::DictSetItem, Operand::u8(0)));
        }
    }
    return {};
}

// Compiles `operand` and writes `op` at the expression's own location.
CompileResult<> unary(CodeBuilder& b, CompileContext& c, const ExprLoc& operand, Opcode op,
                      const CodeRange& range) {
    COMPILE_CHECK(compile_expression(b, c, operand));
    b.set_location(range);
    return b.emit(op);
}

CompileResult<> compile_attr_get(CodeBuilder& b, CompileContext& c, const expr::AttrGet& e,
                                 const CodeRange& range) {
    COMPILE_CHECK(compile_expression(b, c, *e.object));
    b.set_location(range);
    COMPILE_TRY(uint16_t name, name_operand(e.attr, range));
    return b.emit(Opcode::LoadAttr, Operand::u16(name));
}

// ---- f-strings ---------------------------------------------------------------------------------

// Pushes the parts of an f-string (or of a format specification) and gives how many values.
CompileResult<uint16_t> compile_fstring(CodeBuilder& b, CompileContext& c, Span<FStringPart> parts) {
    uint32_t n = 0;
    for (const FStringPart& part : parts) {
        if (const fstring_part::Literal* lit = part.get_if<fstring_part::Literal>()) {
            COMPILE_CHECK(load_const(b, Value::intern_string(lit->text)));
            ++n;
            continue;
        }
        const fstring_part::Interpolation& field = part.as<fstring_part::Interpolation>();
        if (field.debug_prefix) {
            COMPILE_CHECK(load_const(b, Value::intern_string(*field.debug_prefix)));
            ++n;
        }
        COMPILE_CHECK(compile_expression(b, c, *field.expr));
        const uint8_t conversion = static_cast<uint8_t>(field.conversion);
        uint8_t flags = conversion;
        switch (field.format_spec.kind()) {
            case FormatSpecKind::Absent:
                if (field.debug_prefix && conversion == 0) flags = 2;
                break;
            case FormatSpecKind::Encoded: {
                const uint64_t word = field.format_spec.as<format_spec::Encoded>().word;
                COMPILE_CHECK(load_const(b, Value::integer(static_cast<int64_t>(word))));
                flags = static_cast<uint8_t>(12 + conversion);
                break;
            }
            case FormatSpecKind::Dynamic: {
                COMPILE_TRY(uint16_t d, compile_fstring(b, c, field.format_spec.as<format_spec::Dynamic>().parts));
                // One value is the spec itself; none or several are joined into one.
                if (d != 1) COMPILE_CHECK(b.emit(Opcode::BuildFString, Operand::u16(d)));
                flags = static_cast<uint8_t>(4 + conversion);
                break;
            }
        }
        COMPILE_CHECK(b.emit(Opcode::FormatValue, Operand::u8(flags)));
        ++n;
    }
    if (n > 0xFFFF)
        return std::unexpected(compile_error_at(
            fmt::format("collection literal has too many elements ({}); maximum is {}", n, kMaxElements), {}));
    return static_cast<uint16_t>(n);
}

// ---- call arguments ------------------------------------------------------------------------------

// Which call instruction family the arguments end in.
struct CallTarget {
    bool method = false;
    uint16_t attr = 0;     // the method's name id
    uint16_t name_id = kNoName;  // the callee's name id for the merge instructions
};

std::string more_than(std::string_view what) { return fmt::format("more than {} {}", kMaxCallArgs, what); }

CompileResult<std::vector<uint16_t>> keyword_names(Span<Kwarg> kwargs, const CodeRange& range) {
    std::vector<uint16_t> names;
    names.reserve(kwargs.size());
    for (const Kwarg& k : kwargs) {
        COMPILE_TRY(uint16_t id, name_operand(k.key.name, range));
        names.push_back(id);
    }
    return names;
}

CompileResult<> emit_call(CodeBuilder& b, const CallTarget& t, const CodeRange& range, uint8_t n) {
    b.set_location(range);
    if (t.method) return b.emit(Opcode::CallAttr, Operand::u16u8(t.attr, n));
    return b.emit(Opcode::CallFunction, Operand::u8(n));
}

CompileResult<> emit_kw_call(CodeBuilder& b, const CallTarget& t, const CodeRange& range,
                             uint8_t positional, std::vector<uint16_t> names) {
    b.set_location(range);
    if (t.method)
        return b.emit(Opcode::CallAttrKw, Operand::call_attr_kw(t.attr, positional, std::move(names)));
    return b.emit(Opcode::CallFunctionKw, Operand::call_kw(positional, std::move(names)));
}

CompileResult<> emit_merge(CodeBuilder& b, const CallTarget& t) {
    if (t.method) return b.emit(Opcode::MethodDictMerge, Operand::u16(t.attr));
    return b.emit(Opcode::DictMerge, Operand::u16(t.name_id));
}

CompileResult<> emit_extended_call(CodeBuilder& b, const CallTarget& t, const CodeRange& range,
                                   bool with_dict) {
    b.set_location(range);
    const uint8_t flag = with_dict ? 1 : 0;
    if (t.method) return b.emit(Opcode::CallAttrExtended, Operand::u16u8(t.attr, flag));
    return b.emit(Opcode::CallFunctionExtended, Operand::u8(flag));
}

// `f(*args_list, **kwargs)` in the form with at most one of each, trailing.
CompileResult<> compile_star_call(CodeBuilder& b, CompileContext& c, const arg_exprs::ArgsKargs& a,
                                  const CallTarget& t, const CodeRange& range) {
    for (const ExprLoc& e : a.args) COMPILE_CHECK(compile_expression(b, c, e));
    COMPILE_CHECK(check_elements(a.args.size(), range));
    COMPILE_CHECK(b.emit(Opcode::BuildList, Operand::u16(static_cast<uint16_t>(a.args.size()))));
    if (a.var_args) {
        COMPILE_CHECK(compile_expression(b, c, **a.var_args));
        COMPILE_CHECK(b.emit(Opcode::ListExtend));
    }
    COMPILE_CHECK(b.emit(Opcode::ListToTuple));
    const bool with_dict = !a.kwargs.empty() || a.var_kwargs;
    if (with_dict) {
        for (const Kwarg& k : a.kwargs) {
            COMPILE_CHECK(load_const(b, Value::intern_string(k.key.name)));
            COMPILE_CHECK(compile_expression(b, c, k.value));
        }
        COMPILE_CHECK(check_elements(a.kwargs.size(), range));
        COMPILE_CHECK(b.emit(Opcode::BuildDict, Operand::u16(static_cast<uint16_t>(a.kwargs.size()))));
        if (a.var_kwargs) {
            COMPILE_CHECK(compile_expression(b, c, **a.var_kwargs));
            COMPILE_CHECK(emit_merge(b, t));
        }
    }
    return emit_extended_call(b, t, range, with_dict);
}

// Stars anywhere among the positional arguments, or several `**`: built item by item.
CompileResult<> compile_extended_call_args(CodeBuilder& b, CompileContext& c, const arg_exprs::General& a,
                                           const CallTarget& t, const CodeRange& range) {
    COMPILE_CHECK(b.emit(Opcode::BuildList, Operand::u16(0)));
    for (const SequenceItem& item : a.args) {
        COMPILE_CHECK(compile_expression(b, c, item.value));
        if (item.kind == SequenceItem::Kind::Unpack)
            COMPILE_CHECK(b.emit(Opcode::ListExtend));
        else
            COMPILE_CHECK(b.emit(Opcode::ListAppend, Operand::u8(0)));
    }
    COMPILE_CHECK(b.emit(Opcode::ListToTuple));
    const bool with_dict = !a.kwargs.empty();
    if (with_dict) {
        COMPILE_CHECK(b.emit(Opcode::BuildDict, Operand::u16(0)));
        for (const KeywordItem& item : a.kwargs) {
            if (item.kind == KeywordItem::Kind::Unpack) {
                COMPILE_CHECK(compile_expression(b, c, item.keyword.value));
            } else {
                COMPILE_CHECK(load_const(b, Value::intern_string(item.keyword.key.name)));
                COMPILE_CHECK(compile_expression(b, c, item.keyword.value));
                COMPILE_CHECK(b.emit(Opcode::BuildDict, Operand::u16(1)));
            }
            COMPILE_CHECK(emit_merge(b, t));
        }
    }
    return emit_extended_call(b, t, range, with_dict);
}

CompileResult<> compile_arguments(CodeBuilder& b, CompileContext& c, const ArgExprs& args,
                                  const CallTarget& t, const CodeRange& range) {
    const auto fail = [&](std::string_view what) -> CompileResult<> {
        return std::unexpected(compile_error_at(more_than(what), range));
    };
    const std::string_view call = t.method ? "method call" : "function call";
    switch (args.kind()) {
        case ArgExprsKind::Empty: return emit_call(b, t, range, 0);
        case ArgExprsKind::One:
            COMPILE_CHECK(compile_expression(b, c, args.as<arg_exprs::One>().arg));
            return emit_call(b, t, range, 1);
        case ArgExprsKind::Two:
            COMPILE_CHECK(compile_expression(b, c, args.as<arg_exprs::Two>().first));
            COMPILE_CHECK(compile_expression(b, c, args.as<arg_exprs::Two>().second));
            return emit_call(b, t, range, 2);
        case ArgExprsKind::Args: {
            const Span<ExprLoc> list = args.as<arg_exprs::Args>().args;
            if (list.size() > kMaxCallArgs)
                return fail(t.method ? "arguments in method call" : "positional arguments in function call");
            for (const ExprLoc& e : list) COMPILE_CHECK(compile_expression(b, c, e));
            return emit_call(b, t, range, static_cast<uint8_t>(list.size()));
        }
        case ArgExprsKind::Kwargs: {
            const Span<Kwarg> kwargs = args.as<arg_exprs::Kwargs>().kwargs;
            if (kwargs.size() > kMaxCallArgs) return fail(fmt::format("keyword arguments in {}", call));
            for (const Kwarg& k : kwargs) COMPILE_CHECK(compile_expression(b, c, k.value));
            COMPILE_TRY(std::vector<uint16_t> names, keyword_names(kwargs, range));
            return emit_kw_call(b, t, range, 0, std::move(names));
        }
        case ArgExprsKind::ArgsKargs: {
            const arg_exprs::ArgsKargs& a = args.as<arg_exprs::ArgsKargs>();
            if (a.var_args || a.var_kwargs) return compile_star_call(b, c, a, t, range);
            if (a.args.size() > kMaxCallArgs) return fail(fmt::format("positional arguments in {}", call));
            if (a.kwargs.size() > kMaxCallArgs) return fail(fmt::format("keyword arguments in {}", call));
            for (const ExprLoc& e : a.args) COMPILE_CHECK(compile_expression(b, c, e));
            for (const Kwarg& k : a.kwargs) COMPILE_CHECK(compile_expression(b, c, k.value));
            COMPILE_TRY(std::vector<uint16_t> names, keyword_names(a.kwargs, range));
            return emit_kw_call(b, t, range, static_cast<uint8_t>(a.args.size()), std::move(names));
        }
        case ArgExprsKind::General:
            return compile_extended_call_args(b, c, args.as<arg_exprs::General>(), t, range);
    }
    ORVIK_UNREACHABLE("argument form");
}

// The positional arguments of a simple form, compiled; nothing for the other forms.
CompileResult<std::optional<uint8_t>> compile_positional_args(CodeBuilder& b, CompileContext& c,
                                                             const ArgExprs& args,
                                                             const CodeRange& range) {
    switch (args.kind()) {
        case ArgExprsKind::Empty: return uint8_t{0};
        case ArgExprsKind::One:
            COMPILE_CHECK(compile_expression(b, c, args.as<arg_exprs::One>().arg));
            return uint8_t{1};
        case ArgExprsKind::Two:
            COMPILE_CHECK(compile_expression(b, c, args.as<arg_exprs::Two>().first));
            COMPILE_CHECK(compile_expression(b, c, args.as<arg_exprs::Two>().second));
            return uint8_t{2};
        case ArgExprsKind::Args: {
            const Span<ExprLoc> list = args.as<arg_exprs::Args>().args;
            if (list.size() > kMaxCallArgs)
                return std::unexpected(
                    compile_error_at(more_than("positional arguments in function call"), range));
            for (const ExprLoc& e : list) COMPILE_CHECK(compile_expression(b, c, e));
            return static_cast<uint8_t>(list.size());
        }
        default: return std::optional<uint8_t>();
    }
}

// The name id under which a builtin callee is reported: its name's id when already interned.
uint16_t builtin_name_id(CompileContext& c, BuiltinId id) {
    std::string_view name;
    if (id.kind == kBuiltinFunctionVariant)
        name = types::builtins_name(static_cast<Builtins>(id.id));
    else if (auto t = type_from_number(id.id))
        name = type_name(*t);
    if (name.empty()) return kNoName;
    const std::optional<StringId> interned = c.interner.lookup(name);
    if (!interned || interned->value > 0xFFFF) return kNoName;
    return static_cast<uint16_t>(interned->value);
}

CompileResult<> compile_expr_variant(CodeBuilder& b, CompileContext& c, const ExprLoc& e) {
    const CodeRange& range = e.position();
    switch (e.kind()) {
        case ExprKind::Literal: return compile_literal(b, c, e.as<expr::Literal>().value);
        case ExprKind::Builtin: {
            const BuiltinId id = e.as<expr::Builtin>().id;
            return load_const(b, Value::builtin(id.kind, id.id));
        }
        case ExprKind::Name: return compile_load_name(b, c, e.as<expr::Name>().id);
        case ExprKind::Call: {
            const expr::Call& call = e.as<expr::Call>();
            return compile_name_call(b, c, call.callable, *call.args, range);
        }
        case ExprKind::AttrCall: {
            const expr::AttrCall& call = e.as<expr::AttrCall>();
            COMPILE_CHECK(compile_expression(b, c, *call.object));
            return compile_method_call(b, c, call.attr, *call.args, range);
        }
        case ExprKind::IndirectCall: {
            const expr::IndirectCall& call = e.as<expr::IndirectCall>();
            COMPILE_CHECK(compile_expression(b, c, *call.callable));
            return compile_call(b, c, *call.args, range);
        }
        case ExprKind::AttrGet: return compile_attr_get(b, c, e.as<expr::AttrGet>(), range);
        case ExprKind::Op: {
            const expr::Op& op = e.as<expr::Op>();
            if (op.op == Operator::And || op.op == Operator::Or) return compile_bool_op(b, c, op);
            COMPILE_CHECK(compile_expression(b, c, *op.left));
            COMPILE_CHECK(compile_expression(b, c, *op.right));
            b.set_location(range);
            return b.emit(binary_opcode(op.op));
        }
        case ExprKind::CmpOp: {
            const expr::CmpOp& op = e.as<expr::CmpOp>();
            COMPILE_CHECK(compile_expression(b, c, *op.left));
            COMPILE_CHECK(compile_expression(b, c, *op.right));
            b.set_location(range);
            return b.emit(compare_opcode(op.op));
        }
        case ExprKind::ChainCmp: return compile_chain(b, c, e.as<expr::ChainCmp>(), range);
        case ExprKind::List:
            return compile_display(b, c, e.as<expr::List>().items, range, Opcode::BuildList,
                                   Opcode::ListAppend, Opcode::ListExtend, Operand::none());
        case ExprKind::Tuple: return compile_star_args(b, c, e.as<expr::Tuple>().items, range);
        case ExprKind::Subscript: {
            const expr::Subscript& s = e.as<expr::Subscript>();
            COMPILE_CHECK(compile_expression(b, c, *s.object));
            COMPILE_TRY(Opcode op, compile_subscript_key(b, c, *s.index, Opcode::BinarySubscr, Opcode::BinarySlice));
            b.set_location(range);
            return b.emit(op);
        }
        case ExprKind::Slice: {
            const expr::Slice& s = e.as<expr::Slice>();
            for (const Option<Box<ExprLoc>>* part : {&s.lower, &s.upper, &s.step}) {
                if (*part)
                    COMPILE_CHECK(compile_expression(b, c, ***part));
                else
                    COMPILE_CHECK(b.emit(Opcode::LoadNone));
            }
            return b.emit(Opcode::BuildSlice);
        }
        case ExprKind::Dict: return compile_dict(b, c, e.as<expr::Dict>().entries, range);
        case ExprKind::Set:
            return compile_display(b, c, e.as<expr::Set>().items, range, Opcode::BuildSet,
                                   Opcode::SetAdd, Opcode::SetExtend, Operand::u8(0));
        case ExprKind::Not: return unary(b, c, *e.as<expr::Not>().operand, Opcode::UnaryNot, range);
        case ExprKind::UnaryNeg: return unary(b, c, *e.as<expr::UnaryNeg>().operand, Opcode::UnaryNeg, range);
        case ExprKind::UnaryPos: return unary(b, c, *e.as<expr::UnaryPos>().operand, Opcode::UnaryPos, range);
        case ExprKind::UnaryInvert:
            return unary(b, c, *e.as<expr::UnaryInvert>().operand, Opcode::UnaryInvert, range);
        case ExprKind::Await:
            switch (b.flags.await_context) {
                case 0: return unary(b, c, *e.as<expr::Await>().operand, Opcode::Await, range);
                case 1: return std::unexpected(compile_error_at("'await' outside async function", range));
                default: return std::unexpected(compile_error_at("'await' outside function", range));
            }
        case ExprKind::IfElse: return compile_if_else(b, c, e.as<expr::IfElse>());
        case ExprKind::LambdaRaw:
            ORVIK_UNREACHABLE("Expr::LambdaRaw should not exist after prepare phase");
        case ExprKind::Lambda: return compile_function(b, c, *e.as<expr::Lambda>().function, "lambda");
        case ExprKind::Named: {
            const expr::Named& n = e.as<expr::Named>();
            COMPILE_CHECK(compile_expression(b, c, *n.value));
            COMPILE_CHECK(b.emit(Opcode::Dup));
            return compile_store(b, c, n.target);
        }
        case ExprKind::FString: {
            COMPILE_TRY(uint16_t n, compile_fstring(b, c, e.as<expr::FString>().parts));
            return b.emit(Opcode::BuildFString, Operand::u16(n));
        }
        case ExprKind::ListComp: return compile_list_comp(b, c, e.as<expr::ListComp>());
        case ExprKind::SetComp: return compile_set_comp(b, c, e.as<expr::SetComp>());
        case ExprKind::DictComp: return compile_dict_comp(b, c, e.as<expr::DictComp>());
    }
    ORVIK_UNREACHABLE("expression kind");
}

}  // namespace

CompileError compile_error_at(std::string message, const CodeRange& position) {
    return CompileError{std::move(message), position, ExcType::SyntaxError};
}

CompileResult<uint16_t> name_operand(StringId name, const CodeRange& position) {
    if (name.value > 0xFFFF)
        return std::unexpected(compile_error_at(
            "module has too many distinct names; the bytecode format supports up to 65536 interned strings",
            position));
    return static_cast<uint16_t>(name.value);
}

CompileResult<Opcode> compile_subscript_key(CodeBuilder& b, CompileContext& c, const ExprLoc& key, Opcode general,
                                            Opcode sliced) {
    if (key.kind() != ExprKind::Slice) {
        COMPILE_CHECK(compile_expression(b, c, key));
        return general;
    }
    const expr::Slice& s = key.as<expr::Slice>();
    b.set_location(key.position());
    for (const Option<Box<ExprLoc>>* part : {&s.lower, &s.upper, &s.step}) {
        if (*part)
            COMPILE_CHECK(compile_expression(b, c, ***part));
        else
            COMPILE_CHECK(b.emit(Opcode::LoadNone));
    }
    return sliced;
}

CompileResult<> compile_expression(CodeBuilder& b, CompileContext& c, const ExprLoc& e) {
    b.set_location(e.position());
    return compile_expr_variant(b, c, e);
}

CompileResult<> compile_star_args(CodeBuilder& b, CompileContext& c, Span<SequenceItem> items,
                                  const CodeRange& range) {
    if (!any_starred(items)) {
        if (items.size() > kMaxElements) return std::unexpected(too_many_elements(items.size(), range));
        for (const SequenceItem& item : items) COMPILE_CHECK(compile_expression(b, c, item.value));
        return b.emit(Opcode::BuildTuple, Operand::u16(static_cast<uint16_t>(items.size())));
    }
    COMPILE_CHECK(b.emit(Opcode::BuildList, Operand::u16(0)));
    for (const SequenceItem& item : items) {
        COMPILE_CHECK(compile_expression(b, c, item.value));
        if (item.kind == SequenceItem::Kind::Unpack)
            COMPILE_CHECK(b.emit(Opcode::ListExtend));
        else
            COMPILE_CHECK(b.emit(Opcode::ListAppend, Operand::u8(0)));
    }
    return b.emit(Opcode::ListToTuple);
}

CompileResult<> compile_call(CodeBuilder& b, CompileContext& c, const ArgExprs& args,
                             const CodeRange& range) {
    return compile_arguments(b, c, args, CallTarget{}, range);
}

CompileResult<> compile_method_call(CodeBuilder& b, CompileContext& c, StringId method,
                                    const ArgExprs& args, const CodeRange& range) {
    COMPILE_TRY(uint16_t attr, name_operand(method, range));
    return compile_arguments(b, c, args, CallTarget{true, attr, kNoName}, range);
}

CompileResult<> compile_name_call(CodeBuilder& b, CompileContext& c, const Callable& callee,
                                  const ArgExprs& args, const CodeRange& range) {
    if (const callable::Builtin* builtin = callee.get_if<callable::Builtin>()) {
        const BuiltinId id = builtin->id;
        const std::optional<uint8_t> type_id =
            id.kind == kBuiltinFunctionVariant ? std::nullopt : call_type_id(id.id);
        if (id.kind == kBuiltinFunctionVariant || type_id) {
            COMPILE_TRY(std::optional<uint8_t> n, compile_positional_args(b, c, args, range));
            if (n) {
                b.set_location(range);
                if (id.kind == kBuiltinFunctionVariant)
                    return b.emit(Opcode::CallBuiltinFunction, Operand::u8u8(id.id, *n));
                return b.emit(Opcode::CallBuiltinType, Operand::u8u8(*type_id, *n));
            }
        }
        COMPILE_CHECK(load_const(b, Value::builtin(id.kind, id.id)));
        return compile_arguments(b, c, args, CallTarget{false, 0, builtin_name_id(c, id)}, range);
    }
    const Identifier& id = callee.as<callable::Name>().id;
    const uint16_t slot = slot_of(id);
    b.set_location(id.position);
    switch (id.scope) {
        case NameScope::Global: {
            COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
            if (b.flags.store_by_name)
                COMPILE_CHECK(b.emit(Opcode::LoadName, Operand::u16u16u8(slot, name, 3)));
            else
                COMPILE_CHECK(b.emit(Opcode::LoadGlobalCallable, Operand::u16u16(slot, name)));
            break;
        }
        case NameScope::Name: {
            COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
            b.record_name(slot, id.name.value);
            COMPILE_CHECK(b.emit(Opcode::LoadName, Operand::u16u16u8(slot, name, 1)));
            break;
        }
        default: COMPILE_CHECK(compile_load_name(b, c, id));
    }
    COMPILE_TRY(uint16_t name_id, name_operand(id.name, id.position));
    return compile_arguments(b, c, args, CallTarget{false, 0, name_id}, range);
}

// ---- names -------------------------------------------------------------------------------------

CompileResult<> compile_load_name(CodeBuilder& b, CompileContext& c, const Identifier& id) {
    const uint16_t slot = slot_of(id);
    switch (id.scope) {
        case NameScope::Local:
            b.record_name(slot, id.name.value);
            if (b.module_level) return b.emit(Opcode::LoadGlobal, Operand::u16(slot));
            return b.emit_load_local(slot);
        case NameScope::Global:
            if (b.flags.store_by_name) {
                COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
                return b.emit(Opcode::LoadName, Operand::u16u16u8(slot, name, 2));
            }
            if (b.module_level) b.record_name(slot, id.name.value);
            return b.emit(Opcode::LoadGlobal, Operand::u16(slot));
        case NameScope::Cell:
            b.record_name(slot, id.name.value);
            return b.emit(Opcode::LoadCell, Operand::u16(slot));
        case NameScope::CompVar: {
            // Where the variable lives while its comprehension runs; outside it is unbound.
            if (slot < c.comp_vars.size()) {
                const CompVarPlace place = c.comp_vars[slot];
                if (place.kind == CompVarPlace::Value) return b.emit_load_local(place.slot);
                if (place.kind == CompVarPlace::Cell) return b.emit(Opcode::LoadCell, Operand::u16(place.slot));
            }
            COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
            return b.emit(Opcode::RaiseUnboundLocal, Operand::u16(name));
        }
        case NameScope::Name: {
            COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
            b.record_name(slot, id.name.value);
            return b.emit(Opcode::LoadName, Operand::u16u16u8(slot, name, 0));
        }
    }
    ORVIK_UNREACHABLE("name scope");
}

namespace {

CompileResult<> check_read_only_module_attr(CompileContext& c, const Identifier& id) {
    static constexpr std::string_view kReadOnly[] = {"__doc__",     "__name__",    "__spec__",
                                                      "__file__",    "__debug__",   "__package__",
                                                      "__annotations__"};
    const std::string_view text = c.interner.text_of(id.name);
    for (std::string_view name : kReadOnly)
        if (text == name)
            return std::unexpected(CompileError{
                fmt::format("cannot reassign read-only module attribute '{}'", text), id.position,
                ExcType::NotImplementedError});
    return {};
}

}  // namespace

CompileResult<> compile_store(CodeBuilder& b, CompileContext& c, const Identifier& id) {
    const uint16_t slot = slot_of(id);
    switch (id.scope) {
        case NameScope::Local:
            if (b.module_level) {
                COMPILE_CHECK(check_read_only_module_attr(c, id));
                b.record_name(slot, id.name.value);
                return b.emit(Opcode::StoreGlobal, Operand::u16(slot));
            }
            b.record_name(slot, id.name.value);
            if (slot < 256) return b.emit(Opcode::StoreLocal, Operand::u8(static_cast<uint8_t>(slot)));
            return b.emit(Opcode::StoreLocalW, Operand::u16(slot));
        case NameScope::Global:
            if (b.flags.store_by_name) {
                COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
                return b.emit(Opcode::StoreName, Operand::u16u16u8(slot, name, 2));
            }
            COMPILE_CHECK(check_read_only_module_attr(c, id));
            return b.emit(Opcode::StoreGlobal, Operand::u16(slot));
        case NameScope::Cell:
            b.record_name(slot, id.name.value);
            return b.emit(Opcode::StoreCell, Operand::u16(slot));
        case NameScope::Name: {
            COMPILE_TRY(uint16_t name, name_operand(id.name, id.position));
            b.record_name(slot, id.name.value);
            return b.emit(Opcode::StoreName, Operand::u16u16u8(slot, name, 0));
        }
        case NameScope::CompVar:
            ORVIK_UNREACHABLE(
                "compile_store called with NameScope::CompVar — comp targets are stored via "
                "compile_comp_target_unpack");
    }
    ORVIK_UNREACHABLE("name scope");
}

CompileResult<> compile_delete_name(CodeBuilder& b, CompileContext& c, const std::optional<Identifier>& name) {
    if (!name) return {};
    const Identifier& id = *name;
    COMPILE_CHECK(b.emit(Opcode::LoadNone));
    COMPILE_CHECK(compile_store(b, c, id));
    const uint16_t slot = slot_of(id);
    switch (id.scope) {
        case NameScope::Local:
            if (b.module_level) return b.emit(Opcode::DeleteGlobal, Operand::u16(slot));
            if (slot > 255)
                return std::unexpected(compile_error_at(
                    fmt::format("cannot delete local variable in function with more than {} locals (slot {})",
                                256, slot),
                    id.position));
            return b.emit(Opcode::DeleteLocal, Operand::u8(static_cast<uint8_t>(slot)));
        case NameScope::Global:
            if (b.flags.store_by_name) {
                COMPILE_TRY(uint16_t name_id, name_operand(id.name, id.position));
                return b.emit(Opcode::DeleteName, Operand::u16u16u8(slot, name_id, 2));
            }
            return b.emit(Opcode::DeleteGlobal, Operand::u16(slot));
        case NameScope::Cell: return b.emit(Opcode::DeleteCell, Operand::u16(slot));
        case NameScope::Name: {
            COMPILE_TRY(uint16_t name_id, name_operand(id.name, id.position));
            return b.emit(Opcode::DeleteName, Operand::u16u16u8(slot, name_id, 0));
        }
        case NameScope::CompVar: ORVIK_UNREACHABLE("no syntax exists to `del` a comprehension variable");
    }
    ORVIK_UNREACHABLE("name scope");
}

CompileResult<> compile_attr_store(CodeBuilder& b, CompileContext& c, const ExprLoc& object,
                                   StringId attr, const CodeRange& range) {
    COMPILE_TRY(uint16_t name, name_operand(attr, range));
    COMPILE_CHECK(compile_expression(b, c, object));
    b.set_location(range);
    return b.emit(Opcode::StoreAttr, Operand::u16(name));
}

CompileResult<> emit_unpack(CodeBuilder& b, Span<UnpackTarget> targets, const CodeRange& range) {
    const uint32_t n = targets.size();
    std::optional<uint32_t> star;
    for (uint32_t i = 0; i < n && !star; ++i)
        if (targets[i].kind() == UnpackTargetKind::Starred) star = i;
    const auto too_many = [&](uint32_t count) {
        return std::unexpected(compile_error_at(
            fmt::format("too many targets in tuple unpacking ({}); maximum is {}", count, 255), range));
    };
    b.set_location(range);
    if (star) {
        const uint32_t before = *star, after = n - *star - 1;
        if (before > 255) return too_many(before);
        if (after > 255) return too_many(after);
        return b.emit(Opcode::UnpackEx, Operand::u8u8(static_cast<uint8_t>(before), static_cast<uint8_t>(after)));
    }
    if (n > 255) return too_many(n);
    return b.emit(Opcode::UnpackSequence, Operand::u8(static_cast<uint8_t>(n)));
}

CompileResult<> compile_unpack_targets(CodeBuilder& b, CompileContext& c,
                                       Span<UnpackTarget> targets, const CodeRange& range) {
    COMPILE_CHECK(emit_unpack(b, targets, range));
    for (const UnpackTarget& t : targets) COMPILE_CHECK(compile_unpack_target(b, c, t));
    return {};
}

CompileResult<> compile_unpack_target(CodeBuilder& b, CompileContext& c, const UnpackTarget& t) {
    switch (t.kind()) {
        case UnpackTargetKind::Name: return compile_store(b, c, t.as<unpack_target::Name>().id);
        case UnpackTargetKind::Tuple: {
            const unpack_target::Tuple& tuple = t.as<unpack_target::Tuple>();
            return compile_unpack_targets(b, c, tuple.targets, tuple.position);
        }
        case UnpackTargetKind::Starred:
            return compile_unpack_target(b, c, *t.as<unpack_target::Starred>().target);
        case UnpackTargetKind::Attr: {
            const unpack_target::Attr& a = t.as<unpack_target::Attr>();
            return compile_attr_store(b, c, *a.object, a.attr, a.position);
        }
        case UnpackTargetKind::Subscript: {
            const unpack_target::Subscript& s = t.as<unpack_target::Subscript>();
            COMPILE_CHECK(compile_expression(b, c, *s.object));
            COMPILE_TRY(Opcode op, compile_subscript_key(b, c, *s.index, Opcode::StoreSubscr, Opcode::StoreSlice));
            b.set_location(s.position);
            return b.emit(op);
        }
    }
    ORVIK_UNREACHABLE("unpack target kind");
}

CompileResult<> compile_assign_target(CodeBuilder& b, CompileContext& c, const AssignTarget& t) {
    switch (t.kind()) {
        case AssignTargetKind::Name: return compile_store(b, c, t.as<assign_target::Name>().id);
        case AssignTargetKind::Subscript: {
            const assign_target::Subscript& s = t.as<assign_target::Subscript>();
            COMPILE_CHECK(compile_expression(b, c, s.object));
            COMPILE_TRY(Opcode op, compile_subscript_key(b, c, s.index, Opcode::StoreSubscr, Opcode::StoreSlice));
            b.set_location(s.position);
            return b.emit(op);
        }
        case AssignTargetKind::Attr: {
            const assign_target::Attr& a = t.as<assign_target::Attr>();
            return compile_attr_store(b, c, a.object, a.attr, a.position);
        }
        case AssignTargetKind::Unpack: {
            const assign_target::Unpack& u = t.as<assign_target::Unpack>();
            return compile_unpack_targets(b, c, u.targets, u.position);
        }
    }
    ORVIK_UNREACHABLE("assign target kind");
}

}  // namespace orvik
