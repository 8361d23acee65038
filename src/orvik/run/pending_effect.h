// What the answer to an operating-system call or an import still has to go through before the
// instruction that asked receives it: the pending effect, decided when the call leaves the
// machine and kept with the suspended run until the host answers.
//
// The effects here are the ones whose reply is checked and replaced, or followed by a second
// call (`apply_pre_effect`), the result-free ones, and the import. Every effect names the
// operation it serves (`pending_effect_label`), which the refusal of a future answer quotes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/run/os_effects.h"

namespace orvik {

namespace effect {
// time.sleep and the other calls whose reply is not used: the operation returns None.
struct DiscardResult {};
// asyncio.sleep or the timeout of asyncio.wait: the reply is not used; the call's value is the
// scheduler's sleep continuation (a future giving the sleep's result, or the wait).
struct SleepResult {};
// os.listdir (every Iterdir call that leaves without an effect of its own): the reply must be a
// list of paths, each cut to its final component.
struct ListdirNames {};
// A reading of the time module's clock that the host answers: how the answer (seconds since
// the epoch) becomes the value of `caller`: the float itself, nanoseconds, a struct_time in UTC
// or local time, the ctime text, or the strftime text of `format`.
struct ClockReading {
    enum class Kind : uint8_t { Seconds, Nanoseconds, Gmtime, Localtime, Ctime, Strftime };
    types::TimeCaller caller = types::TimeCaller::Time;
    Kind kind = Kind::Seconds;
    std::string format;
};
// date.today() and datetime.now() answered by the host: the answer must be a date (a datetime
// for `with_time`).
struct HostDate {
    bool with_time = false;
};
// An import waiting for the host: the module's full name and what a miss raises.
struct Import {
    std::string module;
    ImportMiss on_miss;
};

// The effects below are handed over through the scheduler's issued-effect slot
// (`issue_with_effect`, issued_effect.h): the file and scan effects hold heap counts, which the
// plain-data effects of a call outcome do not.

// os.path.realpath: the reply is the resolved path; with `strict` its existence is asked next.
struct ResolvedPath {
    bool strict = false;
};
// os.path.realpath(strict=True), second step: the reply says whether `resolved` exists.
struct RealpathStrict {
    std::string resolved;
};
// Path.iterdir: a list of paths, each cut to its final component and joined to `path`.
struct IterdirPaths {
    std::string path;
};
// Path.rename and Path.replace: the reply is dropped; the result is a Path of `target` as given.
struct RenamePath {
    std::string target;
    bool replace = false;
};

// The file effects hold one count of the file object they name (`file`), given back when the
// reply is applied or the effect is dropped (`release_effect_refs`).

// open(): the reply is the host's handle, which gets the caller's name and newline setting.
struct OpenName {
    std::string name;
    bool name_is_bytes = false;
    std::optional<std::string> newline;
};
// A read of a file whose content is not loaded: the reply is installed and the file's pending
// read computed on it.
struct BufferStore {
    HeapId file;
};
// iter() of a file whose content is not loaded: the reply is installed and the file is the result.
struct BufferLoad {
    HeapId file;
};
// next() of a file whose content is not loaded: the reply is installed, then one line, or at the
// end `fallback` (owned; absent: StopIteration).
struct FileNext {
    HeapId file;
    Value fallback = Value::absent();
};
// seek(offset, 2) on a write-only file of unknown length: the reply is the file's stat.
struct FileSeekEnd {
    HeapId file;
    int64_t offset = 0;
};
// A write: the reply is the count written; the previous position and length undo a failed write.
struct WritePosition {
    HeapId file;
    uint64_t previous_position = 0;
    uint64_t previous_length = 0;
    // The units handed over: characters of a text write, bytes of a binary one.
    uint64_t payload_length = 0;
    // The characters the program wrote, when newline translation changed the text.
    std::optional<uint64_t> text_length;
    bool result_none = false;
};
// A native function given a file whose content is not loaded: the reply is installed and the
// function is called again with its arguments (file_objects.h).
struct DeferredCall;
struct LoadThenCall {
    HeapId file;
    std::shared_ptr<DeferredCall> call;
};

// os.scandir: the reply is the listing of the directory the caller spelled `spelled`.
struct ScandirScan {
    std::string spelled;
};
// os.walk and Path.walk: the reply is the subtree of `top` (or the error the walk reports);
// `onerror` is owned.
struct WalkScan {
    std::string top;
    bool path_flavor = false;
    bool topdown = true;
    bool followlinks = false;
    Value onerror = Value::none();
};
// Path.glob and Path.rglob: the reply is the subtree below `base` (or the host's matches),
// matched against `parts`.
struct GlobScan {
    std::string base;
    std::vector<std::string> parts;
    bool require_dir = false;
    std::string last_part;
    std::optional<bool> case_sensitive;
    bool recurse_symlinks = false;
};
}  // namespace effect

using PendingEffect =
    std::variant<effect::Lexists, effect::SamefileFirst, effect::SamefileSecond,
                 effect::UrandomLength, effect::Chdir, effect::ExpandUser, effect::ExpandVars,
                 effect::Unlink, effect::StatField, effect::ListdirNames, effect::DiscardResult,
                 effect::SleepResult, effect::Import, effect::ClockReading, effect::HostDate,
                 effect::ResolvedPath, effect::RealpathStrict, effect::IterdirPaths,
                 effect::RenamePath, effect::OpenName, effect::BufferStore, effect::BufferLoad,
                 effect::FileNext, effect::FileSeekEnd, effect::WritePosition, effect::LoadThenCall,
                 effect::ScandirScan, effect::WalkScan, effect::GlobScan>;

// The pending form of an operation's effect.
PendingEffect pending_effect_of(OsEffect&& effect);

// Whether the effect names a file object, whose reply is applied with the heap (file_objects.h).
bool is_file_effect(const PendingEffect& effect);
// Whether the effect is a directory scan's (dir_scan.h), applied with the heap.
bool is_scan_effect(const PendingEffect& effect);

// Gives back the counts an effect holds (a file object, a default, a callback, a deferred call's
// arguments).
void release_effect_refs(PendingEffect&& effect, Heap& heap);

// The operation an effect serves, as "{} cannot be answered with a future" names it.
std::string_view pending_effect_label(const PendingEffect& effect);

// Whether the call may be answered with a future while the effect is pending (of the effects
// kept here only a sleep's accepts one; a call without an effect does).
bool effect_accepts_future(const PendingEffect& effect);

// The key of a stat reply's field ("st_size", ...).
std::string_view stat_field_key(effect::StatField::Field field);

// How the answer to a host attribute lookup becomes the value of the instruction that asked:
// hasattr's truth, getattr's default (owned), or a class pattern's attribute.
namespace lookup_effect {
struct HasAttr {};
struct Default {
    Value value;
};
struct MatchAttr {};
}  // namespace lookup_effect
using PendingLookupEffect =
    std::variant<lookup_effect::HasAttr, lookup_effect::Default, lookup_effect::MatchAttr>;

// Releases the default value a lookup effect holds.
void release_lookup_effect(PendingLookupEffect&& effect, Heap& heap);

}  // namespace orvik
