#include "zu_python_core/member/member_expr.h"

#include <algorithm>
#include <cstring>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/literal_values.h"
#include "yarl_python_ast/literals.h"

namespace zu::core {

void check_segment_offset(uint64_t offset) {
    if (offset >= MAX_OFFSET) orvik::platform::panic("assertion failed: offset.to_u32() < MAX_OFFSET");
}

uint32_t MemberSegmentsRef::at(uint32_t i) const {
    ORVIK_ASSERT(i < count());
    if (!is_packed()) return boxed[i];
    uint32_t field = uint32_t(word >> 3) & 0xFF;
    uint32_t offset = field >> 2;
    uint32_t kind = field & 3;
    for (uint32_t k = 1; k <= i; ++k) {
        field = uint32_t(word >> (3 + 8 * k)) & 0xFF;
        offset += field >> 2;
        kind = field & 3;
        check_segment_offset(offset);
    }
    return offset << 2 | kind;
}

MemberSegmentsRef MemberSegmentsRef::without_last() const {
    ORVIK_ASSERT(count() >= 2);
    return MemberSegmentsRef{boxed, word - 1};
}

bool operator==(const MemberSegmentsRef& a, const MemberSegmentsRef& b) {
    const uint32_t n = a.count();
    if (n != b.count()) return false;
    if (!a.is_packed() && !b.is_packed()) return std::equal(a.boxed, a.boxed + n, b.boxed);
    for (uint32_t i = 0; i < n; ++i) {
        if (a.at(i) != b.at(i)) return false;
    }
    return true;
}

std::optional<MemberSegmentsIter::Segment> MemberSegmentsIter::next() {
    if (position_ >= segments_.count()) return std::nullopt;
    const uint32_t word = segments_.at(position_);
    ++position_;
    const uint64_t end = position_ < segments_.count() ? segment_offset(segments_.at(position_)) : text_.size();
    const uint64_t start = segment_offset(word);
    if (start > end) orvik::platform::panic("assertion failed: start.raw <= end.raw");
    ORVIK_ASSERT(end <= text_.size());
    return Segment{text_.substr(start, end - start), segment_kind(word)};
}

std::string_view MemberExprRef::root_name() const {
    // A list-form path without segments is its root name alone.
    if (segments.count() == 0) return text;
    const uint32_t first = segment_offset(segments.at(0));
    ORVIK_ASSERT(first <= text.size());
    return text.substr(0, first);
}

std::optional<std::string_view> MemberExprRef::as_single_attribute() const {
    if (segments.count() != 1 || segment_kind(segments.at(0)) != MemberSegmentKind::Attribute) return std::nullopt;
    return text.substr(segment_offset(segments.at(0)));
}

std::optional<MemberExprRef> MemberExprRef::parent() const {
    if (segments.count() < 2) return std::nullopt;
    const uint32_t cut = segment_offset(segments.last());
    ORVIK_ASSERT(cut <= text.size());
    return MemberExprRef{text.substr(0, cut), segments.without_last()};
}

void write_member_display(std::string& out, const MemberExprRef& path) {
    out.append(path.root_name());
    MemberSegmentsIter it = path.segments_iter();
    while (auto segment = it.next()) {
        switch (segment->kind) {
            case MemberSegmentKind::Attribute:
                out.push_back('.');
                out.append(segment->text);
                break;
            case MemberSegmentKind::IntSubscript:
                out.push_back('[');
                out.append(segment->text);
                out.push_back(']');
                break;
            case MemberSegmentKind::StringSubscript:
                out.append("[\"");
                out.append(segment->text);
                out.append("\"]");
                break;
            case MemberSegmentKind::BytesSubscript:
                out.append("[b\"");
                out.append(segment->text);
                out.append("\"]");
                break;
        }
    }
}

std::string member_display(const MemberExprRef& path) {
    std::string out;
    write_member_display(out, path);
    return out;
}

std::optional<uint64_t> pack_member_segments(const uint32_t* words, size_t count) {
    if (count == 0 || count > 7 || words[0] > 0xFF) return std::nullopt;
    uint64_t packed = uint64_t(count - 1) | uint64_t(words[0]) << 3;
    for (size_t i = 1; i < count; ++i) {
        // A decreasing offset wraps to a huge step and so abandons packing too.
        const uint32_t step = segment_offset(words[i]) - segment_offset(words[i - 1]);
        if (step > 63) return std::nullopt;
        packed |= uint64_t(step << 2 | (words[i] & 3)) << (3 + 8 * i);
    }
    return packed;
}

MemberExpr::MemberExpr(const MemberExpr& other) : word_(other.word_), text_(other.text_) {
    if (other.boxed_) {
        boxed_ = std::make_unique<uint32_t[]>(other.word_);
        std::copy(other.boxed_.get(), other.boxed_.get() + other.word_, boxed_.get());
    }
}

MemberExpr& MemberExpr::operator=(const MemberExpr& other) {
    if (this != &other) *this = MemberExpr(other);
    return *this;
}

std::optional<MemberExpr> MemberExpr::from_segments(const std::vector<uint32_t>& segments, CompactName text) {
    if (segments.empty()) return std::nullopt;
    for (uint32_t w : segments) check_segment_offset(segment_offset(w));
    if (auto packed = pack_member_segments(segments.data(), segments.size())) {
        return MemberExpr(nullptr, *packed, std::move(text));
    }
    auto boxed = std::make_unique<uint32_t[]>(segments.size());
    std::copy(segments.begin(), segments.end(), boxed.get());
    return MemberExpr(std::move(boxed), segments.size(), std::move(text));
}

std::optional<MemberExpr> MemberExpr::from_segments(MemberExprBuilder builder) {
    return from_segments(builder.segments, CompactName(builder.text));
}

MemberExpr MemberExpr::from_ref(const MemberExprRef& path) {
    std::vector<uint32_t> words(path.segments.count());
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = path.segments.at(i);
    return *from_segments(words, CompactName(path.text));
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in; an invalid
        // sequence is replaced up to (not including) the first byte that breaks it.
        size_t len = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.append(kReplacement);
            ++i;
            continue;
        }
        size_t good = 1;
        while (good < len && i + good < n) {
            const uint8_t c = s[i + good];
            const uint8_t l = good == 1 ? lo : 0x80;
            const uint8_t h = good == 1 ? hi : 0xBF;
            if (c < l || c > h) break;
            ++good;
        }
        if (good == len) {
            out.append(bytes.substr(i, len));
        } else {
            out.append(kReplacement);
        }
        i += good;
    }
    return out;
}

std::optional<MemberSubscriptKey> member_subscript_key(yarl::ast::Expr key) {
    using namespace yarl::ast;
    if (const auto* number = key.dyn<ExprNumberLiteral>()) {
        if (number->value.kind() != NumberValue::Kind::Int) return std::nullopt;
        return MemberSubscriptKey{MemberSegmentKind::IntSubscript, number->value.as_int().to_string()};
    }
    if (const auto* unary = key.dyn<ExprUnaryOp>()) {
        const auto* number = unary->operand.dyn<ExprNumberLiteral>();
        if (!number || number->value.kind() != NumberValue::Kind::Int) return std::nullopt;
        if (unary->op == UnaryOperator::USub) {
            return MemberSubscriptKey{MemberSegmentKind::IntSubscript, "-" + number->value.as_int().to_string()};
        }
        if (unary->op == UnaryOperator::UAdd) {
            return MemberSubscriptKey{MemberSegmentKind::IntSubscript, number->value.as_int().to_string()};
        }
        return std::nullopt;
    }
    if (const auto* boolean = key.dyn<ExprBooleanLiteral>()) {
        return MemberSubscriptKey{MemberSegmentKind::IntSubscript, boolean->value ? "1" : "0"};
    }
    if (const auto* string = key.dyn<ExprStringLiteral>()) {
        return MemberSubscriptKey{MemberSegmentKind::StringSubscript, std::string(string->value.to_str())};
    }
    if (const auto* bytes = key.dyn<ExprBytesLiteral>()) {
        const BytesContent content = bytes->value.bytes();
        const auto span = content.bytes();
        return MemberSubscriptKey{MemberSegmentKind::BytesSubscript,
                                  utf8_lossy(std::string_view(reinterpret_cast<const char*>(span.data()), span.size()))};
    }
    return std::nullopt;
}

bool collect_member_path(yarl::ast::Expr expr, MemberExprBuilder& builder) {
    using namespace yarl::ast;
    // The chain is walked down to its root without recursion (a long attribute chain is as
    // deep as it is long), then its segments are appended root first.
    std::vector<Expr> chain;
    Expr e = expr;
    std::string_view root;
    for (;;) {
        if (const auto* name = e.dyn<ExprName>()) {
            root = name->id.as_str();
            break;
        }
        if (const auto* named = e.dyn<ExprNamed>()) {
            const auto* target = named->target.dyn<ExprName>();
            if (!target) return false;
            root = target->id.as_str();
            break;
        }
        if (const auto* attribute = e.dyn<ExprAttribute>()) {
            chain.push_back(e);
            e = attribute->value;
            continue;
        }
        if (const auto* subscript = e.dyn<ExprSubscript>()) {
            chain.push_back(e);
            e = subscript->value;
            continue;
        }
        return false;
    }
    builder.text.append(root);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const uint64_t offset = builder.text.size();
        if (const auto* attribute = it->dyn<ExprAttribute>()) {
            check_segment_offset(offset);
            builder.text.append(attribute->attr.id.as_str());
            builder.segments.push_back(segment_word(uint32_t(offset), MemberSegmentKind::Attribute));
            continue;
        }
        auto key = member_subscript_key(it->as<ExprSubscript>()->slice);
        if (!key) return false;
        check_segment_offset(offset);
        builder.text.append(key->text);
        builder.segments.push_back(segment_word(uint32_t(offset), key->kind));
    }
    if (builder.text.size() > UINT32_MAX) orvik::platform::panic("called `Result::unwrap()` on an `Err` value");
    return true;
}

std::optional<MemberExprBuilder> with_subscript(const MemberExprBuilder& place, yarl::ast::Expr key) {
    auto k = member_subscript_key(key);
    if (!k) return std::nullopt;
    MemberExprBuilder out = place;
    check_segment_offset(out.text.size());
    out.segments.push_back(segment_word(uint32_t(out.text.size()), k->kind));
    out.text.append(k->text);
    return out;
}

void debug(yarl::ast::DebugWriter& w, const MemberExpr& member) {
    w.begin_struct("MemberExpr");
    w.field("path");
    w.quoted(member_display(member.as_ref()));
    w.end_struct();
}

}  // namespace zu::core
