// yarl-parse [--mode=module|expression] [--dump=cpython|tree|none] FILE...
//
// Parses each file. --dump=cpython prints each file's tree as CPython 3.11's
// `ast.dump(ast.parse(source))` prints it, one line per file in the order given; --dump=tree
// prints our own debug form with ranges; --dump=none prints nothing but errors. Errors go to
// standard error as FILE:LINE:COLUMN: message. Exit status 0 when every file parsed without
// an error, 1 otherwise (2 for a bad command line).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cpython_dump/cpython_dump.h"
#include "source_file.h"
#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_parser/parser.h"

namespace {

enum class Dump { CPython, Tree, None };

int usage() {
    std::fputs("usage: yarl-parse [--mode=module|expression] [--dump=cpython|tree|none] FILE...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace yarl;
    parser::Mode mode = parser::Mode::Module;
    Dump dump = Dump::CPython;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--mode=module") {
            mode = parser::Mode::Module;
        } else if (arg == "--mode=expression") {
            mode = parser::Mode::Expression;
        } else if (arg == "--dump=cpython") {
            dump = Dump::CPython;
        } else if (arg == "--dump=tree") {
            dump = Dump::Tree;
        } else if (arg == "--dump=none") {
            dump = Dump::None;
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) return usage();

    bool failed = false;
    std::string out;
    for (const std::string& file : files) {
        auto text = tools::read_source_file(file);
        if (!text) {
            fmt::print(stderr, "{}:{}:{}: {}\n", file, text.error().line, text.error().column, text.error().message);
            failed = true;
            continue;
        }
        parser::ParseOptions options{mode, ast::PythonVersion{3, 14}};
        auto parsed = parser::Parser(*text, options).parse();
        if (!parsed.errors().empty()) {
            failed = true;
            tools::LineIndex lines(*text);
            for (const parser::ParseError& error : parsed.errors()) {
                auto at = lines.position(error.range.start().raw);
                fmt::print(stderr, "{}:{}:{}: {}\n", file, at.line, at.column, error.message());
            }
        }
        out.clear();
        if (dump == Dump::CPython) {
            cpython_dump::dump_root(parsed.root(), out, {.source = *text});
        } else if (dump == Dump::Tree) {
            out = ast::debug_string(parsed.root(), ast::DebugStyle{.pretty = true});
        } else {
            continue;
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return failed ? 1 : 0;
}
