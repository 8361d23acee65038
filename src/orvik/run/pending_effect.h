// What the answer to an operating-system call or an import still has to go through before the
// instruction that asked receives it: the pending effect, decided when the call leaves the
// machine and kept with the suspended run until the host answers.
//
// The effects here are the ones whose reply is checked and replaced, or followed by a second
// call (`apply_pre_effect`), the result-free ones, and the import. Every effect names the
// operation it serves (`pending_effect_label`), which the refusal of a future answer quotes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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
}  // namespace effect

using PendingEffect =
    std::variant<effect::Lexists, effect::SamefileFirst, effect::SamefileSecond,
                 effect::UrandomLength, effect::Chdir, effect::ExpandUser, effect::ExpandVars,
                 effect::Unlink, effect::StatField, effect::ListdirNames, effect::DiscardResult,
                 effect::SleepResult, effect::Import, effect::ClockReading, effect::HostDate>;

// The pending form of an operation's effect.
PendingEffect pending_effect_of(OsEffect&& effect);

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
