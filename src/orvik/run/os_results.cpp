#include "orvik/run/os_results.h"

#include <fmt/format.h>

#include <algorithm>

#include "orvik/errors/exception_private.h"
#include "orvik/modules/pathlib/path_text.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using types::GraphValue;
using types::NodeKind;
using types::OrvikGraph;
using types::OrvikNode;
namespace graph_node = types::node;

GraphValue one_node(OrvikNode n) {
    auto [graph, root] = OrvikGraph::single(std::move(n));
    return GraphValue{std::move(graph), root};
}

std::string_view root_type_name(const GraphValue& reply) { return reply.graph.type_name(reply.root); }

// The value of `key` in a stat reply: a dict with str keys, or a named tuple with that field.
const OrvikNode* stat_entry(const GraphValue& reply, std::string_view key) {
    const OrvikNode& root = reply.graph[reply.root];
    if (const auto* dict = std::get_if<graph_node::Dict>(&root)) {
        const OrvikNode* found = nullptr;
        for (const types::NodePair& pair : dict->pairs) {
            const auto* k = std::get_if<graph_node::String>(&reply.graph[pair.key]);
            if (k && k->text == key) found = &reply.graph[pair.value];
        }
        return found;
    }
    if (const auto* tuple = std::get_if<graph_node::NamedTuple>(&root)) {
        for (size_t i = 0; i < tuple->field_names.size() && i < tuple->values.size(); ++i)
            if (tuple->field_names[i] == key) return &reply.graph[tuple->values[i]];
    }
    return nullptr;
}

bool is_stat_result(const GraphValue& reply) {
    const NodeKind kind = reply.graph.ref(reply.root).kind();
    return kind == NodeKind::Dict || kind == NodeKind::NamedTuple;
}

std::optional<int64_t> stat_int(const GraphValue& reply, std::string_view key) {
    const OrvikNode* n = stat_entry(reply, key);
    if (!n) return std::nullopt;
    if (const auto* i = std::get_if<graph_node::Int>(n)) return i->value;
    if (const auto* b = std::get_if<graph_node::Bool>(n)) return b->value ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> reply_bool(const GraphValue& reply) {
    if (const auto* b = std::get_if<graph_node::Bool>(&reply.graph[reply.root])) return b->value;
    return std::nullopt;
}

// A text result as str, or as bytes when the operation was given bytes.
GraphValue text_result(std::string text, bool is_bytes) {
    if (is_bytes) return one_node(graph_node::Bytes{std::move(text)});
    return one_node(graph_node::String{std::move(text)});
}

PreOutcome lexists(effect::Lexists e, const GraphValue& reply) {
    const std::optional<bool> exists = reply_bool(reply);
    if (!exists)
        return invalid_return_type_error("os.path.lexists", "a bool", root_type_name(reply));
    if (*exists) return pre_outcome::Reply{one_node(graph_node::Bool{true})};
    return pre_outcome::FollowUp{types::os::IsSymlink{std::move(e.path)}, std::nullopt};
}

// A stat field that holds an integer, as decimal text: inode and device numbers are unsigned
// 64-bit on the host and may arrive as big integers.
std::optional<std::string> stat_decimal(const GraphValue& reply, std::string_view key) {
    const OrvikNode* n = stat_entry(reply, key);
    if (!n) return std::nullopt;
    if (const auto* i = std::get_if<graph_node::Int>(n)) return std::to_string(i->value);
    if (const auto* b = std::get_if<graph_node::BigInt>(n)) return b->value.to_decimal();
    if (const auto* b = std::get_if<graph_node::Bool>(n)) return std::string(b->value ? "1" : "0");
    return std::nullopt;
}

// The (st_ino, st_dev) pair of a stat result.
std::optional<std::pair<std::string, std::string>> stat_identity(const GraphValue& reply) {
    if (!is_stat_result(reply)) return std::nullopt;
    auto ino = stat_decimal(reply, "st_ino");
    auto dev = stat_decimal(reply, "st_dev");
    if (!ino || !dev) return std::nullopt;
    return std::pair{std::move(*ino), std::move(*dev)};
}

PreOutcome samefile_first(effect::SamefileFirst e, const GraphValue& reply) {
    auto identity = stat_identity(reply);
    if (!identity)
        return invalid_return_type_error("os.path.samefile", "a stat result", root_type_name(reply));
    if (e.second_error) return RunError::exc(e.second_error->type, std::move(e.second_error->message));
    std::string second = e.second;
    return pre_outcome::FollowUp{
        types::os::Stat{std::move(second)},
        PendingEffect{effect::SamefileSecond{std::move(*identity), std::move(e.first), std::move(e.second)}}};
}

PreOutcome samefile_second(effect::SamefileSecond e, const GraphValue& reply, const RcStr& cwd) {
    auto identity = stat_identity(reply);
    if (!identity)
        return invalid_return_type_error("os.path.samefile", "a stat result", root_type_name(reply));
    bool same;
    const std::pair<std::string, std::string> zero{"0", "0"};
    if (e.first_identity == zero && *identity == zero) {
        // A host without inode numbers: the paths themselves are compared.
        same = absolute_normpath(e.first, cwd.view()) == absolute_normpath(e.second, cwd.view());
    } else {
        same = *identity == e.first_identity;
    }
    return pre_outcome::Reply{one_node(graph_node::Bool{same})};
}

PreOutcome urandom_length(effect::UrandomLength e, const GraphValue& reply) {
    const auto* bytes = std::get_if<graph_node::Bytes>(&reply.graph[reply.root]);
    if (!bytes)
        return runtime_error(
            fmt::format("'os.urandom' must return bytes, not {}", root_type_name(reply)));
    if (bytes->data.size() != e.size)
        return runtime_error(fmt::format("'os.urandom' returned {} bytes, expected {}",
                                         bytes->data.size(), e.size));
    return pre_outcome::Reply{one_node(graph_node::Bytes{bytes->data})};
}

PreOutcome chdir(effect::Chdir e, const GraphValue& reply, RcStr& cwd) {
    std::optional<int64_t> mode;
    if (is_stat_result(reply)) mode = stat_int(reply, "st_mode");
    if (!mode) return invalid_return_type_error("os.chdir", "a stat result", root_type_name(reply));
    if ((*mode & 0xF000) != 0x4000) return not_a_directory_error(e.spelled);
    cwd = RcStr(absolute_normpath(e.spelled, cwd.view()));
    return pre_outcome::Reply{one_node(graph_node::None{})};
}

PreOutcome expand_user(effect::ExpandUser e, const GraphValue& reply) {
    const OrvikNode& root = reply.graph[reply.root];
    if (std::holds_alternative<graph_node::None>(root))
        return pre_outcome::Reply{text_result("~" + e.tail, e.is_bytes)};
    const auto* home = std::get_if<graph_node::String>(&root);
    if (!home)
        return invalid_return_type_error("os.path.expanduser", "str or None", root_type_name(reply));
    std::string_view h = home->text;
    while (!h.empty() && h.back() == '/') h.remove_suffix(1);
    std::string out = std::string(h) + e.tail;
    if (out.empty()) out = "/";
    return pre_outcome::Reply{text_result(std::move(out), e.is_bytes)};
}

PreOutcome expand_vars_reply(effect::ExpandVars e, const GraphValue& reply, const ResourceTracker* tracker) {
    const auto* dict = std::get_if<graph_node::Dict>(&reply.graph[reply.root]);
    if (!dict)
        return invalid_return_type_error("os.path.expandvars", "a dict", root_type_name(reply));
    std::vector<std::pair<std::string, std::string>> environment;
    for (const types::NodePair& pair : dict->pairs) {
        const auto* k = std::get_if<graph_node::String>(&reply.graph[pair.key]);
        const auto* v = std::get_if<graph_node::String>(&reply.graph[pair.value]);
        if (!k || !v) continue;
        bool replaced = false;
        for (auto& entry : environment)
            if (entry.first == k->text) {
                entry.second = v->text;
                replaced = true;
            }
        if (!replaced) environment.emplace_back(k->text, v->text);
    }
    std::expected<std::string, ResourceError> expanded = expand_vars(e.text, environment, tracker);
    if (!expanded) return resource_error_into_exception(expanded.error());
    return pre_outcome::Reply{text_result(std::move(*expanded), e.is_bytes)};
}

PreOutcome stat_field(effect::StatField e, const GraphValue& reply) {
    const std::string_view key = stat_field_key(e.field);
    static constexpr std::string_view kOperations[] = {
        "os.path.getsize", "os.path.getmtime", "os.path.getatime", "os.path.getctime"};
    const std::string_view operation = kOperations[static_cast<size_t>(e.field)];
    const OrvikNode* value = is_stat_result(reply) ? stat_entry(reply, key) : nullptr;
    if (!value || !(std::holds_alternative<graph_node::Int>(*value) ||
                    std::holds_alternative<graph_node::BigInt>(*value) ||
                    std::holds_alternative<graph_node::Float>(*value)))
        return invalid_return_type_error(operation, "a stat result", root_type_name(reply));
    return pre_outcome::Reply{one_node(*value)};
}

// The text of a path reply: a str or a Path.
std::optional<std::string_view> reply_path_text(const GraphValue& reply) {
    const OrvikNode& root = reply.graph[reply.root];
    if (const auto* s = std::get_if<graph_node::String>(&root)) return std::string_view(s->text);
    if (const auto* p = std::get_if<graph_node::Path>(&root)) return std::string_view(p->text);
    return std::nullopt;
}

PreOutcome resolved_path(effect::ResolvedPath e, const GraphValue& reply) {
    const std::optional<std::string_view> text = reply_path_text(reply);
    if (!text) return invalid_return_type_error("os.path.realpath", "a path", root_type_name(reply));
    if (!e.strict) return pre_outcome::Reply{one_node(graph_node::String{std::string(*text)})};
    if (text->find('\0') != std::string_view::npos)
        return RunError::exc(ExcType::ValueError, "lstat: embedded null character in path");
    return pre_outcome::FollowUp{types::os::Exists{std::string(*text)},
                                 PendingEffect{effect::RealpathStrict{std::string(*text)}}};
}

PreOutcome realpath_strict(effect::RealpathStrict e, const GraphValue& reply) {
    const std::optional<bool> exists = reply_bool(reply);
    if (!exists) return invalid_return_type_error("os.path.realpath", "a bool", root_type_name(reply));
    if (!*exists) return file_not_found_error(e.resolved);
    return pre_outcome::Reply{one_node(graph_node::String{std::move(e.resolved)})};
}

// A list-of-paths reply: each item cut to its final component; as str (os.listdir), or as a Path
// joined to `directory` (Path.iterdir), whose growth is held against the memory limit first.
PreOutcome path_list_answer(const GraphValue& reply, std::string_view operation,
                            const std::string* directory, const ResourceTracker* tracker) {
    auto refused = [&](std::string_view kind) {
        return runtime_error(fmt::format(
            "invalid return type: {} requires the host to return a list of paths, got {}", operation, kind));
    };
    const auto* list = std::get_if<graph_node::List>(&reply.graph[reply.root]);
    if (!list) return refused(root_type_name(reply));
    if (directory && tracker) {
        uint64_t growth = 0;
        if (__builtin_mul_overflow(uint64_t{list->items.size()}, uint64_t{directory->size()} + 1, &growth))
            growth = UINT64_MAX;
        if (auto e = tracker->check_memory(growth)) return resource_error_into_exception(*e);
    }
    OrvikGraph out;
    out.reserve(list->items.size() + 1);
    std::vector<types::NodeId> items;
    items.reserve(list->items.size());
    for (types::NodeId id : list->items) {
        const OrvikNode& item = reply.graph[id];
        std::string_view text;
        if (const auto* s = std::get_if<graph_node::String>(&item))
            text = s->text;
        else if (const auto* p = std::get_if<graph_node::Path>(&item))
            text = p->text;
        else
            return refused(reply.graph.type_name(id));
        if (const size_t slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
        if (directory)
            items.push_back(out.push(graph_node::Path{normalize_path_text(join_path(*directory, text))}));
        else
            items.push_back(out.push(graph_node::String{std::string(text)}));
    }
    const types::NodeId root = out.push(graph_node::List{std::move(items)});
    return pre_outcome::Reply{GraphValue{std::move(out), root}};
}

// date.today() and datetime.now(): the answer must be a date, or a datetime.
PreOutcome host_date(const effect::HostDate& e, const GraphValue& reply) {
    const OrvikNode& n = reply.graph[reply.root];
    const bool ok = e.with_time ? std::holds_alternative<graph_node::DateTime>(n) : std::holds_alternative<graph_node::Date>(n);
    if (!ok)
        return invalid_return_type_error(e.with_time ? "datetime.now" : "date.today", e.with_time ? "a datetime" : "a date",
                                         root_type_name(reply));
    return pre_outcome::Reply{GraphValue{reply.graph.clone(), reply.root}};
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

RunError invalid_return_type_error(std::string_view operation, std::string_view required,
                                   std::string_view got) {
    return runtime_error(fmt::format("invalid return type: {} requires the host to return {}, got {}",
                                     operation, required, got));
}

bool is_pre_effect(const PendingEffect& effect) {
    return !std::holds_alternative<effect::DiscardResult>(effect) &&
           !std::holds_alternative<effect::SleepResult>(effect) &&
           !std::holds_alternative<effect::Import>(effect) && !std::holds_alternative<effect::ClockReading>(effect) &&
           !is_file_effect(effect) && !is_scan_effect(effect);
}

bool is_scan_effect(const PendingEffect& effect) {
    return std::holds_alternative<effect::ScandirScan>(effect) || std::holds_alternative<effect::WalkScan>(effect) ||
           std::holds_alternative<effect::GlobScan>(effect);
}

bool is_file_effect(const PendingEffect& effect) {
    return std::holds_alternative<effect::OpenName>(effect) || std::holds_alternative<effect::BufferStore>(effect) ||
           std::holds_alternative<effect::BufferLoad>(effect) || std::holds_alternative<effect::FileNext>(effect) ||
           std::holds_alternative<effect::FileSeekEnd>(effect) ||
           std::holds_alternative<effect::WritePosition>(effect) ||
           std::holds_alternative<effect::LoadThenCall>(effect);
}

PreOutcome apply_pre_effect(PendingEffect effect, const GraphValue& reply, RcStr& cwd,
                            const ResourceTracker* tracker) {
    return std::visit(
        [&](auto&& e) -> PreOutcome {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, effect::Lexists>) return lexists(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::SamefileFirst>)
                return samefile_first(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::SamefileSecond>)
                return samefile_second(std::move(e), reply, cwd);
            else if constexpr (std::is_same_v<E, effect::UrandomLength>)
                return urandom_length(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::Chdir>) return chdir(std::move(e), reply, cwd);
            else if constexpr (std::is_same_v<E, effect::ExpandUser>)
                return expand_user(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::ExpandVars>)
                return expand_vars_reply(std::move(e), reply, tracker);
            else if constexpr (std::is_same_v<E, effect::Unlink>)
                return pre_outcome::Reply{one_node(graph_node::None{})};
            else if constexpr (std::is_same_v<E, effect::StatField>)
                return stat_field(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::ListdirNames>)
                return path_list_answer(reply, "os.listdir", nullptr, nullptr);
            else if constexpr (std::is_same_v<E, effect::HostDate>)
                return host_date(e, reply);
            else if constexpr (std::is_same_v<E, effect::IterdirPaths>)
                return path_list_answer(reply, "Path.iterdir", &e.path, tracker);
            else if constexpr (std::is_same_v<E, effect::ResolvedPath>)
                return resolved_path(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::RealpathStrict>)
                return realpath_strict(std::move(e), reply);
            else if constexpr (std::is_same_v<E, effect::RenamePath>)
                return pre_outcome::Reply{one_node(graph_node::Path{normalize_path_text(e.target)})};
            else
                ORVIK_UNREACHABLE("{} replies are not checked before conversion",
                                  pending_effect_label(PendingEffect{std::move(e)}));
        },
        std::move(effect));
}

std::string posix_normpath(std::string_view path) {
    if (path.empty()) return ".";
    // POSIX keeps exactly two leading slashes; three or more fold to one.
    size_t leading = 0;
    while (leading < path.size() && path[leading] == '/') ++leading;
    const std::string_view prefix = leading == 0 ? "" : (leading == 2 ? "//" : "/");
    std::vector<std::string_view> parts;
    size_t i = leading;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        const bool keep = part != ".." || (prefix.empty() && parts.empty()) ||
                          (!parts.empty() && parts.back() == "..");
        if (keep)
            parts.push_back(part);
        else if (!parts.empty())
            parts.pop_back();
    }
    std::string out(prefix);
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

std::string absolute_normpath(std::string_view path, std::string_view cwd) {
    if (!path.empty() && path.front() == '/') return posix_normpath(path);
    std::string joined(cwd);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += path;
    return posix_normpath(joined);
}

std::expected<std::string, ResourceError> expand_vars(
    std::string_view text, const std::vector<std::pair<std::string, std::string>>& environment,
    const ResourceTracker* tracker) {
    auto lookup = [&](std::string_view name) -> const std::string* {
        for (const auto& [k, v] : environment)
            if (k == name) return &v;
        return nullptr;
    };
    std::string out;
    // Every growth of the result is held against the memory limit before it is made.
    auto append = [&](std::string_view piece) -> std::optional<ResourceError> {
        const size_t needed = out.size() + piece.size();
        if (tracker && needed > out.capacity()) {
            // The buffer grows by doubling, checked before it is asked for.
            const size_t capacity = std::max(needed, 2 * out.capacity());
            if (auto e = tracker->check_memory(capacity + 1)) return e;
            out.reserve(capacity);
        }
        out.append(piece);
        return std::nullopt;
    };
    size_t i = 0;
    while (i < text.size()) {
        const size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            if (auto e = append(text.substr(i))) return std::unexpected(*e);
            break;
        }
        if (auto e = append(text.substr(i, dollar - i))) return std::unexpected(*e);
        std::string_view name, reference;
        if (dollar + 1 < text.size() && text[dollar + 1] == '{') {
            const size_t close = text.find('}', dollar + 2);
            if (close == std::string_view::npos) {
                // An unclosed "${": the rest stays as it is, later names included.
                if (auto e = append(text.substr(dollar))) return std::unexpected(*e);
                break;
            }
            name = text.substr(dollar + 2, close - dollar - 2);
            reference = text.substr(dollar, close - dollar + 1);
        } else {
            size_t end = dollar + 1;
            while (end < text.size() && is_name_char(text[end])) ++end;
            name = text.substr(dollar + 1, end - dollar - 1);
            reference = text.substr(dollar, end - dollar);
            if (name.empty()) {
                // A lone "$": it stays and the scan goes on after it.
                if (auto e = append("$")) return std::unexpected(*e);
                i = dollar + 1;
                continue;
            }
        }
        const std::string* value = name.empty() ? nullptr : lookup(name);
        if (auto e = append(value ? std::string_view(*value) : reference)) return std::unexpected(*e);
        i = dollar + reference.size();
    }
    return out;
}

std::string_view stat_field_key(effect::StatField::Field field) {
    switch (field) {
        case effect::StatField::Field::Size: return "st_size";
        case effect::StatField::Field::Mtime: return "st_mtime";
        case effect::StatField::Field::Atime: return "st_atime";
        case effect::StatField::Field::Ctime: return "st_ctime";
    }
    ORVIK_UNREACHABLE("stat field {}", static_cast<int>(field));
}

PendingEffect pending_effect_of(OsEffect&& effect) {
    return std::visit([](auto&& e) { return PendingEffect{std::move(e)}; }, std::move(effect));
}

std::string_view pending_effect_label(const PendingEffect& effect) {
    return std::visit(
        [](const auto& e) -> std::string_view {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, effect::Lexists>) return "os.path.lexists";
            else if constexpr (std::is_same_v<E, effect::SamefileFirst> ||
                               std::is_same_v<E, effect::SamefileSecond>)
                return "os.path.samefile";
            else if constexpr (std::is_same_v<E, effect::UrandomLength>) return "os.urandom";
            else if constexpr (std::is_same_v<E, effect::Chdir>) return "os.chdir";
            else if constexpr (std::is_same_v<E, effect::ExpandUser>) return "os.path.expanduser";
            else if constexpr (std::is_same_v<E, effect::ExpandVars>) return "os.path.expandvars";
            else if constexpr (std::is_same_v<E, effect::Unlink>) return "Path.unlink";
            else if constexpr (std::is_same_v<E, effect::ListdirNames>) return "os.listdir";
            else if constexpr (std::is_same_v<E, effect::IterdirPaths>) return "Path.iterdir";
            else if constexpr (std::is_same_v<E, effect::ResolvedPath> ||
                               std::is_same_v<E, effect::RealpathStrict>)
                return "os.path.realpath";
            else if constexpr (std::is_same_v<E, effect::RenamePath>) return e.replace ? "Path.replace" : "Path.rename";
            else if constexpr (std::is_same_v<E, effect::OpenName>) return "open";
            else if constexpr (std::is_same_v<E, effect::BufferStore> || std::is_same_v<E, effect::BufferLoad> ||
                               std::is_same_v<E, effect::FileNext> || std::is_same_v<E, effect::LoadThenCall>)
                return "file.read";
            else if constexpr (std::is_same_v<E, effect::FileSeekEnd>) return "file.seek";
            else if constexpr (std::is_same_v<E, effect::WritePosition>) return "file.write";
            else if constexpr (std::is_same_v<E, effect::ScandirScan>) return "os.scandir";
            else if constexpr (std::is_same_v<E, effect::WalkScan>) return e.path_flavor ? "Path.walk" : "os.walk";
            else if constexpr (std::is_same_v<E, effect::GlobScan>) return "Path.glob";
            else if constexpr (std::is_same_v<E, effect::StatField>) {
                static constexpr std::string_view kLabels[] = {
                    "os.path.getsize", "os.path.getmtime", "os.path.getatime", "os.path.getctime"};
                return kLabels[static_cast<size_t>(e.field)];
            } else if constexpr (std::is_same_v<E, effect::DiscardResult>) return "time.sleep";
            else if constexpr (std::is_same_v<E, effect::SleepResult>) return "asyncio.sleep";
            else if constexpr (std::is_same_v<E, effect::ClockReading>) return types::time_caller_name(e.caller);
            else if constexpr (std::is_same_v<E, effect::HostDate>) return e.with_time ? "datetime.now" : "date.today";
            else return "import";
        },
        effect);
}

bool effect_accepts_future(const PendingEffect& effect) { return std::holds_alternative<effect::SleepResult>(effect); }

void release_lookup_effect(PendingLookupEffect&& effect, Heap& heap) {
    if (auto* d = std::get_if<lookup_effect::Default>(&effect)) heap.release(d->value);
}

}  // namespace orvik
