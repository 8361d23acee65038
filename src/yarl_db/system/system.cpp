#include "yarl_db/system/system.h"

namespace yarl::db {

std::string_view file_type_name(FileType type) {
    switch (type) {
        case FileType::File: return "File";
        case FileType::Directory: return "Directory";
        case FileType::Symlink: return "Symlink";
    }
    return "?";
}

void debug(ast::DebugWriter& w, const CommandEnv& env) {
    w.begin_struct("CommandEnv");
    w.field("clear");
    w.boolean(env.clear);
    w.field("vars");
    w.raw("{");
    bool first = true;
    for (const auto& [name, value] : env.vars) {
        if (!first) w.raw(", ");
        first = false;
        w.quoted(name);
        w.raw(": ");
        if (value) {
            w.raw("Some(");
            w.quoted(*value);
            w.raw(")");
        } else {
            w.raw("None");
        }
    }
    w.raw("}");
    w.end_struct();
}

WalkDirectoryBuilder::WalkDirectoryBuilder(SystemPath path, std::unique_ptr<DirectoryWalker> walker)
    : walker_(std::move(walker)) {
    paths_.push_back(std::move(path));
}

void WalkDirectoryBuilder::run(WalkVisitorBuilder& builder) const { walker_->walk(configuration(), builder); }

void WalkDirectoryBuilder::run(std::function<WalkState(std::expected<WalkEntry, WalkError>)> visit) const {
    struct FunctionVisitor : WalkVisitor {
        std::function<WalkState(std::expected<WalkEntry, WalkError>)>* f;
        WalkState visit(std::expected<WalkEntry, WalkError> e) override { return (*f)(std::move(e)); }
    };
    struct OneBuilder : WalkVisitorBuilder {
        std::function<WalkState(std::expected<WalkEntry, WalkError>)>* f;
        std::unique_ptr<WalkVisitor> build() override {
            auto v = std::make_unique<FunctionVisitor>();
            v->f = f;
            return v;
        }
    };
    OneBuilder builder;
    builder.f = &visit;
    run(builder);
}

HiddenFilter WalkDirectoryBuilder::hidden_filter() const { return walker_->hidden_filter(configuration()); }

bool is_hidden_name(const SystemPath& path) {
    const std::optional<std::string_view> name = path.file_name();
    return name && !name->empty() && (*name)[0] == '.';
}

WalkState visit_walk_entry(WalkVisitor& visitor, WalkEntry entry, std::vector<WalkItem>& stack, bool skip_hidden) {
    // Excluding hidden entries excludes directories too: they are neither reported nor walked.
    // The paths the walk starts from (depth 0) are the caller's own and always reported.
    if (skip_hidden && entry.depth > 0 && is_hidden_name(entry.path)) return WalkState::Skip;
    if (entry.file_type == FileType::Directory) {
        SystemPath path = entry.path;
        const size_t depth = entry.depth;
        const WalkState state = visitor.visit(std::move(entry));
        if (state != WalkState::Continue) return state;
        stack.push_back(WalkItem{std::move(path), depth + 1});
        return WalkState::Continue;
    }
    return visitor.visit(std::move(entry));
}

namespace {

std::expected<notebook::NotebookDocument, notebook::NotebookReadError> notebook_of(
    std::expected<std::string, IoError> read) {
    if (!read) return std::unexpected(notebook::NotebookReadError::io(read.error().display(), io_error_debug(read.error())));
    return notebook::NotebookDocument::parse_text(*read);
}

}  // namespace

std::expected<notebook::NotebookDocument, notebook::NotebookReadError> System::read_to_notebook(
    const SystemPath& path) const {
    return notebook_of(read_to_string(path));
}

std::expected<notebook::NotebookDocument, notebook::NotebookReadError> System::read_virtual_path_to_notebook(
    const SystemVirtualPath& path) const {
    return notebook_of(read_virtual_path_to_string(path));
}

bool System::path_exists(const SystemPath& path) const { return metadata(path).has_value(); }

bool System::is_directory(const SystemPath& path) const {
    auto m = metadata(path);
    return m && m->file_type == FileType::Directory;
}

bool System::is_file(const SystemPath& path) const {
    auto m = metadata(path);
    return m && m->file_type == FileType::File;
}

std::expected<std::optional<SystemPath>, IoError> default_get_or_cache(WritableSystem& system, const SystemPath& path,
                                                                       const WritableSystem::Producer& produce) {
    std::optional<SystemPath> directory = system.cache_directory();
    if (!directory) return std::optional<SystemPath>();
    SystemPath cached = directory->join(path.as_str());
    if (auto m = system.metadata(cached); m && m->file_type == FileType::File) return std::optional<SystemPath>(cached);
    std::expected<std::string, IoError> text = produce();
    if (!text) return std::unexpected(text.error());
    const std::optional<SystemPath> parent = cached.parent();
    if (parent) {
        if (auto r = system.create_directory_all(*parent); !r) return std::unexpected(r.error());
    }
    if (auto r = system.create_new_file(cached); !r) return std::unexpected(r.error());
    if (auto r = system.write_file(cached, *text); !r) return std::unexpected(r.error());
    return std::optional<SystemPath>(cached);
}

}  // namespace yarl::db
