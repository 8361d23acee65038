#include "orvik/modules/tomllib/key_flags.h"

namespace orvik {

bool toml_key_has_flag(const TomlKeyFlags& tree, std::span<const std::string> path, uint32_t flags) {
    if (path.empty()) return false;
    const TomlKeyFlags* level = &tree;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        auto it = level->find(path[i]);
        if (it == level->end()) return false;
        if (it->second.recursive_flags & flags) return true;
        level = &it->second.nested;
    }
    auto last = level->find(path.back());
    if (last == level->end()) return false;
    return ((last->second.flags | last->second.recursive_flags) & flags) != 0;
}

}  // namespace orvik
