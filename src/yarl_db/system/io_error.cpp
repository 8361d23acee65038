#include "yarl_db/system/io_error.h"

namespace yarl::db {

std::string_view io_error_kind_description(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound: return "entity not found";
        case IoErrorKind::PermissionDenied: return "permission denied";
        case IoErrorKind::AlreadyExists: return "entity already exists";
        case IoErrorKind::NotADirectory: return "not a directory";
        case IoErrorKind::IsADirectory: return "is a directory";
        case IoErrorKind::InvalidInput: return "invalid input parameter";
        case IoErrorKind::InvalidData: return "invalid data";
        case IoErrorKind::Unsupported: return "unsupported";
        case IoErrorKind::UnexpectedEof: return "unexpected end of file";
        case IoErrorKind::Other: return "other error";
    }
    return "other error";
}

std::string_view io_error_kind_name(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound: return "NotFound";
        case IoErrorKind::PermissionDenied: return "PermissionDenied";
        case IoErrorKind::AlreadyExists: return "AlreadyExists";
        case IoErrorKind::NotADirectory: return "NotADirectory";
        case IoErrorKind::IsADirectory: return "IsADirectory";
        case IoErrorKind::InvalidInput: return "InvalidInput";
        case IoErrorKind::InvalidData: return "InvalidData";
        case IoErrorKind::Unsupported: return "Unsupported";
        case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
        case IoErrorKind::Other: return "Other";
    }
    return "Other";
}

std::string io_error_debug(const IoError& error) {
    if (!error.message()) return "Kind(" + std::string(io_error_kind_name(error.kind())) + ")";
    std::string out = "Custom { kind: " + std::string(io_error_kind_name(error.kind())) + ", error: \"";
    for (char c : *error.message()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\" }";
}

}  // namespace yarl::db
