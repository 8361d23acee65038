#include "orvik_run/arguments.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "orvik_run/py_text.h"
#include "ucd/ucd.h"

namespace orvik_run {

namespace {

// ---------------------------------------------------------------------------------------------
// The two parsers of the reference host: `orvik_host.py` and its `run` command.

enum class Kind { Help, StoreTrue, Store, Positional, Commands };

struct Action {
    Kind kind;
    std::vector<std::string> option_strings;
    std::string metavar;
    std::string help;  // empty: no help
    uint64_t limit = 0;  // a limit's largest value; 0 for the others
    std::optional<uint64_t> RunOptions::*field = nullptr;  // a limit's field
    bool RunOptions::*flag = nullptr;                      // a store_true's field
    std::string RunOptions::*text = nullptr;               // a text's field (--worker: none)

    int nargs() const { return kind == Kind::Help || kind == Kind::StoreTrue ? 0 : 1; }
    bool required() const { return kind == Kind::Positional || kind == Kind::Commands; }
    // argparse's name of the action in errors: "-h/--help", "--worker", "file".
    std::string name() const {
        if (option_strings.empty()) return metavar;
        std::string out;
        for (const std::string& s : option_strings)
            out += (out.empty() ? "" : "/") + s;
        return out;
    }
};

struct Spec {
    std::string prog;
    std::vector<Action> actions;

    const Action* find(std::string_view option) const {
        for (const Action& a : actions)
            for (const std::string& s : a.option_strings)
                if (s == option) return &a;
        return nullptr;
    }
};

const Spec& top_spec() {
    static const Spec spec{"orvik_host.py",
                           {{Kind::Help, {"-h", "--help"}, "", "show this help message and exit"},
                            {Kind::Store, {"--python-dir"}, "PYTHON_DIR",
                             "the folder holding the generated orvik_pb2.py"},
                            {Kind::Commands, {}, "{run,ping}", ""}}};
    return spec;
}

std::string output_format_help() {
    std::string out = "the report's format with --check: ";
    bool first = true;
    for (const char* name : kDiagnosticFormats) {
        out += (first ? "" : ", ") + std::string(name);
        first = false;
    }
    return out + " (default: full)";
}

bool is_diagnostic_format(std::string_view name) {
    for (const char* known : kDiagnosticFormats)
        if (name == known) return true;
    return false;
}

const Spec& run_spec() {
    static const Spec spec{
        "orvik_host.py run",
        {{Kind::Help, {"-h", "--help"}, "", "show this help message and exit"},
         {Kind::Positional, {}, "file", ""},
         {Kind::Store, {"--worker"}, "WORKER", ""},
         {Kind::StoreTrue, {"--time"}, "", "print the worker's execution time", 0, nullptr,
          &RunOptions::time},
         {Kind::Store, {"--max-memory"}, "BYTES", "the session's memory limit", kMaxLimit,
          &RunOptions::max_memory},
         {Kind::Store, {"--max-duration-ms"}, "MS", "the feed's time limit", kMaxDurationMs,
          &RunOptions::max_duration_ms},
         {Kind::Store, {"--max-recursion"}, "N", "the recursion depth limit", kMaxLimit,
          &RunOptions::max_recursion},
         {Kind::StoreTrue, {"--check"}, "",
          "type-check the file first; when the checker reports anything, print its report instead "
          "of running the file",
          0, nullptr, &RunOptions::check},
         {Kind::Store, {"--output-format"}, "FORMAT", output_format_help(), 0, nullptr, nullptr,
          &RunOptions::output_format}}};
    return spec;
}

// ---------------------------------------------------------------------------------------------
// Help and usage

struct Formatter {
    int width;  // the terminal's columns less 2

    static std::vector<std::string> usage_parts(const Action& a) {
        switch (a.kind) {
            case Kind::Help:
            case Kind::StoreTrue:
                return {"[" + a.option_strings[0] + "]"};
            case Kind::Store:
                return {"[" + a.option_strings[0] + " " + a.metavar + "]"};
            case Kind::Positional:
                return {a.metavar};
            case Kind::Commands:
                return {a.metavar, "..."};
        }
        return {};
    }

    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts)
            out += (out.empty() ? "" : " ") + p;
        return out;
    }

    // "usage: " and the program's usage, wrapped; ends with one line break.
    std::string usage(const Spec& spec) const {
        const std::string prefix = "usage: ";
        std::vector<std::string> opt_parts, pos_parts;
        for (const Action& a : spec.actions) {
            std::vector<std::string> parts = usage_parts(a);
            auto& into = a.option_strings.empty() ? pos_parts : opt_parts;
            into.insert(into.end(), parts.begin(), parts.end());
        }
        std::vector<std::string> all = opt_parts;
        all.insert(all.end(), pos_parts.begin(), pos_parts.end());
        std::string text = spec.prog;
        if (!all.empty()) text += " " + join(all);
        const int text_width = width;
        if (static_cast<int>(prefix.size() + text.size()) <= text_width)
            return prefix + text + "\n";
        auto get_lines = [&](const std::vector<std::string>& parts, const std::string& indent,
                             const std::string* line_prefix) {
            std::vector<std::string> lines;
            std::vector<std::string> line;
            int line_len = static_cast<int>((line_prefix ? line_prefix->size() : indent.size())) - 1;
            for (const std::string& part : parts) {
                if (line_len + 1 + static_cast<int>(part.size()) > text_width && !line.empty()) {
                    lines.push_back(indent + join(line));
                    line.clear();
                    line_len = static_cast<int>(indent.size()) - 1;
                }
                line.push_back(part);
                line_len += static_cast<int>(part.size()) + 1;
            }
            if (!line.empty()) lines.push_back(indent + join(line));
            if (line_prefix && !lines.empty()) lines[0] = lines[0].substr(indent.size());
            return lines;
        };
        std::vector<std::string> lines;
        const std::string& prog = spec.prog;
        if (static_cast<double>(prefix.size() + prog.size()) <= 0.75 * text_width) {
            std::string indent(prefix.size() + prog.size() + 1, ' ');
            if (!opt_parts.empty()) {
                std::vector<std::string> first = {prog};
                first.insert(first.end(), opt_parts.begin(), opt_parts.end());
                lines = get_lines(first, indent, &prefix);
                std::vector<std::string> rest = get_lines(pos_parts, indent, nullptr);
                lines.insert(lines.end(), rest.begin(), rest.end());
            } else if (!pos_parts.empty()) {
                std::vector<std::string> first = {prog};
                first.insert(first.end(), pos_parts.begin(), pos_parts.end());
                lines = get_lines(first, indent, &prefix);
            } else {
                lines = {prog};
            }
        } else {
            std::string indent(prefix.size(), ' ');
            lines = get_lines(all, indent, nullptr);
            if (lines.size() > 1) {
                lines = get_lines(opt_parts, indent, nullptr);
                std::vector<std::string> rest = get_lines(pos_parts, indent, nullptr);
                lines.insert(lines.end(), rest.begin(), rest.end());
            }
            lines.insert(lines.begin(), prog);
        }
        std::string out = prefix;
        for (size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + lines[i];
        return out + "\n";
    }

    static std::string invocation(const Action& a) {
        switch (a.kind) {
            case Kind::Help:
            case Kind::StoreTrue: {
                std::string out;
                for (const std::string& s : a.option_strings)
                    out += (out.empty() ? "" : ", ") + s;
                return out;
            }
            case Kind::Store: {
                std::string out;
                for (const std::string& s : a.option_strings)
                    out += (out.empty() ? "" : ", ") + s + " " + a.metavar;
                return out;
            }
            case Kind::Positional:
            case Kind::Commands:
                return a.metavar;
        }
        return {};
    }

    // textwrap's chunks of one space-free word of `text` (from `start` to `end`): a word
    // breaks after a hyphen with two letters before it (or letter, hyphen, letter) and a letter
    // after it (then an optional hyphen and a letter), and around a run of two or more hyphens
    // between words.
    static void split_word(const std::string& text, size_t start, size_t end, std::vector<std::string>& chunks) {
        auto at = [&](size_t i) { return i < end ? static_cast<unsigned char>(text[i]) : 0u; };
        auto word_char = [](unsigned c) { return c >= 0x80 || std::isalnum(static_cast<int>(c)) || c == '_'; };
        auto letter = [&](unsigned c) { return c != 0 && word_char(c) && !(c >= '0' && c <= '9'); };
        auto punct = [&](unsigned c) { return c != 0 && (word_char(c) || std::strchr("!\"'&.,?", static_cast<int>(c))); };
        // A run of two or more hyphens at i followed by a word character: its end, else 0.
        auto dash_run = [&](size_t i) -> size_t {
            size_t j = i;
            while (at(j) == '-') ++j;
            return j - i >= 2 && at(j) != 0 && word_char(at(j)) ? j : 0;
        };
        size_t p = start;
        while (p < end) {
            if (p > 0 && punct(static_cast<unsigned char>(text[p - 1])))
                if (size_t run = dash_run(p)) {
                    chunks.push_back(text.substr(p, run - p));
                    p = run;
                    continue;
                }
            size_t q = p + 1;
            for (;; ++q) {
                if (at(q) == '-' && letter(at(q + 1)) && (letter(at(q + 2)) || (at(q + 2) == '-' && letter(at(q + 3)))) &&
                    ((q >= 2 && letter(at(q - 1)) && letter(at(q - 2))) ||
                     (q >= 3 && letter(at(q - 1)) && at(q - 2) == '-' && letter(at(q - 3))))) {
                    ++q;
                    break;
                }
                if (q >= end) break;
                if (punct(at(q - 1)) && dash_run(q)) break;
            }
            chunks.push_back(text.substr(p, q - p));
            p = q;
        }
    }

    // textwrap.wrap of single-spaced words.
    static std::vector<std::string> wrap(const std::string& text, int width) {
        std::vector<std::string> chunks;  // words (split at hyphens) and single spaces, reversed
        size_t i = 0;
        while (i < text.size()) {
            size_t space = text.find(' ', i);
            if (space == std::string::npos) space = text.size();
            if (space > i) split_word(text, i, space, chunks);
            if (space < text.size()) chunks.push_back(" ");
            i = space + 1;
        }
        std::reverse(chunks.begin(), chunks.end());
        std::vector<std::string> lines;
        while (!chunks.empty()) {
            std::vector<std::string> line;
            int len = 0;
            if (chunks.back() == " " && !lines.empty()) chunks.pop_back();
            while (!chunks.empty() && len + static_cast<int>(chunks.back().size()) <= width) {
                len += static_cast<int>(chunks.back().size());
                line.push_back(chunks.back());
                chunks.pop_back();
            }
            if (!chunks.empty() && static_cast<int>(chunks.back().size()) > width) {
                int space_left = width < 1 ? 1 : width - len;
                std::string& chunk = chunks.back();
                // Broken after its last hyphen that fits, when non-hyphens come before it.
                size_t cut = static_cast<size_t>(space_left);
                const size_t hyphen = chunk.rfind('-', cut == 0 ? 0 : cut - 1);
                if (hyphen != std::string::npos && hyphen > 0 && hyphen < cut &&
                    chunk.find_first_not_of('-') < hyphen)
                    cut = hyphen + 1;
                line.push_back(chunk.substr(0, cut));
                chunk = chunk.substr(cut);
            }
            if (!line.empty() && line.back() == " ") line.pop_back();
            if (!line.empty()) {
                std::string joined;
                for (const std::string& c : line)
                    joined += c;
                lines.push_back(joined);
            }
        }
        return lines;
    }

    std::string help(const Spec& spec) const {
        const int max_help_position = std::min(24, std::max(width - 20, 4));
        size_t action_max_length = 0;
        for (const Action& a : spec.actions)
            action_max_length = std::max(action_max_length, invocation(a).size() + 2);
        const int help_position = std::min(static_cast<int>(action_max_length) + 2, max_help_position);
        const int help_width = std::max(width - help_position, 11);
        const int action_width = help_position - 2 - 2;
        auto format_action = [&](const Action& a) {
            std::string header = invocation(a);
            std::string out;
            int indent_first = 0;
            if (a.help.empty()) {
                out = "  " + header + "\n";
            } else if (static_cast<int>(header.size()) <= action_width) {
                header.resize(static_cast<size_t>(action_width), ' ');
                out = "  " + header + "  ";
            } else {
                out = "  " + header + "\n";
                indent_first = help_position;
            }
            if (!a.help.empty()) {
                std::vector<std::string> lines = wrap(a.help, help_width);
                for (size_t k = 0; k < lines.size(); ++k)
                    out += std::string(static_cast<size_t>(k ? help_position : indent_first), ' ') +
                           lines[k] + "\n";
            }
            return out;
        };
        std::string positionals, options;
        for (const Action& a : spec.actions)
            (a.option_strings.empty() ? positionals : options) += format_action(a);
        std::string text = usage(spec) + "\n";
        if (!positionals.empty()) text += "\npositional arguments:\n" + positionals + "\n";
        if (!options.empty()) text += "\noptions:\n" + options + "\n";
        // Runs of three or more line breaks read as two; the text ends with one.
        std::string out;
        size_t breaks = 0;
        for (char c : text) {
            breaks = c == '\n' ? breaks + 1 : 0;
            if (breaks <= 2) out += c;
        }
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        size_t start = out.find_first_not_of('\n');
        return (start == std::string::npos ? std::string() : out.substr(start)) + "\n";
    }
};

// ---------------------------------------------------------------------------------------------
// Parsing

struct Failure {
    const Spec* spec;
    std::string message;
};
struct HelpRequested {
    const Spec* spec;
};

struct OptionTuple {
    const Action* action;  // nullptr: an unknown option
    std::string option_string;
    std::optional<std::string> explicit_arg;
};

bool is_negative_number(std::string_view arg) {
    // ^-\d+$|^-\d*\.\d+$ with \d any decimal digit.
    if (arg.size() < 2 || arg[0] != '-') return false;
    std::u32string text = utf8_to_u32(arg.substr(1));
    auto digit = [](char32_t c) {
        return (c >= U'0' && c <= U'9') ||
               (c >= 0x80 && ucd::latest().general_category(c) == ucd::GeneralCategory::Nd);
    };
    size_t dot = text.find(U'.');
    if (dot == std::u32string::npos) return std::all_of(text.begin(), text.end(), digit);
    return dot + 1 < text.size() && std::all_of(text.begin(), text.begin() + static_cast<ptrdiff_t>(dot), digit) &&
           std::all_of(text.begin() + static_cast<ptrdiff_t>(dot) + 1, text.end(), digit);
}

std::vector<OptionTuple> option_tuples(const Spec& spec, const std::string& arg) {
    std::vector<OptionTuple> result;
    if (arg.size() >= 2 && arg[1] == '-') {
        std::string prefix = arg;
        std::optional<std::string> explicit_arg;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            prefix = arg.substr(0, eq);
            explicit_arg = arg.substr(eq + 1);
        }
        for (const Action& a : spec.actions)
            for (const std::string& s : a.option_strings)
                if (s.starts_with(prefix)) result.push_back({&a, s, explicit_arg});
    } else {
        std::string short_prefix = arg.substr(0, 2);
        std::string short_explicit = arg.substr(2);
        for (const Action& a : spec.actions)
            for (const std::string& s : a.option_strings) {
                if (s == short_prefix)
                    result.push_back({&a, s, short_explicit});
                else if (s.starts_with(arg))
                    result.push_back({&a, s, std::nullopt});
            }
    }
    return result;
}

// argparse's _parse_optional: nullopt for a positional argument.
std::optional<OptionTuple> parse_optional(const Spec& spec, const std::string& arg) {
    if (arg.empty() || arg[0] != '-') return std::nullopt;
    if (const Action* a = spec.find(arg)) return OptionTuple{a, arg, std::nullopt};
    if (arg.size() == 1) return std::nullopt;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
        std::string option = arg.substr(0, eq);
        if (const Action* a = spec.find(option)) return OptionTuple{a, option, arg.substr(eq + 1)};
    }
    std::vector<OptionTuple> tuples = option_tuples(spec, arg);
    if (tuples.size() > 1) {
        std::string matches;
        for (const OptionTuple& t : tuples)
            matches += (matches.empty() ? "" : ", ") + t.option_string;
        throw Failure{&spec, "ambiguous option: " + arg + " could match " + matches};
    }
    if (tuples.size() == 1) return tuples[0];
    if (is_negative_number(arg)) return std::nullopt;
    if (arg.find(' ') != std::string::npos) return std::nullopt;
    return OptionTuple{nullptr, arg, std::nullopt};
}

struct Classified {
    std::string pattern;  // 'O' option, 'A' argument, '-' the first "--"
    std::map<size_t, OptionTuple> options;
};

Classified classify(const Spec& spec, const std::vector<std::string>& args) {
    Classified c;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            c.pattern += '-';
            c.pattern.append(args.size() - i - 1, 'A');
            break;
        }
        std::optional<OptionTuple> t = parse_optional(spec, args[i]);
        if (t) {
            c.options.emplace(i, *t);
            c.pattern += 'O';
        } else {
            c.pattern += 'A';
        }
    }
    return c;
}

std::string limit_error(const std::string& value) {
    return "invalid non-negative int value: " + py_repr(value);
}

// The `run` parser over its arguments: the options, or a Failure / HelpRequested thrown.
RunOptions parse_run(const std::vector<std::string>& args, RunOptions options,
                     std::vector<std::string>& extras) {
    const Spec& spec = run_spec();
    Classified c = classify(spec, args);
    bool file_seen = false;

    auto take_action = [&](const Action& a, std::vector<std::string> strings) {
        if (auto dashes = std::find(strings.begin(), strings.end(), "--"); dashes != strings.end())
            strings.erase(dashes);
        switch (a.kind) {
            case Kind::Help:
                throw HelpRequested{&spec};
            case Kind::StoreTrue:
                options.*(a.flag) = true;
                return;
            default:
                break;
        }
        if (strings.size() != 1) throw Failure{&spec, "argument " + a.name() + ": expected one argument"};
        const std::string& value = strings[0];
        if (a.kind == Kind::Positional) {
            options.file = value;
            file_seen = true;
        } else if (a.text != nullptr) {
            if (!is_diagnostic_format(value))
                throw Failure{&spec, "argument " + a.name() + ": invalid format value: " + py_repr(value)};
            options.*(a.text) = value;
        } else if (a.field == nullptr) {
            options.worker = value;
        } else {
            std::optional<PyInt> n = py_int(value);
            if (!n || n->too_large || (n->negative && n->magnitude != 0) || n->magnitude > a.limit)
                throw Failure{&spec, "argument " + a.name() + ": " + limit_error(value)};
            options.*(a.field) = n->magnitude;
        }
    };

    const Action& file_action = spec.actions[1];
    bool positional_pending = true;
    // The file: its one argument with "--" before or after it.
    auto consume_positionals = [&](size_t start) {
        if (!positional_pending) return start;
        size_t i = start;
        while (i < c.pattern.size() && c.pattern[i] == '-')
            ++i;
        if (i >= c.pattern.size() || c.pattern[i] != 'A') return start;
        ++i;
        while (i < c.pattern.size() && c.pattern[i] == '-')
            ++i;
        take_action(file_action, std::vector<std::string>(args.begin() + static_cast<ptrdiff_t>(start),
                                                          args.begin() + static_cast<ptrdiff_t>(i)));
        positional_pending = false;
        return i;
    };

    auto consume_optional = [&](size_t start) {
        OptionTuple t = c.options.at(start);
        std::vector<std::pair<const Action*, std::vector<std::string>>> actions;
        size_t stop = start + 1;
        for (;;) {
            if (!t.action) {
                extras.push_back(args[start]);
                return start + 1;
            }
            if (t.explicit_arg) {
                int count = t.action->nargs();
                if (count == 0 && t.option_string[1] != '-' && !t.explicit_arg->empty()) {
                    actions.push_back({t.action, {}});
                    std::string option = std::string("-") + (*t.explicit_arg)[0];
                    std::string rest = t.explicit_arg->substr(1);
                    if (const Action* next = spec.find(option)) {
                        t.action = next;
                        t.option_string = option;
                        t.explicit_arg = rest.empty() ? std::nullopt : std::optional(rest);
                        continue;
                    }
                    throw Failure{&spec, "argument " + t.action->name() +
                                             ": ignored explicit argument " + py_repr(*t.explicit_arg)};
                }
                if (count == 1) {
                    actions.push_back({t.action, {*t.explicit_arg}});
                    stop = start + 1;
                    break;
                }
                throw Failure{&spec, "argument " + t.action->name() + ": ignored explicit argument " +
                                         py_repr(*t.explicit_arg)};
            }
            size_t first = start + 1;
            size_t count = 0;
            if (t.action->nargs() == 1) {
                if (first >= c.pattern.size() || c.pattern[first] != 'A')
                    throw Failure{&spec, "argument " + t.action->name() + ": expected one argument"};
                count = 1;
            }
            stop = first + count;
            actions.push_back({t.action, std::vector<std::string>(args.begin() + static_cast<ptrdiff_t>(first),
                                                                  args.begin() + static_cast<ptrdiff_t>(stop))});
            break;
        }
        for (auto& [action, strings] : actions)
            take_action(*action, strings);
        return stop;
    };

    size_t start = 0;
    const size_t last_option = c.options.empty() ? 0 : c.options.rbegin()->first;
    while (!c.options.empty() && start <= last_option) {
        size_t next_option = c.options.lower_bound(start)->first;
        if (start != next_option) {
            size_t end = consume_positionals(start);
            if (end > start) {
                start = end;
                continue;
            }
            start = end;
        }
        if (!c.options.contains(start)) {
            extras.insert(extras.end(), args.begin() + static_cast<ptrdiff_t>(start),
                          args.begin() + static_cast<ptrdiff_t>(next_option));
            start = next_option;
        }
        start = consume_optional(start);
    }
    size_t stop = consume_positionals(start);
    extras.insert(extras.end(), args.begin() + static_cast<ptrdiff_t>(std::min(stop, args.size())),
                  args.end());
    if (!file_seen) throw Failure{&spec, "the following arguments are required: file"};
    return options;
}

}  // namespace

std::variant<RunOptions, ArgumentsExit> parse_run_arguments(const std::vector<std::string>& args,
                                                             const std::string& default_worker,
                                                             int columns) {
    Formatter formatter{columns - 2};
    try {
        // The reference host's own parser reads "run" and these first; only an ambiguous
        // abbreviation of its options stops it before `run` reads them.
        std::vector<std::string> all = {"run"};
        all.insert(all.end(), args.begin(), args.end());
        (void)classify(top_spec(), all);
        RunOptions defaults;
        defaults.worker = default_worker;
        std::vector<std::string> extras;
        RunOptions options = parse_run(args, defaults, extras);
        if (!extras.empty())
            throw Failure{&top_spec(), "unrecognized arguments: " + Formatter::join(extras)};
        return options;
    } catch (const HelpRequested& help) {
        return ArgumentsExit{0, formatter.help(*help.spec), ""};
    } catch (const Failure& failure) {
        return ArgumentsExit{2, "",
                             formatter.usage(*failure.spec) + failure.spec->prog +
                                 ": error: " + failure.message + "\n"};
    }
}

int terminal_columns() {
    if (const char* env = std::getenv("COLUMNS")) {
        std::optional<PyInt> n = py_int(env);
        if (n && !n->negative && n->magnitude > 0)
            return n->too_large || n->magnitude > INT_MAX / 2 ? INT_MAX / 2
                                                              : static_cast<int>(n->magnitude);
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace orvik_run
