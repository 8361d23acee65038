// The key under which a place is found: a bare name (no segments) or a member path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/member/member_expr.h"
#include "zu_python_core/symbol/compact_name.h"

namespace zu::core {

struct PlaceExpr {
    std::vector<uint32_t> segments;
    CompactName text;

    bool is_name() const { return segments.empty(); }
    MemberExprRef as_member_ref() const { return MemberExprRef{text.as_str(), MemberSegmentsRef{segments.data(), segments.size()}}; }

    // The place an expression stands for: a name, or a chain of attributes and literal-key
    // subscripts rooted at a name (`x`, `x.y`, `x[0]`, `(x := v).y`); none otherwise.
    static std::optional<PlaceExpr> try_from_expr(yarl::ast::Expr expr);
    // The base place with one more subscript segment for a dictionary key expression, or
    // none when the key makes no segment.
    std::optional<PlaceExpr> with_subscript_segment(yarl::ast::Expr key) const;
    // The base place with an integer subscript segment (a list or tuple position).
    PlaceExpr with_int_subscript(int64_t position) const;

    // The packed or boxed member path, or none for a name.
    std::optional<MemberExpr> to_member() const { return MemberExpr::from_segments(segments, text); }

    bool operator==(const PlaceExpr& other) const {
        return text == other.text && as_member_ref().segments == other.as_member_ref().segments;
    }
};

// The source-like form: the name, or `a.b[0]["k"]`.
void write_place_display(std::string& out, const PlaceExpr& place);
std::string place_display(const PlaceExpr& place);

}  // namespace zu::core
