// Directory scans: os.scandir with its entries, os.walk and Path.walk, Path.glob and Path.rglob.
// Each asks the host once, with one "Path.scan" call for a whole listing or subtree; the answer
// becomes a scan tree that every later step reads locally.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/run/pending_effect.h"
#include "orvik/types/os.h"
#include "orvik_types/graph.h"
#include "orvik_types/scan.h"

namespace orvik {

struct DirScanState {
    // A posix.DirEntry.
    struct Entry {
        std::string name;
        std::string path;
        types::ScanFlags flags;
    };
    // A posix.ScandirIterator: the directory as spelled, its children in name order.
    struct Scandir {
        std::string dir;
        types::ScanChildren children;
        size_t position = 0;
    };
    // One frame of a walk: a directory to list (`Visit`; no tree path when it cannot be in the
    // tree), or, bottom-up, a listed directory waiting for its subdirectories (`Yield`).
    struct Frame {
        bool yield = false;
        std::string display;
        std::optional<std::string> relative;
        std::vector<std::string> dirs;
        std::vector<std::string> files;
    };
    struct Walk {
        std::shared_ptr<const types::ScanIndex> tree;
        bool path_flavor = false;
        bool topdown = true;
        bool followlinks = false;
        bool running = false;
        std::vector<Frame> stack;
        // The directory a top-down walk yielded last (display path, tree path).
        std::optional<std::pair<std::string, std::optional<std::string>>> last;
    };
    using Data = std::variant<Entry, Scandir, Walk>;
    Data data;
};

// The scan of one directory for os.scandir (`path` as the caller spelled it).
CallOutcome scandir_request(VM& vm, std::string path);
// The scan of a subtree for os.walk (str results) and Path.walk (`path_flavor`: Path results);
// `onerror` is taken. An empty top is a failed walk at once, without the host.
CallOutcome walk_request(VM& vm, std::string top, bool path_flavor, bool topdown, Value onerror, bool followlinks);
// Path.walk(top_down=True, on_error=None, follow_symlinks=False) and Path.glob / Path.rglob.
CallOutcome path_walk(VM& vm, std::string text, ArgValues&& args);
CallOutcome path_glob(VM& vm, std::string text, ArgValues&& args, bool recursive);

// The host's answer to a scan applied to its effect: the iterator, the walk, or the glob's
// iterator; the effect's counts are given back.
std::expected<Value, RunError> apply_scan_effect(VM& vm, PendingEffect&& effect, const types::GraphValue& reply);
// The host's error answer: a walk reports it to its callback, a glob finds nothing, a scandir
// raises it (the returned error).
std::expected<Value, RunError> apply_scan_error(VM& vm, PendingEffect&& effect, RunError error);

// Attributes (`name`, `path` of an entry), methods, iteration and the with statement.
std::expected<Value, RunError> dir_scan_getattr(VM& vm, const Value& object, std::string_view name);
CallOutcome call_dir_scan_method(VM& vm, const Value& object, std::string_view name, ArgValues&& args);
std::expected<std::optional<Value>, RunError> dir_scan_next(VM& vm, const Value& object);
bool dir_scan_iterable(const Value& object);
CallOutcome dir_scan_enter(VM& vm, const Value& object);
CallOutcome dir_scan_exit(VM& vm, const Value& object);
// The entry's path (os functions accept a DirEntry where they take a path).
std::optional<std::string_view> dir_entry_path(const Value& object);
// "<DirEntry 'x'>", "<posix.ScandirIterator object>", "<generator object walk>".
std::string dir_scan_repr(const DirScan& scan);

}  // namespace orvik
