// The compile interner: what a compilation interns, kept aside until the compilation succeeds.
//
// Strings, bytes constants, big integers and functions that a compilation creates get ids that
// continue the run's stores, so the ids handed out while compiling are final; the items
// themselves wait here and reach the run's interns only through `finish`. A compilation that
// fails is dropped and nothing it interned remains. While one is open the run's interns are held
// (run-time interning is refused), and a second one over the same interns is a defect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvik/intern/interns.h"
#include "orvik/value/value.h"
#include "orvik_types/big_int.h"

namespace orvik {

struct FunctionRecord;

class CompileInterner {
public:
    // Opens a compilation over the run's interns ("overlapping compilations" when one is open).
    explicit CompileInterner(Interns& runtime);
    CompileInterner(const CompileInterner&) = delete;
    CompileInterner& operator=(const CompileInterner&) = delete;
    // Without `finish`, the compilation failed: nothing reaches the run; the hold is released.
    ~CompileInterner();

    // The id of a text, made new when neither this compilation nor the run has it.
    StringId intern(std::string_view text);
    // The id a text already has here or in the run; creates nothing.
    std::optional<StringId> lookup(std::string_view text) const;
    std::string_view text_of(StringId id) const;
    // The StringId of a static string, when this compilation or the run interned it.
    std::optional<StringId> static_id_to_string(uint16_t static_id) const;

    // Big integers and bytes constants are not deduplicated: each call adds one.
    LongIntId add_long_int(types::BigInt value);
    const types::BigInt& long_int(LongIntId id) const;
    BytesId add_bytes(std::string bytes);
    FunctionId add_function(std::shared_ptr<FunctionRecord> function);
    // Functions of the run and of this compilation together.
    uint64_t function_count() const { return runtime_.function_count() + functions_.size(); }
    const FunctionRecord& function(FunctionId id) const;

    // Appends everything, in order, to the run's interns and releases the hold.
    void finish();

    Interns& runtime() { return runtime_; }

private:
    StringId add_string(InternEntry entry);

    Interns& runtime_;
    bool open_ = true;
    std::vector<InternEntry> strings_;
    // Keys point into the entries' own buffers, which never move.
    std::unordered_map<std::string_view, uint32_t> text_ids_;
    std::unordered_map<uint16_t, uint32_t> static_ids_;
    std::vector<std::string> bytes_;
    std::vector<types::BigInt> long_ints_;
    std::vector<std::shared_ptr<FunctionRecord>> functions_;
};

}  // namespace orvik
