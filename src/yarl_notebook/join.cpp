#include "yarl_notebook/join.h"

#include <cstring>
#include <limits>

#include "orvik_platform/panic.h"

namespace yarl::notebook {

JoinedSource join_cells(std::span<const Cell> cells, std::span<const uint32_t> code_cells) {
    JoinedSource out;
    out.cell_offsets.reserve(code_cells.size() + 1);
    out.cell_offsets.push_back(0);
    if (code_cells.empty()) {
        out.text = "\n";
        return out;
    }
    for (uint32_t position : code_cells) {
        const SourceValue& source = cells[position].source;
        if (source.kind == SourceValue::Kind::Text) {
            out.text += source.text;
        } else {
            for (const std::string& line : source.lines) out.text += line;
        }
        out.text += '\n';
        // A notebook's text is read whole into memory and is itself below 4 GiB; its joined
        // cells are shorter than its JSON.
        ORVIK_ASSERT_MSG(out.text.size() <= std::numeric_limits<uint32_t>::max(), "the joined cells fit 32-bit offsets");
        const auto offset = static_cast<uint32_t>(out.text.size());
        ORVIK_ASSERT_MSG(offset >= out.cell_offsets.back(), "Offsets must be pushed in sorted order");
        out.cell_offsets.push_back(offset);
    }
    return out;
}

uint64_t count_rows(std::string_view piece) {
    if (piece.empty()) return 0;
    uint64_t rows = 0;
    const char* at = piece.data();
    const char* const end = at + piece.size();
    // The next line feed and the next carriage return, each found with memchr and searched
    // again only once passed.
    const char* lf = static_cast<const char*>(std::memchr(at, '\n', piece.size()));
    const char* cr = static_cast<const char*>(std::memchr(at, '\r', piece.size()));
    for (;;) {
        const char* next = lf && (!cr || lf < cr) ? lf : cr;
        if (!next) break;
        ++rows;
        at = next + 1;
        if (*next == '\r' && at < end && *at == '\n') ++at;
        if (lf && lf < at) lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (cr && cr < at) cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(end - at)));
    }
    if (at < end) ++rows;
    return rows;
}

std::vector<CellRowStart> build_cell_row_index(std::string_view joined, std::span<const uint32_t> cell_offsets,
                                               std::span<const uint32_t> code_cells) {
    const size_t n = cell_offsets.empty() ? 0 : std::min(code_cells.size(), cell_offsets.size() - 1);
    std::vector<CellRowStart> index;
    index.reserve(n);
    uint64_t row = 1;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t start = cell_offsets[k], end = cell_offsets[k + 1];
        ORVIK_ASSERT_MSG(start <= end, "assertion failed: start.raw <= end.raw");
        index.push_back(CellRowStart{row, uint64_t(code_cells[k]) + 1});
        const uint64_t rows = count_rows(joined.substr(start, end - start));
        row = rows > std::numeric_limits<uint64_t>::max() - row ? std::numeric_limits<uint64_t>::max() : row + rows;
    }
    return index;
}

}  // namespace yarl::notebook
