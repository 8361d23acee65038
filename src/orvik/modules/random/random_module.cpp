// The random module's dispatcher, seeding and functions. Every function draws exactly what
// CPython's random.Random draws for the same call, so that a state seeded like CPython's gives
// CPython's results.
#include "orvik/modules/random/random_module.h"

#include <fmt/format.h>
#include <gmp.h>

#include <cmath>
#include <map>
#include <limits>
#include <unordered_set>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/random/mt19937.h"
#include "orvik/modules/random/seed_key.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/objects/dispatch.h"
#include "orvik/objects/items.h"
#include "orvik/operators/operators.h"
#include "orvik/run/scheduler.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/strings/py_str.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/clock.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using RandomFn = RandomFunction;
using P = NativeParam;

constexpr uint64_t kEntropyBytes = kHostEntropyBytes;
constexpr uint32_t kMasterTag = 0x6F727669;  // "orvi"

// ---- targets ------------------------------------------------------------------------------------

constexpr std::string_view kModuleStateName = kRandomModuleStateName;
constexpr std::string_view kMasterName = kRandomMasterName;

// The Random object a call works on: a random.Random instance, or the module level's.
struct Target {
    HeapId id;
    bool module = false;
};

HeapId registry_object(VM& vm, std::string_view name) {
    if (auto it = vm.modules.find(name); it != vm.modules.end()) return it->second.heap_id;
    Random fresh;
    fresh.index = kUnseededIndex;
    const HeapId id = vm.heap.allocate(std::move(fresh));
    vm.modules.emplace(std::string(name), ModuleEntry{id, false});
    return id;
}

Target module_target(VM& vm) { return Target{registry_object(vm, kModuleStateName), true}; }

Random& payload_of(VM& vm, HeapId id) {
    HeapEntry* e = &vm.heap.read_ptr(id);
    if (e->kind() != HeapKind::Random)
        ORVIK_UNREACHABLE("RandomTarget::Instance points at a non-Random heap entry");
    return e->data<Random>();
}
Random& state_of(VM& vm, Target t) { return payload_of(vm, t.id); }
bool is_seeded(const Random& r) { return r.index <= Mt19937::kWords; }

// The generator taken out of its object for a draw and put back, advanced, when the lease ends
// (on every path, errors included).
class GeneratorLease {
public:
    GeneratorLease(VM& vm, HeapId id) : vm_(vm), id_(id) {
        const Random& r = payload_of(vm, id);
        if (!is_seeded(r)) platform::panic("random generator drawn from while unseeded");
        g_.state = r.state;
        g_.index = r.index;
    }
    GeneratorLease(const GeneratorLease&) = delete;
    GeneratorLease& operator=(const GeneratorLease&) = delete;
    ~GeneratorLease() {
        Random& r = payload_of(vm_, id_);
        r.state = g_.state;
        r.index = g_.index;
    }
    Mt19937* operator->() { return &g_; }

private:
    VM& vm_;
    HeapId id_;
    Mt19937 g_;
};

GeneratorLease generator(VM& vm, Target t) { return GeneratorLease(vm, t.id); }

ResourceTracker& tracker(VM& vm) { return vm.heap.tracker(); }

RunError resource(const ResourceError& e) { return resource_error_into_exception(e); }

const types::SandboxPolicy& policy_of(VM& vm) {
    static const types::SandboxPolicy kDefault;
    return vm.scheduler && vm.scheduler->os_policy ? *vm.scheduler->os_policy : kDefault;
}

void install_generator(Random& r, const Mt19937& g) {
    r.state = g.state;
    r.index = g.index;
    r.gauss_next.reset();
}

// The 624 little-endian words of 2496 entropy bytes.
Mt19937 generator_from_bytes(std::string_view bytes) {
    SeedKey key(Mt19937::kWords);
    for (size_t i = 0; i < key.size(); ++i) {
        uint32_t w = 0;
        for (size_t b = 0; b < 4; ++b) w |= uint32_t{static_cast<unsigned char>(bytes[4 * i + b])} << (8 * b);
        key[i] = w;
    }
    return Mt19937::from_key(key);
}

// A fresh generator by the policy; none when the host supplies the entropy.
std::expected<std::optional<Mt19937>, RunError> generator_from_policy(VM& vm) {
    const types::RandomStartPolicy& start = policy_of(vm).random_start;
    if (std::holds_alternative<types::policy::CallHost>(start)) return std::optional<Mt19937>();
    if (std::holds_alternative<types::policy::System>(start)) {
        std::string bytes(kEntropyBytes, '\0');
        if (!platform::try_system_random(std::as_writable_bytes(std::span(bytes.data(), bytes.size()))))
            return std::unexpected(
                RunError::uncatchable(ExcType::OSError, "OS entropy source unavailable: the system random source failed"));
        return std::optional<Mt19937>(generator_from_bytes(bytes));
    }
    const HeapId master_id = registry_object(vm, kMasterName);
    if (!is_seeded(payload_of(vm, master_id))) {
        SeedKey key = seed_key_from_setting(std::get<types::RandomSeed>(start));
        key.push_back(kMasterTag);
        install_generator(payload_of(vm, master_id), Mt19937::from_key(key));
    }
    SeedKey block(Mt19937::kWords);
    {
        GeneratorLease master(vm, master_id);
        for (uint32_t& w : block) w = master->next_u32();
    }
    return std::optional<Mt19937>(Mt19937::from_key(block));
}

// The draw waiting for the host's entropy: the target (the Random object, counted, or the module
// level) and the call to run again once the target is seeded (none for seed()). A run waits for
// one answer at a time: the waiting draw belongs to the run whose scheduler is `owner`, which
// releases it when it ends (`release_pending_seed`). Several runs may wait at once in one process
// (a run and the one loaded from its snapshot), each with its own draw.
struct PendingSeed {
    const Scheduler* owner = nullptr;
    std::optional<Value> instance;
    std::optional<uint32_t> function;
    ArgValues args;
};

std::map<const Scheduler*, PendingSeed>& waiting_seeds() {
    static std::map<const Scheduler*, PendingSeed> pending;
    return pending;
}

void release_seed(PendingSeed&& pending, Heap& heap) {
    drop_with_heap(std::move(pending.args), heap);
    if (pending.instance) heap.release(*pending.instance);
}

// The entropy request: the run stops with os.urandom(2496) and the call waits for the answer.
CallOutcome request_host_seed(VM& vm, Target t, std::optional<uint32_t> function, ArgValues&& args) {
    if (!vm.scheduler) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(RunError::internal("the host's entropy is asked for outside a run"));
    }
    release_pending_seed(*vm.scheduler, vm.heap);
    PendingSeed pending;
    pending.owner = vm.scheduler;
    if (!t.module) pending.instance = vm.heap.new_ref(t.id);
    pending.function = function;
    pending.args = std::move(args);
    waiting_seeds().insert_or_assign(vm.scheduler, std::move(pending));
    return CallResult(call_result::OsCall{types::os::Urandom{kEntropyBytes}, OsEffect{effect::UrandomLength{kEntropyBytes}}});
}

// ---- arguments ----------------------------------------------------------------------------------

// The bound values of a signature's parameters (absent where not given), released on scope exit.
using Bound = HeapGuard<std::vector<Value>>;

std::expected<Bound, RunError> bind(VM& vm, const NativeSignature& signature, ArgValues&& args) {
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::vector<Value> values(signature.params.size(), Value::absent());
    for (size_t i = 0; i < values.size(); ++i)
        if ((*bound)[i]) values[i] = *(*bound)[i];
    Bound held(std::move(values), vm.heap);
    for (size_t i = 0; i < signature.params.size(); ++i)
        if (signature.params[i].required && !held.get()[i].is_present())
            return std::unexpected(missing_argument_error(signature, i));
    return held;
}

bool given(const Value& v) { return v.is_present() && !v.is_none(); }

RunError ssize_overflow() { return overflow_error("Python int too large to convert to C ssize_t"); }

std::expected<int64_t, RunError> ssize_arg(VM& vm, const Value& v) {
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> { return std::unexpected(ssize_overflow()); });
}

std::expected<int64_t, RunError> u64_limited_arg(VM& vm, const Value& v) {
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                        return std::unexpected(overflow_error("Python int too large for C uint64_t"));
                    });
}

// The float value of a numeric argument: bools, ints, floats and big ints only.
std::expected<double, RunError> random_float_arg(VM& vm, const Value& v) {
    switch (v.kind()) {
        case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
        case ValueKind::Int: return static_cast<double>(v.as_int());
        case ValueKind::Float: return v.as_float();
        default: break;
    }
    if (std::optional<types::BigInt> big = to_bigint(v, vm.heap, vm.interns)) {
        std::optional<double> d = bigint_to_f64(*big);
        if (!d) return std::unexpected(overflow_error("int too large to convert to float"));
        return *d;
    }
    return std::unexpected(type_error("must be real number, not " + value_type_name(vm, v)));
}

// An int or bool argument as randrange's messages show it.
std::string int_or_bool_text(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool() ? "True" : "False";
    if (v.is_int()) return std::to_string(v.as_int());
    if (std::optional<types::BigInt> big = to_bigint(v, vm.heap, vm.interns)) return big->to_decimal();
    auto text = py_str_text(vm, v);
    return text ? *text : value_type_name(vm, v);
}

// The items of a state that must unpack into exactly `count` values.
std::expected<std::vector<Value>, RunError> unpack_exact_values(VM& vm, const Value& v, size_t count) {
    auto items = collect_iterable(vm, v, count + 1);
    if (!items) return items;
    if (items->size() == count) return items;
    const size_t got = items->size();
    release_value_vec(std::move(*items), vm.heap);
    if (got > count) return std::unexpected(value_error(fmt::format("too many values to unpack (expected {})", count)));
    return std::unexpected(value_error(fmt::format("not enough values to unpack (expected {}, got {})", count, got)));
}

std::expected<uint64_t, RunError> population_len(VM& vm, const Value& v) {
    auto n = py_len(vm, v);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::unexpected(ssize_overflow());
    return *n;
}

Value list_value(VM& vm, std::vector<Value>&& items) {
    List list;
    list.extend_values(std::move(items));
    return vm.heap.allocate_value(std::move(list));
}

// The items population[i] for each index, in order.
std::expected<Value, RunError> population_items(VM& vm, const Value& population, const std::vector<uint64_t>& indices) {
    HeapGuard<std::vector<Value>> items(std::vector<Value>{}, vm.heap);
    items->reserve(indices.size());
    for (uint64_t i : indices) {
        if (i >> 63) platform::panic("index fits i64");
        auto item = py_getitem(vm, population, Value::integer(static_cast<int64_t>(i)));
        if (!item) return std::unexpected(std::move(item.error()));
        items->push_back(*item);
    }
    return list_value(vm, items.take());
}

CallOutcome done(Value v) { return CallResult(v); }
CallOutcome done(std::expected<Value, RunError>&& v) {
    if (!v) return std::unexpected(std::move(v.error()));
    return CallResult(*v);
}

// ---- seed, getstate, setstate ------------------------------------------------------------------

std::expected<SeedKey, RunError> seed_key_from_value(VM& vm, const Value& a, int64_t version) {
    switch (a.kind()) {
        case ValueKind::Bool: return SeedKey{a.as_bool() ? 1u : 0u};
        case ValueKind::Int: {
            const int64_t i = a.as_int();
            return seed_key_from_u64(i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i));
        }
        case ValueKind::Float: return seed_key_from_float(a.as_float());
        default: break;
    }
    if (std::optional<types::BigInt> big = to_bigint(a, vm.heap, vm.interns)) return seed_key_from_magnitude(*big);
    if (std::optional<std::string_view> text = str_operand_text(vm, a)) return seed_key_from_text(*text, true, version);
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, a))
        return seed_key_from_text(*bytes, false, version);
    return std::unexpected(
        type_error("The only supported seed types are:\nNone, int, float, str, bytes, and bytearray."));
}

int64_t seed_version(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    if (v.is_int()) return v.as_int();
    if (v.is_float()) {
        const double d = v.as_float();
        return d == std::trunc(d) && std::fabs(d) < 3 ? static_cast<int64_t>(d) : 0;
    }
    if (std::optional<types::BigInt> big = to_bigint(v, vm.heap, vm.interns)) return big->is_negative() ? -3 : 3;
    return 0;
}

CallOutcome random_seed(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "Random.seed", ArgErrorStyle::Python, {P::positional("a", false), P::positional("version", false)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value a = b->get()[0];
    if (!given(a)) {
        auto g = generator_from_policy(vm);
        if (!g) return std::unexpected(std::move(g.error()));
        if (!*g) return request_host_seed(vm, t, std::nullopt, ArgValues());
        install_generator(state_of(vm, t), **g);
        return done(Value::none());
    }
    const Value version_value = b->get()[1];
    const int64_t version = version_value.is_present() ? seed_version(vm, version_value) : 2;
    auto key = seed_key_from_value(vm, a, version);
    if (!key) return std::unexpected(std::move(key.error()));
    install_generator(state_of(vm, t), Mt19937::from_key(*key));
    return done(Value::none());
}

CallOutcome random_getstate(VM& vm, Target t, ArgValues&& args) {
    if (auto checked = std::move(args).check_no_args("Random.getstate", vm.heap); !checked)
        return std::unexpected(std::move(checked.error()));
    const Random& s = state_of(vm, t);
    std::vector<Value> words;
    words.reserve(Mt19937::kWords + 1);
    for (uint32_t w : s.state) words.push_back(Value::integer(w));
    words.push_back(Value::integer(s.index));
    const Value inner = allocate_tuple(words, vm.heap);
    const Value outer[3] = {Value::integer(3), inner, s.gauss_next ? Value::floating(*s.gauss_next) : Value::none()};
    return done(allocate_tuple(outer, vm.heap));
}

// A state word: a bool, or an int in [0, 2**64) truncated to 32 bits.
std::expected<uint32_t, RunError> state_word_from_value(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1u : 0u;
    if (v.is_int()) {
        if (v.as_int() < 0) return std::unexpected(overflow_error("can't convert negative value to unsigned int"));
        return static_cast<uint32_t>(v.as_int());
    }
    if (std::optional<types::BigInt> big = to_bigint(v, vm.heap, vm.interns)) {
        if (big->is_negative()) return std::unexpected(overflow_error("can't convert negative value to unsigned int"));
        if (mpz_sizeinbase(big->raw(), 2) > 64)
            return std::unexpected(overflow_error("Python int too large to convert to C unsigned long"));
        return static_cast<uint32_t>(mpz_getlimbn(big->raw(), 0));
    }
    return std::unexpected(type_error("an integer is required"));
}

CallOutcome random_setstate(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("Random.setstate", ArgErrorStyle::Python, {P::positional("state", true)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value state = b->get()[0];
    auto version_item = py_getitem(vm, state, Value::integer(0));
    if (!version_item) return std::unexpected(std::move(version_item.error()));
    HeapGuard<Value> version(*version_item, vm.heap);
    int version_number = 0;
    if (version->is_int() && (version->as_int() == 2 || version->as_int() == 3))
        version_number = static_cast<int>(version->as_int());
    else if (version->is_float() && (version->as_float() == 2.0 || version->as_float() == 3.0))
        version_number = static_cast<int>(version->as_float());
    if (!version_number)
        return std::unexpected(value_error(fmt::format("state with version {} passed to Random.setstate() of version 3",
                                                       int_or_bool_text(vm, version.get()))));
    auto items = unpack_exact_values(vm, state, 3);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> three(std::move(*items), vm.heap);
    const Value internal = three.get()[1];
    const Value gauss = three.get()[2];
    std::optional<double> gauss_next;
    if (gauss.is(ValueKind::Bool)) gauss_next = gauss.as_bool() ? 1.0 : 0.0;
    else if (gauss.is_int()) gauss_next = static_cast<double>(gauss.as_int());
    else if (gauss.is_float()) gauss_next = gauss.as_float();
    else if (!gauss.is_none())
        return std::unexpected(type_error("Random.setstate() gauss_next must be a float or None, not " +
                                          value_type_name(vm, gauss)));
    HeapGuard<std::vector<Value>> elements(std::vector<Value>{}, vm.heap);
    if (version_number == 2) {
        auto collected = collect_iterable(vm, internal);
        if (!collected) return std::unexpected(std::move(collected.error()));
        HeapGuard<std::vector<Value>> raw(std::move(*collected), vm.heap);
        const Value modulus = from_wide_int(__int128{1} << 32, vm.heap);
        for (const Value& e : raw.get()) {
            auto r = binary_op_reflected(vm, BinaryOp::Mod, e, modulus);
            if (!r) return std::unexpected(std::move(r.error()));
            elements->push_back(*r);
        }
    } else {
        if (!internal.is_ref() || internal.entry()->kind() != HeapKind::Tuple)
            return std::unexpected(type_error("state vector must be a tuple"));
        for (const Value& e : internal.entry()->data<Tuple>().items()) elements->push_back(clone_value(e, vm.heap));
    }
    if (elements->size() != Mt19937::kWords + 1) return std::unexpected(value_error("state vector is the wrong size"));
    Mt19937 g;
    for (uint32_t i = 0; i < Mt19937::kWords; ++i) {
        auto w = state_word_from_value(vm, elements.get()[i]);
        if (!w) return std::unexpected(std::move(w.error()));
        g.state[i] = *w;
    }
    const Value last = elements.get()[Mt19937::kWords];
    int64_t index;
    if (last.is(ValueKind::Bool)) index = last.as_bool();
    else if (last.is_int()) index = last.as_int();
    else if (std::optional<types::BigInt> big = to_bigint(last, vm.heap, vm.interns); big)
        index = -1;  // beyond 64 bits: out of range
    else
        return std::unexpected(type_error(fmt::format("'{}' object cannot be interpreted as an integer",
                                                      value_type_name(vm, last))));
    if (index < 0 || index > Mt19937::kWords) return std::unexpected(value_error("invalid state"));
    g.index = static_cast<uint32_t>(index);
    Random& s = state_of(vm, t);
    s.state = g.state;
    s.index = g.index;
    s.gauss_next = gauss_next;
    return done(Value::none());
}

// ---- integers and sequences --------------------------------------------------------------------

CallOutcome random_random(VM& vm, Target t, ArgValues&& args) {
    if (auto checked = std::move(args).check_no_args("Random.random", vm.heap); !checked)
        return std::unexpected(std::move(checked.error()));
    return done(Value::floating(generator(vm, t)->random_float()));
}

std::expected<Value, RunError> below_value(VM& vm, Target t, unsigned __int128 n, __int128 offset = 0,
                                           __int128 scale = 1) {
    auto r = generator(vm, t)->below(n, tracker(vm));
    if (!r) return std::unexpected(resource(r.error()));
    return from_wide_int(offset + scale * static_cast<__int128>(*r), vm.heap);
}

CallOutcome random_getrandbits(VM& vm, Target t, ArgValues&& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error("Random.getrandbits() takes no keyword arguments"));
    }
    if (args.positional_count() != 1) {
        const size_t n = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("Random.getrandbits() takes exactly one argument ({} given)", n)));
    }
    HeapGuard<Value> arg(std::move(args).into_sources().positional.take(), vm.heap);
    auto k = u64_limited_arg(vm, arg.get());
    if (!k) return std::unexpected(std::move(k.error()));
    if (*k < 0) return std::unexpected(value_error("Cannot convert negative int"));
    if (*k == 0) return done(Value::integer(0));
    auto g = generator(vm, t);
    if (*k <= 64) {
        const unsigned __int128 r = g->bits128(static_cast<unsigned>(*k));
        return done(from_wide_int(static_cast<__int128>(r), vm.heap));
    }
    const uint64_t words = (static_cast<uint64_t>(*k) - 1) / 32 + 1;
    if (auto e = memory_room_error(vm, words, 8)) return std::unexpected(std::move(*e));
    if (auto e = check_int_bits(vm.heap, static_cast<uint64_t>(*k))) return std::unexpected(std::move(*e));
    auto drawn = g->random_words(static_cast<uint64_t>(*k), tracker(vm));
    if (!drawn) return std::unexpected(resource(drawn.error()));
    types::BigInt big;
    mpz_import(big.raw(), drawn->size(), -1, sizeof(uint32_t), 0, 0, drawn->data());
    return done(from_bigint(std::move(big), vm.heap));
}

CallOutcome random_randbytes(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("Random.randbytes", ArgErrorStyle::Python, {P::positional("n", true)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    auto n = u64_limited_arg(vm, b->get()[0]);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n < 0) return std::unexpected(value_error("Cannot convert negative int"));
    if (*n == 0) return done(bytes_value_from_vec(std::string(), vm.heap));
    if (*n >= (int64_t{1} << 61)) return std::unexpected(overflow_error("Python int too large for C uint64_t"));
    const uint64_t count = static_cast<uint64_t>(*n);
    if (auto e = memory_room_error(vm, count + (count + 3) / 4 * 4, 1)) return std::unexpected(std::move(*e));
    auto words = generator(vm, t)->random_words(8 * count, tracker(vm));
    if (!words) return std::unexpected(resource(words.error()));
    std::string out;
    out.reserve(count);
    for (uint32_t w : *words)
        for (int i = 0; i < 4 && out.size() < count; ++i) out.push_back(static_cast<char>(w >> (8 * i)));
    return done(bytes_value_from_vec(std::move(out), vm.heap));
}

__int128 floor_div_i128(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

CallOutcome random_randrange(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "Random.randrange", ArgErrorStyle::Python,
        {P::positional("start", true), P::positional("stop", false), P::positional("step", false)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value start_v = b->get()[0], stop_v = b->get()[1], step_v = b->get()[2];
    auto start = ssize_arg(vm, start_v);
    if (!start) return std::unexpected(std::move(start.error()));
    const bool step_is_one = !step_v.is_present() || (step_v.is_int() && step_v.as_int() == 1);
    if (!given(stop_v)) {
        if (!step_is_one) return std::unexpected(type_error("Missing a non-None stop argument"));
        if (*start < 1) return std::unexpected(value_error("empty range for randrange()"));
        return done(below_value(vm, t, static_cast<unsigned __int128>(*start)));
    }
    auto stop = ssize_arg(vm, stop_v);
    if (!stop) return std::unexpected(std::move(stop.error()));
    const __int128 width = static_cast<__int128>(*stop) - *start;
    std::optional<int64_t> step;
    if (!step_is_one) {
        auto s = ssize_arg(vm, step_v);
        if (!s) return std::unexpected(std::move(s.error()));
        if (*s != 1) step = *s;
    }
    if (!step) {
        if (width > 0) return done(below_value(vm, t, static_cast<unsigned __int128>(width), *start));
        return std::unexpected(value_error(fmt::format("empty range in randrange({}, {})", int_or_bool_text(vm, start_v),
                                                       int_or_bool_text(vm, stop_v))));
    }
    if (*step == 0) return std::unexpected(value_error("zero step for randrange()"));
    const __int128 n = *step > 0 ? floor_div_i128(width + *step - 1, *step) : floor_div_i128(width + *step + 1, *step);
    if (n <= 0)
        return std::unexpected(value_error(fmt::format("empty range in randrange({}, {}, {})",
                                                       int_or_bool_text(vm, start_v), int_or_bool_text(vm, stop_v),
                                                       int_or_bool_text(vm, step_v))));
    return done(below_value(vm, t, static_cast<unsigned __int128>(n), *start, *step));
}

CallOutcome random_randint(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "Random.randint", ArgErrorStyle::Python, {P::positional("a", true), P::positional("b", true)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    auto lo = ssize_arg(vm, b->get()[0]);
    if (!lo) return std::unexpected(std::move(lo.error()));
    auto hi = ssize_arg(vm, b->get()[1]);
    if (!hi) return std::unexpected(std::move(hi.error()));
    if (*hi < *lo) return std::unexpected(value_error(fmt::format("empty range in randint({}, {})", *lo, *hi)));
    const __int128 width = static_cast<__int128>(*hi) - *lo + 1;
    return done(below_value(vm, t, static_cast<unsigned __int128>(width), *lo));
}

CallOutcome random_choice(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("Random.choice", ArgErrorStyle::Python, {P::positional("seq", true)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value seq = b->get()[0];
    auto n = population_len(vm, seq);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return std::unexpected(RunError::exc(ExcType::IndexError, "Cannot choose from an empty sequence"));
    auto i = generator(vm, t)->below(*n, tracker(vm));
    if (!i) return std::unexpected(resource(i.error()));
    return done(py_getitem(vm, seq, Value::integer(static_cast<int64_t>(*i))));
}

CallOutcome random_shuffle(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("Random.shuffle", ArgErrorStyle::Python, {P::positional("x", true)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value x = b->get()[0];
    auto n = population_len(vm, x);
    if (!n) return std::unexpected(std::move(n.error()));
    if (x.is_ref() && x.entry()->kind() == HeapKind::List) {
        auto g = generator(vm, t);
        for (uint64_t e = *n; e >= 2; --e) {
            if (e % 64 == 0)
                if (auto err = time_limit_error(vm)) return std::unexpected(std::move(*err));
            auto j = g->below(e, tracker(vm));
            if (!j) return std::unexpected(resource(j.error()));
            std::vector<Value>& items = x.entry()->data<List>().items;
            if (e - 1 < items.size() && *j < items.size()) std::swap(items[e - 1], items[static_cast<size_t>(*j)]);
        }
        return done(Value::none());
    }
    for (uint64_t e = *n; e >= 2; --e) {
        if (e % 64 == 0)
            if (auto err = time_limit_error(vm)) return std::unexpected(std::move(*err));
        auto j = generator(vm, t)->below(e, tracker(vm));
        if (!j) return std::unexpected(resource(j.error()));
        const Value jv = Value::integer(static_cast<int64_t>(*j)), ev = Value::integer(static_cast<int64_t>(e - 1));
        auto at_j = py_getitem(vm, x, jv);
        if (!at_j) return std::unexpected(std::move(at_j.error()));
        HeapGuard<Value> held_j(*at_j, vm.heap);
        auto at_e = py_getitem(vm, x, ev);
        if (!at_e) return std::unexpected(std::move(at_e.error()));
        HeapGuard<Value> held_e(*at_e, vm.heap);
        if (auto r = py_setitem(vm, x, ev, held_j.take()); !r) return std::unexpected(std::move(r.error()));
        if (auto r = py_setitem(vm, x, jv, held_e.take()); !r) return std::unexpected(std::move(r.error()));
    }
    return done(Value::none());
}

// ---- sample and choices ------------------------------------------------------------------------

bool is_sample_population(const Value& v) {
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString:
        case ValueKind::InternBytes: return true;
        case ValueKind::Ref: break;
        default: return false;
    }
    switch (v.entry()->kind()) {
        case HeapKind::Range: case HeapKind::Str: case HeapKind::Bytes: case HeapKind::List:
        case HeapKind::Tuple: case HeapKind::NamedTuple: case HeapKind::Deque:
            return true;
        default: return false;
    }
}

std::expected<std::vector<uint64_t>, RunError> sample_indices(VM& vm, Target t, int64_t n, int64_t k) {
    if (k < 0 || k > n) return std::unexpected(value_error("Sample larger than population or is negative"));
    uint64_t setsize = 21;
    if (k > 5) {
        const double exponent = std::ceil(std::log(static_cast<double>(k) * 3) / 1.3862943611198906);
        if (exponent >= 32) setsize = std::numeric_limits<uint64_t>::max();
        else setsize += uint64_t{1} << (2 * static_cast<unsigned>(exponent));
    }
    const bool pool_method = static_cast<uint64_t>(n) <= setsize;
    const uint64_t estimate_each = 24;
    uint64_t estimate = static_cast<uint64_t>(k) > UINT64_MAX / estimate_each ? UINT64_MAX : static_cast<uint64_t>(k) * estimate_each;
    if (pool_method) estimate = estimate > UINT64_MAX - 8 * static_cast<uint64_t>(n) ? UINT64_MAX : estimate + 8 * static_cast<uint64_t>(n);
    if (auto e = memory_room_error(vm, estimate, 1)) return std::unexpected(std::move(*e));
    std::vector<uint64_t> out;
    out.reserve(static_cast<size_t>(k));
    if (pool_method) {
        std::vector<uint64_t> pool(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) pool[static_cast<size_t>(i)] = static_cast<uint64_t>(i);
        for (int64_t i = 0; i < k; ++i) {
            if (i % 64 == 63)
                if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
            auto j = generator(vm, t)->below(static_cast<uint64_t>(n - i), tracker(vm));
            if (!j) return std::unexpected(resource(j.error()));
            out.push_back(pool[static_cast<size_t>(*j)]);
            pool[static_cast<size_t>(*j)] = pool[static_cast<size_t>(n - i - 1)];
        }
        return out;
    }
    std::unordered_set<uint64_t> selected;
    uint64_t rejected = 0;
    for (int64_t i = 0; i < k; ++i) {
        if (i % 64 == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        for (;;) {
            auto j = generator(vm, t)->below(static_cast<uint64_t>(n), tracker(vm));
            if (!j) return std::unexpected(resource(j.error()));
            if (selected.insert(static_cast<uint64_t>(*j)).second) {
                out.push_back(static_cast<uint64_t>(*j));
                break;
            }
            if (++rejected % 64 == 0)
                if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        }
    }
    return out;
}

CallOutcome random_sample(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "Random.sample", ArgErrorStyle::Python,
        {P::positional("population", true), P::positional("k", true), P::keyword_only("counts")});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value population = b->get()[0];
    if (!is_sample_population(population))
        return std::unexpected(type_error("Population must be a sequence.  For dicts or sets, use sorted(d)."));
    auto n = population_len(vm, population);
    if (!n) return std::unexpected(std::move(n.error()));
    auto k = ssize_arg(vm, b->get()[1]);
    if (!k) return std::unexpected(std::move(k.error()));
    const Value counts = b->get()[2];
    if (!given(counts)) {
        auto indices = sample_indices(vm, t, static_cast<int64_t>(*n), *k);
        if (!indices) return std::unexpected(std::move(indices.error()));
        return done(population_items(vm, population, *indices));
    }
    auto collected = collect_iterable(vm, counts);
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> held(std::move(*collected), vm.heap);
    std::vector<__int128> cumulative;
    cumulative.reserve(held->size());
    __int128 running = 0;
    for (const Value& c : held.get()) {
        if (c.is(ValueKind::Bool)) running += c.as_bool();
        else if (c.is_int()) running += c.as_int();
        else return std::unexpected(type_error("Counts must be integers"));
        cumulative.push_back(running);
    }
    if (cumulative.size() != *n) return std::unexpected(value_error("The number of counts does not match the population"));
    const __int128 total = cumulative.empty() ? 0 : cumulative.back();
    if (total < 0) return std::unexpected(value_error("Counts must be non-negative"));
    if (total > std::numeric_limits<int64_t>::max()) return std::unexpected(ssize_overflow());
    auto selections = sample_indices(vm, t, static_cast<int64_t>(total), *k);
    if (!selections) return std::unexpected(std::move(selections.error()));
    std::vector<uint64_t> positions;
    positions.reserve(selections->size());
    for (uint64_t s : *selections) {
        size_t lo = 0, hi = cumulative.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (static_cast<__int128>(s) < cumulative[mid]) hi = mid;
            else lo = mid + 1;
        }
        positions.push_back(lo);
    }
    return done(population_items(vm, population, positions));
}

std::expected<std::vector<double>, RunError> float_elements(VM& vm, const Value& iterable, bool accumulate) {
    auto collected = collect_iterable(vm, iterable);
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> held(std::move(*collected), vm.heap);
    std::vector<double> out;
    out.reserve(held->size());
    double running = 0.0;
    for (const Value& v : held.get()) {
        auto d = random_float_arg(vm, v);
        if (!d) return std::unexpected(std::move(d.error()));
        if (accumulate) {
            running += *d;
            out.push_back(running);
        } else {
            out.push_back(*d);
        }
    }
    return out;
}

CallOutcome random_choices(VM& vm, Target t, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "Random.choices", ArgErrorStyle::Python,
        {P::positional("population", true), P::positional("weights", false), P::keyword_only("cum_weights"),
         P::keyword_only("k")});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const Value population = b->get()[0], weights = b->get()[1], cum = b->get()[2], k_value = b->get()[3];
    auto n = population_len(vm, population);
    if (!n) return std::unexpected(std::move(n.error()));
    std::optional<std::vector<double>> cumulative;
    if (!given(cum)) {
        if (given(weights)) {
            if (weights.is(ValueKind::Bool) || weights.is_int() || to_bigint(weights, vm.heap, vm.interns))
                return std::unexpected(type_error("The number of choices must be a keyword argument: k=" +
                                                  int_or_bool_text(vm, weights)));
            auto c = float_elements(vm, weights, true);
            if (!c) return std::unexpected(std::move(c.error()));
            cumulative = std::move(*c);
        }
    } else {
        if (given(weights)) return std::unexpected(type_error("Cannot specify both weights and cumulative weights"));
        auto c = float_elements(vm, cum, false);
        if (!c) return std::unexpected(std::move(c.error()));
        cumulative = std::move(*c);
    }
    int64_t k = 1;
    if (k_value.is_present()) {
        auto kk = ssize_arg(vm, k_value);
        if (!kk) return std::unexpected(std::move(kk.error()));
        k = std::max<int64_t>(*kk, 0);
    }
    if (auto e = memory_room_error(vm, static_cast<uint64_t>(k), 24)) return std::unexpected(std::move(*e));
    std::vector<uint64_t> positions;
    positions.reserve(static_cast<size_t>(k));
    if (!cumulative) {
        const double nf = static_cast<double>(*n);
        for (int64_t i = 0; i < k; ++i) {
            if (i % 64 == 63)
                if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
            const double x = std::floor(generator(vm, t)->random_float() * nf);
            positions.push_back(x >= 18446744073709551615.0 ? UINT64_MAX : !(x > 0) ? 0 : static_cast<uint64_t>(x));
        }
        return done(population_items(vm, population, positions));
    }
    if (cumulative->size() != *n)
        return std::unexpected(value_error("The number of weights does not match the population"));
    if (*n == 0) return std::unexpected(RunError::exc(ExcType::IndexError, "list index out of range"));
    const double total = cumulative->back();
    if (total <= 0.0) return std::unexpected(value_error("Total of weights must be greater than zero"));
    if (!std::isfinite(total)) return std::unexpected(value_error("Total of weights must be finite"));
    const size_t hi = *n - 1;
    for (int64_t i = 0; i < k; ++i) {
        if (i % 64 == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        const double r = generator(vm, t)->random_float() * total;
        size_t lo = 0, high = hi;
        while (lo < high) {
            const size_t mid = (lo & high) + ((lo ^ high) >> 1);
            if (r < (*cumulative)[mid]) high = mid;
            else lo = mid + 1;
        }
        positions.push_back(lo);
    }
    return done(population_items(vm, population, positions));
}

// ---- distributions -----------------------------------------------------------------------------

constexpr double kNvMagic = 1.7155277699214135;
constexpr double kLog4 = 1.3862943611198906;
constexpr double kSgMagic = 2.504077396776274;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

// The time check of a rejection loop, called at the start of every iteration: it tests the
// limits before iterations 64, 128, ... (counting from 1).
struct LoopPoll {
    uint64_t iteration = 0;
    std::optional<RunError> operator()(VM& vm) {
        if (++iteration % 64 == 0) return time_limit_error(vm);
        return std::nullopt;
    }
};

std::expected<double, RunError> normal_draw(VM& vm, Target t) {
    LoopPoll poll;
    for (;;) {
        if (auto e = poll(vm)) return std::unexpected(std::move(*e));
        auto g = generator(vm, t);
        const double u1 = g->random_float();
        const double u2 = 1.0 - g->random_float();
        const double z = kNvMagic * (u1 - 0.5) / u2;
        const double zz = z * z / 4.0;
        if (zz <= -std::log(u2)) return z;
    }
}

std::expected<double, RunError> gamma_draw(VM& vm, Target t, double alpha, double beta) {
    LoopPoll poll;
    auto check = [&]() { return poll(vm); };
    if (alpha > 1.0) {
        const double ainv = std::sqrt(2.0 * alpha - 1.0);
        const double bbb = alpha - kLog4;
        const double ccc = alpha + ainv;
        for (;;) {
            if (auto e = check()) return std::unexpected(std::move(*e));
            auto g = generator(vm, t);
            const double u1 = g->random_float();
            if (!(1e-7 < u1 && u1 < 0.9999999)) continue;
            const double u2 = 1.0 - g->random_float();
            const double v = std::log(u1 / (1.0 - u1)) / ainv;
            const double x = alpha * std::exp(v);
            const double z = u1 * u1 * u2;
            const double r = bbb + ccc * v - x;
            if (r + kSgMagic - 4.5 * z >= 0.0 || r >= std::log(z)) return x * beta;
        }
    }
    if (alpha == 1.0) return -std::log(1.0 - generator(vm, t)->random_float()) * beta;
    for (;;) {
        if (auto e = check()) return std::unexpected(std::move(*e));
        auto g = generator(vm, t);
        const double u = g->random_float();
        const double b = (kE + alpha) / kE;
        const double p = b * u;
        const double x = p <= 1.0 ? std::pow(p, 1.0 / alpha) : -std::log((b - p) / alpha);
        const double u1 = g->random_float();
        if (p > 1.0) {
            if (u1 <= std::pow(x, alpha - 1.0)) return x * beta;
        } else if (u1 <= std::exp(-x)) {
            return x * beta;
        }
    }
}

std::expected<int64_t, RunError> binomial_draw(VM& vm, Target t, int64_t n, double p) {
    if (n == 1) return generator(vm, t)->random_float() < p ? 1 : 0;
    if (p > 0.5) {
        auto r = binomial_draw(vm, t, n, 1.0 - p);
        if (!r) return r;
        return n - *r;
    }
    LoopPoll poll;
    auto check = [&]() { return poll(vm); };
    if (static_cast<double>(n) * p < 10.0) {
        const double c = std::log2(1.0 - p);
        if (c == 0.0) return 0;
        int64_t x = 0, y = 0;
        for (;;) {
            if (auto e = check()) return std::unexpected(std::move(*e));
            const double u = generator(vm, t)->random_float();
            if (u == 0.0) continue;
            const double step = std::floor(std::log2(u) / c) + 1;
            if (step >= 9.2e18 || y > std::numeric_limits<int64_t>::max() - static_cast<int64_t>(step))
                y = std::numeric_limits<int64_t>::max();
            else
                y += static_cast<int64_t>(step);
            if (y > n) return x;
            ++x;
        }
    }
    if (std::isnan(p)) return std::unexpected(RunError::exc(ExcType::AssertionError));
    const double nd = static_cast<double>(n);
    const double spq = std::sqrt(nd * p * (1.0 - p));
    const double b = 1.15 + 2.53 * spq;
    const double a = -0.0873 + 0.0248 * b + 0.01 * p;
    const double c = nd * p + 0.5;
    const double vr = 0.92 - 4.2 / b;
    bool setup = false;
    double alpha = 0, lpq = 0, m = 0, h = 0;
    for (;;) {
        if (auto e = check()) return std::unexpected(std::move(*e));
        const double u = generator(vm, t)->random_float() - 0.5;
        const double us = 0.5 - std::fabs(u);
        if (us == 0.0) continue;
        const double kf = std::floor((2.0 * a / us + b) * u + c);
        if (kf < 0 || kf > nd) continue;
        double v = generator(vm, t)->random_float();
        if (us >= 0.07 && v <= vr) return static_cast<int64_t>(kf);
        if (!setup) {
            alpha = (2.83 + 5.1 / b) * spq;
            lpq = std::log(p / (1.0 - p));
            m = std::floor((nd + 1) * p);
            h = std::lgamma(m + 1) + std::lgamma(nd - m + 1);
            setup = true;
        }
        v *= alpha / (a / (us * us) + b);
        if (std::log(v) <= h - std::lgamma(kf + 1) - std::lgamma(nd - kf + 1) + (kf - m) * lpq)
            return static_cast<int64_t>(kf);
    }
}

RunError zero_division() { return RunError::exc(zero_division_error()); }
RunError gamma_params_error() { return value_error("gammavariate: alpha and beta must be > 0.0"); }

// The float parameters of a distribution, converted in order.
template <size_t N>
std::expected<std::array<double, N>, RunError> float_params(VM& vm, const std::vector<Value>& values,
                                                            const std::array<double, N>& defaults) {
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!values[i].is_present()) {
            out[i] = defaults[i];
            continue;
        }
        auto d = random_float_arg(vm, values[i]);
        if (!d) return std::unexpected(std::move(d.error()));
        out[i] = *d;
    }
    return out;
}

std::expected<Value, RunError> pow_real_value(double base, double exponent) {
    auto r = float_pow_real(base, exponent);
    if (!r) return std::unexpected(RunError::exc(std::move(r.error())));
    return Value::floating(*r);
}

CallOutcome random_distribution(VM& vm, Target t, RandomFn function, ArgValues&& args) {
    static const NativeSignature kUniform = NativeSignature::make(
        "Random.uniform", ArgErrorStyle::Python, {P::positional("a", true), P::positional("b", true)});
    static const NativeSignature kTriangular = NativeSignature::make(
        "Random.triangular", ArgErrorStyle::Python,
        {P::positional("low", false), P::positional("high", false), P::positional("mode", false)});
    static const NativeSignature kNormal = NativeSignature::make(
        "Random.normalvariate", ArgErrorStyle::Python, {P::positional("mu", false), P::positional("sigma", false)});
    static const NativeSignature kGauss = NativeSignature::make(
        "Random.gauss", ArgErrorStyle::Python, {P::positional("mu", false), P::positional("sigma", false)});
    static const NativeSignature kLognorm = NativeSignature::make(
        "Random.lognormvariate", ArgErrorStyle::Python, {P::positional("mu", true), P::positional("sigma", true)});
    static const NativeSignature kExpo =
        NativeSignature::make("Random.expovariate", ArgErrorStyle::Python, {P::positional("lambd", false)});
    static const NativeSignature kVonmises = NativeSignature::make(
        "Random.vonmisesvariate", ArgErrorStyle::Python, {P::positional("mu", true), P::positional("kappa", true)});
    static const NativeSignature kGamma = NativeSignature::make(
        "Random.gammavariate", ArgErrorStyle::Python, {P::positional("alpha", true), P::positional("beta", true)});
    static const NativeSignature kBeta = NativeSignature::make(
        "Random.betavariate", ArgErrorStyle::Python, {P::positional("alpha", true), P::positional("beta", true)});
    static const NativeSignature kPareto =
        NativeSignature::make("Random.paretovariate", ArgErrorStyle::Python, {P::positional("alpha", true)});
    static const NativeSignature kWeibull = NativeSignature::make(
        "Random.weibullvariate", ArgErrorStyle::Python, {P::positional("alpha", true), P::positional("beta", true)});
    static const NativeSignature kBinomial = NativeSignature::make(
        "Random.binomialvariate", ArgErrorStyle::Python, {P::positional("n", false), P::positional("p", false)});

    const NativeSignature* sig = nullptr;
    switch (function) {
        case RandomFn::Uniform: sig = &kUniform; break;
        case RandomFn::Triangular: sig = &kTriangular; break;
        case RandomFn::Normalvariate: sig = &kNormal; break;
        case RandomFn::Gauss: sig = &kGauss; break;
        case RandomFn::Lognormvariate: sig = &kLognorm; break;
        case RandomFn::Expovariate: sig = &kExpo; break;
        case RandomFn::Vonmisesvariate: sig = &kVonmises; break;
        case RandomFn::Gammavariate: sig = &kGamma; break;
        case RandomFn::Betavariate: sig = &kBeta; break;
        case RandomFn::Paretovariate: sig = &kPareto; break;
        case RandomFn::Weibullvariate: sig = &kWeibull; break;
        case RandomFn::Binomialvariate: sig = &kBinomial; break;
        default: ORVIK_UNREACHABLE("not a distribution");
    }
    auto b = bind(vm, *sig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    const std::vector<Value>& v = b->get();
    auto value = [](double d) { return CallOutcome(CallResult(Value::floating(d))); };

    switch (function) {
        case RandomFn::Uniform: {
            auto p = float_params<2>(vm, v, {0, 0});
            if (!p) return std::unexpected(std::move(p.error()));
            const double r = generator(vm, t)->random_float();
            return value(((*p)[1] - (*p)[0]) * r + (*p)[0]);
        }
        case RandomFn::Triangular: {
            std::vector<Value> lh = {v[0], v[1]};
            auto p = float_params<2>(vm, lh, {0.0, 1.0});
            if (!p) return std::unexpected(std::move(p.error()));
            double low = (*p)[0], high = (*p)[1];
            std::optional<double> mode;
            if (given(v[2])) {
                auto m = random_float_arg(vm, v[2]);
                if (!m) return std::unexpected(std::move(m.error()));
                mode = *m;
            }
            double u = generator(vm, t)->random_float();
            double c = 0.5;
            if (mode) {
                if (high - low == 0) return done(v[0].is_present() ? clone_value(v[0], vm.heap) : Value::floating(0.0));
                c = (*mode - low) / (high - low);
            }
            if (u > c) {
                u = 1.0 - u;
                c = 1.0 - c;
                std::swap(low, high);
            }
            return value(low + (high - low) * std::sqrt(u * c));
        }
        case RandomFn::Normalvariate: {
            auto p = float_params<2>(vm, v, {0.0, 1.0});
            if (!p) return std::unexpected(std::move(p.error()));
            auto z = normal_draw(vm, t);
            if (!z) return std::unexpected(std::move(z.error()));
            return value((*p)[0] + *z * (*p)[1]);
        }
        case RandomFn::Gauss: {
            auto p = float_params<2>(vm, v, {0.0, 1.0});
            if (!p) return std::unexpected(std::move(p.error()));
            Random& s = state_of(vm, t);
            double z;
            if (std::optional<double> next = std::exchange(s.gauss_next, std::nullopt)) {
                z = *next;
            } else {
                auto g = generator(vm, t);
                const double x2pi = g->random_float() * kTwoPi;
                const double g2rad = std::sqrt(-2.0 * std::log(1.0 - g->random_float()));
                z = std::cos(x2pi) * g2rad;
                s.gauss_next = std::sin(x2pi) * g2rad;
            }
            return value((*p)[0] + z * (*p)[1]);
        }
        case RandomFn::Lognormvariate: {
            auto p = float_params<2>(vm, v, {0, 0});
            if (!p) return std::unexpected(std::move(p.error()));
            auto z = normal_draw(vm, t);
            if (!z) return std::unexpected(std::move(z.error()));
            const double x = (*p)[0] + *z * (*p)[1];
            const double r = std::exp(x);
            if (std::isinf(r) && std::isfinite(x)) return std::unexpected(overflow_error("math range error"));
            return value(r);
        }
        case RandomFn::Expovariate: {
            auto p = float_params<1>(vm, v, {1.0});
            if (!p) return std::unexpected(std::move(p.error()));
            const double u = generator(vm, t)->random_float();
            if ((*p)[0] == 0.0) return std::unexpected(zero_division());
            return value(-std::log(1.0 - u) / (*p)[0]);
        }
        case RandomFn::Vonmisesvariate: {
            auto p = float_params<2>(vm, v, {0, 0});
            if (!p) return std::unexpected(std::move(p.error()));
            const double mu = (*p)[0], kappa = (*p)[1];
            if (kappa <= 1e-6) return value(kTwoPi * generator(vm, t)->random_float());
            const double s = 0.5 / kappa;
            const double r = s + std::sqrt(1.0 + s * s);
            double z;
            LoopPoll poll;
            for (;;) {
                if (auto e = poll(vm)) return std::unexpected(std::move(*e));
                auto g = generator(vm, t);
                const double u1 = g->random_float();
                z = std::cos(kPi * u1);
                const double d = z / (r + z);
                const double u2 = g->random_float();
                if (u2 < 1.0 - d * d || u2 <= (1.0 - d) * std::exp(d)) break;
            }
            const double q = 1.0 / r;
            const double f = (q + z) / (1.0 + q * z);
            const double u3 = generator(vm, t)->random_float();
            const double theta = u3 > 0.5 ? mu + std::acos(f) : mu - std::acos(f);
            // theta % TWOPI as Python's float modulo computes it (a zero takes the divisor's sign).
            return value(float_mod_core(theta, kTwoPi));
        }
        case RandomFn::Gammavariate: {
            auto p = float_params<2>(vm, v, {0, 0});
            if (!p) return std::unexpected(std::move(p.error()));
            if ((*p)[0] <= 0.0 || (*p)[1] <= 0.0) return std::unexpected(gamma_params_error());
            auto r = gamma_draw(vm, t, (*p)[0], (*p)[1]);
            if (!r) return std::unexpected(std::move(r.error()));
            return value(*r);
        }
        case RandomFn::Betavariate: {
            auto p = float_params<2>(vm, v, {0, 0});
            if (!p) return std::unexpected(std::move(p.error()));
            if ((*p)[0] <= 0.0) return std::unexpected(gamma_params_error());
            auto y = gamma_draw(vm, t, (*p)[0], 1.0);
            if (!y) return std::unexpected(std::move(y.error()));
            if (*y == 0.0) return value(0.0);
            if ((*p)[1] <= 0.0) return std::unexpected(gamma_params_error());
            auto z = gamma_draw(vm, t, (*p)[1], 1.0);
            if (!z) return std::unexpected(std::move(z.error()));
            return value(*y / (*y + *z));
        }
        case RandomFn::Paretovariate: {
            auto p = float_params<1>(vm, v, {0});
            if (!p) return std::unexpected(std::move(p.error()));
            const double u = 1.0 - generator(vm, t)->random_float();
            if ((*p)[0] == 0.0) return std::unexpected(zero_division());
            return done(pow_real_value(u, -1.0 / (*p)[0]));
        }
        case RandomFn::Weibullvariate: {
            auto p = float_params<2>(vm, v, {0, 0});
            if (!p) return std::unexpected(std::move(p.error()));
            const double u = 1.0 - generator(vm, t)->random_float();
            if ((*p)[1] == 0.0) return std::unexpected(zero_division());
            auto r = float_pow_real(-std::log(u), 1.0 / (*p)[1]);
            if (!r) return std::unexpected(RunError::exc(std::move(r.error())));
            return value((*p)[0] * *r);
        }
        case RandomFn::Binomialvariate: {
            int64_t n = 1;
            if (v[0].is_present()) {
                auto nn = ssize_arg(vm, v[0]);
                if (!nn) return std::unexpected(std::move(nn.error()));
                n = *nn;
            }
            double p = 0.5;
            if (v[1].is_present()) {
                auto pp = random_float_arg(vm, v[1]);
                if (!pp) return std::unexpected(std::move(pp.error()));
                p = *pp;
            }
            if (n < 0) return std::unexpected(value_error("n must be non-negative"));
            if (p <= 0.0 || p >= 1.0) {
                if (p == 0.0) return done(Value::integer(0));
                if (p == 1.0) return done(Value::integer(n));
                return std::unexpected(value_error("p must be in the range 0.0 <= p <= 1.0"));
            }
            auto r = binomial_draw(vm, t, n, p);
            if (!r) return std::unexpected(std::move(r.error()));
            return done(Value::integer(*r));
        }
        default: ORVIK_UNREACHABLE("not a distribution");
    }
}

// ---- dispatch ----------------------------------------------------------------------------------

CallOutcome dispatch_on(VM& vm, Target t, uint32_t function, ArgValues&& args) {
    const auto f = static_cast<RandomFn>(function);
    if (f == RandomFn::Seed) return random_seed(vm, t, std::move(args));
    if (f == RandomFn::Setstate) return random_setstate(vm, t, std::move(args));
    if (!is_seeded(state_of(vm, t))) {
        const types::RandomStartPolicy& start = policy_of(vm).random_start;
        if (t.module && std::holds_alternative<types::RandomSeed>(start)) {
            install_generator(state_of(vm, t), Mt19937::from_key(seed_key_from_setting(std::get<types::RandomSeed>(start))));
        } else {
            auto g = generator_from_policy(vm);
            if (!g) {
                drop_with_heap(std::move(args), vm.heap);
                return std::unexpected(std::move(g.error()));
            }
            if (!*g) return request_host_seed(vm, t, function, std::move(args));
            install_generator(state_of(vm, t), **g);
        }
    }
    switch (f) {
        case RandomFn::Random: return random_random(vm, t, std::move(args));
        case RandomFn::Getstate: return random_getstate(vm, t, std::move(args));
        case RandomFn::Getrandbits: return random_getrandbits(vm, t, std::move(args));
        case RandomFn::Randbytes: return random_randbytes(vm, t, std::move(args));
        case RandomFn::Randrange: return random_randrange(vm, t, std::move(args));
        case RandomFn::Randint: return random_randint(vm, t, std::move(args));
        case RandomFn::Choice: return random_choice(vm, t, std::move(args));
        case RandomFn::Choices: return random_choices(vm, t, std::move(args));
        case RandomFn::Shuffle: return random_shuffle(vm, t, std::move(args));
        case RandomFn::Sample: return random_sample(vm, t, std::move(args));
        case RandomFn::Seed:
        case RandomFn::Setstate: ORVIK_UNREACHABLE("seed and setstate are dispatched before the seeded check");
        default: return random_distribution(vm, t, f, std::move(args));
    }
}

}  // namespace

CallOutcome dispatch_random(VM& vm, uint32_t function, ArgValues&& args) {
    return dispatch_on(vm, module_target(vm), function, std::move(args));
}

CallOutcome random_method(VM& vm, const Value& receiver, std::string_view name, ArgValues&& args) {
    std::optional<uint32_t> id;
    for (uint8_t i = 0; i <= static_cast<uint8_t>(RandomFn::Binomialvariate); ++i)
        if (module_function_python_name(FunctionModule::Random, i) == name) id = i;
    if (!id) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute("Random", name));
    }
    return dispatch_on(vm, Target{receiver.entry()->heap_id(), false}, *id, std::move(args));
}

CallOutcome random_new(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("Random", ArgErrorStyle::Python, {P::positional("x", false)});
    auto b = bind(vm, kSig, std::move(args));
    if (!b) return std::unexpected(std::move(b.error()));
    Random object;
    object.index = kUnseededIndex;
    if (given(b->get()[0])) {
        auto key = seed_key_from_value(vm, b->get()[0], 2);
        if (!key) return std::unexpected(std::move(key.error()));
        install_generator(object, Mt19937::from_key(*key));
    }
    return done(vm.heap.allocate_value(std::move(object)));
}

std::expected<Value, RunError> resume_seed_random(VM& vm, const types::GraphValue& reply) {
    auto it = waiting_seeds().find(vm.scheduler);
    if (it == waiting_seeds().end())
        return std::unexpected(RunError::internal("the random module has no call waiting for entropy"));
    PendingSeed pending = std::move(it->second);
    waiting_seeds().erase(it);
    HeapGuard<ArgValues> args(std::move(pending.args), vm.heap);
    std::optional<HeapGuard<Value>> instance;
    if (pending.instance) instance.emplace(*pending.instance, vm.heap);
    const auto* bytes = std::get_if<types::node::Bytes>(&reply.graph[reply.root]);
    if (!bytes || bytes->data.size() != kEntropyBytes) platform::panic("entropy replies are checked before seeding");
    const Target t = pending.instance ? Target{pending.instance->entry()->heap_id(), false} : module_target(vm);
    install_generator(state_of(vm, t), generator_from_bytes(bytes->data));
    if (!pending.function) return Value::none();
    CallOutcome replayed = dispatch_on(vm, t, *pending.function, args.take());
    if (!replayed) return std::unexpected(std::move(replayed.error()));
    if (Value* v = std::get_if<Value>(&*replayed)) return *v;
    release_call_result(std::move(*replayed), vm.heap);
    ORVIK_UNREACHABLE("a seeded generator never suspends");
}

bool seed_is_waiting(const Scheduler& scheduler) { return waiting_seeds().contains(&scheduler); }

std::optional<WaitingSeed> waiting_seed_of(const Scheduler& scheduler) {
    auto it = waiting_seeds().find(&scheduler);
    if (it == waiting_seeds().end()) return std::nullopt;
    return WaitingSeed{it->second.instance, it->second.function, &it->second.args};
}

void restore_waiting_seed(const Scheduler& scheduler, Heap& heap, std::optional<Value> instance,
                          std::optional<uint32_t> function, ArgValues&& args) {
    release_pending_seed(scheduler, heap);
    PendingSeed pending;
    pending.owner = &scheduler;
    pending.instance = instance;
    pending.function = function;
    pending.args = std::move(args);
    waiting_seeds().insert_or_assign(&scheduler, std::move(pending));
}

void release_pending_seed(const Scheduler& scheduler, Heap& heap) {
    auto it = waiting_seeds().find(&scheduler);
    if (it == waiting_seeds().end()) return;
    PendingSeed pending = std::move(it->second);
    waiting_seeds().erase(it);
    release_seed(std::move(pending), heap);
}

}  // namespace orvik
