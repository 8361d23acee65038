#include "yarl_db/source/source_text.h"

#include "yarl_db/log.h"
#include "yarl_db/memory_usage.h"

namespace yarl::db {

std::string SourceTextError::display() const {
    return (kind == Kind::FailedToReadNotebook ? "Failed to read notebook: " : "Failed to read file: ") + message;
}

bool SourceText::operator==(const SourceText& other) const {
    if ((notebook_ != nullptr) != (other.notebook_ != nullptr) || read_error_ != other.read_error_) return false;
    return notebook_ ? *notebook_ == *other.notebook_ : text_ == other.text_;
}

size_t SourceText::heap_size() const {
    return sizeof(SourceText) + text_.capacity() + (read_error_ ? read_error_->message.capacity() : 0) +
           (notebook_ ? sizeof(notebook::NotebookDocument) + notebook_->heap_size() : 0);
}

bool is_notebook(const System& system, const FilePath& path) {
    switch (path.kind()) {
        case FilePath::Kind::System:
            if (std::optional<PySourceType> type = system.source_type(SystemPath(path.path())))
                return *type == PySourceType::Ipynb;
            return path.extension() == "ipynb";
        case FilePath::Kind::SystemVirtual:
            return system.virtual_path_source_type(SystemVirtualPath(path.path())) == PySourceType::Ipynb;
        case FilePath::Kind::Vendored: return false;
    }
    return false;
}

bool source_text_eq(const SourceTextRef& a, const SourceTextRef& b) { return a == b || *a == *b; }

SourceTextQuery::Value SourceTextQuery::execute(Database& database, File file) {
    Db& db = source_db(database);
    const FilePath& path = file.path(db);
    if (const SourceTextOverride& text_override = file.source_text_override(db)) return *text_override;
    if (is_notebook(db.system(), path)) {
        // An archive path is never a notebook; were it one, its read would be refused.
        const IoError refused(IoErrorKind::InvalidInput, "Reading a notebook from the vendored file system is not supported.");
        std::expected<notebook::NotebookDocument, notebook::NotebookReadError> document =
            std::unexpected(notebook::NotebookReadError::io(refused.display(), io_error_debug(refused)));
        if (path.kind() == FilePath::Kind::System) {
            file.revision(db);
            document = db.system().read_to_notebook(SystemPath(path.path()));
        } else if (path.kind() == FilePath::Kind::SystemVirtual) {
            file.revision(db);
            document = db.system().read_virtual_path_to_notebook(SystemVirtualPath(path.path()));
        }
        if (!document) {
            const std::string message = document.error().display();
            YARL_LOG(Debug, "yarl_db::source", "Failed to read notebook '{}': {}", path.display(), message);
            return std::make_shared<const SourceText>(notebook::NotebookDocument::new_blank(),
                                                      SourceTextError{SourceTextError::Kind::FailedToReadNotebook, message});
        }
        return std::make_shared<const SourceText>(std::move(*document));
    }
    std::expected<std::string, IoError> read = std::unexpected(IoError(IoErrorKind::Other));
    switch (path.kind()) {
        case FilePath::Kind::System:
            file.revision(db);
            read = db.system().read_to_string(SystemPath(path.path()));
            break;
        case FilePath::Kind::SystemVirtual:
            file.revision(db);
            read = db.system().read_virtual_path_to_string(SystemVirtualPath(path.path()));
            break;
        case FilePath::Kind::Vendored:
            read = db.stub_archive().read_to_string(VendoredPath(path.path()));
            break;
    }
    if (!read) {
        const std::string message = read.error().display();
        YARL_LOG(Debug, "yarl_db::source", "Failed to read file '{}': {}", path.display(), message);
        return std::make_shared<const SourceText>(std::string(), SourceTextError{SourceTextError::Kind::FailedToReadFile, message});
    }
    return std::make_shared<const SourceText>(std::move(*read));
}

size_t SourceTextQuery::heap_size(const Value& v) { return shared_heap_size(v.get(), [&] { return v->heap_size(); }); }

LineIndexQuery::Value LineIndexQuery::execute(Database& db, File file) {
    const SourceTextRef& text = source_text(db, file);
    return LineIndex::build(text->as_str());
}

size_t LineIndexQuery::heap_size(const Value& v) { return shared_heap_size(v.record(), [&] { return v.heap_size(); }); }

}  // namespace yarl::db
