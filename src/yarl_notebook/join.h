// The Python text of a notebook: the selected code cells' sources one after the other, each
// followed by a line feed (the separator), with the offset at which each cell begins and, last,
// the text's end; and the row index that maps a row of that text back to its cell.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_notebook/cell.h"

namespace yarl::notebook {

struct JoinedSource {
    std::string text;
    std::vector<uint32_t> cell_offsets;  // one more than there are cells; [0] with none
};

// With no cell the text is a single line feed and the offsets [0].
JoinedSource join_cells(std::span<const Cell> cells, std::span<const uint32_t> code_cells);

// One selected code cell in the row index: the one-based row of the joined text on which the
// cell begins, and the cell's one-based position among all of the notebook's cells.
struct CellRowStart {
    uint64_t first_row = 1;
    uint64_t cell = 1;
    bool operator==(const CellRowStart&) const = default;
};

std::vector<CellRowStart> build_cell_row_index(std::string_view joined, std::span<const uint32_t> cell_offsets,
                                               std::span<const uint32_t> code_cells);

// The rows of a piece of text: each line terminator ("\r\n", "\r" or "\n") ends one, a
// non-empty rest after the last one is one more; an empty piece has none.
uint64_t count_rows(std::string_view piece);

}  // namespace yarl::notebook
