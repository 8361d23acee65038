// orvik-dis: prints the instruction listing of raw bytecode.
//
//   orvik-dis --bytecode FILE   the bytes of FILE ("-" for standard input)
//   orvik-dis --hex "04 00 00 65"
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/bytecode/disassembler.h"

namespace {

int usage() {
    std::fputs("usage: orvik-dis --bytecode FILE|-  |  orvik-dis --hex \"HEX BYTES\"\n", stderr);
    return 2;
}

bool parse_hex(std::string_view text, std::vector<uint8_t>& out) {
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == ',') {
            if (high >= 0) return false;
            continue;
        } else {
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return high < 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    const std::string_view mode = argv[1];
    std::vector<uint8_t> bytes;
    if (mode == "--hex") {
        if (!parse_hex(argv[2], bytes)) {
            std::fputs("orvik-dis: not a list of hex bytes\n", stderr);
            return 1;
        }
    } else if (mode == "--bytecode") {
        const std::string_view path = argv[2];
        if (path == "-") {
            bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else {
            std::ifstream in(std::string(path), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "orvik-dis: cannot read %s\n", argv[2]);
                return 1;
            }
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
    } else {
        return usage();
    }
    std::fputs(orvik::disassemble_instructions(bytes).c_str(), stdout);
    return 0;
}
