// File-system failures as values: a standard kind with an optional message. The display text of
// an error made with a message is the message alone; without one, the kind's description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yarl::db {

enum class IoErrorKind : uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    NotADirectory,
    IsADirectory,
    InvalidInput,
    InvalidData,
    Unsupported,
    UnexpectedEof,
    Other,
};

// "entity not found", "not a directory", "is a directory", ...
std::string_view io_error_kind_description(IoErrorKind kind);
// The variant's name: "NotFound", "NotADirectory", ...
std::string_view io_error_kind_name(IoErrorKind kind);

class IoError {
public:
    explicit IoError(IoErrorKind kind) : kind_(kind) {}
    IoError(IoErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    IoErrorKind kind() const { return kind_; }
    const std::optional<std::string>& message() const { return message_; }
    std::string display() const { return message_ ? *message_ : std::string(io_error_kind_description(kind_)); }

    bool operator==(const IoError&) const = default;

    static IoError not_found() { return IoError(IoErrorKind::NotFound, "No such file or directory"); }

private:
    IoErrorKind kind_;
    std::optional<std::string> message_;
};

// `Custom { kind: NotFound, error: "No such file or directory" }`, or `Kind(IsADirectory)`
// without a message.
std::string io_error_debug(const IoError& error);

}  // namespace yarl::db
