#include "zu_python_core/static_dunder_all/static_dunder_all.h"

namespace zu::core {

StaticDunderAllQuery::Value StaticDunderAllQuery::execute(yarl::query::Database&, ProgramFile) {
    // Least form: no `__all__` is read statically yet, so every module's exports are collected
    // from its bindings.
    return std::nullopt;
}

}  // namespace zu::core
