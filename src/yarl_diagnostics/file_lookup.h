// How the output formats reach the files that diagnostics point into. The source database
// implements `FileLookup`; the formats never touch the database otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/source.h"

namespace yarl::diagnostics {

// One code cell of a notebook in its row index: the row of the joined source on which the cell
// begins and the cell's one-based position in the notebook (cells that are not code count too).
struct CellRowStart {
    uint64_t first_row = 1;
    uint64_t cell = 1;
};

class FileLookup {
  public:
    // The file's path text, as the database records it (absolute).
    virtual std::string_view file_path(FileHandle file) const = 0;
    // The file's text and line starts (for a notebook the joined source of its code cells). The
    // view stays valid while the lookup and its database are unchanged.
    virtual SourceView file_source(FileHandle file) const = 0;
    // The row index of a notebook; none for a text file.
    virtual std::optional<std::span<const CellRowStart>> notebook_row_index(
        FileHandle file) const = 0;
    // The directory that shown paths are made relative to.
    virtual std::string_view working_directory() const = 0;

    bool is_notebook_file(FileHandle file) const { return notebook_row_index(file).has_value(); }

  protected:
    ~FileLookup() = default;
};

// A span file's path: the database path, or the standalone file's name.
std::string_view span_path(const SpanFile& file, const FileLookup& files);
// A span file's text and line starts.
SourceView span_source(const SpanFile& file, const FileLookup& files);
// A span file's notebook row index: none for a text file and for a standalone source file.
std::optional<std::span<const CellRowStart>> span_row_index(const SpanFile& file,
                                                            const FileLookup& files);

// The notebook cell of a row of the joined source and the row within that cell: the last entry
// whose first row is at most `row` decides; with none (or an empty index) both are 1.
struct CellRow {
    uint64_t cell = 1;
    uint64_t row = 1;
};
CellRow cell_row(std::span<const CellRowStart> index, uint64_t row);
// The entry that covers `row`, or null when none does.
const CellRowStart* cell_entry(std::span<const CellRowStart> index, uint64_t row);

}  // namespace yarl::diagnostics
