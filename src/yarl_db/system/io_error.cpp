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

}  // namespace yarl::db
