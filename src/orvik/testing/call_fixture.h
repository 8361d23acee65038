// A machine for call tests: a heap whose first object is the shared empty tuple, a module frame
// to call from, compiled functions made from their parameter lists, and the text form of bound
// values that the CPython goldens use.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/runtime/run_state.h"
#include "orvik/types/dict.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik::testing {

class CallFixture : public ::testing::Test {
protected:
    CallFixture() {
        EXPECT_EQ(heap.allocate(Tuple{}), kEmptyTupleId);
        CodeBuilder module;
        EXPECT_TRUE(module.emit(Opcode::LoadConst, Operand::u16(module.add_const(Value::none()).value())));
        EXPECT_TRUE(module.emit(Opcode::ReturnValue));
        module_code = std::make_shared<const Code>(std::move(module).build());
        vm = std::make_unique<VM>(std::vector<Value>(4, Value::undefined()), *module_code, names, interns, heap);
    }

    ~CallFixture() override {
        vm.reset();
        for (const Value& v : held) heap.release(v);
        heap.release_entry(&heap.get_entry(kEmptyTupleId));
        EXPECT_EQ(heap.live_count(), 0u) << "objects leaked";
        EXPECT_TRUE(heap.audit().empty());
    }

    // A compiled function whose code returns None; `extra_locals` slots follow its parameters.
    FunctionId function(std::string_view name, ParamSignature signature, uint32_t extra_locals = 0,
                        bool is_async = false, std::vector<CellVarSlot> cells = {},
                        std::vector<uint16_t> free_slots = {}) {
        CodeBuilder b;
        EXPECT_TRUE(b.emit(Opcode::LoadConst, Operand::u16(b.add_const(Value::none()).value())));
        EXPECT_TRUE(b.emit(Opcode::ReturnValue));
        auto r = std::make_shared<FunctionRecord>();
        r->code = std::make_shared<const Code>(std::move(b).build());
        r->name = interns.intern(name);
        r->namespace_size = static_cast<uint32_t>(signature.slot_count() + extra_locals);
        r->is_async = is_async;
        r->set_params(std::move(signature));
        r->cell_var_slots = std::move(cells);
        r->free_var_slots = std::move(free_slots);
        return interns.add_function(std::move(r));
    }

    std::vector<StringId> ids(const std::vector<std::string>& texts) {
        std::vector<StringId> out;
        for (const std::string& t : texts) out.push_back(interns.intern(t));
        return out;
    }

    Value str(std::string_view text) { return Value::intern_string(interns.intern(text)); }

    // A dict object with str keys (or int keys where `text` is a number written "#n").
    Value dict(const std::vector<std::pair<Value, Value>>& entries) {
        Dict d;
        for (const auto& [k, v] : entries) {
            uint64_t hash = static_cast<uint64_t>(k.is_int() ? k.as_int() : 0);
            if (auto text = str_value_text(k, heap, interns)) hash = str_value_hash(k, *text, interns);
            d.table.append_new(k, v, hash);
            d.contains_refs |= k.is_ref() || v.is_ref();
        }
        return heap.allocate_value(std::move(d));
    }

    Value tuple(const std::vector<Value>& items) { return heap.allocate_value(Tuple(items)); }

    // The repr of the values the goldens hold: ints, tuples and str-keyed dicts of them.
    std::string repr(Value v) {
        if (v.is_int()) return std::to_string(v.as_int());
        if (v.is_none()) return "None";
        if (auto text = str_value_text(v, heap, interns)) return "'" + std::string(*text) + "'";
        if (v.is_ref()) {
            if (Tuple* t = v.entry()->data_if<Tuple>()) {
                std::string out = "(";
                for (size_t i = 0; i < t->size(); ++i) out += (i ? ", " : "") + repr(t->items()[i]);
                return out + (t->size() == 1 ? ",)" : ")");
            }
            if (Dict* d = v.entry()->data_if<Dict>()) {
                std::string out = "{";
                bool first = true;
                for (const DictEntry& e : d->table.entries) {
                    if (e.removed()) continue;
                    out += (first ? "" : ", ") + repr(e.key) + ": " + repr(e.value);
                    first = false;
                }
                return out + "}";
            }
        }
        return "<unexpected value>";
    }

    static std::string error_text(const RunError& e) {
        if (e.is_internal()) return "internal error: " + e.internal_message();
        return std::string(types::exc_type_name(e.exc_type())) + ": " + std::string(e.message().value_or(""));
    }

    Heap heap;
    Interns interns;
    NameMap names;
    std::shared_ptr<const Code> module_code;
    std::unique_ptr<VM> vm;
    std::vector<Value> held;
};

}  // namespace orvik::testing
