// json.loads and json.dumps over one document of 80,000 records (about 23 MB of JSON text, the
// document of document.py), on a machine made for the purpose; cpython_json.py measures CPython's
// C-accelerated json over the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/json/decoder.h"
#include "orvik/modules/json/encoder.h"
#include "orvik/runtime/name_map.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace {

std::string document() {
    std::string text = "[";
    for (int i = 0; i < 80000; ++i) {
        if (i) text += ", ";
        std::string score, ratio;
        write_json_float(score, i * 0.37 + 0.5);
        write_json_float(ratio, i / 7.0);
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"user" + std::to_string(i) + "\", \"email\": \"user" +
                std::to_string(i) + "@example.com\", \"score\": " + score + ", \"active\": " +
                (i % 3 == 0 ? "true" : "false") + ", \"tags\": [\"alpha\", \"beta\", \"t" + std::to_string(i % 100) +
                "\"], \"address\": {\"street\": \"" + std::to_string(i) +
                " Main Street\", \"city\": \"Springfield\", \"zip\": \"" + std::to_string(10000 + i % 90000) +
                "\"}, \"note\": \"caf\\u00e9 \\u00fcber \\ud83d\\ude00\", \"ratio\": " + ratio + "}";
    }
    return text + "]";
}

struct Machine {
    Heap heap;
    Interns interns;
    NameMap names;
    std::shared_ptr<const Code> code;
    std::unique_ptr<VM> vm;

    Machine() {
        heap.allocate(Tuple{});
        CodeBuilder module;
        (void)module.emit(Opcode::LoadConst, Operand::u16(module.add_const(Value::none()).value()));
        (void)module.emit(Opcode::ReturnValue);
        code = std::make_shared<const Code>(std::move(module).build());
        vm = std::make_unique<VM>(std::vector<Value>(4, Value::undefined()), *code, names, interns, heap);
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

const std::string& text() {
    static const std::string t = document();
    return t;
}

void BM_JsonLoads(benchmark::State& state) {
    Machine& m = machine();
    const Value doc = str_value_from_slice(text(), m.heap);
    for (auto _ : state) {
        std::expected<Value, RunError> v = json_loads(*m.vm, doc, JsonDecodeHooks{});
        if (!v) {
            state.SkipWithError("the document did not decode");
            break;
        }
        m.heap.release(*v);
    }
    m.heap.release(doc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_JsonLoads)->Unit(benchmark::kMillisecond);

void dumps(benchmark::State& state, const JsonDumpOptions& options) {
    Machine& m = machine();
    const Value doc = str_value_from_slice(text(), m.heap);
    std::expected<Value, RunError> v = json_loads(*m.vm, doc, JsonDecodeHooks{});
    m.heap.release(doc);
    if (!v) {
        state.SkipWithError("the document did not decode");
        return;
    }
    size_t size = 0;
    for (auto _ : state) {
        std::expected<std::string, RunError> out = json_dumps_to_string(*m.vm, *v, options, Value::none());
        if (!out || (!options.indent && *out != text())) {
            state.SkipWithError("the text differs from the document");
            break;
        }
        size = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    m.heap.release(*v);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_JsonDumps(benchmark::State& state) { dumps(state, JsonDumpOptions{}); }
BENCHMARK(BM_JsonDumps)->Unit(benchmark::kMillisecond);

void BM_JsonDumpsIndent2(benchmark::State& state) {
    JsonDumpOptions options;
    options.indent = "  ";
    options.item_separator = ",";
    dumps(state, options);
}
BENCHMARK(BM_JsonDumpsIndent2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik
