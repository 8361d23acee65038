// A file lookup over in-memory texts, standing where the source database will: files are added
// with their path and text (and, for a notebook, the row index of its code cells).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "yarl_diagnostics/file_lookup.h"

namespace yarl::diagnostics::testing {

class FakeFiles final : public FileLookup {
  public:
    FileHandle add(std::string path, std::string text,
                   std::optional<std::vector<CellRowStart>> row_index = std::nullopt) {
        Entry& entry = entries_.emplace_back();
        entry.path = std::move(path);
        entry.text = std::move(text);
        entry.index = source_file::LineIndex::build(entry.text);
        entry.row_index = std::move(row_index);
        return FileHandle{static_cast<uint32_t>(entries_.size() - 1), 1};
    }

    void set_working_directory(std::string directory) { cwd_ = std::move(directory); }

    std::string_view file_path(FileHandle file) const override { return at(file).path; }
    SourceView file_source(FileHandle file) const override {
        const Entry& entry = at(file);
        return SourceView{entry.text, entry.index};
    }
    std::optional<std::span<const CellRowStart>> notebook_row_index(
        FileHandle file) const override {
        const Entry& entry = at(file);
        if (!entry.row_index) return std::nullopt;
        return std::span<const CellRowStart>(*entry.row_index);
    }
    std::string_view working_directory() const override { return cwd_; }

  private:
    struct Entry {
        std::string path;
        std::string text;
        source_file::LineIndex index;
        std::optional<std::vector<CellRowStart>> row_index;
    };
    const Entry& at(FileHandle file) const { return entries_.at(file.index); }

    std::deque<Entry> entries_;
    std::string cwd_ = "/";
};

}  // namespace yarl::diagnostics::testing
