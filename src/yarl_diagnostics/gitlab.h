// Pieces of the GitLab Code Quality format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"

namespace yarl::diagnostics {

// SipHash-1-3 with the zero key over the salt (8 little-endian bytes), the id's name and 0xFF,
// the path and 0xFF. Message, position, severity and secondary code do not enter it.
uint64_t gitlab_fingerprint(const Diagnostic& diagnostic, std::string_view path, uint64_t salt);

// The path a GitLab issue names: relative to the project folder when one is set (the path as it
// is when it has no relative form), else relative to the working directory.
std::string gitlab_path(std::string_view path, const std::optional<std::string>& project_dir,
                        const FileLookup& files);

}  // namespace yarl::diagnostics
