#include "zu_python_core/place/place_expr.h"

#include <fmt/format.h>

namespace zu::core {

std::optional<PlaceExpr> PlaceExpr::try_from_expr(yarl::ast::Expr expr) {
    if (const auto* name = expr.dyn<yarl::ast::ExprName>()) {
        return PlaceExpr{{}, CompactName(name->id.as_str())};
    }
    MemberExprBuilder builder;
    if (!collect_member_path(expr, builder)) return std::nullopt;
    return PlaceExpr{std::move(builder.segments), CompactName(builder.text)};
}

std::optional<PlaceExpr> PlaceExpr::with_subscript_segment(yarl::ast::Expr key) const {
    MemberExprBuilder base{segments, std::string(text.as_str())};
    auto out = with_subscript(base, key);
    if (!out) return std::nullopt;
    return PlaceExpr{std::move(out->segments), CompactName(out->text)};
}

PlaceExpr PlaceExpr::with_int_subscript(int64_t position) const {
    std::string joined(text.as_str());
    check_segment_offset(joined.size());
    std::vector<uint32_t> words = segments;
    words.push_back(segment_word(uint32_t(joined.size()), MemberSegmentKind::IntSubscript));
    joined += fmt::format("{}", position);
    return PlaceExpr{std::move(words), CompactName(joined)};
}

void write_place_display(std::string& out, const PlaceExpr& place) {
    if (place.is_name()) {
        out.append(place.text.as_str());
        return;
    }
    write_member_display(out, place.as_member_ref());
}

std::string place_display(const PlaceExpr& place) {
    std::string out;
    write_place_display(out, place);
    return out;
}

}  // namespace zu::core
