// Calls of compiled functions against CPython: every case of data/calls/corpus.txt, made through
// each entry the call instructions use, binds the parameter slots CPython binds or raises its
// TypeError (data/calls/golden.tsv, written by make_goldens.py with CPython 3.11; CPython 3.14
// gives the same file, so no case keeps a 3.14 text of its own).
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <sstream>

#include "orvik/args/bind_python.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/function.h"

namespace orvik {
namespace {

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

std::map<std::string, std::string> fields(std::string_view text) {
    std::map<std::string, std::string> out;
    for (const std::string& f : split(text, ';')) {
        const size_t eq = f.find('=');
        out[f.substr(0, eq)] = eq == std::string::npos ? "" : f.substr(eq + 1);
    }
    return out;
}

int64_t number(std::string_view text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

struct Case {
    std::string params, args;
    std::string signature, call, expected;
};

std::vector<Case> corpus() {
    std::vector<Case> cases;
    for (const std::string& line : testing::data_lines("args/tests/data/calls/golden.tsv")) {
        std::vector<std::string> f = split(line, '\t');
        EXPECT_EQ(f.size(), 5u) << line;
        if (f.size() == 5) cases.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    EXPECT_GE(cases.size(), 100u);
    return cases;
}

// How a case's call reaches the function.
enum class Entry { Instruction, Dispatcher };

class CallBindingTest : public testing::CallFixture {
protected:
    ParamSignature signature_of(const std::string& text, std::vector<Value>& defaults) {
        auto f = fields(text);
        std::vector<std::optional<uint32_t>> kd;
        for (const std::string& d : split(f["KD"], ',')) {
            kd.push_back(d == "-" ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(number(d))));
        }
        for (const std::string& d : split(f["DEF"], ',')) defaults.push_back(Value::integer(number(d)));
        auto opt = [&](const std::string& name) {
            return name.empty() ? std::nullopt : std::optional<StringId>(interns.intern(name));
        };
        return ParamSignature::make(ids(split(f["P"], ',')), number(f["PD"]), ids(split(f["A"], ',')),
                                    number(f["AD"]), opt(f["VA"]), ids(split(f["K"], ',')), std::move(kd),
                                    opt(f["VK"]));
    }

    Value key_of(const std::string& text) {
        if (text.starts_with("i:")) return Value::integer(number(text.substr(2)));
        return str(text.substr(2));
    }

    // Makes the call of `callee` (one count, consumed) as `entry` does and reports its outcome in
    // the goldens' form; a pushed frame is read and popped.
    std::string call(Value callee, const std::string& text, Entry entry) {
        auto f = fields(text);
        std::vector<Value> positional;
        for (const std::string& v : split(f["POS"], ',')) positional.push_back(Value::integer(number(v)));
        std::vector<std::pair<Value, Value>> keywords;
        for (const std::string& kv : split(f["KW"], ',')) {
            const size_t colon = kv.rfind(':');
            keywords.push_back({key_of(kv.substr(0, colon)), Value::integer(number(kv.substr(colon + 1)))});
        }
        const bool extended = text.starts_with("X");
        const size_t depth = vm->depth;
        CallOutcome outcome;
        if (entry == Entry::Dispatcher) {
            // Keywords as free pairs, the form native callers hand over.
            KwargsValues kw;
            if (!keywords.empty()) kw = KwargsValues(kwargs::Pairs{keywords});
            outcome = call_value(*vm, callee, ArgValues::make(positional, std::move(kw)));
            heap.release(callee);
        } else if (extended) {
            vm->push(callee);
            vm->push(tuple(positional));
            vm->push(dict(keywords));
            outcome = call_function_extended_op(*vm, true);
        } else {
            vm->push(callee);
            for (Value v : positional) vm->push(v);
            std::vector<StringId> names;
            for (const auto& [k, v] : keywords) {
                names.push_back(k.string_id());
                vm->push(v);
            }
            outcome = keywords.empty() ? call_function_op(*vm, positional.size())
                                       : call_function_kw_op(*vm, positional.size(), names);
        }
        if (!outcome) return error_text(outcome.error());
        if (!std::holds_alternative<FramePushed>(*outcome)) return "<not a pushed frame>";
        EXPECT_EQ(vm->depth, depth + 1);
        const FunctionRecord& record = vm->function_record(*vm->frame.function_id);
        std::string out = "ok ";
        for (size_t i = 0; i < record.params().slot_count(); ++i) {
            out += (i ? " | " : "") + repr(vm->stack[vm->frame.stack_base + i]);
        }
        // Locals past the parameters start unbound.
        for (size_t i = record.params().slot_count(); i < record.namespace_size; ++i) {
            EXPECT_TRUE(vm->stack[vm->frame.stack_base + i].is_undefined());
        }
        vm->pop_frame();
        EXPECT_EQ(vm->depth, depth);
        return out;
    }
};

TEST_F(CallBindingTest, CorpusMatchesCPython) {
    int index = 0;
    for (const Case& c : corpus()) {
        std::vector<Value> defaults;
        ParamSignature s = signature_of(c.signature, defaults);
        const FunctionId fid = function("f", std::move(s), /*extra_locals=*/1);
        for (Entry entry : {Entry::Instruction, Entry::Dispatcher}) {
            // A function with defaults is a heap object that holds them; its defaults must keep
            // exactly their counts whatever the call does.
            Value callee = Value::def_function(fid);
            if (!defaults.empty()) {
                callee = heap.allocate_value(Function{fid, defaults, std::nullopt});
            }
            held.push_back(clone_value(callee, heap));
            const uint64_t live = heap.live_count();
            const size_t stack_size = vm->stack.size();
            const std::string got = call(callee, c.call, entry);
            EXPECT_EQ(got, c.expected) << "def f(" << c.params << ") | f(" << c.args << ")  [entry "
                                       << static_cast<int>(entry) << ", case " << index << "]";
            EXPECT_EQ(heap.live_count(), live) << "def f(" << c.params << ") | f(" << c.args << ")";
            EXPECT_EQ(vm->stack.size(), stack_size);
        }
        ++index;
    }
}

}  // namespace
}  // namespace orvik
