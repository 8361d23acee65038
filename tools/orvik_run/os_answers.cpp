#include "orvik_run/os_answers.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "orvik_run/py_text.h"

extern char** environ;

namespace orvik_run {

namespace {

using wire::Arena;
using wire::ExtFunctionResult;
using wire::NamedTupleNode;
using wire::Node;
using wire::NodeList;
using wire::OsCall;

OsAnswer not_handled() {
    return {ExtFunctionResult::not_handled(), std::nullopt};
}

// One value: node 0 of a one-node arena.
OsAnswer value(const Node& node) {
    Arena arena;
    arena.add(node);
    return {ExtFunctionResult::return_value(0), std::move(arena)};
}

// The exception a failed open or read raises in Python, with the path as the call gave it.
OsAnswer os_error(int error, std::string_view path) {
    std::string kind = "OSError";
    switch (error) {
        case ENOENT:
            kind = "FileNotFoundError";
            break;
        case EACCES:
            kind = "PermissionError";
            break;
        case ENOTDIR:
            kind = "NotADirectoryError";
            break;
        case EISDIR:
            kind = "IsADirectoryError";
            break;
    }
    wire::RaisedException exception;
    exception.exc_type = kind;
    exception.message = "[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": " +
                        py_repr(path);
    return {ExtFunctionResult::exception(std::move(exception)), std::nullopt};
}

// A whole file's bytes, as open() and read() give them; the error is errno.
std::expected<std::string, int> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(EISDIR);
    }
    std::string data;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return std::unexpected(error);
        }
        if (n == 0) break;
        data.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

// open(path, encoding="utf-8").read(): nullopt for text that is not UTF-8 (Python's
// UnicodeDecodeError, a ValueError: the call is then not handled).
std::expected<std::optional<std::string>, int> read_text_file(const std::string& path) {
    auto data = read_file(path);
    if (!data) return std::unexpected(data.error());
    if (utf8_first_error(*data)) return std::optional<std::string>();
    return std::optional<std::string>(universal_newlines(*data));
}

bool stat_is(const std::string& path, bool follow, mode_t type) {
    struct stat st;
    int r = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 && (st.st_mode & S_IFMT) == type;
}

bool is_file(const std::string& path) {
    return stat_is(path, true, S_IFREG);
}

// _PyTime_AsSecondsDouble: whole seconds exactly, else nanoseconds divided.
double seconds(const timespec& t) {
    int64_t ns = static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    if (ns % 1'000'000'000 == 0) return static_cast<double>(ns / 1'000'000'000);
    volatile double d = static_cast<double>(ns);
    return d / 1e9;
}

double read_clock(std::string_view caller) {
    clockid_t id = CLOCK_REALTIME;
    if (caller == "time.monotonic" || caller == "time.perf_counter")
        id = CLOCK_MONOTONIC;
    else if (caller == "time.process_time")
        id = CLOCK_PROCESS_CPUTIME_ID;
    timespec t;
    clock_gettime(id, &t);
    return seconds(t);
}

// Seconds as a float for every clock reading: the worker makes nanoseconds, broken-down times
// and texts from it.
Node clock_node(std::string_view caller) {
    if (caller.ends_with("_ns")) caller.remove_suffix(3);
    return Node::floating(read_clock(caller));
}

// The time, floored to whole seconds and microseconds.
std::pair<time_t, uint32_t> now_floor() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return {t.tv_sec, static_cast<uint32_t>(t.tv_nsec / 1000)};
}

wire::DateTime date_time_of(const tm& fields, uint32_t microsecond) {
    wire::DateTime dt;
    dt.year = fields.tm_year + 1900;
    dt.month = static_cast<uint32_t>(fields.tm_mon + 1);
    dt.day = static_cast<uint32_t>(fields.tm_mday);
    dt.hour = static_cast<uint32_t>(fields.tm_hour);
    dt.minute = static_cast<uint32_t>(fields.tm_min);
    // A leap second reads as the 59th, as datetime does.
    dt.second = static_cast<uint32_t>(std::min(fields.tm_sec, 59));
    dt.microsecond = microsecond;
    return dt;
}

std::optional<OsAnswer> date_time_now(const OsCall& call) {
    auto [secs, micros] = now_floor();
    tm fields{};
    if (!call.tz) {
        if (!localtime_r(&secs, &fields)) return std::nullopt;
        return value(Node::date_time(date_time_of(fields, micros)));
    }
    // datetime.timezone takes offsets strictly within a day.
    const int32_t offset = call.tz->offset_seconds;
    if (offset <= -86400 || offset >= 86400) return std::nullopt;
    time_t shifted = secs + offset;
    if (!gmtime_r(&shifted, &fields)) return std::nullopt;
    wire::DateTime dt = date_time_of(fields, micros);
    dt.offset_seconds = offset;
    if (call.tz->name) dt.timezone_name = call.tz->name;
    return value(Node::date_time(std::move(dt)));
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& environment() {
    static const std::vector<std::pair<std::string, std::string>> entries = [] {
        std::vector<std::pair<std::string, std::string>> out;
        std::unordered_set<std::string> seen;
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq) continue;
            std::string key(*e, static_cast<size_t>(eq - *e));
            if (!seen.insert(key).second) continue;
            out.emplace_back(std::move(key), std::string(eq + 1));
        }
        return out;
    }();
    return entries;
}

void coerce_c_locale() {
    const char* setting = std::getenv("PYTHONCOERCECLOCALE");
    if (setting && !*setting) setting = nullptr;
    if (setting && std::strcmp(setting, "0") == 0) return;
    const bool warn = setting && std::strcmp(setting, "warn") == 0;
    const char* all = std::getenv("LC_ALL");
    if (all && *all) return;
    const char* ctype = std::setlocale(LC_CTYPE, "");
    ctype = std::setlocale(LC_CTYPE, nullptr);
    const bool legacy = ctype && std::strcmp(ctype, "C") == 0;
    if (legacy) {
        for (const char* target : {"C.UTF-8", "C.utf8", "UTF-8"}) {
            if (!std::setlocale(LC_CTYPE, target)) continue;
            const char* codeset = nl_langinfo(CODESET);
            if (!codeset || !*codeset) {
                std::setlocale(LC_CTYPE, "");
                continue;
            }
            if (setenv("LC_CTYPE", target, 1) == 0 && warn)
                std::fprintf(stderr,
                             "Python detected LC_CTYPE=C: LC_CTYPE coerced to %.20s (set another "
                             "locale or PYTHONCOERCECLOCALE=0 to disable this locale coercion "
                             "behavior).\n",
                             target);
            break;
        }
    }
    std::setlocale(LC_CTYPE, "C");
}

namespace {

// os.stat's result: the ten fields the os stub declares, as a named tuple.
OsAnswer stat_answer(const struct stat& st) {
    Arena values;
    NamedTupleNode tuple;
    tuple.type_name = "os.stat_result";
    auto field = [&](std::string name, Node node) {
        values.add(node);
        tuple.field_names.push_back(std::move(name));
        tuple.values.push_back(values.node_count - 1);
    };
    field("st_mode", Node::integer(st.st_mode));
    field("st_ino", Node::integer(static_cast<int64_t>(st.st_ino & 0x7FFFFFFFFFFFFFFFULL)));
    field("st_dev", Node::integer(static_cast<int64_t>(st.st_dev & 0x7FFFFFFFFFFFFFFFULL)));
    field("st_nlink", Node::integer(static_cast<int64_t>(st.st_nlink)));
    field("st_uid", Node::integer(st.st_uid));
    field("st_gid", Node::integer(st.st_gid));
    field("st_size", Node::integer(st.st_size));
    field("st_atime", Node::floating(seconds(st.st_atim)));
    field("st_mtime", Node::floating(seconds(st.st_mtim)));
    field("st_ctime", Node::floating(seconds(st.st_ctim)));
    values.add(Node::named_tuple(std::move(tuple)));
    return {ExtFunctionResult::return_value(values.node_count - 1), std::move(values)};
}

// A directory's entry names, sorted, as a list of strings.
OsAnswer listing_answer(const std::string& full, std::string_view spelled) {
    DIR* dir = ::opendir(full.c_str());
    if (!dir) return os_error(errno, spelled);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    Arena values;
    NodeList list;
    for (std::string& name : names) {
        if (utf8_first_error(name)) return not_handled();
        values.add(Node::string(std::move(name)));
        list.items.push_back(values.node_count - 1);
    }
    values.add(Node::list(std::move(list)));
    return {ExtFunctionResult::return_value(values.node_count - 1), std::move(values)};
}

}  // namespace

// A directory scan: (path, is_dir, is_file, is_symlink) for the scanned path itself ("") and
// every entry below it to `max_depth` levels (all without one), through links to directories
// only with `follow_symlinks`, each directory once, inside the root; names in sorted order.
OsAnswer OsAnswers::scan_answer(const OsCall& call, const std::string& full) const {
    // Whatever stops the path from being found (a file on the way included) is a missing path,
    // as os.path.lexists sees it.
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) return os_error(ENOENT, call.path);
    struct Row {
        std::string path;
        bool is_dir, is_file, is_link;
    };
    auto row = [](std::string rel, const std::string& path) {
        return Row{std::move(rel), stat_is(path, true, S_IFDIR), is_file(path), stat_is(path, false, S_IFLNK)};
    };
    std::vector<Row> rows{row("", full)};
    struct Pending {
        std::string dir, rel;
        uint32_t depth;
        std::vector<std::string> ancestors;  // the real paths of the directories being listed
    };
    std::vector<Pending> stack;
    if (rows[0].is_dir && (!call.max_depth || *call.max_depth > 0))
        stack.push_back({full, "", 0, {py_realpath(full).value_or(full)}});
    while (!stack.empty()) {
        Pending at = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(at.dir.c_str());
        if (!dir) continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        std::vector<Pending> below;
        for (const std::string& name : names) {
            if (utf8_first_error(name)) return not_handled();
            const std::string path = py_join(at.dir, name);
            Row r = row(at.rel.empty() ? name : at.rel + "/" + name, path);
            const bool deeper = !call.max_depth || at.depth + 1 < *call.max_depth;
            if (r.is_dir && (!r.is_link || call.follow_symlinks) && deeper) {
                // A link back to a directory being listed is not entered again.
                std::optional<bool> in = inside(path);
                std::string real = py_realpath(path).value_or(path);
                if (in && *in && std::find(at.ancestors.begin(), at.ancestors.end(), real) == at.ancestors.end()) {
                    std::vector<std::string> ancestors = at.ancestors;
                    ancestors.push_back(std::move(real));
                    below.push_back({path, r.path, at.depth + 1, std::move(ancestors)});
                }
            }
            rows.push_back(std::move(r));
        }
        for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(std::move(*it));
    }
    Arena values;
    NodeList list;
    for (Row& r : rows) {
        values.add(Node::string(std::move(r.path)));
        values.add(Node::boolean(r.is_dir));
        values.add(Node::boolean(r.is_file));
        values.add(Node::boolean(r.is_link));
        const uint32_t base = values.node_count - 4;
        values.add(Node::tuple(NodeList{{base, base + 1, base + 2, base + 3}}));
        list.items.push_back(values.node_count - 1);
    }
    values.add(Node::list(std::move(list)));
    return {ExtFunctionResult::return_value(values.node_count - 1), std::move(values)};
}

OsAnswers::OsAnswers(std::string_view root) : root_(py_realpath(root).value_or(std::string(root))) {}

std::optional<bool> OsAnswers::inside(std::string_view path) const {
    std::optional<std::string> real = py_realpath(py_join(root_, path));
    if (!real) return std::nullopt;
    return *real == root_ || real->starts_with(root_ + "/");
}

OsAnswer OsAnswers::path_call(const OsCall& call) const {
    std::optional<bool> in = inside(call.path);
    if (!in || !*in) return not_handled();
    const std::string full = py_join(root_, call.path);
    switch (call.kind) {
        case OsCall::EXISTS: {
            struct stat st;
            return value(Node::boolean(::stat(full.c_str(), &st) == 0));
        }
        case OsCall::IS_FILE:
            return value(Node::boolean(is_file(full)));
        case OsCall::IS_DIR:
            return value(Node::boolean(stat_is(full, true, S_IFDIR)));
        case OsCall::IS_SYMLINK:
            return value(Node::boolean(stat_is(full, false, S_IFLNK)));
        case OsCall::STAT: {
            struct stat st;
            if (::stat(full.c_str(), &st) != 0) return os_error(errno, call.path);
            return stat_answer(st);
        }
        case OsCall::ITERDIR:
            return listing_answer(full, call.path);
        case OsCall::SCAN:
            return scan_answer(call, full);
        case OsCall::RESOLVE: {
            std::optional<std::string> real = py_realpath(full);
            if (!real) return not_handled();
            return value(Node::string(std::move(*real)));
        }
        case OsCall::OPEN: {
            // Opened for reading only: the handle is the path as asked, at position 0.
            if (call.mode != "r" && call.mode != "rb") return not_handled();
            auto data = read_file(full);
            if (!data) return os_error(data.error(), call.path);
            return value(Node::file_handle({call.path, call.mode, 0}));
        }
        case OsCall::READ_TEXT: {
            auto text = read_text_file(full);
            if (!text) return os_error(text.error(), call.path);
            if (!*text) return not_handled();
            return value(Node::string(std::move(**text)));
        }
        default: {
            auto data = read_file(full);
            if (!data) return os_error(data.error(), call.path);
            return value(Node::bytes(std::move(*data)));
        }
    }
}

OsAnswer OsAnswers::module_file(const OsCall& call) const {
    // <last>/__init__.py (a package), then <last>.py, in each directory of the search path. A
    // directory inside the root is answered with its absolute path, as CPython names module
    // files; any other directory is read relative to the root. Nothing outside it is read.
    std::string_view module = call.module;
    std::string_view last = module.substr(module.rfind('.') == std::string_view::npos ? 0 : module.rfind('.') + 1);
    for (std::string directory : call.search_path) {
        std::optional<bool> in = inside(directory);
        if (!in) return not_handled();
        if (!*in || !directory.starts_with('/')) {
            size_t slashes = directory.find_first_not_of('/');
            directory = slashes == std::string::npos ? std::string() : directory.substr(slashes);
        }
        for (const std::string& candidate :
             {py_join(py_join(directory, last), "__init__.py"), py_join(directory, std::string(last) + ".py")}) {
            const std::string full = py_join(root_, candidate);
            std::optional<bool> candidate_in = inside(candidate);
            if (!candidate_in) return not_handled();
            if (!*candidate_in || !is_file(full)) continue;
            auto source = read_text_file(full);
            if (!source || !*source) return not_handled();
            return {ExtFunctionResult::module_file({candidate, std::move(**source)}), std::nullopt};
        }
    }
    return {ExtFunctionResult::error("No module named " + py_repr(call.module)), std::nullopt};
}

OsAnswer OsAnswers::answer(const OsCall& call) const {
    switch (call.kind) {
        case OsCall::EXISTS:
        case OsCall::IS_FILE:
        case OsCall::IS_DIR:
        case OsCall::IS_SYMLINK:
        case OsCall::READ_TEXT:
        case OsCall::READ_BYTES:
        case OsCall::STAT:
        case OsCall::ITERDIR:
        case OsCall::RESOLVE:
        case OsCall::OPEN:
        case OsCall::SCAN:
            return path_call(call);
        case OsCall::GETENV: {
            for (const auto& [key, text] : environment()) {
                if (key != call.key) continue;
                if (utf8_first_error(text)) return not_handled();
                return value(Node::string(text));
            }
            // The default value, with the nodes it came with.
            Arena values = call.values.value_or(Arena{});
            values.node_count = static_cast<uint32_t>(values.nodes.size());
            return {ExtFunctionResult::return_value(call.default_root), std::move(values)};
        }
        case OsCall::GET_ENVIRON: {
            Arena values;
            wire::NodePairs pairs;
            for (const auto& [key, text] : environment()) {
                if (utf8_first_error(key) || utf8_first_error(text)) return not_handled();
                values.add(Node::string(key));
                values.add(Node::string(text));
                pairs.pairs.push_back({values.node_count - 2, values.node_count - 1});
            }
            values.add(Node::dict(std::move(pairs)));
            return {ExtFunctionResult::return_value(values.node_count - 1), std::move(values)};
        }
        case OsCall::IMPORT_MODULE:
            return module_file(call);
        case OsCall::TIME:
            return value(clock_node(call.caller));
        case OsCall::SLEEP:
        case OsCall::SYSTEM_SLEEP: {
            // time.sleep: the program waits here (the worker has capped a system sleep already).
            const double seconds = call.delay > 0 && call.delay < 1e9 ? call.delay : 0;
            timespec t{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
            while (nanosleep(&t, &t) != 0 && errno == EINTR) {
            }
            return value(Node::none());
        }
        case OsCall::DATE_TODAY: {
            time_t secs = now_floor().first;
            tm fields{};
            if (!localtime_r(&secs, &fields)) return not_handled();
            return value(Node::date({fields.tm_year + 1900, static_cast<uint32_t>(fields.tm_mon + 1),
                                     static_cast<uint32_t>(fields.tm_mday)}));
        }
        case OsCall::DATE_TIME_NOW: {
            std::optional<OsAnswer> now = date_time_now(call);
            return now ? std::move(*now) : not_handled();
        }
        default:
            return not_handled();
    }
}

}  // namespace orvik_run
