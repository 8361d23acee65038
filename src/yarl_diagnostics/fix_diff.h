// The diff the full format shows under a diagnostic with a fix: the fix applied to the lines
// around its edits (for a notebook, to each code cell an edit falls into), compared line by line,
// printed with line numbers, a sign column and control pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"
#include "yarl_diagnostics/style.h"

namespace yarl::diagnostics {

struct FixDiffStyles {
    Style line_number;    // numbers and the gutter bar
    Style emphasis;       // changed words
    Style plain;          // unchanged lines
    Style addition;       // added lines
    Style removal;        // removed lines
    Style addition_sign;  // the "+"
    Style removal_sign;   // the "-"

    // Bold bright blue, bold, plain, green, red, bold green, bold red; all plain without colour.
    static FixDiffStyles for_color(bool color);
};

// Appends the diff of `fix` in `source`. `notebook_index` is the row index of a notebook's code
// cells; two changes at most `merge_context_lines` + 2 unchanged lines apart show as one group.
// The diff ends with the line break of its last gutter line.
void append_fix_diff(std::string& out, const SourceView& source,
                     std::optional<std::span<const CellRowStart>> notebook_index, const Fix& fix,
                     const FixDiffStyles& styles, uint64_t merge_context_lines);

}  // namespace yarl::diagnostics
