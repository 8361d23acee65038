#include "yarl_db/diagnostic/diagnostic.h"

namespace yarl::db {

void SubDiagnostic::annotate(Annotation annotation) {
    if (annotations_.empty() && annotations_.capacity() == 0) annotations_.reserve(1);
    annotations_.push_back(std::move(annotation));
}

DiagnosticInner::DiagnosticInner(const DiagnosticInner& other)
    : id(other.id),
      annotations(other.annotations),
      subs(other.subs),
      documentation_url(other.documentation_url),
      fix(other.fix),
      secondary_code(other.secondary_code),
      parent(other.parent),
      noqa_offset(other.noqa_offset),
      message(other.message),
      custom_concise_message(other.custom_concise_message),
      header_offset(other.header_offset),
      severity(other.severity) {}

Diagnostic::Diagnostic(DiagnosticId id, uint8_t severity, std::string message) : inner_(new DiagnosticInner()) {
    inner_->id = id;
    inner_->severity = severity;
    inner_->message = std::move(message);
}

Diagnostic::Diagnostic(const Diagnostic& other) noexcept : inner_(other.inner_) {
    inner_->refs_.fetch_add(1, std::memory_order_relaxed);
}

Diagnostic::~Diagnostic() {
    if (inner_) release(inner_);
}

void Diagnostic::release(DiagnosticInner* inner) noexcept {
    if (inner->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete inner;
}

DiagnosticInner& Diagnostic::inner_mut() {
    uint32_t expected = 1;
    if (inner_->refs_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return *inner_;
    auto* copy = new DiagnosticInner(*inner_);
    release(std::exchange(inner_, copy));
    return *inner_;
}

}  // namespace yarl::db
