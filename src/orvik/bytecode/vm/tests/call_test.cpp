// The dispatcher, the argument record, calls that cannot suspend and special methods of
// instances called from native code.
#include <gtest/gtest.h>

#include "orvik/args/arg_values.h"
#include "orvik/args/bind_python.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/async.h"
#include "orvik/types/class.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

class CallTest : public testing::CallFixture {
protected:
    // A function of one parameter per name, every one positional-or-keyword.
    FunctionId plain(std::string_view name, std::vector<std::string> params, bool is_async = false) {
        return function(name, ParamSignature::make({}, 0, ids(params), 0, std::nullopt, {}, {}, std::nullopt), 0,
                        is_async);
    }

    // A function of `params` whose body returns the constant `result`.
    FunctionId returning(std::string_view name, std::vector<std::string> params, Value result) {
        const FunctionId fid = plain(name, std::move(params));
        CodeBuilder b;
        EXPECT_TRUE(b.emit(Opcode::LoadConst, Operand::u16(b.add_const(result).value())));
        EXPECT_TRUE(b.emit(Opcode::ReturnValue));
        auto& record = const_cast<FunctionRecord&>(vm->function_record(fid));
        record.code = std::make_shared<const Code>(std::move(b).build());
        return fid;
    }

    // A user class with the given class attributes, and an instance of it.
    Value make_class(std::string_view name, std::vector<std::pair<std::string, Value>> attrs) {
        Class c;
        c.name = RcStr(name);
        for (auto& [key, value] : attrs) {
            const Value k = str(key);
            c.namespace_.append_new(k, value, str_value_hash(k, key, interns));
        }
        return heap.allocate_value(std::move(c));
    }
    Value make_instance(Value cls) {
        Instance i;
        i.class_id = cls.heap_id();
        heap.inc_ref(cls.heap_id());
        return heap.allocate_value(std::move(i));
    }

    std::string outcome_text(CallOutcome outcome) {
        if (!outcome) return error_text(outcome.error());
        if (auto* v = std::get_if<Value>(&*outcome)) {
            std::string text = repr(*v);
            heap.release(*v);
            return text;
        }
        release_call_result(std::move(*outcome), heap);
        return "<another outcome>";
    }
};

TEST_F(CallTest, ValuesThatCannotBeCalled) {
    const struct {
        Value callee;
        const char* message;
    } cases[] = {
        {Value::none(), "TypeError: 'NoneType' object is not callable"},
        {Value::integer(3), "TypeError: 'int' object is not callable"},
        {Value::floating(1.5), "TypeError: 'float' object is not callable"},
        {Value::ellipsis(), "TypeError: 'ellipsis' object is not callable"},
        {Value::boolean(true), "TypeError: 'bool' object is not callable"},
    };
    for (const auto& c : cases) {
        // The arguments are released on the way out.
        const Value arg = heap.allocate_value(List{});
        EXPECT_EQ(outcome_text(call_value(*vm, c.callee, ArgValues::one(arg))), c.message);
    }
    const Value s = str("text");
    EXPECT_EQ(outcome_text(call_value(*vm, s, ArgValues())), "TypeError: 'str' object is not callable");
    const Value list = heap.allocate_value(List{});
    EXPECT_EQ(outcome_text(call_value(*vm, list, ArgValues())), "TypeError: 'list' object is not callable");
    heap.release(list);
    // An instance whose class has no __call__ is named by its class.
    const Value cls = make_class("Point", {});
    const Value p = make_instance(cls);
    EXPECT_EQ(outcome_text(call_value(*vm, p, ArgValues())), "TypeError: 'Point' object is not callable");
    heap.release(p);
    heap.release(cls);
}

TEST_F(CallTest, ArgumentRecordForms) {
    auto values = [](int n) {
        std::vector<Value> v;
        for (int i = 0; i < n; ++i) v.push_back(Value::integer(i));
        return v;
    };
    EXPECT_TRUE(std::holds_alternative<args::Empty>(ArgValues::from_vec(values(0)).form));
    EXPECT_TRUE(std::holds_alternative<args::One>(ArgValues::from_vec(values(1)).form));
    EXPECT_TRUE(std::holds_alternative<args::Two>(ArgValues::from_vec(values(2)).form));
    ArgValues three = ArgValues::from_vec(values(3));
    ASSERT_TRUE(std::holds_alternative<args::ArgsKargs>(three.form));
    EXPECT_EQ(three.positional_count(), 3u);
    EXPECT_FALSE(three.has_keywords());
    // Prepending a bound method's instance keeps the compact forms.
    ArgValues two = ArgValues::one(Value::integer(7)).prepend(Value::integer(6));
    ASSERT_TRUE(std::holds_alternative<args::Two>(two.form));
    EXPECT_EQ(std::get<args::Two>(two.form).a.as_int(), 6);
    ArgValues with_kw = ArgValues(args::Kwargs{KwargsValues(kwargs::Inline{{{interns.intern("k"), Value::integer(1)}}})})
                            .prepend(Value::integer(0));
    EXPECT_EQ(with_kw.positional_count(), 1u);
    EXPECT_EQ(with_kw.keyword_count(), 1u);
}

TEST_F(CallTest, PositionalOnlyAndNoArgumentChecks) {
    const Value owned = heap.allocate_value(List{});
    auto kw = [&] {
        return ArgValues(args::ArgsKargs{{clone_value(owned, heap)},
                                         KwargsValues(kwargs::Inline{{{interns.intern("k"), clone_value(owned, heap)}}})});
    };
    auto p = kw().positional_only("__exit__", heap);
    ASSERT_FALSE(p);
    EXPECT_EQ(error_text(p.error()), "TypeError: __exit__() takes no keyword arguments");
    auto n = kw().check_no_args("__enter__", heap);
    ASSERT_FALSE(n);
    EXPECT_EQ(error_text(n.error()), "TypeError: __enter__() takes no keyword arguments");
    auto m = ArgValues::two(clone_value(owned, heap), Value::integer(1)).check_no_args("__enter__", heap);
    ASSERT_FALSE(m);
    EXPECT_EQ(error_text(m.error()), "TypeError: __enter__() takes no arguments (2 given)");
    auto ok = ArgValues::two(clone_value(owned, heap), Value::integer(1)).positional_only("g", heap);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 2u);
    drop_with_heap(std::move(*ok), heap);
    EXPECT_EQ(owned.entry()->refcount, 1u) << "every error path releases the values";
    heap.release(owned);
}

TEST_F(CallTest, DefaultsAreClonedAndCellsInstalled) {
    // def f(a, b=[]): with b a cell variable (slot 2, a copy of parameter 1) and one free
    // variable in slot 3.
    const FunctionId fid =
        function("f", ParamSignature::make({}, 0, ids({"a", "b"}), 1, std::nullopt, {}, {}, std::nullopt), 2, false,
                 {CellVarSlot{2, 1}}, {3});
    const Value default_list = heap.allocate_value(List{});
    const Value fn = heap.allocate_value(Closure{fid, {}, {default_list}, std::nullopt});
    Cell captured;
    captured.value = Value::integer(5);
    const Value cell = heap.allocate_value(std::move(captured));
    fn.entry()->data<Closure>().cells.push_back(cell.heap_id());
    heap.inc_ref(cell.heap_id());  // the closure holds its cell
    CallOutcome outcome = call_value(*vm, fn, ArgValues::one(Value::integer(1)));
    ASSERT_TRUE(outcome && std::holds_alternative<FramePushed>(*outcome));
    const Value* slots = &vm->stack[vm->frame.stack_base];
    EXPECT_EQ(slots[0].as_int(), 1);
    EXPECT_EQ(slots[1].heap_id(), default_list.heap_id());
    // The function's default, its slot and the new cell each hold one count.
    EXPECT_EQ(default_list.entry()->refcount, 3u);
    ASSERT_TRUE(slots[2].is_ref());
    EXPECT_EQ(slots[2].entry()->data<Cell>().value.heap_id(), default_list.heap_id());
    EXPECT_EQ(slots[3].heap_id(), cell.heap_id());
    EXPECT_EQ(cell.entry()->refcount, 3u);
    vm->pop_frame();
    EXPECT_EQ(default_list.entry()->refcount, 1u);
    EXPECT_EQ(cell.entry()->refcount, 2u);
    heap.release(fn);
    heap.release(cell);
}

TEST_F(CallTest, AsyncFunctionsBindAtTheCallAndRunNothing) {
    const FunctionId fid = plain("coro", {"a", "b"}, /*is_async=*/true);
    const Value arg = heap.allocate_value(List{});
    CallOutcome wrong = call_value(*vm, Value::def_function(fid), ArgValues::one(arg));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(error_text(wrong.error()), "TypeError: coro() missing 1 required positional argument: 'b'");
    const uint64_t live = heap.live_count();
    const size_t stack = vm->stack.size();
    CallOutcome made = call_value(*vm, Value::def_function(fid), ArgValues::two(Value::integer(1), Value::integer(2)));
    ASSERT_TRUE(made);
    ASSERT_TRUE(std::holds_alternative<Value>(*made));
    const Value coroutine = std::get<Value>(*made);
    EXPECT_EQ(vm->depth, 0u) << "no frame runs";
    EXPECT_EQ(vm->stack.size(), stack);
    EXPECT_EQ(heap.live_count(), live + 1);
    Coroutine& c = coroutine.entry()->data<Coroutine>();
    ASSERT_EQ(c.namespace_.size(), 2u);
    EXPECT_EQ(c.namespace_[1].as_int(), 2);
    EXPECT_EQ(c.function, fid);
    heap.release(coroutine);
}

TEST_F(CallTest, HostFunctionCannotSuspendInASynchronousCall) {
    const Value ext = heap.allocate_value(ExtFunction{RcStr("ext"), 0});
    // The dispatcher hands a host function to the host ...
    CallOutcome outcome = call_value(*vm, ext, ArgValues::one(Value::integer(1)));
    ASSERT_TRUE(outcome);
    auto* host = std::get_if<call_result::ExternalCall>(&*outcome);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->name.view(), "ext");
    release_call_result(std::move(*outcome), heap);
    // ... but a call from native code cannot wait for it: a catchable NotImplementedError.
    auto sync = call_guarded(*vm, ext, ArgValues::one(heap.allocate_value(List{})));
    ASSERT_FALSE(sync);
    EXPECT_TRUE(sync.error().is_catchable());
    EXPECT_EQ(error_text(sync.error()),
              "NotImplementedError: external function 'ext' cannot suspend in this synchronous context");
    EXPECT_EQ(vm->native_call_budget, VM::kNativeCallBudget);
    heap.release(ext);
}

// Module 0 stands for a native function that calls back into the machine: it calls itself
// through `call_guarded` until `depth_left` runs out, then a Python function.
struct Reentry {
    static inline int depth_left = 0;
    static inline int deepest = 0;
    static inline Value innermost = Value::none();
    static CallOutcome dispatch(VM& vm, uint32_t, ArgValues&& args) {
        drop_with_heap(std::move(args), vm.heap);
        deepest = std::max<int>(deepest, VM::kNativeCallBudget - vm.native_call_budget);
        const Value next = depth_left-- > 0 ? Value::module_function(0, 0) : innermost;
        auto r = call_guarded(vm, next, ArgValues());
        if (!r) return std::unexpected(std::move(r.error()));
        return CallResult(*r);
    }
};

TEST_F(CallTest, ThirteenNestedNativeCallsRaiseRecursionError) {
    ModuleDispatchTable table = default_module_dispatchers();
    table[0] = Reentry::dispatch;
    vm->module_dispatchers = &table;
    Reentry::innermost = Value::def_function(returning("leaf", {}, Value::integer(42)));
    for (int nested : {11, 12}) {
        Reentry::depth_left = nested - 1;
        Reentry::deepest = 0;
        auto r = call_guarded(*vm, Value::module_function(0, 0), ArgValues());
        SCOPED_TRACE(nested);
        if (nested == 11) {
            // Eleven native levels and the Python function: twelve nested calls.
            ASSERT_TRUE(r) << error_text(r.error());
            EXPECT_EQ(r->as_int(), 42);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(error_text(r.error()), "RecursionError: maximum recursion depth exceeded");
            EXPECT_TRUE(r.error().is_catchable());
        }
        EXPECT_EQ(vm->native_call_budget, VM::kNativeCallBudget);
        EXPECT_EQ(vm->depth, 0u);
    }
}

TEST_F(CallTest, IndexReturningAFloatIsRefused) {
    const Value bad = Value::def_function(returning("__index__", {"self"}, Value::floating(2.5)));
    const Value good = Value::def_function(returning("__index__", {"self"}, Value::boolean(true)));
    for (auto [method, expected] : {std::pair{bad, "TypeError: __index__ returned non-int (type float)"},
                                    std::pair{good, "1"}}) {
        const Value cls = make_class("C", {{"__index__", method}});
        const Value obj = make_instance(cls);
        DunderResult r = call_instance_dunder_int(*vm, obj, "__index__");
        if (!r) {
            EXPECT_EQ(error_text(r.error()), expected);
        } else {
            ASSERT_TRUE(r->has_value());
            EXPECT_EQ(repr(**r), expected);
        }
        // Not defined: nothing, and no error.
        DunderResult missing = call_instance_dunder_int(*vm, obj, "__int__");
        ASSERT_TRUE(missing);
        EXPECT_FALSE(missing->has_value());
        heap.release(obj);
        heap.release(cls);
    }
}

TEST_F(CallTest, DunderDispatchOfWith) {
    const Value list = heap.allocate_value(List{});
    const struct {
        const char* name;
        int args;
        const char* message;
    } cases[] = {
        {"__enter__", 0, "AttributeError: 'list' object has no attribute '__enter__'"},
        {"__enter__", 1, "TypeError: __enter__() takes no arguments (1 given)"},
        {"__exit__", 2, "TypeError: __exit__ expected 3 arguments, got 2"},
        {"__exit__", 3, "AttributeError: 'list' object has no attribute '__exit__'"},
    };
    for (const auto& c : cases) {
        std::vector<Value> values;
        for (int i = 0; i < c.args; ++i) values.push_back(clone_value(list, heap));
        std::optional<ArgValues> slot = ArgValues::from_vec(values);
        EXPECT_EQ(outcome_text(dispatch_dunder(*vm, clone_value(list, heap), interns.intern(c.name), slot)),
                  c.message);
        EXPECT_FALSE(slot.has_value());
    }
    EXPECT_EQ(list.entry()->refcount, 1u);
    heap.release(list);
    // An instance of a user class goes through its own method, a Python frame.
    const Value enter = Value::def_function(plain("__enter__", {"self"}));
    const Value cls = make_class("Ctx", {{"__enter__", enter}});
    const Value obj = make_instance(cls);
    std::optional<ArgValues> none = ArgValues();
    CallOutcome pushed = dispatch_dunder(*vm, clone_value(obj, heap), interns.intern("__enter__"), none);
    ASSERT_TRUE(pushed && std::holds_alternative<FramePushed>(*pushed));
    EXPECT_EQ(vm->stack[vm->frame.stack_base].heap_id(), obj.heap_id());
    vm->pop_frame();
    heap.release(obj);
    heap.release(cls);
}

TEST_F(CallTest, OutcomesThatWouldSuspendBecomeExceptions) {
    const Value owned = heap.allocate_value(List{});
    auto args = [&] { return ArgValues::one(clone_value(owned, heap)); };
    struct Case {
        CallResult outcome;
        const char* message;
    };
    Case cases[] = {
        {call_result::ExternalCall{RcStr("f"), args(), false},
         "NotImplementedError: external function 'f' cannot suspend in this synchronous context"},
        {call_result::MethodCall{RcStr("read"), args(), {}},
         "NotImplementedError: method call 'read' cannot suspend in this synchronous context"},
        {call_result::AttributeLookup{RcStr("Host"), RcStr("x"), {}, true, LookupFallback::None, Value::absent()},
         "AttributeError: type object 'Host' has no attribute 'x'"},
        {call_result::AttributeLookup{RcStr("Host"), RcStr("x"), {}, false, LookupFallback::None, Value::absent()},
         "AttributeError: 'Host' object has no attribute 'x'"},
        {call_result::AwaitValue{clone_value(owned, heap)},
         "NotImplementedError: cannot await a value in this synchronous context"},
    };
    for (Case& c : cases) {
        RunError e = sync_call_outcome_error(std::move(c.outcome), heap, interns);
        EXPECT_TRUE(e.is_catchable());
        EXPECT_EQ(error_text(e), c.message);
    }
    // A lookup with a fallback settles to it instead.
    auto settled = call_sync(*vm, CallResult(call_result::AttributeLookup{RcStr("Host"), RcStr("x"), {}, false,
                                                                          LookupFallback::HasAttr, Value::absent()}));
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->is(ValueKind::Bool));
    EXPECT_FALSE(settled->as_bool());
    // The exits of a nested run.
    EXPECT_EQ(error_text(sync_exit_error(*vm, frame_exit::ResolveFutures{})),
              "NotImplementedError: cannot resolve async futures in this synchronous context");
    EXPECT_EQ(error_text(sync_exit_error(*vm, frame_exit::NameLookup{interns.intern("undefined_name")})),
              "NameError: name 'undefined_name' is not defined");
    EXPECT_EQ(error_text(sync_exit_error(*vm, frame_exit::ExternalCall{RcStr("g"), args(), 0, false, std::nullopt})),
              "NotImplementedError: external function 'g' cannot suspend in this synchronous context");
    EXPECT_EQ(owned.entry()->refcount, 1u) << "the outcomes' arguments are released";
    heap.release(owned);
}

TEST_F(CallTest, SignatureFromTheScopePreparation) {
    FunctionSignature prepared;
    prepared.positional_only = ids({"a"});
    prepared.params = ids({"b", "c"});
    prepared.param_defaults = 1;
    prepared.var_args = interns.intern("rest");
    prepared.keyword_only = ids({"k", "j"});
    prepared.keyword_only_defaults = std::vector<std::optional<uint32_t>>{std::nullopt, 0};
    prepared.var_kwargs = interns.intern("kw");
    const ParamSignature s = ParamSignature::from_prepared(prepared);
    EXPECT_EQ(s.pos_only_count(), 1u);
    EXPECT_EQ(s.args_count(), 2u);
    EXPECT_EQ(s.args_defaults_count, 1u);
    EXPECT_EQ(s.kw_only_count(), 2u);
    ASSERT_EQ(s.kw_only_default_map.size(), 2u);
    EXPECT_EQ(s.kw_only_default_map[1], std::optional<uint32_t>(0));
    EXPECT_EQ(s.slot_count(), 7u);
    EXPECT_EQ(s.default_count(), 2u);
    EXPECT_EQ(s.bind_kind(), BindKind::General);
    const FunctionSignature class_body;
    const ParamSignature empty = ParamSignature::from_prepared(class_body);
    EXPECT_EQ(empty.slot_count(), 0u);
    EXPECT_EQ(empty.bind_kind(), BindKind::Simple);
}

}  // namespace
}  // namespace orvik
