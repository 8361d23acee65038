#include "zu_module_resolver/path/module_candidate.h"

#include "orvik_platform/panic.h"
#include "yarl_db/db.h"
#include "yarl_db/files/files.h"
#include "yarl_db/log.h"
#include "yarl_db/source/source_text.h"

namespace zu::resolver {

namespace detail_module_candidate {

constexpr std::string_view kLogTarget = "zu_module_resolver::resolve";

std::optional<std::string_view> extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_stdlib_stubs(SearchPathKind kind) {
    return kind == SearchPathKind::StandardLibraryCustom || kind == SearchPathKind::StandardLibraryVendored;
}

// The extension rules every pushed component keeps; a module name component never has one.
void check_push_extension(const ModulePath& path, std::string_view component) {
    const std::optional<std::string_view> ext = extension_of(component);
    if (!ext) return;
    const size_t slash = path.relative_path.rfind('/');
    const std::string_view last = std::string_view(path.relative_path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (extension_of(last))
        orvik::platform::panic("Cannot push part " + std::string(component) + " to " + path.relative_path +
                               ", which already has an extension");
    if (is_stdlib_stubs(path.search_path.kind())) {
        if (*ext != "pyi") orvik::platform::panic("Extension must be `pyi`; got `" + std::string(*ext) + "`");
    } else if (*ext != "py" && *ext != "pyi") {
        orvik::platform::panic("Extension must be `py` or `pyi`; got `" + std::string(*ext) + "`");
    }
}

bool stdlib_unavailable(const ResolverContext& ctx, const std::string& child) {
    return ctx.search_paths().typeshed_versions().availability(child, ctx.python_version()) == StdlibAvailability::Unavailable;
}

}  // namespace detail_module_candidate

std::optional<ModulePath> ModulePath::from_file(const SearchPath& search_path, const yarl::db::FilePath& file) {
    const SearchPathKind kind = search_path.kind();
    if (const std::optional<std::string_view> ext = file.extension()) {
        if (is_standard_library_kind(kind) ? *ext != "pyi" : (*ext != "py" && *ext != "pyi")) return std::nullopt;
    }
    if (file.is_vendored()) {
        if (kind != SearchPathKind::StandardLibraryVendored) return std::nullopt;
        const std::string& root = search_path.vendored_path()->as_str();
        const std::string& text = file.path();
        if (text == root) return ModulePath{search_path, ""};
        if (!text.starts_with(root) || text.size() <= root.size() || text[root.size()] != '/') return std::nullopt;
        return ModulePath{search_path, text.substr(root.size() + 1)};
    }
    if (!file.is_system() || kind == SearchPathKind::StandardLibraryVendored) return std::nullopt;
    std::optional<std::string> rest = yarl::db::SystemPath(file.path()).strip_prefix(*search_path.system_path());
    if (!rest) return std::nullopt;
    return ModulePath{search_path, std::move(*rest)};
}

std::string ModulePath::child(std::string_view name) const {
    if (relative_path.empty()) return std::string(name);
    std::string out;
    out.reserve(relative_path.size() + 1 + name.size());
    out += relative_path;
    out += '/';
    out += name;
    return out;
}

yarl::db::SystemPath ModulePath::system_path() const {
    if (relative_path.empty()) return *search_path.system_path();
    return search_path.system_path()->join(relative_path);
}

yarl::db::VendoredPath ModulePath::vendored_path() const {
    const std::string& root = search_path.vendored_path()->as_str();
    if (relative_path.empty()) return yarl::db::VendoredPath(root);
    return yarl::db::VendoredPath(root + "/" + relative_path);
}

const DirectoryListing* list_directory(yarl::query::Database& database, const yarl::db::SystemPath& path) {
    yarl::db::Db& db = yarl::db::source_db(database);
    const File file = db.files().file_for_path(db, path);
    if (file.status(db) != yarl::db::FileStatus::IsADirectory) return nullptr;
    const yarl::db::DirectoryListingResult& listing = yarl::db::directory_listing(db, file);
    return listing ? &*listing : nullptr;
}

std::optional<PyTypedMarker> read_py_typed(yarl::query::Database& database, const ModulePath& package_directory) {
    if (package_directory.is_vendored()) return std::nullopt;
    yarl::db::Db& db = yarl::db::source_db(database);
    const yarl::db::SystemPath directory = package_directory.system_path();
    const DirectoryListing* listing = list_directory(db, directory);
    if (!listing || !listing->is_file(db, directory, "py.typed")) return std::nullopt;
    const auto marker = yarl::db::existing_system_file(db, directory.join("py.typed"));
    if (!marker) return std::nullopt;
    const yarl::db::SourceTextRef& text = yarl::db::source_text(db, *marker);
    if (text->read_error()) return std::nullopt;
    std::string lower(text->as_str());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower.find("partial") != std::string::npos ? PyTypedMarker::Partial : PyTypedMarker::NotPartial;
}

bool is_namespace_like(const ResolverContext&, const ModuleCandidate& candidate) {
    // Least form: a regular package whose `__init__` file extends its `__path__` (the `pkgutil`
    // and `pkg_resources` idioms) is not yet recognised as a namespace portion.
    return candidate.kind() == CandidateKind::NamespaceDirectory;
}

ModuleCandidate ModuleCandidate::root(const ResolverContext& ctx, const SearchPath& path, bool ordinary) {
    ModulePath root{path, std::string()};
    const DirectoryListing* listing = root.is_vendored() ? nullptr : list_directory(ctx.db, *path.system_path());
    return ModuleCandidate(std::move(root), listing, 1, ordinary);
}

std::string ModuleCandidate::display(yarl::query::Database& db) const {
    if (kind_ != CandidateKind::NamespaceDirectory) return file_->path(db).display();
    if (path_.is_vendored()) return std::string();
    return path_.system_path().as_str();
}

bool ModuleCandidate::child_is_directory(const ResolverContext& ctx, std::string_view component, const std::string& child) const {
    switch (path_.search_path.kind()) {
        case SearchPathKind::StandardLibraryVendored: {
            if (detail_module_candidate::stdlib_unavailable(ctx, child)) return false;
            const auto metadata = yarl::db::source_db(ctx.db).stub_archive().metadata(
                yarl::db::VendoredPath(path_.search_path.vendored_path()->as_str() + "/" + child));
            return metadata && metadata->file_type == yarl::db::FileType::Directory;
        }
        case SearchPathKind::StandardLibraryCustom:
            if (detail_module_candidate::stdlib_unavailable(ctx, child)) return false;
            [[fallthrough]];
        default:
            // The child's entry in this directory's listing, which the push has already checked.
            return listing_->is_directory(yarl::db::source_db(ctx.db), path_.system_path(), component);
    }
}

bool ModuleCandidate::push(const ResolverContext& ctx, std::string_view component, bool stubs_only) {
    if (kind_ == CandidateKind::ModuleFile) {
        YARL_LOG(Trace, detail_module_candidate::kLogTarget, "Non-package module {} cannot have a child", display(ctx.db));
        return false;
    }
    const bool vendored = path_.is_vendored();
    // The cheap test first: no entry of this directory starts with the component.
    if (!vendored && (!listing_ || !listing_->has_entry_with_prefix(component))) return false;
    detail_module_candidate::check_push_extension(path_, component);
    std::string child = path_.child(component);

    std::optional<ModuleCandidate> directory;
    if (child_is_directory(ctx, component, child)) {
        uint8_t listed = listed_;
        if (listed_ != 2 && !vendored)
            listed = listing_->entry_type(component) == yarl::db::FileType::Directory ? listed_ : uint8_t(0);
        ModulePath child_path{path_.search_path, child};
        const DirectoryListing* child_listing = vendored ? nullptr : list_directory(ctx.db, child_path.system_path());
        directory.emplace(ModuleCandidate(std::move(child_path), child_listing, listed, ordinary_));
        directory->partial_ = partial_;
        if (std::optional<File> init = directory->module_file(ctx, "__init__", stubs_only)) {
            directory->kind_ = CandidateKind::RegularPackage;
            directory->file_ = init;
            if (std::optional<PyTypedMarker> marker = read_py_typed(ctx.db, directory->path_)) directory->partial_ = uint8_t(*marker);
            *this = std::move(*directory);
            return true;
        }
    }
    if (std::optional<File> module = module_file(ctx, component, stubs_only)) {
        kind_ = CandidateKind::ModuleFile;
        file_ = module;
        path_.relative_path = std::move(child);
        return true;
    }
    if (directory && !stubs_only && !path_.search_path.is_standard_library()) {
        directory->kind_ = CandidateKind::NamespaceDirectory;
        if (std::optional<PyTypedMarker> marker = read_py_typed(ctx.db, directory->path_)) directory->partial_ = uint8_t(*marker);
        *this = std::move(*directory);
        return true;
    }
    return false;
}

std::optional<File> ModuleCandidate::module_file(const ResolverContext& ctx, std::string_view name, bool stubs_only) const {
    std::string file_name(name);
    if (ctx.typing()) {
        file_name += ".pyi";
        std::optional<File> stub = file_in(ctx, file_name);
        if (stub || stubs_only) return stub;
        file_name.resize(name.size());
    } else if (stubs_only) {
        return std::nullopt;
    }
    file_name += ".py";
    return file_in(ctx, file_name);
}

std::optional<File> ModuleCandidate::file_in(const ResolverContext& ctx, std::string_view file_name) const {
    if (file_name.empty() || file_name.find('/') != std::string_view::npos) return std::nullopt;
    const SearchPathKind kind = path_.search_path.kind();
    if (detail_module_candidate::is_stdlib_stubs(kind) && file_name.ends_with(".py")) return std::nullopt;
    yarl::db::Db& db = yarl::db::source_db(ctx.db);
    if (kind != SearchPathKind::StandardLibraryVendored) {
        if (!listing_) return std::nullopt;
        const std::optional<yarl::db::FileType> type = listing_->entry_type(file_name);
        if (type != yarl::db::FileType::File && type != yarl::db::FileType::Symlink) return std::nullopt;
    }
    const std::string child = path_.child(file_name);
    if (detail_module_candidate::is_stdlib_stubs(kind) && detail_module_candidate::stdlib_unavailable(ctx, child)) return std::nullopt;
    std::expected<File, yarl::db::FileError> file =
        kind == SearchPathKind::StandardLibraryVendored
            ? yarl::db::existing_archive_file(db, yarl::db::VendoredPath(path_.search_path.vendored_path()->as_str() + "/" + child))
            : yarl::db::existing_system_file(db, path_.search_path.system_path()->join(child));
    if (!file) return std::nullopt;
    return *file;
}

}  // namespace zu::resolver
