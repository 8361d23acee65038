#include "yarl_python_ast/literal_values.h"

#include <algorithm>
#include <cstring>

#include "yarl_python_ast/generated/nodes.h"

namespace yarl::ast {

std::string_view ConcatenatedStringLiteral::value() const {
    std::call_once(once_, [this] {
        size_t total = 0;
        for (const StringLiteral& part : strings_) total += part.value.size();
        ORVIK_ASSERT(total <= UINT32_MAX);
        if (total == 0) return;
        joined_ = new char[total];
        size_t at = 0;
        for (const StringLiteral& part : strings_) {
            std::memcpy(joined_ + at, part.value.data(), part.value.size());
            at += part.value.size();
        }
        joined_size_ = static_cast<uint32_t>(total);
    });
    return std::string_view(joined_ == nullptr ? "" : joined_, joined_size_);
}

void ConcatenatedStringLiteral::release(void* self) {
    delete[] static_cast<ConcatenatedStringLiteral*>(self)->joined_;
}

StringLiteralValue StringLiteralValue::single(Arena& arena, const StringLiteral& part) {
    return StringLiteralValue(arena.copy_span(std::span<const StringLiteral>(&part, 1)), nullptr);
}

StringLiteralValue StringLiteralValue::concatenated(Arena& arena, Span<StringLiteral> parts) {
    if (parts.size() < 2)
        orvik::platform::panic("Use `StringLiteralValue::single` to create single-part strings");
    auto* joined = new (arena.allocate(sizeof(ConcatenatedStringLiteral),
                                       alignof(ConcatenatedStringLiteral)))
        ConcatenatedStringLiteral(parts);
    arena.on_teardown(&ConcatenatedStringLiteral::release, joined);
    return StringLiteralValue(parts, joined);
}

std::string_view StringLiteralValue::to_str() const {
    if (concatenated_ != nullptr) return concatenated_->value();
    return parts_[0].value.as_str();
}

BytesLiteralValue BytesLiteralValue::single(Arena& arena, const BytesLiteral& part) {
    return BytesLiteralValue(arena.copy_span(std::span<const BytesLiteral>(&part, 1)));
}

BytesLiteralValue BytesLiteralValue::concatenated(Span<BytesLiteral> parts) {
    if (parts.size() < 2)
        orvik::platform::panic("Use `BytesLiteralValue::single` to create single-part bytestrings");
    return BytesLiteralValue(parts);
}

BytesContent BytesLiteralValue::bytes() const {
    BytesContent content;
    if (parts_.size() == 1) {
        content.view_ = parts_[0].value.as_bytes();
        return content;
    }
    content.owned_ = true;
    const BytesLiteral* first =
        std::find_if(parts_.begin(), parts_.end(), [](const BytesLiteral& p) { return !p.value.empty(); });
    if (first == parts_.end()) return content;  // all empty: an empty buffer with no storage
    content.buffer_.reserve(std::max<size_t>(8, first->value.size()));
    for (const BytesLiteral* p = first; p != parts_.end(); ++p) {
        auto b = p->value.as_bytes();
        content.buffer_.insert(content.buffer_.end(), b.begin(), b.end());
    }
    return content;
}

FStringValue FStringValue::single(Arena& arena, const FString& part) {
    FString* node = arena.make<FString>(part);
    FStringValuePart handle = node;
    return FStringValue(arena.copy_span(std::span<const FStringValuePart>(&handle, 1)));
}

FStringValue FStringValue::concatenated(Span<FStringValuePart> parts) {
    if (parts.size() < 2)
        orvik::platform::panic("Use `FStringValue::single` to create single-part f-strings");
    return FStringValue(parts);
}

TStringValue TStringValue::single(Arena& arena, const TString& part) {
    return TStringValue(arena.copy_span(std::span<const TString>(&part, 1)));
}

TStringValue TStringValue::concatenated(Span<TString> parts) {
    if (parts.size() < 2)
        orvik::platform::panic("Use `TStringValue::single` to create single-part t-strings");
    return TStringValue(parts);
}

// Debug texts.

namespace {
template <class Parts, class Single, class Concatenated>
void debug_value(DebugWriter& w, std::string_view type, const Parts& parts, Single single,
                 Concatenated concatenated) {
    w.begin_struct(type);
    w.field("inner");
    if (parts.size() == 1) {
        w.begin_tuple("Single");
        w.item();
        single();
    } else {
        w.begin_tuple("Concatenated");
        w.item();
        concatenated();
    }
    w.end_tuple();
    w.end_struct();
}
}  // namespace

void debug(DebugWriter& w, const ConcatenatedStringLiteral& v) {
    w.begin_struct("ConcatenatedStringLiteral");
    w.field("strings");
    debug(w, v.strings());
    w.field("value");
    w.quoted(v.value());
    w.end_struct();
}

void debug(DebugWriter& w, const StringLiteralValue& v) {
    debug_value(
        w, "StringLiteralValue", v.parts(), [&] { debug(w, v.parts()[0]); },
        [&] { debug(w, *v.concatenated_literal()); });
}

void debug(DebugWriter& w, const BytesLiteralValue& v) {
    debug_value(
        w, "BytesLiteralValue", v.parts(), [&] { debug(w, v.parts()[0]); },
        [&] { debug(w, v.parts()); });
}

void debug(DebugWriter& w, const FStringValue& v) {
    // A single value holds an f-string, printed without the part's variant name.
    debug_value(
        w, "FStringValue", v.parts(), [&] { debug(w, AnyNodeRef(v.parts()[0])); },
        [&] { debug(w, v.parts()); });
}

void debug(DebugWriter& w, const TStringValue& v) {
    debug_value(
        w, "TStringValue", v.parts(), [&] { debug(w, v.parts()[0]); },
        [&] { debug(w, v.parts()); });
}

bool equal(const StringLiteralValue& a, const StringLiteralValue& b) {
    return equal(a.parts(), b.parts());
}
bool equal(const BytesLiteralValue& a, const BytesLiteralValue& b) {
    return equal(a.parts(), b.parts());
}
bool equal(const FStringValue& a, const FStringValue& b) { return equal(a.parts(), b.parts()); }
bool equal(const TStringValue& a, const TStringValue& b) { return equal(a.parts(), b.parts()); }

StringLiteralValue clone(Cloner& c, const StringLiteralValue& v) {
    Span<StringLiteral> parts = clone(c, v.parts());
    if (parts.size() == 1) return StringLiteralValue::single(c.arena(), parts[0]);
    return StringLiteralValue::concatenated(c.arena(), parts);
}

BytesLiteralValue clone(Cloner& c, const BytesLiteralValue& v) {
    Span<BytesLiteral> parts = clone(c, v.parts());
    if (parts.size() == 1) return BytesLiteralValue::single(c.arena(), parts[0]);
    return BytesLiteralValue::concatenated(parts);
}

FStringValue clone(Cloner& c, const FStringValue& v) {
    Span<FStringValuePart> parts = clone(c, v.parts());
    if (parts.size() == 1) return FStringValue::single(c.arena(), *parts[0].as<FString>());
    return FStringValue::concatenated(parts);
}

TStringValue clone(Cloner& c, const TStringValue& v) {
    Span<TString> parts = clone(c, v.parts());
    if (parts.size() == 1) return TStringValue::single(c.arena(), parts[0]);
    return TStringValue::concatenated(parts);
}

void visit_as_child(const StringLiteralValue& v, ChildVisitor visit) {
    visit_as_child(v.parts(), visit);
}
void visit_as_child(const BytesLiteralValue& v, ChildVisitor visit) {
    visit_as_child(v.parts(), visit);
}
void visit_as_child(const FStringValue& v, ChildVisitor visit) { visit_as_child(v.parts(), visit); }
void visit_as_child(const TStringValue& v, ChildVisitor visit) { visit_as_child(v.parts(), visit); }

}  // namespace yarl::ast
