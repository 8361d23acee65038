#include "zu_module_resolver/typeshed/typeshed_versions.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"
#include "yarl_db/vendored/vendored_fs.h"

namespace zu::resolver {

namespace detail_typeshed_versions {

constexpr size_t kMaxLines = 65535;

// Without Unicode white space at either end (or at the end alone).
std::string_view trim_ends(std::string_view text, bool front) {
    const auto& ucd = ucd::latest();
    const auto decode_back = [&](std::string_view t, size_t& len) -> char32_t {
        size_t i = t.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
        len = t.size() - i;
        const auto* p = reinterpret_cast<const unsigned char*>(t.data() + i);
        if (len == 1) return p[0];
        if (len == 2) return char32_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
        if (len == 3) return char32_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        return char32_t((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
    };
    const auto decode_front = [&](std::string_view t, size_t& len) -> char32_t {
        const auto* p = reinterpret_cast<const unsigned char*>(t.data());
        const unsigned char c = p[0];
        len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (len > t.size()) len = t.size();
        if (len == 1) return c;
        if (len == 2) return char32_t((c & 0x1F) << 6 | (p[1] & 0x3F));
        if (len == 3) return char32_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        return char32_t((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
    };
    while (front && !text.empty()) {
        size_t len = 0;
        if (!ucd.is_white_space(decode_front(text, len))) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        size_t len = 0;
        if (!ucd.is_white_space(decode_back(text, len))) break;
        text.remove_suffix(len);
    }
    return text;
}

std::string_view number_error_name(PythonVersion::NumberError e) {
    switch (e) {
        case PythonVersion::NumberError::Empty: return "Empty";
        case PythonVersion::NumberError::InvalidDigit: return "InvalidDigit";
        case PythonVersion::NumberError::TooLarge: return "PosOverflow";
    }
    return "?";
}

}  // namespace detail_typeshed_versions

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string_view trim_white_space(std::string_view text) { return detail_typeshed_versions::trim_ends(text, true); }
std::string_view trim_white_space_end(std::string_view text) { return detail_typeshed_versions::trim_ends(text, false); }

std::string VersionRange::display() const {
    if (!upper) return lower.to_string() + "+";
    if (lower <= PythonVersion{3, 0}) return "<=" + upper->to_string();
    return lower.to_string() + "-" + upper->to_string();
}

std::string debug_text(const TypeshedVersionsParseError& error) {
    std::string reason;
    using K = VersionsParseReason::Kind;
    switch (error.reason.kind) {
        case K::TooManyLines: reason = fmt::format("TooManyLines({})", error.reason.line_count); break;
        case K::UnexpectedNumberOfColons: reason = "UnexpectedNumberOfColons"; break;
        case K::InvalidModuleName: reason = "InvalidModuleName(" + debug_quoted(error.reason.module) + ")"; break;
        case K::UnexpectedNumberOfHyphens: reason = "UnexpectedNumberOfHyphens"; break;
        case K::VersionParseError: {
            const PythonVersion::ParseError& e = *error.reason.version_error;
            std::string inner;
            switch (e.kind) {
                case PythonVersion::ParseError::Kind::WrongFormat: inner = "WrongPeriodNumber(" + debug_quoted(e.text) + ")"; break;
                case PythonVersion::ParseError::Kind::InvalidMajor:
                    inner = fmt::format("InvalidMajorVersion({}, ParseIntError {{ kind: {} }})", debug_quoted(e.text), detail_typeshed_versions::number_error_name(e.reason));
                    break;
                case PythonVersion::ParseError::Kind::InvalidMinor:
                    inner = fmt::format("InvalidMinorVersion({}, ParseIntError {{ kind: {} }})", debug_quoted(e.text), detail_typeshed_versions::number_error_name(e.reason));
                    break;
            }
            reason = "VersionParseError(" + inner + ")";
            break;
        }
    }
    const std::string line = error.line_number ? fmt::format("Some({})", *error.line_number) : "None";
    return fmt::format("TypeshedVersionsParseError {{ line_number: {}, reason: {} }}", line, reason);
}

const VersionRange* TypeshedVersions::get(const ModuleName& module) const {
    auto it = ranges_.find(module.as_str());
    return it == ranges_.end() ? nullptr : &it->second;
}

StdlibAvailability TypeshedVersions::availability(std::string_view relative_path, PythonVersion version) const {
    const std::optional<ModuleName> module = ModuleName::from_relative_path(SearchPathKind::StandardLibraryVendored, relative_path);
    if (!module) return StdlibAvailability::Unavailable;
    if (const VersionRange* range = get(*module))
        return range->contains(version) ? StdlibAvailability::Available : StdlibAvailability::Unavailable;
    for (std::optional<ModuleName> up = module->parent(); up; up = up->parent()) {
        if (const VersionRange* range = get(*up))
            return range->contains(version) ? StdlibAvailability::AvailableIfPresent : StdlibAvailability::Unavailable;
    }
    return StdlibAvailability::Unavailable;
}

std::expected<VersionRange, VersionsParseReason> parse_version_range(std::string_view text) {
    using K = VersionsParseReason::Kind;
    const size_t hyphen = text.find('-');
    if (hyphen == std::string_view::npos || text.find('-', hyphen + 1) != std::string_view::npos)
        return std::unexpected(VersionsParseReason::of(K::UnexpectedNumberOfHyphens));
    const std::string_view first = trim_white_space(text.substr(0, hyphen));
    const std::string_view second = trim_white_space(text.substr(hyphen + 1));
    auto lower = PythonVersion::from_str(first);
    if (!lower) return std::unexpected(VersionsParseReason::version(lower.error()));
    if (second.empty()) return VersionRange{*lower, std::nullopt};
    auto upper = PythonVersion::from_str(second);
    if (!upper) return std::unexpected(VersionsParseReason::version(upper.error()));
    return VersionRange{*lower, *upper};
}

std::expected<TypeshedVersions, TypeshedVersionsParseError> parse_stdlib_versions(std::string_view text) {
    using K = VersionsParseReason::Kind;
    TypeshedVersions out;
    size_t at = 0;
    size_t number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        ++number;
        if (number > detail_typeshed_versions::kMaxLines)
            return std::unexpected(TypeshedVersionsParseError{std::nullopt, VersionsParseReason::too_many_lines(number)});
        const auto line_number = static_cast<uint16_t>(number);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim_white_space(line);
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.find(':', colon + 1) != std::string_view::npos)
            return std::unexpected(TypeshedVersionsParseError{line_number, VersionsParseReason::of(K::UnexpectedNumberOfColons)});
        const std::string_view module_text = trim_white_space(line.substr(0, colon));
        const std::optional<ModuleName> module = ModuleName::parse(module_text);
        if (!module)
            return std::unexpected(
                TypeshedVersionsParseError{line_number, VersionsParseReason::invalid_module(std::string(module_text))});
        auto range = parse_version_range(trim_white_space(line.substr(colon + 1)));
        if (!range) return std::unexpected(TypeshedVersionsParseError{line_number, std::move(range.error())});
        auto [it, inserted] = out.ranges_.insert_or_assign(module->as_str(), *range);
        if (inserted) out.order_.push_back(*module);
    }
    return out;
}

TypeshedVersions load_builtin_stdlib_versions(const yarl::db::VendoredFileSystem& stubs) {
    auto text = stubs.read_to_string(yarl::db::VendoredPath("stdlib/VERSIONS"));
    if (!text)
        orvik::platform::panic("The vendored typeshed stubs should contain a VERSIONS file: " + yarl::db::io_error_debug(text.error()));
    auto versions = parse_stdlib_versions(*text);
    if (!versions)
        orvik::platform::panic("The VERSIONS file in the vendored typeshed stubs should be well-formed: " + debug_text(versions.error()));
    return std::move(*versions);
}

}  // namespace zu::resolver
