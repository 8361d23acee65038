#include "orvik/modules/time/strftime.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstring>

#include "orvik/modules/datetime/civil.h"
#include "orvik/runtime/limited_text.h"
#include "orvik_types/zone_probe.h"

namespace orvik {

namespace {

constexpr std::string_view kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

RunError invalid_format() { return RunError::exc(ExcType::ValueError, "Invalid format string"); }

RunError memory_error(const ResourceError& e) { return resource_error_into_exception(e); }

// The widest width a specification may ask for; a wider one is refused, never allocated.
constexpr uint64_t kMaxWidth = 0x7FFF'FFFF;

// The offset pieces of the first pass: sign, hours, minutes, seconds (shown when not zero).
std::string offset_text(int32_t offset, bool colons) {
    const char sign = offset < 0 ? '-' : '+';
    const int64_t s = offset < 0 ? -int64_t{offset} : int64_t{offset};
    const std::string_view sep = colons ? ":" : "";
    std::string out = fmt::format("{}{:02}{}{:02}", sign, s / 3600, sep, (s % 3600) / 60);
    if (s % 60 != 0) out += fmt::format("{}{:02}", sep, s % 60);
    return out;
}

// A parsed conversion specification.
struct Spec {
    char pad = 0;        // the last of '_', '-', '0'; 0 when none
    bool upper = false;  // '^'
    bool swap = false;   // '#'
    std::optional<uint64_t> width;
    bool colon = false;
};

// The broken-down value's derived fields.
struct Derived {
    int64_t days = 0;        // since 1970-01-01
    int weekday = 0;         // Monday 0
    int yday = 0;            // 0-based day of the year
    int64_t iso_year = 0;
    int iso_week = 1;
};

Derived derive(const CivilFields& v) {
    Derived d;
    d.days = civil::days_from_civil(v.year, v.month, v.day);
    d.weekday = static_cast<int>(civil::iso_weekday(d.days)) - 1;
    d.yday = static_cast<int>(d.days - civil::days_from_civil(v.year, 1, 1));
    // The ISO week: the week (Monday first) holding the year's Thursday.
    const int64_t thursday = d.days - d.weekday + 3;
    const civil::Ymd ty = civil::civil_from_days(thursday);
    d.iso_year = ty.year;
    d.iso_week = static_cast<int>((thursday - civil::days_from_civil(ty.year, 1, 1)) / 7 + 1);
    return d;
}

int64_t floor_mod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

class Printer {
public:
    Printer(const CivilFields& v, LimitedTextBuffer& out) : v_(v), d_(derive(v)), out_(out) {}

    // One specification; false when the printer cannot format it.
    bool print(const Spec& spec, char32_t directive) {
        switch (directive) {
            case 'a': return text(spec, kWeekdays[d_.weekday].substr(0, 3), Case::Name);
            case 'A': return text(spec, kWeekdays[d_.weekday], Case::Name);
            case 'b': case 'h': return text(spec, kMonths[v_.month - 1].substr(0, 3), Case::Name);
            case 'B': return text(spec, kMonths[v_.month - 1], Case::Name);
            case 'p': return text(spec, v_.hour < 12 ? "AM" : "PM", Case::Meridiem);
            case 'P': return text(spec, v_.hour < 12 ? "am" : "pm", Case::LowerMeridiem);
            case 'n': return text(spec, "\n", Case::Plain);
            case 't': return text(spec, "\t", Case::Plain);
            case '%': return text(spec, "%", Case::Plain);
            case 'c': return composite(spec, spec.upper ? "%^a %^b %e %H:%M:%S %Y" : "%a %b %e %H:%M:%S %Y");
            case 'D': case 'x': return composite(spec, "%m/%d/%y");
            case 'F': return composite(spec, "%Y-%m-%d");
            case 'R': return composite(spec, "%H:%M");
            case 'r': return composite(spec, spec.upper ? "%I:%M:%S %^p" : "%I:%M:%S %p");
            case 'T': case 'X': return composite(spec, "%H:%M:%S");
            case 'C': return number(spec, civil::floor_div(v_.year, 100), 1);
            case 'd': return number(spec, v_.day, 2);
            case 'e': return number(spec, v_.day, 2, true);
            case 'G': return number(spec, d_.iso_year, 4);
            case 'g': return number(spec, floor_mod(d_.iso_year, 100), 2);
            case 'H': return number(spec, v_.hour, 2);
            case 'I': return number(spec, v_.hour % 12 == 0 ? 12 : v_.hour % 12, 2);
            case 'j': return number(spec, d_.yday + 1, 3);
            case 'k': return number(spec, v_.hour, 2, true);
            case 'l': return number(spec, v_.hour % 12 == 0 ? 12 : v_.hour % 12, 2, true);
            case 'M': return number(spec, v_.minute, 2);
            case 'm': return number(spec, v_.month, 2);
            case 'S': return number(spec, v_.second, 2);
            case 'U': return number(spec, (d_.yday + 7 - (d_.weekday + 1) % 7) / 7, 2);
            case 'u': return number(spec, d_.weekday + 1, 1);
            case 'V': return number(spec, d_.iso_week, 2);
            case 'W': return number(spec, (d_.yday + 7 - d_.weekday) / 7, 2);
            case 'w': return number(spec, (d_.weekday + 1) % 7, 1);
            case 'Y': return number(spec, v_.year, 4);
            case 'y': return number(spec, floor_mod(v_.year, 100), 2);
            default: return false;  // %z and %Z: the value has no zone here
        }
    }

private:
    enum class Case : uint8_t { Plain, Name, Meridiem, LowerMeridiem };

    bool put(std::string_view s) { return out_.write_str(s); }
    bool fill(char c, uint64_t n) {
        if (n == 0) return true;
        if (auto e = out_.fill(static_cast<char32_t>(c), n)) {
            failed_ = *e;
            return false;
        }
        return true;
    }

    // Names and other texts: "^" upper-cases; "#" upper-cases names and lower-cases the
    // meridiem; a width pads with spaces, or zeros under "0".
    bool text(const Spec& spec, std::string_view s, Case kind) {
        std::string t(s);
        bool upper = spec.upper, lower = false;
        if (spec.swap) {
            if (kind == Case::Name) upper = true;
            if (kind == Case::Meridiem) lower = true;
        }
        if (kind == Case::LowerMeridiem) lower = true;
        for (char& c : t) {
            if (lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            else if (upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return padded(spec, t);
    }

    bool padded(const Spec& spec, std::string_view t) {
        if (spec.width && *spec.width > t.size() && !fill(spec.pad == '0' ? '0' : ' ', *spec.width - t.size()))
            return false;
        return put(t);
    }

    // A number: its natural width `digits` padded with zeros (spaces for the space-padded
    // directives), "_" pads with spaces, "-" not at all; a width pads to it with zeros, or
    // spaces under "_" and "-" (and for the space-padded directives unless "0"). A negative
    // value's sign counts in the width.
    bool number(const Spec& spec, int64_t value, uint64_t digits, bool space_padded = false) {
        char buf[24];
        const bool negative = value < 0;
        const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
        (void)ec;
        const std::string_view body(buf, static_cast<size_t>(end - buf));
        uint64_t target = digits;
        char fill_char = space_padded ? ' ' : '0';
        if (spec.width) {
            target = *spec.width;
            if (space_padded) fill_char = spec.pad == '0' ? '0' : ' ';
            else fill_char = (spec.pad == '_' || spec.pad == '-') ? ' ' : '0';
        } else if (spec.pad == '-') {
            target = 0;
        } else if (spec.pad == '_') {
            fill_char = ' ';
        } else if (spec.pad == '0') {
            fill_char = '0';
        }
        const uint64_t length = body.size() + (negative ? 1 : 0);
        const uint64_t padding = target > length ? target - length : 0;
        if (fill_char == ' ') {
            if (!fill(' ', padding)) return false;
            if (negative && !put("-")) return false;
        } else {
            if (negative && !put("-")) return false;
            if (!fill('0', padding)) return false;
        }
        return put(body);
    }

    // A fixed sub-format printed whole, then padded as a text; "^" goes down into it.
    bool composite(const Spec& spec, std::string_view format) {
        std::expected<LimitedTextBuffer, ResourceError> inner = LimitedTextBuffer::with_capacity(32, *tracker());
        if (!inner) {
            failed_ = inner.error();
            return false;
        }
        Printer sub(v_, *inner);
        sub.run_plain(format);
        if (sub.failed_) {
            failed_ = sub.failed_;
            return false;
        }
        if (inner->error()) {
            failed_ = *inner->error();
            return false;
        }
        std::string t(inner->text());
        if (spec.upper)
            for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return padded(spec, t);
    }

public:
    void set_tracker(ResourceTracker& t) { tracker_ = &t; }
    ResourceTracker* tracker() { return tracker_; }

    // The fixed sub-formats: plain "%x" and "%^x" specifications only.
    void run_plain(std::string_view format) {
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%' || i + 1 >= format.size()) {
                if (!put(format.substr(i, 1))) return;
                continue;
            }
            Spec spec;
            if (format[i + 1] == '^') {
                spec.upper = true;
                ++i;
            }
            print(spec, static_cast<unsigned char>(format[++i]));
        }
    }

    std::optional<ResourceError> failed_;

private:
    const CivilFields& v_;
    Derived d_;
    LimitedTextBuffer& out_;
    ResourceTracker* tracker_ = nullptr;
};

bool is_flag(char c) { return c == '#' || c == '-' || c == '0' || c == '^' || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kPrinted = "%ABCDFGHIMPRSTUVWXYZabcdeghjklmnprstuwxyz";

// The length of the UTF-8 character at the start of `s` (1 for a stray byte).
size_t char_length(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    return n <= s.size() ? n : 1;
}

}  // namespace

std::string_view weekday_abbreviation(int weekday_monday0) { return kWeekdays[floor_mod(weekday_monday0, 7)].substr(0, 3); }
std::string_view month_abbreviation(int month) { return kMonths[month - 1].substr(0, 3); }

std::expected<std::optional<std::string>, RunError> expand_zone_directives(std::string_view format,
                                                                           const std::optional<ZoneText>& zone,
                                                                           ResourceTracker& tracker) {
    bool any = false;
    for (size_t i = format.find('%'); i != std::string_view::npos && i + 1 < format.size(); i = format.find('%', i + 2)) {
        const char c = format[i + 1];
        if (c == ':' || c == 'Z' || c == 'z') {
            any = true;
            break;
        }
    }
    if (!any) return std::optional<std::string>();
    std::string plain, colons, name;
    if (zone) {
        plain = offset_text(zone->offset_seconds, false);
        colons = offset_text(zone->offset_seconds, true);
        for (char c : types::zone_display_name(zone->offset_seconds, zone->name)) {
            name += c;
            if (c == '%') name += '%';
        }
    }
    std::expected<LimitedTextBuffer, ResourceError> out = LimitedTextBuffer::with_capacity(format.size() + 16, tracker);
    if (!out) return std::unexpected(memory_error(out.error()));
    size_t i = 0;
    while (i < format.size()) {
        const size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out->write_str(format.substr(i));
            break;
        }
        out->write_str(format.substr(i, pct - i));
        if (pct + 1 >= format.size()) {
            out->write_str("%");
            break;
        }
        const std::string_view rest = format.substr(pct + 1);
        if (rest[0] == 'z') {
            out->write_str(plain);
            i = pct + 2;
        } else if (rest.starts_with(":z")) {
            out->write_str(colons);
            i = pct + 3;
        } else if (rest[0] == 'Z') {
            out->write_str(name);
            i = pct + 2;
        } else {
            out->write_str(format.substr(pct, 2));
            i = pct + 2;
        }
    }
    std::expected<std::string, RunError> text = std::move(*out).finish();
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

std::expected<std::string, RunError> format_strftime(const CivilFields& value, std::string_view format,
                                                     ResourceTracker& tracker) {
    std::expected<LimitedTextBuffer, ResourceError> out = LimitedTextBuffer::with_capacity(format.size() + 16, tracker);
    if (!out) return std::unexpected(memory_error(out.error()));
    Printer printer(value, *out);
    printer.set_tracker(tracker);
    size_t i = 0;
    while (i < format.size()) {
        const size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out->write_str(format.substr(i));
            break;
        }
        out->write_str(format.substr(i, pct - i));
        // The specification: flags and width digits, then ":" before "z", then the directive.
        size_t j = pct + 1;
        Spec spec;
        bool saturated = false;
        while (j < format.size() && (is_flag(format[j]) || is_digit(format[j]))) {
            const char c = format[j];
            if (is_digit(c) && (spec.width || c != '0')) {
                const uint64_t w = spec.width.value_or(0) * 10 + static_cast<uint64_t>(c - '0');
                spec.width = w > kMaxWidth ? kMaxWidth + 1 : w;
                saturated |= w > kMaxWidth;
            } else if (c == '^') {
                spec.upper = true;
            } else if (c == '#') {
                spec.swap = true;
            } else {
                spec.pad = c;
            }
            ++j;
        }
        if (j + 1 < format.size() && format[j] == ':' && format[j + 1] == 'z') {
            spec.colon = true;
            ++j;
        }
        if (format.substr(pct + 1).starts_with("#z")) return std::unexpected(invalid_format());
        if (j >= format.size()) {
            // The format ends inside the specification: the tail stays as it is.
            out->write_str(format.substr(pct));
            break;
        }
        const size_t length = char_length(format.substr(j));
        const std::string_view directive = format.substr(j, length);
        const std::string_view whole = format.substr(pct, j + length - pct);
        i = j + length;
        const char d = directive.size() == 1 ? directive[0] : '\0';
        const bool bare = whole.size() == 2;
        if (d == 'f' && bare) {
            out->write_str(fmt::format("{:06}", value.nanosecond / 1000));
            continue;
        }
        if (d == 's') {
            const int64_t days = civil::days_from_civil(value.year, value.month, value.day);
            out->write_str(fmt::format("{}", days * 86'400 + value.hour * 3600 + value.minute * 60 + value.second));
            continue;
        }
        if (d == '\0' || d == 'f' || kPrinted.find(d) == std::string_view::npos) {
            out->write_str(whole);
            continue;
        }
        if (saturated) return std::unexpected(invalid_format());
        if (!printer.print(spec, static_cast<unsigned char>(d))) {
            if (printer.failed_) return std::unexpected(memory_error(*printer.failed_));
            if (out->error()) break;
            return std::unexpected(invalid_format());
        }
    }
    if (printer.failed_) return std::unexpected(memory_error(*printer.failed_));
    return std::move(*out).finish();
}

std::expected<std::string, RunError> strftime_text(const CivilFields& value, const std::optional<ZoneText>& zone,
                                                   std::string_view format, ResourceTracker& tracker) {
    std::expected<std::optional<std::string>, RunError> expanded = expand_zone_directives(format, zone, tracker);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    return format_strftime(value, *expanded ? std::string_view(**expanded) : format, tracker);
}

}  // namespace orvik
