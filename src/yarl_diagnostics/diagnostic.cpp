#include "yarl_diagnostics/diagnostic.h"

#include <array>

#include "yarl_diagnostics/file_lookup.h"

namespace yarl::diagnostics {

namespace {

// Lists grow from exactly one entry: most diagnostics have one annotation.
template <typename T>
void append_reserving_one(std::vector<T>& list, T item) {
    if (list.empty()) list.reserve(1);
    list.push_back(std::move(item));
}

const Annotation* first_primary(std::span<const Annotation> annotations) {
    for (const Annotation& annotation : annotations) {
        if (annotation.is_primary) return &annotation;
    }
    return nullptr;
}

ConciseMessage concise_from(std::string_view main, const Annotation* primary) {
    if (primary != nullptr && primary->message && !primary->message->empty()) {
        return ConciseMessage{ConciseMessage::Kind::MainWithAnnotation, main, *primary->message};
    }
    return ConciseMessage{ConciseMessage::Kind::Main, main, {}};
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less
                 : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::string_view severity_name(Severity severity) {
    static constexpr std::array<std::string_view, 5> kNames = {"hint", "info", "warning", "error",
                                                               "fatal"};
    return kNames[static_cast<size_t>(severity)];
}

std::string_view severity_name(SubDiagnosticSeverity severity) {
    static constexpr std::array<std::string_view, 5> kNames = {"help", "info", "warning", "error",
                                                               "fatal"};
    return kNames[static_cast<size_t>(severity)];
}

std::string_view applicability_name(Applicability applicability) {
    static constexpr std::array<std::string_view, 3> kNames = {"displayonly", "unsafe", "safe"};
    return kNames[static_cast<size_t>(applicability)];
}

bool same_file(const SpanFile& a, const SpanFile& b) {
    if (a.index() != b.index()) return false;
    if (const auto* handle = std::get_if<FileHandle>(&a)) return *handle == std::get<FileHandle>(b);
    return std::get<SourceFileRef>(a) == std::get<SourceFileRef>(b);
}

Fix Fix::from_edit(Edit edit) {
    Fix fix;
    fix.edits.reserve(1);
    fix.edits.push_back(std::move(edit));
    fix.applicability = Applicability::Unsafe;
    return fix;
}

Fix Fix::from_safe_edit(Edit edit) {
    Fix fix = from_edit(std::move(edit));
    fix.applicability = Applicability::Safe;
    return fix;
}

std::string ConciseMessage::to_string() const {
    std::string text(main);
    if (kind == Kind::MainWithAnnotation) {
        text += ": ";
        text += annotation;
    }
    return text;
}

void SubDiagnostic::annotate(Annotation annotation) {
    append_reserving_one(annotations_, std::move(annotation));
}

const Annotation* SubDiagnostic::primary_annotation() const { return first_primary(annotations_); }

ConciseMessage SubDiagnostic::concise_message() const {
    return concise_from(message_, primary_annotation());
}

Diagnostic::Diagnostic(DiagnosticId id, Severity severity, std::string message)
    : record_(std::make_shared<DiagnosticRecord>(id, severity, std::move(message))) {}

DiagnosticRecord& Diagnostic::inner_mut() {
    if (record_.use_count() != 1) record_ = std::make_shared<DiagnosticRecord>(*record_);
    return *record_;
}

void Diagnostic::annotate(Annotation annotation) {
    append_reserving_one(inner_mut().annotations, std::move(annotation));
}

void Diagnostic::sub(SubDiagnostic sub) { append_reserving_one(inner_mut().subs, std::move(sub)); }

void Diagnostic::set_fix(Fix fix) { inner_mut().fix = std::move(fix); }

void Diagnostic::set_optional_fix(std::optional<Fix> fix) {
    if (fix) set_fix(std::move(*fix));
}

const Annotation* Diagnostic::primary_annotation() const {
    return first_primary(record_->annotations);
}

std::optional<Span> Diagnostic::primary_span() const {
    const Annotation* primary = primary_annotation();
    if (primary == nullptr) return std::nullopt;
    return primary->span;
}

ConciseMessage Diagnostic::concise_message() const {
    if (record_->concise_message_override) {
        return ConciseMessage{ConciseMessage::Kind::Custom, *record_->concise_message_override, {}};
    }
    return concise_from(record_->message, primary_annotation());
}

std::strong_ordering output_order(const Diagnostic& a, const Diagnostic& b,
                                  const FileLookup& files) {
    const Annotation* pa = a.primary_annotation();
    const Annotation* pb = b.primary_annotation();
    if ((pa == nullptr) != (pb == nullptr)) {
        return pa == nullptr ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (pa != nullptr) {
        if (!same_file(pa->span.file, pb->span.file)) {
            auto by_path = compare_bytes(span_path(pa->span.file, files),
                                         span_path(pb->span.file, files));
            if (by_path != 0) return by_path;
        }
        uint32_t start_a = pa->span.range ? pa->span.range->start().raw : 0;
        uint32_t start_b = pb->span.range ? pb->span.range->start().raw : 0;
        if (auto by_start = start_a <=> start_b; by_start != 0) return by_start;
    }
    // The more severe first.
    if (auto by_severity = b.severity() <=> a.severity(); by_severity != 0) return by_severity;
    if (a.id().is_lint() && b.id().is_lint()) {
        if (auto by_rule = compare_bytes(a.id().as_str(), b.id().as_str()); by_rule != 0) {
            return by_rule;
        }
    } else if (auto by_kind = a.id().kind() <=> b.id().kind(); by_kind != 0) {
        return by_kind;
    }
    return compare_bytes(a.concise_message().to_string(), b.concise_message().to_string());
}

}  // namespace yarl::diagnostics
