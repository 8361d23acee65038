// The match statement. The subject is evaluated once; each case's pattern is tried, in order,
// on a copy of it. Patterns are straight-line tests on the operand stack: captured values stay on
// the stack until the whole pattern has matched and are stored then, and every failed test is a
// forward jump to a shared failure exit that pops exactly what the pattern has pushed so far.
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "orvik/bytecode/compiler/checks.h"
#include "orvik/bytecode/compiler/compiler.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// The state of one case's pattern while it compiles (saved and replaced inside or-patterns).
struct PatternContext {
    std::vector<Identifier> captured;           // in capture order; the first one's value on top
    std::vector<std::vector<Label>> fail_exits;  // by the number of values to pop
    size_t working = 0;                          // values of enclosing patterns above the captures
    bool irrefutable_ok = false;
};

bool is_wildcard(const MatchPattern& p) {
    if (p.kind() != MatchPatternKind::As) return false;
    const pattern::As& as = p.as<pattern::As>();
    return !as.pattern && !as.name;
}

bool is_star_wildcard(const MatchPattern& p) {
    return p.kind() == MatchPatternKind::Star && !p.as<pattern::Star>().name;
}

CompileError too_many_sub_patterns(std::string_view kind, const CodeRange& at) {
    return compile_error_at(fmt::format("too many sub-patterns in {} pattern", kind), at);
}

class PatternCompiler {
public:
    PatternCompiler(CodeBuilder& b, CompileContext& c) : b_(b), c_(c) {}

    PatternContext pc;

    CompileResult<> compile_pattern(const MatchPattern& p) {
        b_.set_location(p.position());
        switch (p.kind()) {
            case MatchPatternKind::Value:
                COMPILE_CHECK(compile_expression(b_, c_, p.as<pattern::Value>().value));
                COMPILE_CHECK(b_.emit(Opcode::CompareEq));
                return jump_to_fail(Opcode::JumpIfFalse);
            case MatchPatternKind::Singleton:
                COMPILE_CHECK(compile_expression(b_, c_, p.as<pattern::Singleton>().value));
                COMPILE_CHECK(b_.emit(Opcode::CompareIs));
                return jump_to_fail(Opcode::JumpIfFalse);
            case MatchPatternKind::As: return compile_as(p.as<pattern::As>());
            case MatchPatternKind::Star: {
                const pattern::Star& star = p.as<pattern::Star>();
                return capture_name(star.name, star.position);
            }
            case MatchPatternKind::Sequence: return compile_sequence(p.as<pattern::Sequence>());
            case MatchPatternKind::Mapping: return compile_mapping(p.as<pattern::Mapping>());
            case MatchPatternKind::Class: return compile_class(p.as<pattern::Class>());
            case MatchPatternKind::Or: return compile_or(p.as<pattern::Or>());
        }
        ORVIK_UNREACHABLE("pattern kind");
    }

    // A failure jump that lands where exactly the values pushed so far are popped.
    CompileResult<> jump_to_fail(Opcode op) {
        const size_t k = pc.working + pc.captured.size();
        COMPILE_TRY(Label label, b_.emit_jump(op));
        CodeBuilder::add_pending_jump(pc.fail_exits, k, label);
        return {};
    }

    // The failure exits: a jump recorded for k pops lands before exactly k Pops.
    CompileResult<> emit_fail_path() {
        std::vector<std::vector<Label>> exits = std::exchange(pc.fail_exits, {});
        for (size_t k = exits.size(); k-- > 0;) {
            if (k + 1 < exits.size()) COMPILE_CHECK(b_.emit(Opcode::Pop));
            for (const Label& label : exits[k]) COMPILE_CHECK(b_.patch_jump(label));
        }
        return {};
    }

private:
    CodeBuilder& b_;
    CompileContext& c_;

    std::string_view text(const Identifier& id) const { return c_.interner.text_of(id.name); }

    bool already_captured(const Identifier& id) const {
        return std::any_of(pc.captured.begin(), pc.captured.end(),
                           [&](const Identifier& other) { return other.name == id.name; });
    }

    // Moves the value on top under everything the case has pushed and records the name.
    CompileResult<> capture_name(const std::optional<Identifier>& name, const CodeRange& at) {
        if (!name) return b_.emit(Opcode::Pop);
        if (already_captured(*name))
            return std::unexpected(
                compile_error_at(fmt::format("multiple assignments to name '{}' in pattern", text(*name)), at));
        const size_t r = pc.working + pc.captured.size();
        if (r > 255) return std::unexpected(compile_error_at("too many names in pattern", at));
        if (r > 0) COMPILE_CHECK(b_.emit(Opcode::SinkTop, Operand::u8(static_cast<uint8_t>(r))));
        pc.captured.push_back(*name);
        return {};
    }

    // A sub-pattern whose context allows irrefutable patterns.
    CompileResult<> compile_sub_pattern(const MatchPattern& p) {
        const bool saved = std::exchange(pc.irrefutable_ok, true);
        COMPILE_CHECK(compile_pattern(p));
        pc.irrefutable_ok = saved;
        return {};
    }

    CompileResult<> compile_as(const pattern::As& as) {
        if (!as.pattern) {
            if (!pc.irrefutable_ok) {
                if (as.name)
                    return std::unexpected(compile_error_at(
                        fmt::format("name capture '{}' makes remaining patterns unreachable", text(*as.name)),
                        as.position));
                return std::unexpected(compile_error_at("wildcard makes remaining patterns unreachable", as.position));
            }
            return capture_name(as.name, as.position);
        }
        ++pc.working;
        COMPILE_CHECK(b_.emit(Opcode::Dup));
        COMPILE_CHECK(compile_pattern(**as.pattern));
        --pc.working;
        return capture_name(as.name, as.position);
    }

    CompileResult<> compile_sequence(const pattern::Sequence& seq) {
        const size_t n = seq.patterns.size();
        std::optional<size_t> star;
        bool only_wildcards = true;
        for (size_t i = 0; i < n; ++i) {
            const MatchPattern& p = seq.patterns[static_cast<uint32_t>(i)];
            if (!star && p.kind() == MatchPatternKind::Star) star = i;
            if (!is_wildcard(p) && !is_star_wildcard(p)) only_wildcards = false;
        }
        ++pc.working;
        const size_t count = star ? n - 1 : n;
        if (count > 0xFFFF) return std::unexpected(too_many_sub_patterns("sequence", seq.position));
        COMPILE_CHECK(b_.emit(Opcode::MatchShape, Operand::u16u8(static_cast<uint16_t>(count), star ? 2 : 0)));
        COMPILE_CHECK(jump_to_fail(Opcode::JumpIfFalse));
        --pc.working;
        if (only_wildcards) return b_.emit(Opcode::Pop);
        if (star && is_star_wildcard(seq.patterns[static_cast<uint32_t>(*star)]))
            return compile_sequence_by_index(seq, *star);
        return compile_sequence_by_unpack(seq, star);
    }

    // The star is a wildcard: the other elements are fetched by index.
    CompileResult<> compile_sequence_by_index(const pattern::Sequence& seq, size_t star) {
        const size_t n = seq.patterns.size();
        ++pc.working;
        for (size_t i = 0; i < n; ++i) {
            const MatchPattern& p = seq.patterns[static_cast<uint32_t>(i)];
            if (i == star || is_wildcard(p)) continue;
            b_.set_location(p.position());
            COMPILE_CHECK(b_.emit(Opcode::Dup));
            const int64_t index = i < star ? static_cast<int64_t>(i) : static_cast<int64_t>(i) - static_cast<int64_t>(n);
            if (index >= -128 && index <= 127) {
                COMPILE_CHECK(b_.emit(Opcode::LoadSmallInt, Operand::i8(static_cast<int8_t>(index))));
            } else {
                COMPILE_TRY(uint16_t k, b_.add_const(Value::integer(index)));
                COMPILE_CHECK(b_.emit(Opcode::LoadConst, Operand::u16(k)));
            }
            COMPILE_CHECK(b_.emit(Opcode::BinarySubscr));
            COMPILE_CHECK(compile_sub_pattern(p));
        }
        --pc.working;
        b_.set_location(seq.position);
        return b_.emit(Opcode::Pop);
    }

    CompileResult<> compile_sequence_by_unpack(const pattern::Sequence& seq, std::optional<size_t> star) {
        const size_t n = seq.patterns.size();
        if (star) {
            const size_t before = *star, after = n - *star - 1;
            if (before > 255 || after > 255) return std::unexpected(too_many_sub_patterns("sequence", seq.position));
            COMPILE_CHECK(b_.emit(Opcode::UnpackEx,
                                  Operand::u8u8(static_cast<uint8_t>(before), static_cast<uint8_t>(after))));
        } else {
            if (n > 255) return std::unexpected(too_many_sub_patterns("sequence", seq.position));
            COMPILE_CHECK(b_.emit(Opcode::UnpackSequence, Operand::u8(static_cast<uint8_t>(n))));
        }
        pc.working += n;
        for (const MatchPattern& p : seq.patterns) {
            --pc.working;
            COMPILE_CHECK(compile_sub_pattern(p));
        }
        return {};
    }

    CompileResult<> compile_mapping(const pattern::Mapping& map) {
        const size_t n = map.keys.size();
        ++pc.working;
        if (n > 0xFFFF) return std::unexpected(too_many_sub_patterns("mapping", map.position));
        COMPILE_CHECK(b_.emit(Opcode::MatchShape, Operand::u16u8(static_cast<uint16_t>(n), 3)));
        COMPILE_CHECK(jump_to_fail(Opcode::JumpIfFalse));
        if (n == 0 && !map.rest) {
            --pc.working;
            return b_.emit(Opcode::Pop);
        }
        for (const ExprLoc& key : map.keys) COMPILE_CHECK(compile_expression(b_, c_, key));
        b_.set_location(map.position);
        COMPILE_CHECK(b_.emit(Opcode::BuildTuple, Operand::u16(static_cast<uint16_t>(n))));
        COMPILE_CHECK(b_.emit(Opcode::MatchKeys, Operand::u8(0)));
        pc.working += 2;
        COMPILE_CHECK(jump_to_fail(Opcode::JumpIfFalse));
        if (n > 0) {
            if (n > 255) return std::unexpected(too_many_sub_patterns("mapping", map.position));
            COMPILE_CHECK(b_.emit(Opcode::UnpackSequence, Operand::u8(static_cast<uint8_t>(n))));
        } else {
            COMPILE_CHECK(b_.emit(Opcode::Pop));
        }
        pc.working = pc.working + n - 1;
        for (const MatchPattern& p : map.patterns) {
            --pc.working;
            COMPILE_CHECK(compile_sub_pattern(p));
        }
        pc.working -= 2;
        b_.set_location(map.position);
        if (!map.rest) {
            COMPILE_CHECK(b_.emit(Opcode::Pop));
            return b_.emit(Opcode::Pop);
        }
        COMPILE_CHECK(b_.emit(Opcode::MatchKeys, Operand::u8(1)));
        return capture_name(map.rest, map.position);
    }

    CompileResult<> compile_class(const pattern::Class& cls) {
        const size_t p = cls.patterns.size(), q = cls.attribute_names.size();
        if (p > 255 || p + q >= 256 || q > 0xFFFF) return std::unexpected(too_many_sub_patterns("class", cls.position));
        COMPILE_CHECK(compile_expression(b_, c_, cls.cls));
        for (const StringId name : cls.attribute_names) {
            COMPILE_TRY(uint16_t k, b_.add_const(Value::intern_string(name)));
            COMPILE_CHECK(b_.emit(Opcode::LoadConst, Operand::u16(k)));
        }
        b_.set_location(cls.position);
        COMPILE_CHECK(b_.emit(Opcode::BuildTuple, Operand::u16(static_cast<uint16_t>(q))));
        COMPILE_CHECK(b_.emit(Opcode::MatchClass, Operand::u8(static_cast<uint8_t>(p))));
        pc.working += 3;
        COMPILE_CHECK(jump_to_fail(Opcode::JumpIfFalse));
        size_t i = 0;
        const auto attribute = [&](const MatchPattern& sub) -> CompileResult<> {
            b_.set_location(cls.position);
            if (i > 255) return std::unexpected(too_many_sub_patterns("class", cls.position));
            COMPILE_CHECK(b_.emit(Opcode::MatchAttr, Operand::u8(static_cast<uint8_t>(i++))));
            ++pc.working;
            COMPILE_CHECK(jump_to_fail(Opcode::JumpIfFalse));
            --pc.working;
            return compile_sub_pattern(sub);
        };
        for (const MatchPattern& sub : cls.patterns) COMPILE_CHECK(attribute(sub));
        for (const MatchPattern& sub : cls.attribute_patterns) COMPILE_CHECK(attribute(sub));
        pc.working -= 3;
        b_.set_location(cls.position);
        for (int k = 0; k < 3; ++k) COMPILE_CHECK(b_.emit(Opcode::Pop));
        return {};
    }

    static std::optional<size_t> index_of(const std::vector<Identifier>& names, StringId name) {
        for (size_t j = 0; j < names.size(); ++j)
            if (names[j].name == name) return j;
        return std::nullopt;
    }

    CompileResult<> compile_or(const pattern::Or& alternatives) {
        PatternContext saved = std::exchange(pc, PatternContext{});
        std::optional<std::vector<Identifier>> control;
        std::vector<Label> ends;
        const size_t n = alternatives.patterns.size();
        const auto different = [&] {
            return std::unexpected(compile_error_at("alternative patterns bind different names", alternatives.position));
        };
        for (size_t i = 0; i < n; ++i) {
            const MatchPattern& alt = alternatives.patterns[static_cast<uint32_t>(i)];
            pc = PatternContext{{}, {}, 0, i + 1 == n && saved.irrefutable_ok};
            b_.set_location(alt.position());
            COMPILE_CHECK(b_.emit(Opcode::Dup));
            COMPILE_CHECK(compile_pattern(alt));
            if (!control) {
                control = pc.captured;
            } else {
                if (pc.captured.size() != control->size()) return different();
                // Rotate this alternative's values into the first one's order.
                for (size_t k = control->size(); k-- > 0;) {
                    const std::optional<size_t> j = index_of(pc.captured, (*control)[k].name);
                    if (!j) return different();
                    if (*j == k) continue;
                    if (k > 255) return std::unexpected(compile_error_at("too many names in pattern", alternatives.position));
                    std::vector<Identifier> moved(pc.captured.begin(), pc.captured.begin() + static_cast<std::ptrdiff_t>(*j + 1));
                    pc.captured.erase(pc.captured.begin(), pc.captured.begin() + static_cast<std::ptrdiff_t>(*j + 1));
                    pc.captured.insert(pc.captured.begin() + static_cast<std::ptrdiff_t>(k - *j), moved.begin(), moved.end());
                    for (size_t r = 0; r <= *j; ++r)
                        COMPILE_CHECK(b_.emit(Opcode::SinkTop, Operand::u8(static_cast<uint8_t>(k))));
                }
            }
            COMPILE_TRY(Label end, b_.emit_jump(Opcode::Jump));
            ends.push_back(end);
            COMPILE_CHECK(emit_fail_path());
        }
        pc = std::move(saved);
        b_.set_location(alternatives.position);
        COMPILE_CHECK(b_.emit(Opcode::Pop));
        COMPILE_CHECK(jump_to_fail(Opcode::Jump));
        for (const Label& end : ends) COMPILE_CHECK(b_.patch_jump(end));
        const size_t r = control->size() + pc.working + pc.captured.size();
        for (const Identifier& name : *control) {
            if (r > 255) return std::unexpected(compile_error_at("too many names in pattern", alternatives.position));
            if (r > 0) COMPILE_CHECK(b_.emit(Opcode::SinkTop, Operand::u8(static_cast<uint8_t>(r))));
            if (already_captured(name))
                return std::unexpected(compile_error_at(
                    fmt::format("multiple assignments to name '{}' in pattern", text(name)), alternatives.position));
            pc.captured.push_back(name);
        }
        return b_.emit(Opcode::Pop);
    }
};

}  // namespace

CompileResult<> compile_match(CodeBuilder& b, CompileContext& c, const node::Match& m) {
    COMPILE_CHECK(compile_expression(b, c, m.subject));
    const size_t n = m.cases.size();
    const bool has_default = n >= 2 && is_wildcard(m.cases[static_cast<uint32_t>(n - 1)].pattern);
    const size_t tried = has_default ? n - 1 : n;
    std::vector<Label> ends;
    for (size_t i = 0; i < tried; ++i) {
        const MatchCaseNode& kase = m.cases[static_cast<uint32_t>(i)];
        const bool last_tried = i + 1 == tried;
        b.set_location(kase.position);
        // Every case but the last tried one works on a copy, so the subject stays for the next.
        if (!last_tried) COMPILE_CHECK(b.emit(Opcode::Dup));
        PatternCompiler patterns(b, c);
        patterns.pc.irrefutable_ok = kase.guard.has_value() || i + 1 == n;
        COMPILE_CHECK(patterns.compile_pattern(kase.pattern));
        for (const Identifier& name : patterns.pc.captured) COMPILE_CHECK(compile_store(b, c, name));
        if (kase.guard) {
            COMPILE_CHECK(compile_expression(b, c, *kase.guard));
            COMPILE_TRY(Label failed, b.emit_jump(Opcode::JumpIfFalse));
            CodeBuilder::add_pending_jump(patterns.pc.fail_exits, 0, failed);
        }
        if (!last_tried) {
            b.set_location(kase.position);
            COMPILE_CHECK(b.emit(Opcode::Pop));
        }
        COMPILE_CHECK(compile_block(b, c, kase.body));
        COMPILE_TRY(Label end, b.emit_jump(Opcode::Jump));
        ends.push_back(end);
        b.set_location(kase.position);
        COMPILE_CHECK(patterns.emit_fail_path());
    }
    if (has_default) {
        const MatchCaseNode& kase = m.cases[static_cast<uint32_t>(n - 1)];
        b.set_location(kase.position);
        if (kase.guard) {
            COMPILE_CHECK(compile_expression(b, c, *kase.guard));
            COMPILE_TRY(Label skipped, b.emit_jump(Opcode::JumpIfFalse));
            ends.push_back(skipped);
        }
        COMPILE_CHECK(compile_block(b, c, kase.body));
    }
    b.set_location(m.position);
    for (const Label& end : ends) COMPILE_CHECK(b.patch_jump(end));
    return {};
}

}  // namespace orvik
