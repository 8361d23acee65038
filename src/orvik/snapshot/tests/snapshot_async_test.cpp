// The pending effects and the async objects' heap payloads: each written from the live effect or
// object matches the bytes cbor2 makes for its form (tests/data/async_forms.txt), an effect read
// back writes the same bytes again, and malformed effects are refused with their texts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/load.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/modules/time/time_module.h"
#include "orvik/snapshot/effects.h"
#include "orvik/snapshot/heap_kinds.h"
#include "orvik/testing/test_data.h"

namespace orvik::snapshot {
namespace {

using cbor::Encoder;

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

std::vector<uint8_t> unhex(std::string_view digits) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
    return out;
}

constexpr std::string_view kCwd = "/w";

using EffectCase = PendingEffectForm;

effect::SamefileFirst samefile_error(PathArgError::Kind kind, std::optional<std::string> fd = std::nullopt) {
    PathArgError e;
    e.kind = kind;
    e.fd = std::move(fd);
    e.accepted = "string, bytes, os.PathLike or integer";
    e.type_name = "list";
    return effect::SamefileFirst{"a", "", path_arg_error_parts(e, "stat", "path")};
}

Value R(uint32_t id) { return Value::ref_unresolved(HeapId(id)); }

std::map<std::string, EffectCase> effects() {
    const HeapId file(3);
    std::map<std::string, EffectCase> m;
    auto add = [&](std::string name, PendingEffect e) { m[std::move(name)] = EffectCase{std::move(e), std::nullopt, std::nullopt}; };
    add("Pre ListdirNames", effect::ListdirNames{});
    add("Pre RenamePath", effect::RenamePath{"b.txt", false});
    add("Pre ReplacePath", effect::RenamePath{"b.txt", true});
    add("Pre Unlink", effect::Unlink{true});
    add("Pre Chdir", effect::Chdir{"sub/."});
    add("Pre IterdirPaths", effect::IterdirPaths{"d"});
    add("Pre UrandomLength 16", effect::UrandomLength{16});
    add("Pre StatField Mtime", effect::StatField{effect::StatField::Field::Mtime});
    add("Pre ResolvedPath", effect::ResolvedPath{true});
    add("Pre RealpathStrict", effect::RealpathStrict{"/r"});
    add("Pre Lexists", effect::Lexists{"l"});
    add("Pre SamefileFirst Ok", effect::SamefileFirst{"a", "b"});
    add("Pre SamefileFirst BadFd", samefile_error(PathArgError::Kind::BadFd, "7"));
    add("Pre SamefileFirst BadFd without fd", samefile_error(PathArgError::Kind::BadFd));
    add("Pre SamefileFirst FdOverflow", samefile_error(PathArgError::Kind::FdOverflow));
    add("Pre SamefileFirst Type", samefile_error(PathArgError::Kind::Type));
    add("Pre SamefileSecond", effect::SamefileSecond{{"12", "3"}, "a", "b"});
    add("Pre ExpandUser", effect::ExpandUser{"/x", false});
    add("Pre ExpandVars", effect::ExpandVars{"$H/y", true});
    add("Post BufferStore", effect::BufferStore{file});
    add("Post BufferLoad", effect::BufferLoad{file});
    add("Post FileNext", effect::FileNext{file});
    add("Post FileNext with a default", effect::FileNext{file, Value::none()});
    add("Post FileSeekEnd -1", effect::FileSeekEnd{HeapId(2), -1});
    add("Post WritePosition", effect::WritePosition{HeapId(2), 4, 9, 3, std::nullopt, false});
    add("Post WritePosition of a translated text", effect::WritePosition{HeapId(2), 0, 0, 300, 299, true});
    add("Post OpenName str", effect::OpenName{"a", false, std::string("\n")});
    add("Post OpenName bytes", effect::OpenName{"a", true, std::nullopt});
    add("Post DiscardResult", effect::DiscardResult{});
    add("Post ClockReading Nanoseconds", clock_reading_of(types::TimeCaller::TimeNs, ""));
    add("Post ClockReading Strftime", clock_reading_of(types::TimeCaller::Strftime, "%Y"));
    m["Post SleepResult"] = EffectCase{effect::SleepResult{}, SleepContinuation{Value::integer(5), std::nullopt}, std::nullopt};
    m["Post SleepResult of a wait's timer"] =
        EffectCase{effect::SleepResult{}, SleepContinuation{Value::none(), HeapId(4)}, std::nullopt};
    auto deferred = [&](DeferredCallee callee, uint32_t function, ArgValues args) {
        return effect::LoadThenCall{file, std::make_shared<effect::DeferredCall>(effect::DeferredCall{callee, function, std::move(args)})};
    };
    add("Post JsonLoad", deferred(dispatch_json, static_cast<uint32_t>(JsonFunction::Load), ArgValues::one(R(3))));
    kwargs::Inline skip;
    skip.entries.push_back(InlineKwarg{StringId(130), Value::boolean(true)});
    add("Post LoadThenCall csv.reader with a keyword",
        deferred(dispatch_csv, static_cast<uint32_t>(CsvFunction::Reader),
                 ArgValues(args::ArgsKargs{{R(3)}, KwargsValues(std::move(skip))})));
    add("Post LoadThenCall csv.DictReader", deferred(csv_dict_reader_again, 0, ArgValues::one(R(3))));
    auto seeding = [](std::optional<Value> instance, std::optional<uint8_t> function, ArgValuesForm args) {
        return EffectCase{effect::UrandomLength{2496}, std::nullopt, SeedForm{instance, function, std::move(args)}};
    };
    m["Post SeedRandom of the module"] =
        seeding(std::nullopt, 7, ArgValuesForm{ArgValuesForm::Kind::Two, {Value::integer(1), Value::integer(6)}, {}});
    m["Post SeedRandom of an instance for seed()"] = seeding(R(5), std::nullopt, ArgValuesForm{});
    add("Scan Scandir", effect::ScandirScan{"."});
    add("Scan Walk", effect::WalkScan{"t", true, false, true, Value::none()});
    add("Scan Glob", effect::GlobScan{"b", {}, true, "*.py", std::nullopt, false});
    add("Import json", effect::Import{"json", ImportMiss{}});
    add("Import from a partial module", effect::Import{"a.b", ImportMiss{ImportMiss::Kind::CannotImport, "a", true}});
    return m;
}

// The async objects, each pushed as entry 13 of a heap whose entries 0 to 12 are strings.
std::map<std::string, std::function<void(HeapLoader&)>> objects() {
    std::map<std::string, std::function<void(HeapLoader&)>> m;
    auto task = [](std::optional<TaskId> id, std::string name) {
        Task t;
        t.task_id = id;
        t.coroutine = HeapId(1);
        t.name = std::move(name);
        return t;
    };
    m["Task without an id"] = [=](HeapLoader& l) { l.push_entry(1, 0, 0, task(std::nullopt, "Task-2")); };
    m["Task completed"] = [=](HeapLoader& l) {
        Task t = task(3, "job");
        t.state = Task::State::Completed;
        t.result = Value::integer(7);
        t.awaiters = {awaiter::Task{0}, awaiter::GatherSlot{HeapId(5), HeapId(2)}};
        l.push_entry(1, 0, 0, std::move(t));
    };
    m["Task failed"] = [=](HeapLoader& l) {
        Task t = task(4, "bad");
        t.state = Task::State::Failed;
        t.error = RunError::internal("x");
        l.push_entry(1, 0, 0, std::move(t));
    };
    m["GatherFuture pending"] = [](HeapLoader& l) {
        GatherFuture g;
        g.items = {R(1), R(2)};
        l.push_entry(1, 0, 0, std::move(g));
    };
    m["GatherFuture awaited"] = [](HeapLoader& l) {
        GatherFuture g;
        g.items = {R(1), R(2)};
        g.state = GatherFuture::State::Awaited;
        g.awaiter = awaiter::UserTask{HeapId(6)};
        g.pending_children = {{HeapId(1), {0}}, {HeapId(2), {2}}};
        g.results = {Value::absent(), Value::integer(7), Value::absent()};
        l.push_entry(1, 0, 0, std::move(g));
    };
    m["GatherFuture completed"] = [](HeapLoader& l) {
        GatherFuture g;
        g.state = GatherFuture::State::Completed;
        g.result = R(3);
        l.push_entry(1, 0, 0, std::move(g));
    };
    m["ExternalFuture pending"] = [](HeapLoader& l) {
        ExternalFuture f;
        f.call_id = 1;
        l.push_entry(1, 0, 0, std::move(f));
    };
    m["ExternalFuture of a sleep"] = [](HeapLoader& l) {
        ExternalFuture f;
        f.call_id = 2;
        f.state = ExternalFuture::State::Resolved;
        f.result = Value::none();
        f.sleep_result = Value::integer(5);
        f.is_sleep = true;
        l.push_entry(1, 0, 0, std::move(f));
    };
    m["WaitFuture unawaited"] = [](HeapLoader& l) {
        WaitFuture w;
        w.fs = R(1);
        w.timer = HeapId(2);
        l.push_entry(1, 0, 0, std::move(w));
    };
    m["WaitFuture pending"] = [](HeapLoader& l) {
        // The pending set is written ascending, whatever its order in the machine.
        WaitFuture w;
        w.state = WaitFuture::State::Pending;
        w.inputs = {R(12), R(3), R(7)};
        w.pending = {HeapId(7), HeapId(3), HeapId(12)};
        w.return_when = WaitFuture::ReturnWhen::FirstException;
        w.awaiter = awaiter::WaitSlot{HeapId(9), HeapId(3)};
        w.turns_given = 2;
        w.retry_owner = 1;
        l.push_entry(1, 0, 0, std::move(w));
    };
    m["WaitFuture consumed"] = [](HeapLoader& l) {
        WaitFuture w;
        w.state = WaitFuture::State::Consumed;
        l.push_entry(1, 0, 0, std::move(w));
    };
    return m;
}

std::string object_bytes(const std::function<void(HeapLoader&)>& push) {
    HeapLoader l(ResourceTracker{}, 0);
    for (int i = 0; i < 13; ++i) l.push_entry(100, 0, 0, Str{fmt::format("s{}", i), 0});
    push(l);
    auto heap = l.finish(0, 0, std::nullopt, DecimalContexts{});
    if (!heap) return "no heap: " + heap.error();
    Encoder out;
    auto r = write_heap_data(out, *heap->entries().slot_ptr(13), heap->entries(), nullptr);
    if (!r) return "refused: " + r.error();
    return hex(out.take());
}

TEST(SnapshotAsyncTest, FormsWriteTheGoldenBytes) {
    const auto all_effects = effects();
    const auto all_objects = objects();
    const std::vector<std::string> lines = orvik::testing::data_lines("snapshot/tests/data/async_forms.txt");
    ASSERT_EQ(lines.size(), all_effects.size() + all_objects.size());
    for (const std::string& line : lines) {
        const size_t bar = line.find('|');
        const std::string name = line.substr(0, bar), golden = line.substr(bar + 1);
        SCOPED_TRACE(name);
        if (auto o = all_objects.find(name); o != all_objects.end()) {
            EXPECT_EQ(object_bytes(o->second), golden);
            continue;
        }
        auto it = all_effects.find(name);
        ASSERT_NE(it, all_effects.end());
        Encoder out;
        ASSERT_TRUE(write_pending_effect(out, it->second, kCwd).has_value());
        EXPECT_EQ(hex(out.take()), golden);
        // Read back, the effect writes the same bytes.
        const std::vector<uint8_t> bytes = unhex(golden);
        SnapshotDecoder in(bytes);
        auto read = read_pending_effect(in);
        ASSERT_TRUE(read.has_value()) << read.error().text();
        EXPECT_TRUE(in.at_end());
        Encoder again;
        ASSERT_TRUE(write_pending_effect(again, *read, kCwd).has_value());
        EXPECT_EQ(hex(again.take()), golden);
    }
}

// The examples' bytes as given for the forms.
TEST(SnapshotAsyncTest, ExampleEffectsHaveTheirBytes) {
    const std::map<std::string, std::string> examples = {
        {"Pre ListdirNames", "a1635072656c4c6973746469724e616d6573"},
        {"Pre UrandomLength 16", "a1 63 50 72 65 a1 6d 55 72 61 6e 64 6f 6d 4c 65 6e 67 74 68 a1 64 73 69 7a 65 10"},
        {"Scan Scandir", "a1 64 53 63 61 6e a1 67 53 63 61 6e 64 69 72 a1 67 73 70 65 6c 6c 65 64 61 2e"},
        {"Import json", "a166496d706f7274a2646e616d65646a736f6e6a6f6e5f6d697373696e676e4d6f64756c654e6f74466f756e64"},
        {"Post DiscardResult", "a164506f73746d446973636172645265 73756c74"},
        {"Post FileNext", "a164506f7374a16846696c654e657874a16766696c655f696403"},
    };
    const auto all = effects();
    for (const auto& [name, spaced] : examples) {
        SCOPED_TRACE(name);
        std::string digits;
        for (char c : spaced)
            if (c != ' ') digits += c;
        Encoder out;
        ASSERT_TRUE(write_pending_effect(out, all.at(name), kCwd).has_value());
        EXPECT_EQ(hex(out.take()), digits);
    }
}

// What a reader fills in where a key is left out, and what it keeps apart.
TEST(SnapshotAsyncTest, EffectsReadTheirDefaults) {
    auto read = [](std::function<void(Encoder&)> build) {
        Encoder e;
        build(e);
        const std::vector<uint8_t> bytes = e.take();
        SnapshotDecoder in(bytes);
        auto r = read_pending_effect(in);
        EXPECT_TRUE(r.has_value()) << r.error().text();
        return r ? std::move(*r) : PendingEffectForm{};
    };
    auto post = [](Encoder& e, std::string_view name, size_t fields) {
        e.write_map_header(1), e.write_text("Post"), e.write_map_header(1), e.write_text(name), e.write_map_header(fields);
    };
    // A write without its optional keys: no payload length, no text length, a result.
    PendingEffectForm w = read([&](Encoder& e) {
        post(e, "WritePosition", 3);
        e.write_text("file_id"), e.write_u64(2), e.write_text("previous_position"), e.write_u64(0);
        e.write_text("previous_length"), e.write_u64(0);
    });
    const auto& write = std::get<effect::WritePosition>(*w.effect);
    EXPECT_EQ(write.payload_length, UINT64_MAX);
    EXPECT_FALSE(write.text_length.has_value());
    EXPECT_FALSE(write.result_none);
    // A sleep without a destination gives its result as the call's value.
    PendingEffectForm s = read([&](Encoder& e) {
        post(e, "SleepResult", 1);
        e.write_text("result"), e.write_text("O");
    });
    ASSERT_TRUE(s.sleep.has_value());
    EXPECT_FALSE(s.sleep->wait.has_value());
    // A glob without case_sensitive, a FileNext whose default is null.
    PendingEffectForm g = read([&](Encoder& e) {
        e.write_map_header(1), e.write_text("Scan"), e.write_map_header(1), e.write_text("Glob"), e.write_map_header(5);
        e.write_text("base"), e.write_text("b"), e.write_text("parts"), e.write_array_header(0);
        e.write_text("require_dir"), e.write_bool(false), e.write_text("last_part"), e.write_text("x");
        e.write_text("recurse_symlinks"), e.write_bool(false);
    });
    EXPECT_FALSE(std::get<effect::GlobScan>(*g.effect).case_sensitive.has_value());
    PendingEffectForm n = read([&](Encoder& e) {
        post(e, "FileNext", 2);
        e.write_text("file_id"), e.write_u64(1), e.write_text("default"), e.write_null();
    });
    EXPECT_FALSE(std::get<effect::FileNext>(*n.effect).fallback.is_present());
    // {"Str": "a"} and {"Bytes": h'61'} name the same file in two kinds.
    for (bool bytes : {false, true}) {
        PendingEffectForm o = read([&](Encoder& e) {
            post(e, "OpenName", 1);
            e.write_text("name"), e.write_map_header(1);
            if (bytes)
                e.write_text("Bytes"), e.write_bytes("a");
            else
                e.write_text("Str"), e.write_text("a");
        });
        EXPECT_EQ(std::get<effect::OpenName>(*o.effect).name_is_bytes, bytes);
    }
    // A samefile's recorded error comes back as the error it raises.
    PendingEffectForm f = read([&](Encoder& e) {
        e.write_map_header(1), e.write_text("Pre"), e.write_map_header(1), e.write_text("SamefileFirst"), e.write_map_header(2);
        e.write_text("first"), e.write_text("a"), e.write_text("second"), e.write_map_header(1), e.write_text("Err");
        e.write_map_header(1), e.write_text("BadFd"), e.write_map_header(0);
    });
    const auto& error = std::get<effect::SamefileFirst>(*f.effect).second_error;
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "[Errno 9] Bad file descriptor");
    // A generator waiting for its seed: the entropy's length is the pending call's effect, the
    // draw made once seeded kept beside it; without "retry" the draw is seed()'s.
    PendingEffectForm seed = read([&](Encoder& e) {
        post(e, "SeedRandom", 2);
        e.write_text("target"), e.write_map_header(1), e.write_text("Instance"), e.write_u64(4);
        e.write_text("retry"), e.write_map_header(2), e.write_text("function"), e.write_text("Randint");
        e.write_text("args"), e.write_text("Empty");
    });
    EXPECT_EQ(std::get<effect::UrandomLength>(*seed.effect).size, 2496u);
    ASSERT_TRUE(seed.seed.has_value());
    ASSERT_TRUE(seed.seed->instance.has_value());
    EXPECT_EQ(seed.seed->instance->heap_id().value, 4u);
    EXPECT_EQ(seed.seed->function, std::optional<uint8_t>(7));  // Randint
    PendingEffectForm global = read([&](Encoder& e) {
        post(e, "SeedRandom", 1);
        e.write_text("target"), e.write_text("Global");
    });
    ASSERT_TRUE(global.seed.has_value());
    EXPECT_FALSE(global.seed->instance.has_value());
    EXPECT_FALSE(global.seed->function.has_value());
    // json.load of a file is the call made again with the file once its contents are in.
    PendingEffectForm json = read([&](Encoder& e) {
        post(e, "JsonLoad", 1);
        e.write_text("file_id"), e.write_u64(6);
    });
    const auto& load = std::get<effect::LoadThenCall>(*json.effect);
    EXPECT_EQ(load.file.value, 6u);
    const auto& arg = std::get<args::One>(load.call->args.form).a;
    EXPECT_TRUE(arg.is_ref());
    EXPECT_EQ(arg.heap_id().value, 6u);
}

TEST(SnapshotAsyncTest, MalformedEffectsAreRefusedWithTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(Encoder&)> build;
        std::string error;
    };
    auto one = [](Encoder& e, std::string_view outer, std::string_view name) {
        e.write_map_header(1), e.write_text(outer), e.write_map_header(1), e.write_text(name);
    };
    const Case cases[] = {
        {"an outer kind of no name", [](Encoder& e) { e.write_map_header(1), e.write_text("Later"), e.write_null(); },
         "decode error: unknown variant `Later`, expected one of `Pre`, `Post`, `Scan`, `Import`"},
        {"a scan kind of no name", [&](Encoder& e) { one(e, "Scan", "Find"), e.write_map_header(0); },
         "decode error: unknown variant `Find`, expected one of `Scandir`, `Walk`, `Glob`"},
        {"a walk without its callback",
         [&](Encoder& e) {
             one(e, "Scan", "Walk");
             e.write_map_header(4), e.write_text("top"), e.write_text("t"), e.write_text("path_flavor"), e.write_bool(false);
             e.write_text("topdown"), e.write_bool(true), e.write_text("followlinks"), e.write_bool(false);
         },
         "decode error: missing field `onerror`"},
        {"an import without its miss",
         [](Encoder& e) { e.write_map_header(1), e.write_text("Import"), e.write_map_header(1), e.write_text("name"), e.write_text("m"); },
         "decode error: missing field `on_missing`"},
        {"a rename without its target", [&](Encoder& e) { one(e, "Pre", "RenamePath"), e.write_map_header(0); },
         "decode error: missing field `target`"},
        {"a chdir with only its spelling",
         [&](Encoder& e) { one(e, "Pre", "Chdir"), e.write_map_header(1), e.write_text("spelled"), e.write_text("s"); },
         "decode error: missing field `path`"},
        {"a chdir as an array", [&](Encoder& e) { one(e, "Pre", "Chdir"), e.write_array_header(2), e.write_text("a"), e.write_text("b"); },
         "unexpected type array at position 12: expected map"},
        {"an expanduser tail as text",
         [&](Encoder& e) {
             one(e, "Pre", "ExpandUser");
             e.write_map_header(2), e.write_text("tail"), e.write_text("/x"), e.write_text("is_bytes"), e.write_bool(false);
         },
         "unexpected type string at position 23: expected bytes (definite length)"},
        {"a negative urandom size",
         [&](Encoder& e) { one(e, "Pre", "UrandomLength"), e.write_map_header(1), e.write_text("size"), e.write_i64(-1); },
         "unexpected type i8 at position 26: expected u64"},
        {"a stat field of no name", [&](Encoder& e) { one(e, "Pre", "StatField"), e.write_text("Birth"); },
         "decode error: unknown variant `Birth`, expected one of `Size`, `Mtime`, `Atime`, `Ctime`"},
        {"an identity of one text",
         [&](Encoder& e) {
             one(e, "Pre", "SamefileSecond");
             e.write_map_header(3), e.write_text("first"), e.write_text("a"), e.write_text("first_identity");
             e.write_array_header(1), e.write_text("1"), e.write_text("second"), e.write_text("b");
         },
         "invalid length Some(1), was expecting: 2"},
        {"a write without its previous length",
         [&](Encoder& e) {
             one(e, "Post", "WritePosition");
             e.write_map_header(2), e.write_text("file_id"), e.write_u64(1), e.write_text("previous_position"), e.write_u64(0);
         },
         "decode error: missing field `previous_length`"},
        {"a negative file id",
         [&](Encoder& e) { one(e, "Post", "BufferStore"), e.write_map_header(1), e.write_text("file_id"), e.write_i64(-1); },
         "expected u64"},
        {"a seed retry without its arguments",
         [&](Encoder& e) {
             one(e, "Post", "SeedRandom");
             e.write_map_header(2), e.write_text("target"), e.write_text("Global"), e.write_text("retry");
             e.write_map_header(1), e.write_text("function"), e.write_text("Randint");
         },
         "decode error: missing field `args`"},
        {"a deferred call to a function that reads no file",
         [&](Encoder& e) {
             one(e, "Post", "LoadThenCall");
             e.write_map_header(3), e.write_text("file_id"), e.write_u64(1), e.write_text("callable");
             e.write_map_header(1), e.write_text("M"), e.write_map_header(1), e.write_text("Json"), e.write_text("Loads");
             e.write_text("args"), e.write_text("Empty");
         },
         "decode error: snapshot call waiting on a file's contents is to a callable that reads no file"},
        {"a deferred call to a heap object",
         [&](Encoder& e) {
             one(e, "Post", "LoadThenCall");
             e.write_map_header(3), e.write_text("file_id"), e.write_u64(1), e.write_text("callable");
             e.write_map_header(1), e.write_text("C"), e.write_u64(3), e.write_text("args"), e.write_text("Empty");
         },
         "decode error: snapshot call waiting on a file's contents is to a callable that reads no file"},
        {"a deferred call without its arguments",
         [&](Encoder& e) {
             one(e, "Post", "LoadThenCall");
             e.write_map_header(2), e.write_text("file_id"), e.write_u64(1), e.write_text("callable");
             e.write_map_header(1), e.write_text("M"), e.write_map_header(1), e.write_text("Json"), e.write_text("Load");
         },
         "decode error: missing field `args`"},
        {"a deferred call's keywords in a counter",
         [&](Encoder& e) {
             one(e, "Post", "LoadThenCall");
             e.write_map_header(3), e.write_text("file_id"), e.write_u64(1), e.write_text("callable");
             e.write_map_header(1), e.write_text("M"), e.write_map_header(1), e.write_text("Json"), e.write_text("Load");
             e.write_text("args");
             e.write_map_header(1), e.write_text("Kwargs"), e.write_map_header(1), e.write_text("Dict");
             e.write_map_header(3), e.write_text("E"), e.write_array_header(0), e.write_text("C"), e.write_bool(false);
             e.write_text("K"), e.write_text("Counter");
         },
         "decode error: snapshot keyword arguments are held in a dict of another kind"},
        {"a seed retry of no random function",
         [&](Encoder& e) {
             one(e, "Post", "SeedRandom");
             e.write_map_header(2), e.write_text("target"), e.write_text("Global"), e.write_text("retry");
             e.write_map_header(2), e.write_text("function"), e.write_text("Dice"), e.write_text("args"), e.write_text("Empty");
         },
         "decode error: unknown variant `Dice`"},
        {"a seed for a target of a third kind",
         [&](Encoder& e) {
             one(e, "Post", "SeedRandom");
             e.write_map_header(1), e.write_text("target"), e.write_text("Module");
         },
         "decode error: unknown variant `Module`, expected `Global` or `Instance`"},
        {"an open name of a third kind",
         [&](Encoder& e) {
             one(e, "Post", "OpenName");
             e.write_map_header(1), e.write_text("name"), e.write_map_header(1), e.write_text("Path"), e.write_text("a");
         },
         "decode error: unknown variant `Path`, expected `Str` or `Bytes`"},
        {"a post effect of no name", [&](Encoder& e) { one(e, "Post", "Flush"), e.write_map_header(0); },
         "decode error: unknown variant `Flush`, expected one of `BufferStore`, `JsonLoad`, `BufferLoad`, `FileNext`, "
         "`FileSeekEnd`, `WritePosition`, `LoadThenCall`, `OpenName`, `SeedRandom`, `DiscardResult`, `ClockReading`, "
         "`SleepResult`"},
        {"a two-entry effect map",
         [](Encoder& e) { e.write_map_header(2), e.write_text("Pre"), e.write_text("ListdirNames"), e.write_text("Post"), e.write_text("DiscardResult"); },
         "invalid enum map length"},
        {"a field given twice",
         [&](Encoder& e) {
             one(e, "Pre", "Unlink");
             e.write_map_header(2), e.write_text("missing_ok"), e.write_bool(true), e.write_text("missing_ok"), e.write_bool(false);
         },
         "decode error: duplicate field `missing_ok`"},
        {"a sleep whose wait is no reference",
         [&](Encoder& e) {
             one(e, "Post", "SleepResult");
             e.write_map_header(2), e.write_text("result"), e.write_text("O"), e.write_text("destination");
             e.write_map_header(1), e.write_text("Wait"), e.write_text("O");
         },
         "decode error: snapshot sleep's wait is not a reference to a heap object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoder e;
        c.build(e);
        const std::vector<uint8_t> bytes = e.take();
        SnapshotDecoder in(bytes);
        auto r = read_pending_effect(in);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().text().find(c.error), std::string::npos) << r.error().text();
    }
}

// What the writer cannot carry is refused with the reason.
TEST(SnapshotAsyncTest, EffectsWithoutAFormAreRefused) {
    Encoder out;
    effect::SamefileFirst odd{"a", "b", effect::DeferredError{ExcType::ValueError, "something else"}};
    auto r = write_pending_effect(out, PendingEffect(odd), std::nullopt, kCwd);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "a samefile argument error \"something else\" has no snapshot form");
    auto sleep = write_pending_effect(out, PendingEffect(effect::SleepResult{}), std::nullopt, kCwd);
    ASSERT_FALSE(sleep.has_value());
    EXPECT_EQ(sleep.error(), "a sleep's effect without its continuation");
    effect::LoadThenCall other{HeapId(3), std::make_shared<effect::DeferredCall>(effect::DeferredCall{dispatch_random, 0, {}})};
    auto deferred = write_pending_effect(out, PendingEffect(other), std::nullopt, kCwd);
    ASSERT_FALSE(deferred.has_value());
    EXPECT_EQ(deferred.error(), "a call waiting on a file's contents to this callee has no snapshot form");
    auto seed = write_pending_effect(out, PendingEffectForm{effect::UrandomLength{16}, std::nullopt, SeedForm{}}, kCwd);
    ASSERT_FALSE(seed.has_value());
    EXPECT_EQ(seed.error(), "a generator waiting for its seed while the run waits on another call");
    // The clock in seconds and the host's date are made again from the call.
    Encoder none;
    ASSERT_TRUE(write_pending_effect(none, PendingEffect(clock_reading_of(types::TimeCaller::Monotonic, "")), std::nullopt, kCwd));
    ASSERT_TRUE(write_pending_effect(none, PendingEffect(effect::HostDate{true}), std::nullopt, kCwd));
    EXPECT_EQ(hex(none.take()), "f6f6");
    std::optional<PendingEffect> e;
    settle_effect_for_call(e, types::os::Time{types::TimeCaller::Monotonic});
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(pending_effect_label(*e), "time.monotonic");
    std::optional<PendingEffect> written = clock_reading_of(types::TimeCaller::Strftime, "%H");
    settle_effect_for_call(written, types::os::Time{types::TimeCaller::Strftime});
    EXPECT_EQ(std::get<effect::ClockReading>(*written).format, "%H");
    std::optional<PendingEffect> date;
    settle_effect_for_call(date, types::os::DateToday{});
    EXPECT_FALSE(std::get<effect::HostDate>(*date).with_time);
}

}  // namespace
}  // namespace orvik::snapshot
