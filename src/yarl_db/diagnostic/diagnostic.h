// Diagnostic records: a `Diagnostic` is a handle on a shared record; copying it shares the
// record, and every change goes through `inner_mut`, which copies the record first unless
// this handle is its only owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_db/files/file.h"
#include "yarl_text_size/text_size.h"

namespace yarl::db {

// The file and the range of it an annotation points at.
struct Span {
    File file;
    std::optional<TextRange> range;
    bool operator==(const Span&) const = default;
};

struct Annotation {
    Span span;
    std::optional<std::string> message;
    bool is_primary = false;
    bool hide_snippet = false;
    bool operator==(const Annotation&) const = default;
};

// A rule or a built-in kind of diagnostic.
struct DiagnosticId {
    uint32_t code = 0;
    std::string_view name;
    bool operator==(const DiagnosticId&) const = default;
};

struct Edit {
    std::optional<std::string> content;
    TextRange range;
    bool operator==(const Edit&) const = default;
};

struct Fix {
    std::vector<Edit> edits;
    uint64_t isolation = 0;
    uint8_t applicability = 0;
    bool operator==(const Fix&) const = default;
};

class SubDiagnostic {
public:
    SubDiagnostic(uint8_t severity, std::string message) : message_(std::move(message)), severity_(severity) {}

    // Appends at the end; a fresh sub-diagnostic first reserves room for exactly one.
    void annotate(Annotation annotation);

    const std::vector<Annotation>& annotations() const { return annotations_; }
    const std::string& message() const { return message_; }
    uint8_t severity() const { return severity_; }
    bool operator==(const SubDiagnostic&) const = default;

private:
    std::vector<Annotation> annotations_;
    std::string message_;
    uint8_t severity_;
};

// The shared record. Copying it copies every field deeply; the count starts at one.
struct DiagnosticInner {
    DiagnosticId id;
    std::vector<Annotation> annotations;
    std::vector<SubDiagnostic> subs;
    std::optional<std::string> documentation_url;
    std::optional<Fix> fix;
    std::optional<std::string> secondary_code;  // shown in place of the id's name
    std::optional<TextSize> parent;
    std::optional<TextSize> noqa_offset;
    std::string message;
    std::optional<std::string> custom_concise_message;
    uint64_t header_offset = 0;
    uint8_t severity = 0;

    DiagnosticInner() = default;
    DiagnosticInner(const DiagnosticInner& other);
    DiagnosticInner& operator=(const DiagnosticInner&) = delete;

private:
    friend class Diagnostic;
    std::atomic<uint32_t> refs_{1};
};

class Diagnostic {
public:
    Diagnostic(DiagnosticId id, uint8_t severity, std::string message);
    Diagnostic(const Diagnostic& other) noexcept;
    Diagnostic(Diagnostic&& other) noexcept : inner_(std::exchange(other.inner_, nullptr)) {}
    Diagnostic& operator=(Diagnostic other) noexcept {
        std::swap(inner_, other.inner_);
        return *this;
    }
    ~Diagnostic();

    const DiagnosticInner& inner() const { return *inner_; }
    // Write access to a record no other handle sees: this one when the handle is its only
    // owner (tested with a compare-and-swap of the count), else a deep copy that replaces
    // this handle's reference.
    DiagnosticInner& inner_mut();

    void annotate(Annotation annotation) { inner_mut().annotations.push_back(std::move(annotation)); }
    void sub(SubDiagnostic sub) { inner_mut().subs.push_back(std::move(sub)); }
    void set_fix(Fix fix) { inner_mut().fix = std::move(fix); }
    void set_documentation_url(std::string url) { inner_mut().documentation_url = std::move(url); }

    // The same record.
    bool shares_record_with(const Diagnostic& other) const { return inner_ == other.inner_; }

private:
    static void release(DiagnosticInner* inner) noexcept;
    DiagnosticInner* inner_;
};

}  // namespace yarl::db
