#include "orvik/modules/annotations/annotation_walks.h"

#include "orvik/heap/heap_data.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

bool is_class_var_marker(const Value& v) {
    return v.is(ValueKind::Marker) && v.marker_id() == sid(StaticStrings::ClassVar);
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

}  // namespace

bool names_class_var(std::string_view text) {
    while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
    if (const size_t bracket = text.find('['); bracket != std::string_view::npos) text = text.substr(0, bracket);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\f' || text.back() == '\v'))
        text.remove_suffix(1);
    if (const size_t dot = text.rfind('.'); dot != std::string_view::npos) text = text.substr(dot + 1);
    return text == "ClassVar";
}

bool is_class_var_annotation(const Value& annotation, Heap& heap, const Interns& interns) {
    if (is_class_var_marker(annotation)) return true;
    if (std::optional<std::string_view> text = str_value_text(annotation, heap, interns)) return names_class_var(*text);
    if (!annotation.is_ref()) return false;
    HeapView view = heap.view(annotation);
    if (view.kind() == HeapKind::GenericAlias) return is_class_var_marker(view.data<GenericAlias>().origin);
    if (view.kind() == HeapKind::ForwardRef) return names_class_var(view.data<ForwardRef>().arg.view());
    return false;
}

std::optional<StringId> DataclassFieldWalk::next(Heap& heap, const Interns& interns) {
    const std::vector<DictEntry>& entries = annotations_->entries;
    while (left_ > 0 && position_ < entries.size()) {
        const DictEntry& e = entries[position_++];
        if (e.removed()) continue;
        --left_;
        if (!e.key.is(ValueKind::InternString)) continue;
        if (is_class_var_annotation(e.value, heap, interns)) continue;
        return e.key.string_id();
    }
    return std::nullopt;
}

}  // namespace orvik
