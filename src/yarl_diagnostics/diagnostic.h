// The diagnostic model: every finding of the type checker, and every failure it reports about
// the checked code, is a `Diagnostic`: an identifier, a severity, a message, the source ranges it
// points at (annotations), secondary messages (sub-diagnostics) and optionally a fix.
//
// A `Diagnostic` is a handle to one shared record. Copying a handle shares the record; every
// change goes through `inner_mut`, which copies the record first when another handle shares it,
// so other holders never see a change made through this one.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "yarl_diagnostics/diagnostic_id.h"
#include "yarl_diagnostics/source.h"
#include "yarl_text_size/text_size.h"

namespace yarl::diagnostics {

class FileLookup;

enum class Severity : uint8_t { Hint, Info, Warning, Error, Fatal };
enum class SubDiagnosticSeverity : uint8_t { Help, Info, Warning, Error, Fatal };
// Ordered: a fix counts as fixable when its applicability reaches a threshold.
enum class Applicability : uint8_t { DisplayOnly, Unsafe, Safe };

// "hint", "info", "warning", "error", "fatal".
std::string_view severity_name(Severity severity);
// "help", "info", "warning", "error", "fatal".
std::string_view severity_name(SubDiagnosticSeverity severity);
// "displayonly", "unsafe", "safe".
std::string_view applicability_name(Applicability applicability);

// A file of the source database, by the database's two words (index and generation).
struct FileHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool operator==(const FileHandle&) const = default;
};

// The file a span points into: a database file or a standalone source file.
using SpanFile = std::variant<FileHandle, SourceFileRef>;

// The same database file (equal words) or the same standalone file (the same handle).
bool same_file(const SpanFile& a, const SpanFile& b);

struct Span {
    SpanFile file;
    std::optional<TextRange> range;  // absent: the file as a whole
};

struct Annotation {
    Span span;
    std::optional<std::string> message;  // the label shown at the range
    bool is_primary = false;
    bool hide_snippet = false;  // the snippet is drawn as its location line only
    std::vector<uint8_t> tags;  // carried along; no output reads them

    static Annotation primary(Span span) { return of(std::move(span), true); }
    static Annotation secondary(Span span) { return of(std::move(span), false); }
    static Annotation of(Span span, bool is_primary) {
        Annotation annotation;
        annotation.span = std::move(span);
        annotation.is_primary = is_primary;
        return annotation;
    }
    Annotation&& with_message(std::string text) && {
        message = std::move(text);
        return std::move(*this);
    }
};

struct Edit {
    std::optional<std::string> content;  // absent: the range is deleted
    TextRange range;

    static Edit replacement(std::string content, TextRange range) {
        return Edit{std::move(content), range};
    }
    static Edit insertion(std::string content, TextSize at) {
        return Edit{std::move(content), TextRange::empty(at)};
    }
    static Edit deletion(TextRange range) { return Edit{std::nullopt, range}; }
};

struct Fix {
    std::vector<Edit> edits;  // in increasing position order, not overlapping
    Applicability applicability = Applicability::Safe;

    // A fix of exactly one edit: unsafe, or safe.
    static Fix from_edit(Edit edit);
    static Fix from_safe_edit(Edit edit);
};

// The one-line form of a message.
struct ConciseMessage {
    enum class Kind : uint8_t { Custom, MainWithAnnotation, Main };
    Kind kind = Kind::Main;
    std::string_view main;        // the override text for `Custom`
    std::string_view annotation;  // only for `MainWithAnnotation`

    // The override text, the main message, or the main message, ": " and the annotation's.
    std::string to_string() const;
};

class SubDiagnostic {
  public:
    SubDiagnostic(SubDiagnosticSeverity severity, std::string message)
        : severity_(severity), message_(std::move(message)) {}

    void annotate(Annotation annotation);

    SubDiagnosticSeverity severity() const { return severity_; }
    std::string_view message() const { return message_; }
    std::span<const Annotation> annotations() const { return annotations_; }
    std::vector<Annotation>& annotations_mut() { return annotations_; }
    // The first annotation whose `is_primary` is set.
    const Annotation* primary_annotation() const;
    // The main message, with the primary annotation's label when it has one.
    ConciseMessage concise_message() const;

  private:
    SubDiagnosticSeverity severity_;
    std::string message_;
    std::vector<Annotation> annotations_;
};

// The record a `Diagnostic` handle shares.
struct DiagnosticRecord {
    DiagnosticRecord(DiagnosticId id, Severity severity, std::string message)
        : id(id), severity(severity), message(std::move(message)) {}

    DiagnosticId id;
    Severity severity;
    std::string message;
    std::vector<Annotation> annotations;
    std::vector<SubDiagnostic> subs;
    std::optional<Fix> fix;
    std::optional<std::string> documentation_url;
    std::optional<std::string> secondary_code;  // shown in place of the id by some outputs
    std::optional<TextSize> noqa_offset;        // where a suppression comment would apply
    std::optional<std::string> concise_message_override;
    size_t extra_number_width = 0;  // widens the line-number margin of the full output
};

class Diagnostic {
  public:
    Diagnostic(DiagnosticId id, Severity severity, std::string message);

    const DiagnosticRecord& record() const { return *record_; }
    // Write access to the record, copied first when another handle shares it.
    DiagnosticRecord& inner_mut();

    const DiagnosticId& id() const { return record_->id; }
    Severity severity() const { return record_->severity; }
    std::string_view message() const { return record_->message; }
    std::span<const Annotation> annotations() const { return record_->annotations; }
    std::span<const SubDiagnostic> subs() const { return record_->subs; }
    const Fix* fix() const { return record_->fix ? &*record_->fix : nullptr; }
    const std::optional<std::string>& documentation_url() const {
        return record_->documentation_url;
    }
    const std::optional<std::string>& secondary_code() const { return record_->secondary_code; }
    std::optional<TextSize> noqa_offset() const { return record_->noqa_offset; }

    void annotate(Annotation annotation);
    void sub(SubDiagnostic sub);
    void set_fix(Fix fix);
    // An absent fix leaves the diagnostic untouched (no copy is made).
    void set_optional_fix(std::optional<Fix> fix);
    void set_documentation_url(std::string url) { inner_mut().documentation_url = std::move(url); }
    void set_secondary_code(std::string code) { inner_mut().secondary_code = std::move(code); }
    void set_noqa_offset(TextSize offset) { inner_mut().noqa_offset = offset; }
    void set_concise_message(std::string text) {
        inner_mut().concise_message_override = std::move(text);
    }

    // The first annotation whose `is_primary` is set, and its span.
    const Annotation* primary_annotation() const;
    std::optional<Span> primary_span() const;
    // The override, or the main message with the first primary annotation's label when that
    // label has at least one byte; later primary annotations are not consulted.
    ConciseMessage concise_message() const;

    // Whether two handles share one record (for tests of the copy-on-write rule).
    bool shares_record_with(const Diagnostic& other) const { return record_ == other.record_; }

  private:
    std::shared_ptr<DiagnosticRecord> record_;
};

// The order in which diagnostics are output: those without a primary annotation first; then by
// the primary file's path, the primary range's start, the severity (most severe first), the
// identifier (lint rule names, else the kind's number) and the displayed concise message.
std::strong_ordering output_order(const Diagnostic& a, const Diagnostic& b,
                                  const FileLookup& files);

}  // namespace yarl::diagnostics
