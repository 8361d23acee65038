// The values of string, bytes, f-string and t-string literal expressions.
//
// A value is either a single source part or an implicit concatenation of two or more
// adjacent parts; the parts lie in the tree's arena, in source order. Building a
// concatenation of fewer than two parts stops the worker.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/containers.h"
#include "yarl_python_ast/node.h"

namespace yarl::ast {

class DebugWriter;
struct StringLiteral;
struct BytesLiteral;
struct FString;
struct TString;
class FStringValuePart;

// Two or more plain string parts and their joined text, computed on the first request and
// then kept (once, also when several threads ask at the same time).
class ConcatenatedStringLiteral {
public:
    Span<StringLiteral> strings() const { return strings_; }
    std::string_view value() const;

private:
    friend class StringLiteralValue;
    explicit ConcatenatedStringLiteral(Span<StringLiteral> strings) : strings_(strings) {}
    static void release(void* self);

    Span<StringLiteral> strings_;
    mutable std::once_flag once_;
    mutable char* joined_ = nullptr;
    mutable uint32_t joined_size_ = 0;
};

class StringLiteralValue {
public:
    static StringLiteralValue single(Arena& arena, const StringLiteral& part);
    static StringLiteralValue concatenated(Arena& arena, Span<StringLiteral> parts);

    bool is_implicit_concatenated() const { return concatenated_ != nullptr; }
    Span<StringLiteral> parts() const { return parts_; }
    // The text: the single part's value, or the joined text of a concatenation.
    std::string_view to_str() const;
    // Null for a single part.
    const ConcatenatedStringLiteral* concatenated_literal() const { return concatenated_; }

private:
    StringLiteralValue(Span<StringLiteral> parts, ConcatenatedStringLiteral* concatenated)
        : parts_(parts), concatenated_(concatenated) {}
    Span<StringLiteral> parts_;
    ConcatenatedStringLiteral* concatenated_;
};

// The content of a bytes value: a view of the single part, or a new buffer for a
// concatenation.
class BytesContent {
public:
    std::span<const uint8_t> bytes() const { return owned_ ? std::span<const uint8_t>(buffer_) : view_; }
    bool is_borrowed() const { return !owned_; }
    size_t capacity() const { return buffer_.capacity(); }

private:
    friend class BytesLiteralValue;
    std::span<const uint8_t> view_;
    std::vector<uint8_t> buffer_;
    bool owned_ = false;
};

class BytesLiteralValue {
public:
    static BytesLiteralValue single(Arena& arena, const BytesLiteral& part);
    static BytesLiteralValue concatenated(Span<BytesLiteral> parts);

    bool is_implicit_concatenated() const { return parts_.size() > 1; }
    Span<BytesLiteral> parts() const { return parts_; }
    BytesContent bytes() const;

private:
    explicit BytesLiteralValue(Span<BytesLiteral> parts) : parts_(parts) {}
    Span<BytesLiteral> parts_;
};

class FStringValue {
public:
    static FStringValue single(Arena& arena, const FString& part);
    static FStringValue concatenated(Span<FStringValuePart> parts);

    bool is_implicit_concatenated() const { return parts_.size() > 1; }
    // For a single value, one part that is an f-string.
    Span<FStringValuePart> parts() const { return parts_; }

private:
    explicit FStringValue(Span<FStringValuePart> parts) : parts_(parts) {}
    Span<FStringValuePart> parts_;
};

class TStringValue {
public:
    static TStringValue single(Arena& arena, const TString& part);
    static TStringValue concatenated(Span<TString> parts);

    bool is_implicit_concatenated() const { return parts_.size() > 1; }
    Span<TString> parts() const { return parts_; }

private:
    explicit TStringValue(Span<TString> parts) : parts_(parts) {}
    Span<TString> parts_;
};

// `StringLiteralValue { inner: Single(...) }` or `... { inner: Concatenated(...) }`.
void debug(DebugWriter& w, const StringLiteralValue& v);
void debug(DebugWriter& w, const BytesLiteralValue& v);
void debug(DebugWriter& w, const FStringValue& v);
void debug(DebugWriter& w, const TStringValue& v);
void debug(DebugWriter& w, const ConcatenatedStringLiteral& v);

// The same form (single or concatenated) and equal parts.
bool equal(const StringLiteralValue& a, const StringLiteralValue& b);
bool equal(const BytesLiteralValue& a, const BytesLiteralValue& b);
bool equal(const FStringValue& a, const FStringValue& b);
bool equal(const TStringValue& a, const TStringValue& b);

StringLiteralValue clone(Cloner& c, const StringLiteralValue& v);
BytesLiteralValue clone(Cloner& c, const BytesLiteralValue& v);
FStringValue clone(Cloner& c, const FStringValue& v);
TStringValue clone(Cloner& c, const TStringValue& v);

// The parts, in order.
void visit_as_child(const StringLiteralValue& v, ChildVisitor visit);
void visit_as_child(const BytesLiteralValue& v, ChildVisitor visit);
void visit_as_child(const FStringValue& v, ChildVisitor visit);
void visit_as_child(const TStringValue& v, ChildVisitor visit);

}  // namespace yarl::ast
