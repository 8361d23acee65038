#include "orvik/expressions/tree.h"

namespace orvik {

CodeRange MatchPattern::position() const {
    return visit([](const auto& p) -> CodeRange {
        using P = std::remove_cvref_t<decltype(p)>;
        if constexpr (std::is_same_v<P, pattern::Value> || std::is_same_v<P, pattern::Singleton>) {
            return p.value.position();
        } else {
            return p.position;
        }
    });
}

}  // namespace orvik
