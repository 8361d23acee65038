// libFuzzer target over the parse entry: any UTF-8 text, parsed as a module, an expression and
// an IPython module. No input may stop the worker; every node's range lies inside its parent's
// and inside the text, and so does every error's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_parser/parser.h"

namespace {

int current_mode = 0;

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t j = 1; j < len; ++j) {
            unsigned char d = static_cast<unsigned char>(s[i + j]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

void check_ranges(yarl::ast::AnyNodeRef node, yarl::TextRange parent) {
    orvik::platform::grow_stack_if_needed([&] {
        yarl::TextRange r = node.range();
        if (r.start() < parent.start() || r.end() > parent.end()) {
            std::fprintf(stderr, "mode %d: node kind %d at %u..%u outside its parent at %u..%u\n", current_mode, static_cast<int>(node.kind()),
                         r.start().raw, r.end().raw, parent.start().raw, parent.end().raw);
            std::abort();
        }
        yarl::ast::for_each_child(node, [&](yarl::ast::AnyNodeRef child) { check_ranges(child, r); });
    });
}

void parse(std::string_view text, yarl::parser::Mode mode) {
    current_mode = static_cast<int>(mode);
    auto parsed = yarl::parser::Parser(text, yarl::parser::ParseOptions{mode, {3, 14}}).parse();
    yarl::TextRange whole(yarl::TextSize(0), yarl::TextSize(static_cast<uint32_t>(text.size())));
    check_ranges(yarl::ast::AnyNodeRef(parsed.root()), whole);
    for (const auto& e : parsed.errors()) {
        if (e.range.end().raw > text.size()) {
            std::fprintf(stderr, "error outside the text: %s\n", e.message().c_str());
            std::abort();
        }
    }
}

}  // namespace

// A stop of the worker becomes an abort, which libFuzzer catches and saves the input of.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvik::platform::set_panic_frame_sink([](std::string_view text) noexcept {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size > 1 << 16 || !valid_utf8(text)) return 0;
    parse(text, yarl::parser::Mode::Module);
    parse(text, yarl::parser::Mode::Expression);
    parse(text, yarl::parser::Mode::Ipython);
    return 0;
}
