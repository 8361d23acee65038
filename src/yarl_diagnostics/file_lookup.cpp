#include "yarl_diagnostics/file_lookup.h"

#include <algorithm>

namespace yarl::diagnostics {

std::string_view span_path(const SpanFile& file, const FileLookup& files) {
    if (const auto* handle = std::get_if<FileHandle>(&file)) return files.file_path(*handle);
    return std::get<SourceFileRef>(file)->name();
}

SourceView span_source(const SpanFile& file, const FileLookup& files) {
    if (const auto* handle = std::get_if<FileHandle>(&file)) return files.file_source(*handle);
    return std::get<SourceFileRef>(file)->view();
}

std::optional<std::span<const CellRowStart>> span_row_index(const SpanFile& file,
                                                            const FileLookup& files) {
    // A standalone source file is never a notebook; only database files are asked.
    if (const auto* handle = std::get_if<FileHandle>(&file)) {
        return files.notebook_row_index(*handle);
    }
    return std::nullopt;
}

const CellRowStart* cell_entry(std::span<const CellRowStart> index, uint64_t row) {
    auto it = std::upper_bound(index.begin(), index.end(), row,
                               [](uint64_t r, const CellRowStart& e) { return r < e.first_row; });
    if (it == index.begin()) return nullptr;
    return &*(it - 1);
}

CellRow cell_row(std::span<const CellRowStart> index, uint64_t row) {
    const CellRowStart* entry = cell_entry(index, row);
    if (entry == nullptr) return CellRow{};
    return CellRow{entry->cell, row - entry->first_row + 1};
}

}  // namespace yarl::diagnostics
