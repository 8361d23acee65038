#include "orvik/snapshot/upgrade.h"

#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/dataclasses/dataclasses.h"
#include "orvik/runtime/name_map.h"
#include "orvik/source/source_entry.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/unicode_type.h"
#include "orvik_platform/panic.h"
#include "yarl_python_parser/lexer.h"

namespace orvik::snapshot {
namespace {

constexpr uint16_t kFirstWithDataclassMethods = 14;
constexpr uint16_t kFirstWithWholeTextRanges = 15;

// The dict a class namespace holds under `name`, or its `DataclassParams`, when it is one.
const HeapEntry* namespace_entry(Heap& heap, const Interns& interns, const Class& cls, std::string_view name,
                                 HeapKind kind) {
    std::optional<Value> v = dict_get_str(cls.namespace_, name, heap, interns);
    if (!v || !v->is_ref() || v->entry()->kind() != kind) return nullptr;
    return v->entry();
}

void install_dataclass_methods(Heap& heap, Interns& interns) {
    std::vector<HeapId> classes;
    const auto& slots = heap.entries();
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant() || e.kind() != HeapKind::Class) continue;
        heap.inc_ref(HeapId(static_cast<uint32_t>(i)));
        classes.push_back(HeapId(static_cast<uint32_t>(i)));
    }
    const Code no_code;
    NameMap no_names;
    VM vm({}, no_code, no_names, interns, heap);
    for (HeapId id : classes) {
        HeapEntry& entry = heap.read_ptr(id);
        if (entry.kind() != HeapKind::Class) platform::panic("internal error: entered unreachable code: filtered to classes");
        const Class& cls = entry.data<Class>();
        const HeapEntry* params = namespace_entry(heap, interns, cls, "__dataclass_params__", HeapKind::DataclassParams);
        if (!params) continue;
        const HeapEntry* fields = namespace_entry(heap, interns, cls, "__dataclass_fields__", HeapKind::Dict);
        if (!fields) continue;
        std::vector<StringId> names;
        std::vector<Value> field_objects;
        bool sound = true;
        for (const DictEntry& f : fields->data<Dict>().table.entries) {
            if (f.removed()) continue;
            if (f.key.kind() != ValueKind::InternString || !f.value.is_ref() ||
                f.value.entry()->kind() != HeapKind::DataclassField) {
                sound = false;
                break;
            }
            names.push_back(f.key.string_id());
            field_objects.push_back(f.value);
        }
        if (!sound) continue;
        const uint32_t flags = params->data<DataclassParams>().flags;
        const DataclassOptions options{(flags & DataclassParams::kEq) != 0, (flags & DataclassParams::kFrozen) != 0};
        Value cls_value = heap.new_ref(id);
        auto done = finalize_dataclass(vm, cls_value, names, field_objects, options);
        heap.release(cls_value);
        if (!done) platform::panic("an upgrade's writes skip the memory preflight, so cannot fail");
    }
    for (HeapId id : classes) heap.dec_ref(id);
}

struct Shift {
    uint32_t by = 0;
    uint32_t full_length = 0;
};

uint32_t shifted(uint32_t offset, uint32_t by) {
    return offset > std::numeric_limits<uint32_t>::max() - by ? std::numeric_limits<uint32_t>::max() : offset + by;
}

void shift_range(CodeRange& range, uint32_t by) {
    range.start_byte = shifted(range.start_byte, by);
    range.end_byte = shifted(range.end_byte, by);
}

void shift_source_ranges(Interns& interns) {
    std::unordered_map<uint32_t, Shift> shifts;
    for (uint64_t k = 0; k < interns.eval_source_count(); ++k) {
        if (k > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) platform::panic("source ID overflow");
        const std::string_view text = interns.eval_source(k);
        const size_t lead = text.size() - lstrip_whitespace(text).size();
        if (lead == 0 || text.size() > std::numeric_limits<uint32_t>::max()) continue;
        yarl::parser::Lexer lexer(text, yarl::parser::Mode::Module);
        lexer.lex_next_token();
        if (!lexer.errors().empty()) continue;
        shifts.emplace(kEvalSourceBase + static_cast<uint32_t>(k), Shift{static_cast<uint32_t>(lead), static_cast<uint32_t>(text.size())});
    }
    if (shifts.empty()) return;
    auto shift_of = [&](uint32_t file) -> const Shift* {
        auto it = shifts.find(file);
        return it == shifts.end() ? nullptr : &it->second;
    };
    for (uint64_t f = 0; f < interns.function_count(); ++f) {
        const std::shared_ptr<FunctionRecord>& record = interns.function_ptr(FunctionId(static_cast<uint32_t>(f)));
        if (!record) platform::panic("committed entries are live");
        if (const Shift* s = shift_of(record->range.filename);
            s && !(record->range.start_byte == 0 && record->range.end_byte == s->full_length))
            shift_range(record->range, s->by);
        if (!record->code) continue;
        bool touched = false;
        for (const LocationEntry& l : record->code->locations)
            touched = touched || shift_of(l.range.filename) || (l.focus && shift_of(l.focus->filename));
        if (!touched) continue;
        auto code = std::make_shared<Code>(*record->code);
        for (LocationEntry& l : code->locations) {
            if (const Shift* s = shift_of(l.range.filename)) shift_range(l.range, s->by);
            if (l.focus)
                if (const Shift* s = shift_of(l.focus->filename)) shift_range(*l.focus, s->by);
        }
        record->code = std::move(code);
    }
}

}  // namespace

void upgrade_legacy_snapshot(uint16_t version, Heap& heap, Interns& interns) {
    if (version < kFirstWithDataclassMethods) install_dataclass_methods(heap, interns);
    if (version < kFirstWithWholeTextRanges) shift_source_ranges(interns);
}

}  // namespace orvik::snapshot
