#include "orvik_types/zone_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace orvik::types {

namespace {

constexpr std::string_view kDatabaseFolder = "/usr/share/zoneinfo";
constexpr size_t kMaxFileSize = 1u << 20;

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool has(size_t n) const { return s_.size() - pos_ >= n; }
    std::string_view take(size_t n) {
        auto out = s_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    uint32_t u32() {
        auto b = take(4);
        return (uint32_t{static_cast<uint8_t>(b[0])} << 24) | (uint32_t{static_cast<uint8_t>(b[1])} << 16) |
               (uint32_t{static_cast<uint8_t>(b[2])} << 8) | uint32_t{static_cast<uint8_t>(b[3])};
    }
    int64_t i64() {
        uint64_t hi = u32();
        uint64_t lo = u32();
        return static_cast<int64_t>((hi << 32) | lo);
    }
    uint8_t u8() { return static_cast<uint8_t>(take(1)[0]); }
    size_t pos() const { return pos_; }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

struct Counts {
    uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

std::optional<Counts> read_header(Reader& in) {
    if (!in.has(44)) return std::nullopt;
    if (in.take(4) != "TZif") return std::nullopt;
    in.take(16);  // version and reserved bytes
    Counts c;
    c.isut = in.u32();
    c.isstd = in.u32();
    c.leap = in.u32();
    c.time = in.u32();
    c.type = in.u32();
    c.chars = in.u32();
    // Counts are bounded by the file's own size, which is at most a mebibyte.
    if (c.time > kMaxFileSize || c.type > 256 || c.chars > kMaxFileSize || c.leap > kMaxFileSize ||
        c.isut > 256 || c.isstd > 256) {
        return std::nullopt;
    }
    return c;
}

std::optional<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buf[4096];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        contents.append(buf, static_cast<size_t>(n));
        if (contents.size() > kMaxFileSize) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return contents;
}

std::optional<std::string> real_path(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

}  // namespace

std::optional<ZoneFile> ZoneFile::parse(std::string_view contents) {
    if (contents.size() < 5 || contents[4] < '2') return std::nullopt;
    Reader in(contents);
    auto v1 = read_header(in);
    if (!v1) return std::nullopt;
    // The first data block (32-bit times) is skipped for the second one, which has 64-bit times.
    uint64_t v1_size = uint64_t{v1->time} * 5 + uint64_t{v1->type} * 6 + v1->chars + uint64_t{v1->leap} * 8 +
                       v1->isstd + v1->isut;
    if (!in.has(v1_size)) return std::nullopt;
    in.take(v1_size);
    auto c = read_header(in);
    if (!c || c->type == 0 || c->chars == 0) return std::nullopt;
    uint64_t size = uint64_t{c->time} * 9 + uint64_t{c->type} * 6 + c->chars + uint64_t{c->leap} * 12 +
                    c->isstd + c->isut;
    if (!in.has(size)) return std::nullopt;

    ZoneFile zone;
    zone.transitions_.reserve(c->time);
    for (uint32_t i = 0; i < c->time; ++i) {
        int64_t t = in.i64();
        if (!zone.transitions_.empty() && t <= zone.transitions_.back()) return std::nullopt;
        zone.transitions_.push_back(t);
    }
    zone.transition_type_.reserve(c->time);
    for (uint32_t i = 0; i < c->time; ++i) {
        uint8_t type = in.u8();
        if (type >= c->type) return std::nullopt;
        zone.transition_type_.push_back(type);
    }
    struct RawType {
        int32_t offset;
        bool is_dst;
        uint8_t abbreviation;
    };
    std::vector<RawType> raw;
    for (uint32_t i = 0; i < c->type; ++i) {
        auto offset = static_cast<int32_t>(in.u32());
        uint8_t dst = in.u8();
        uint8_t index = in.u8();
        if (offset < -kMaxLocalOffset || offset > kMaxLocalOffset || dst > 1 || index >= c->chars) return std::nullopt;
        raw.push_back({offset, dst == 1, index});
    }
    std::string_view chars = in.take(c->chars);
    for (const RawType& r : raw) {
        auto rest = chars.substr(r.abbreviation);
        size_t end = rest.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        zone.types_.push_back({r.offset, r.is_dst, std::string(rest.substr(0, end))});
    }
    in.take(uint64_t{c->leap} * 12 + c->isstd + c->isut);
    // Before the first transition the first standard-time type is in force.
    auto standard = std::find_if(zone.types_.begin(), zone.types_.end(), [](const ZoneTimeType& t) { return !t.is_dst; });
    zone.initial_type_ = standard == zone.types_.end() ? 0 : static_cast<size_t>(standard - zone.types_.begin());
    if (auto footer = zone_file_footer(contents)) zone.footer_ = parse_zone_rule(*footer);
    return zone;
}

ZonePeriod ZoneFile::period_at(int64_t unix_seconds) const {
    size_t k = static_cast<size_t>(std::upper_bound(transitions_.begin(), transitions_.end(), unix_seconds) -
                                   transitions_.begin());
    ZonePeriod p;
    if (k > 0) p.begin = transitions_[k - 1];
    p.type = &types_[k == 0 ? initial_type_ : transition_type_[k - 1]];
    p.last = k == transitions_.size();
    return p;
}

int64_t ZoneFile::wall_to_instant(int64_t wall) const {
    const size_t n = transitions_.size();
    auto index_at = [&](int64_t at) {
        return static_cast<size_t>(std::upper_bound(transitions_.begin(), transitions_.end(), at) - transitions_.begin());
    };
    auto offset_of = [&](size_t k) { return int64_t{types_[k == 0 ? initial_type_ : transition_type_[k - 1]].offset}; };
    size_t lo = index_at(wall - kMaxLocalOffset - 1);
    size_t hi = index_at(wall + kMaxLocalOffset + 1);
    std::optional<int64_t> best;
    for (size_t k = lo; k <= hi; ++k) {
        int64_t u = wall - offset_of(k);
        bool after_begin = k == 0 || u >= transitions_[k - 1];
        bool before_end = k == n || u < transitions_[k];
        if (after_begin && before_end && (!best || u < *best)) best = u;
    }
    if (best) return *best;
    // A skipped wall time: the change whose earlier period it passes and whose later one it
    // precedes.
    for (size_t k = lo; k < hi && k < n; ++k) {
        if (wall - offset_of(k) >= transitions_[k] && wall - offset_of(k + 1) < transitions_[k]) return transitions_[k];
    }
    return wall - offset_of(hi);
}

std::optional<LocatedZone> locate_zone_file(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ZoneFile>, std::less<>> files;
    static std::map<std::string, LocatedZone, std::less<>> names;
    std::lock_guard lock(mutex);
    if (auto found = names.find(name); found != names.end()) return found->second;

    auto root = real_path(std::string(kDatabaseFolder));
    if (!root) return std::nullopt;
    auto path = real_path(*root + "/" + std::string(name));
    if (!path || path->size() <= root->size() + 1 || path->compare(0, root->size() + 1, *root + "/") != 0) {
        return std::nullopt;
    }
    std::string canonical = path->substr(root->size() + 1);
    auto file = files.find(canonical);
    if (file == files.end()) {
        auto contents = read_file(*path);
        if (!contents) return std::nullopt;
        auto zone = ZoneFile::parse(*contents);
        if (!zone) return std::nullopt;
        file = files.emplace(canonical, std::make_unique<ZoneFile>(std::move(*zone))).first;
    }
    LocatedZone located{file->second.get(), canonical};
    names.emplace(std::string(name), located);
    return located;
}

}  // namespace orvik::types
