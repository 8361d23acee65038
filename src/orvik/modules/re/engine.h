// The backtracking regular-expression engine of the re module. It reads the engine text that the
// pattern translation writes (literals as UTF-8 or "\x{h}", ".", "^", "$", "\A", "\z", "\b",
// "\B", the classes \d \s \w and their negations, sets, greedy, lazy and possessive repeats,
// capturing, named, non-capturing and atomic groups, look-ahead and look-behind, "\k<N>"
// references, "(?(N)yes|no)" conditions and the inline flags i, m, s, x and a), builds a program
// of instructions, and runs it over UTF-8 subjects with an explicit backtrack stack.
//
// The engine never recurses on the subject's length: repeats keep their counters in registers and
// every choice is an entry of the backtrack stack (a vector, so charged to the counting
// allocator). Only look-around assertions and atomic groups run a nested search, whose depth is
// bounded by the pattern's nesting. The caller's hooks are asked every 65,536 steps and before the
// stack grows, and may stop the search.
//
// Classes are Python's: \d the decimal digits, \w the letters and numbers and "_", \s the
// characters of str.isspace, from the Unicode 16 character-type tables; under the a flag the ASCII
// forms. Case-insensitive matching compares fold keys: the lowercase of the uppercase, each mapping
// taken when it gives one code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::re_engine {

enum class EngineErrorKind : uint8_t { Parse, Compile };

struct EngineError {
    EngineErrorKind kind;
    size_t position = 0;  // a byte offset into the engine text (parse errors)
    std::string description;
};

struct EngineOptions {
    // Building fails with a compile error when the program would take more bytes than this.
    std::optional<uint64_t> size_limit;
    // The whole program's classes, boundaries and case folding are ASCII ones.
    bool ascii = false;
};

// Asked while a search runs: `tick` every 65,536 steps, `grow` before the backtrack stack takes
// `bytes` more. Either returns false to stop the search.
struct SearchHooks {
    void* context = nullptr;
    bool (*tick)(void* context) = nullptr;
    bool (*grow)(void* context, uint64_t bytes) = nullptr;
};

enum class SearchOutcome : uint8_t { Match, NoMatch, Stopped };

inline constexpr size_t kNoPos = static_cast<size_t>(-1);

struct Inst;
// The bytes one side of a choice can start with, one bit each.
struct ByteGuard {
    uint64_t bits[4];
};
struct CharClass;
struct Scratch;

class Program {
public:
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The number of groups, the whole match included.
    size_t group_count() const { return group_count_; }
    // (name, group number) of every named group, in group order.
    const std::vector<std::pair<std::string, uint32_t>>& group_names() const { return names_; }
    // The size the program takes, as the size limit counts it.
    uint64_t size_bytes() const;

    // Searches `subject` from byte `start` for the leftmost match; on a match `spans` holds
    // 2 x group_count() byte offsets (kNoPos for groups that took no part). With `anchored` only a
    // match starting at `start` counts.
    SearchOutcome search(std::string_view subject, size_t start, std::vector<size_t>& spans, const SearchHooks& hooks,
                         bool anchored = false) const;

private:
    friend std::expected<std::shared_ptr<const Program>, EngineError> build_program(std::string_view text,
                                                                                    const EngineOptions& options);
    Program();

    std::vector<Inst> code_;
    std::vector<CharClass> classes_;
    std::vector<ByteGuard> guards_;  // the start bytes of the sides of alternations
    std::vector<std::pair<std::string, uint32_t>> names_;
    size_t group_count_ = 1;
    uint32_t counter_count_ = 0;
    // What the search may skip by: a match can only start with a byte of `first_bytes`; a match
    // starts with `prefix` (case-sensitive); every match holds `required`; a match starts at the
    // start of the subject only, or at the start of a line.
    bool first_bytes_[256] = {};
    bool any_first_ = true;
    std::string prefix_;
    std::string required_;
    bool anchored_start_ = false;
    bool line_start_ = false;  // a match starts at the start of a line
    // The instruction of a leading repeat whose run a failed start may skip, or kNoSkip.
    static constexpr size_t kNoSkip = static_cast<size_t>(-1);
    size_t skip_run_ = kNoSkip;
    mutable std::unique_ptr<Scratch> scratch_;
    std::string pool_;  // the texts of literal runs
};

std::expected<std::shared_ptr<const Program>, EngineError> build_program(std::string_view text,
                                                                         const EngineOptions& options = {});

// Python's classes and case folding, as the engine uses them.
bool is_word_char(char32_t c, bool ascii);
bool is_digit_char(char32_t c, bool ascii);
bool is_space_char(char32_t c, bool ascii);
char32_t fold_key(char32_t c, bool ascii);

}  // namespace orvik::re_engine
