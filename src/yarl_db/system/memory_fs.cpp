#include "yarl_db/system/memory_fs.h"

#include <algorithm>

#include "orvik_platform/clock.h"
#include "orvik_platform/panic.h"

namespace yarl::db {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 11644473600;

const std::string kRoot = "/";

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

FileTime FileTime::now() {
    const orvik::platform::WallTime t = orvik::platform::wall_clock_now();
    // Whole 100-nanosecond ticks; a time before the epoch still has 0 <= nanos < 10^9.
    int64_t seconds = t.seconds + kUnixEpochInFileTime;
    uint32_t nanos = t.nanos / 100 * 100;
    return FileTime{seconds, nanos};
}

FileTime FileTime::next_tick() const {
    FileTime t = *this;
    t.nanos += 100;
    if (t.nanos >= 1000000000) {
        t.nanos -= 1000000000;
        t.seconds += 1;
    }
    return t;
}

MemoryFileSystem MemoryFileSystem::make() { return with_current_directory("/"); }

MemoryFileSystem MemoryFileSystem::with_current_directory(std::string cwd) {
    if (cwd.empty() || cwd[0] != '/') orvik::platform::panic("The current working directory must be an absolute path.");
    auto inner = std::make_shared<Inner>();
    inner->cwd = SystemPath(std::move(cwd));
    MemoryFileSystem fs(std::move(inner));
    if (!fs.create_directory_all(fs.inner_->cwd))
        orvik::platform::panic("called `Result::unwrap()` on an `Err` value");
    return fs;
}

FileTime MemoryFileSystem::stamp() const {
    FileTime t = FileTime::now();
    const FileTime floor = inner_->last_stamp.next_tick();
    if (t < floor) t = floor;
    inner_->last_stamp = t;
    return t;
}

void MemoryFileSystem::touch_parent(const SystemPath& normalized) const {
    std::optional<SystemPath> parent = normalized.parent();
    if (!parent) return;
    auto it = inner_->entries.find(parent->as_str());
    if (it != inner_->entries.end() && !it->second.is_file()) it->second.last_modified = stamp();
}

std::expected<Metadata, IoError> MemoryFileSystem::metadata(const SystemPath& path) const {
    auto it = inner_->entries.find(normalize(path).as_str());
    if (it == inner_->entries.end()) return std::unexpected(IoError::not_found());
    return Metadata{it->second.last_modified.revision(), 0755u,
                    it->second.is_file() ? FileType::File : FileType::Directory};
}

std::expected<std::string, IoError> MemoryFileSystem::read_to_string(const SystemPath& path) const {
    auto it = inner_->entries.find(normalize(path).as_str());
    if (it == inner_->entries.end()) return std::unexpected(IoError::not_found());
    if (!it->second.is_file()) return std::unexpected(IoError(IoErrorKind::IsADirectory));
    if (!is_valid_utf8(it->second.content))
        return std::unexpected(IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    return it->second.content;
}

std::expected<std::string, IoError> MemoryFileSystem::read_virtual_path_to_string(const SystemVirtualPath& path) const {
    if (inner_->virtual_files.empty()) return std::unexpected(IoError::not_found());
    auto it = inner_->virtual_files.find(path.as_str());
    if (it == inner_->virtual_files.end()) return std::unexpected(IoError::not_found());
    if (!is_valid_utf8(it->second.content))
        return std::unexpected(IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    return it->second.content;
}

std::expected<void, IoError> MemoryFileSystem::create_new_file(const SystemPath& path) {
    const SystemPath normalized = normalize(path);
    auto& entries = inner_->entries;
    if (entries.contains(normalized.as_str())) return std::unexpected(IoError(IoErrorKind::AlreadyExists, "File already exists"));
    entries.emplace(normalized.as_str(), MemoryEntry{MemoryEntry::Kind::File, {}, stamp()});
    touch_parent(normalized);
    return {};
}

std::expected<void, IoError> MemoryFileSystem::write_file(const SystemPath& path, std::string_view bytes) {
    const SystemPath normalized = normalize(path);
    auto& entries = inner_->entries;
    if (std::optional<SystemPath> parent = normalized.parent()) {
        auto p = entries.find(parent->as_str());
        if (p == entries.end()) return std::unexpected(IoError::not_found());
        if (p->second.is_file()) return std::unexpected(IoError(IoErrorKind::NotADirectory));
    }
    auto it = entries.find(normalized.as_str());
    if (it == entries.end()) {
        touch_parent(normalized);
        it = entries.emplace(normalized.as_str(), MemoryEntry{MemoryEntry::Kind::File, {}, stamp()}).first;
    }
    if (!it->second.is_file()) return std::unexpected(IoError(IoErrorKind::IsADirectory));
    it->second.content.assign(bytes);
    it->second.last_modified = stamp();
    return {};
}

std::expected<void, IoError> MemoryFileSystem::remove_file(const SystemPath& path) {
    const SystemPath normalized = normalize(path);
    auto& entries = inner_->entries;
    auto it = entries.find(normalized.as_str());
    if (it == entries.end()) return std::unexpected(IoError::not_found());
    if (!it->second.is_file()) return std::unexpected(IoError(IoErrorKind::IsADirectory));
    entries.erase(it);
    touch_parent(normalized);
    return {};
}

std::expected<void, IoError> MemoryFileSystem::create_directory_all(const SystemPath& path) {
    const SystemPath normalized = normalize(path);
    auto& entries = inner_->entries;
    SystemPath accumulated;
    for (const PathComponent& c : normalized.components()) {
        if (c.kind == ComponentKind::RootDir) accumulated = SystemPath(kRoot);
        else accumulated.push(c.text);
        auto it = entries.find(accumulated.as_str());
        if (it == entries.end()) {
            entries.emplace(accumulated.as_str(), MemoryEntry{MemoryEntry::Kind::Directory, {}, stamp()});
            touch_parent(accumulated);
        } else if (it->second.is_file()) {
            return std::unexpected(IoError(IoErrorKind::NotADirectory));
        }
    }
    return {};
}

std::expected<System::DirectoryItems, IoError> MemoryFileSystem::read_directory(const SystemPath& path) const {
    const SystemPath normalized = normalize(path);
    const auto& entries = inner_->entries;
    auto it = entries.find(normalized.as_str());
    if (it == entries.end()) return std::unexpected(IoError::not_found());
    if (it->second.is_file()) return std::unexpected(IoError(IoErrorKind::NotADirectory));
    System::DirectoryItems items;
    const std::string& dir = normalized.as_str();
    const std::string prefix = dir == kRoot ? dir : dir + "/";
    for (++it; it != entries.end(); ++it) {
        const std::string& key = it->first;
        if (!key.starts_with(prefix)) break;
        if (key.find('/', prefix.size()) != std::string::npos) continue;  // deeper than one level
        items.push_back(DirectoryEntry{SystemPath(key), it->second.is_file() ? FileType::File : FileType::Directory});
    }
    return items;
}

namespace {

class MemoryWalker final : public DirectoryWalker {
public:
    explicit MemoryWalker(MemoryFileSystem fs) : fs_(std::move(fs)) {}
    void walk(const WalkConfiguration& configuration, WalkVisitorBuilder& builder) const override {
        fs_.walk(configuration, builder);
    }
    HiddenFilter hidden_filter(const WalkConfiguration& configuration) const override {
        const bool skip_hidden = configuration.skip_hidden;
        // Hidden directories are excluded like hidden files.
        return [skip_hidden](const SystemPath& path, bool) { return !(skip_hidden && is_hidden_name(path)); };
    }

private:
    MemoryFileSystem fs_;
};

}  // namespace

WalkDirectoryBuilder MemoryFileSystem::walk_directory(const SystemPath& path) const {
    return WalkDirectoryBuilder(path, std::make_unique<MemoryWalker>(*this));
}

void MemoryFileSystem::walk(const WalkConfiguration& configuration, WalkVisitorBuilder& builder) const {
    std::unique_ptr<WalkVisitor> visitor = builder.build();
    struct Pending {
        bool start;
        WalkItem item;
    };
    std::vector<Pending> stack;
    for (const SystemPath& p : configuration.paths) stack.push_back(Pending{true, WalkItem{p, 0}});
    std::vector<WalkItem> queued;
    while (!stack.empty()) {
        Pending pending = std::move(stack.back());
        stack.pop_back();
        queued.clear();
        if (pending.start) {
            auto m = metadata(pending.item.path);
            if (!m) {
                visitor->visit(std::unexpected(WalkError{0, pending.item.path, m.error()}));
                continue;
            }
            WalkEntry entry{pending.item.path, 0, m->file_type};
            if (visit_walk_entry(*visitor, std::move(entry), queued, configuration.skip_hidden) == WalkState::Quit) return;
        } else {
            auto children = read_directory(pending.item.path);
            if (!children) {
                visitor->visit(std::unexpected(WalkError{pending.item.depth, pending.item.path, children.error()}));
                continue;
            }
            bool quit = false;
            for (auto& child : *children) {
                WalkEntry entry{std::move(child->path), pending.item.depth, child->file_type};
                if (visit_walk_entry(*visitor, std::move(entry), queued, configuration.skip_hidden) == WalkState::Quit) {
                    quit = true;
                    break;
                }
            }
            if (quit) return;
        }
        for (WalkItem& q : queued) stack.push_back(Pending{false, std::move(q)});
    }
}

void MemoryFileSystem::debug(ast::DebugWriter& w) const {
    w.begin_struct("MemoryFileSystem");
    w.field("entries");
    w.raw("{");
    bool first = true;
    for (const auto& [key, entry] : inner_->entries) {
        if (!first) w.raw(", ");
        first = false;
        w.quoted(key);
        w.raw(": ");
        if (entry.is_file()) {
            w.begin_struct("File");
            w.field("content");
            w.quoted(entry.content);
        } else {
            w.begin_struct("Directory");
        }
        w.field("last_modified");
        w.begin_struct("FileTime");
        w.field("seconds");
        w.signed_int(entry.last_modified.seconds);
        w.field("nanos");
        w.unsigned_int(entry.last_modified.nanos);
        w.end_struct();
        w.end_struct();
    }
    w.raw("}");
    w.end_struct();
}

InMemorySystem::InMemorySystem() : InMemorySystem(MemoryFileSystem::make()) {}

InMemorySystem::InMemorySystem(MemoryFileSystem fs)
    : user_config_directory_(std::make_shared<std::optional<SystemPath>>()), memory_fs_(std::move(fs)) {}

void InMemorySystem::debug(ast::DebugWriter& w) const {
    w.begin_struct("InMemorySystem");
    w.field("user_config_directory");
    w.begin_struct("Mutex");
    w.field("data");
    if (*user_config_directory_) {
        w.begin_tuple("Some");
        w.item();
        db::debug(w, **user_config_directory_);
        w.end_tuple();
    } else {
        w.raw("None");
    }
    w.field("poisoned");
    w.boolean(false);
    w.end_struct();
    w.field("memory_fs");
    memory_fs_.debug(w);
    w.end_struct();
}

std::expected<SystemPath, IoError> InMemorySystem::canonicalize(const SystemPath& path) const {
    if (auto m = metadata(path); !m) return std::unexpected(m.error());
    return memory_fs_.normalize(path);
}

std::expected<bool, IoError> InMemorySystem::same_file(const SystemPath& a, const SystemPath& b) const {
    if (auto m = metadata(a); !m) return std::unexpected(m.error());
    const SystemPath na = memory_fs_.normalize(a);
    if (auto m = metadata(b); !m) return std::unexpected(m.error());
    return na == memory_fs_.normalize(b);
}

std::expected<CommandOutput, IoError> InMemorySystem::run_command(Command) const {
    return std::unexpected(IoError(IoErrorKind::Unsupported, "running commands is not supported by this system"));
}

}  // namespace yarl::db
