// Pieces every format shares.
#include "yarl_diagnostics/paths.h"
#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics {

bool shows_secondary_code(const Diagnostic& diagnostic, const DisplayConfig& config) {
    return diagnostic.secondary_code() && !(config.preview && !config.keep_secondary_code);
}

std::string_view display_code(const Diagnostic& diagnostic, const DisplayConfig& config) {
    if (shows_secondary_code(diagnostic, config)) return *diagnostic.secondary_code();
    return diagnostic.id().as_str();
}

std::string_view relative_to_cwd(std::string_view path, const FileLookup& files) {
    return strip_path_prefix(path, files.working_directory()).value_or(path);
}

bool use_hyperlinks(const Renderer& renderer) {
    if (!renderer.config.color) return false;
    switch (renderer.config.hyperlinks) {
        case HyperlinkMode::Always: return true;
        case HyperlinkMode::Never: return false;
        case HyperlinkMode::Auto: break;
    }
    return terminal_supports_links(renderer.environment);
}

bool cancelled(const DisplayConfig& config) {
    return config.cancel_flag && config.cancel_flag->load(std::memory_order_relaxed);
}

}  // namespace yarl::diagnostics
