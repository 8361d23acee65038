// The command line of `run`, read as the reference host reads it (Python's argparse, in
// tools/orvik_host.py): the same options, abbreviations, `--` and `=` forms, the same help and
// the same errors with their usage lines, wrapped to the terminal's width.
//
// The runner's arguments are those that follow `run` on the reference host's command line
// (`orvik_host.py run ARGS`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvik_run {

struct RunOptions {
    std::string file;
    std::string worker;
    bool time = false;
    std::optional<uint64_t> max_memory;
    std::optional<uint64_t> max_duration_ms;
    std::optional<uint64_t> max_recursion;
    bool check = false;
    std::string output_format = "full";
};

// The checker's output formats, in the order of their wire values (1 to 9).
inline constexpr const char* kDiagnosticFormats[] = {"full",   "concise", "azure",  "json",  "json-lines",
                                                     "rdjson", "pylint",  "gitlab", "github"};

// The command line asks for something else than a run: the text to print (help on standard
// output, an error on standard error) and the exit status.
struct ArgumentsExit {
    int status = 0;
    std::string out;
    std::string err;
};

// `columns`: the terminal's width as Python's shutil.get_terminal_size() reports it.
std::variant<RunOptions, ArgumentsExit> parse_run_arguments(const std::vector<std::string>& args,
                                                             const std::string& default_worker,
                                                             int columns);

// shutil.get_terminal_size().columns: $COLUMNS when it is a positive integer, else the width of
// the terminal on standard output, else 80.
int terminal_columns();

// The largest value of each limit: the duration is sent in microseconds.
inline constexpr uint64_t kMaxLimit = UINT64_MAX;
inline constexpr uint64_t kMaxDurationMs = UINT64_MAX / 1000;

}  // namespace orvik_run
