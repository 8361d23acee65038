// libFuzzer target over the snapshot reader. The first byte picks the road: a whole dump through
// the worker's Load (selector 0 and the rest beginning with "ORVIK"), the whole envelope (the rest
// is the payload after a valid header, the state's payload buffered and read by every buffered
// reader), one direct reader of a shared form, the heap record, the buffered readers over one
// buffered item, or the skip.
//
// Properties beyond "no crash, no leak, no undefined behaviour":
// - no input makes a reader allocate past a small ceiling (the counting allocator ends the
//   process with exit code 65 there, which libFuzzer reports): announced sizes never reserve
//   memory ahead of the bytes that carry them, and nothing recurses over the input's depth;
// - what a reader accepts, its writer writes again, and that reads back to the same bytes
//   (decode, encode, decode, encode are stable);
// - skipping an item that buffers ends where the buffered read ended;
// - a dump the worker loads, it dumps again; that loads into a new worker and dumps the same
//   bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "orvik/intern/snapshot.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/snapshot/values.h"
#include "orvik_alloc/alloc.h"
#include "orvik_cbor/buffered.h"
#include "orvik_platform/panic.h"
#include "orvik_proto/worker/session.h"

using namespace orvik;
using namespace orvik::snapshot;
using Bytes = std::vector<uint8_t>;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Reads with `read`, and when it succeeds writes the result with `write`, reads that back and
// writes it again: both writes must be the same bytes.
template <class D, class Read, class Write>
void round_trip(std::span<const uint8_t> input, Read read, Write write) {
    D d(input);
    auto first = read(d);
    if (!first) {
        (void)first.error().text();
        return;
    }
    cbor::Encoder e1;
    write(e1, *first);
    const Bytes once = e1.take();
    D again(once);
    auto second = read(again);
    check(second.has_value());
    check(again.at_end());
    cbor::Encoder e2;
    write(e2, *second);
    check(e2.bytes() == once);
}

// Every buffered reader over one buffered item.
void buffered_readers(cbor::BufRef item) {
    (void)read_buffered_exc_type(item);
    (void)read_buffered_builtin_ref(item);
    (void)read_buffered_builtin_type(item);
    (void)read_buffered_property_ref(item);
    if (auto f = read_buffered_module_function(item)) {
        cbor::Encoder e;
        write_module_function(e, *f);
    }
    (void)cbor::buffered_string(item);
    (void)cbor::buffered_u32(item);
    (void)cbor::buffered_usize(item);
    (void)item.describe();
}

void buffered_road(std::span<const uint8_t> input) {
    cbor::Decoder d(input);
    auto item = cbor::BufferedValue::read(d);
    cbor::Decoder s(input);
    auto skipped = s.skip();
    if (!item) return;
    // What buffers is well-formed: the skip takes exactly the same bytes.
    check(skipped.has_value());
    check(s.position() == d.position());
    buffered_readers(item->root());
    // Its children too, one level down.
    cbor::BufRef root = item->root();
    if (root.kind() == cbor::BufKind::Seq || root.kind() == cbor::BufKind::Map) {
        cbor::BufRef child = root.first_child();
        const uint64_t n = root.kind() == cbor::BufKind::Map ? root.count() * 2 : root.count();
        for (uint64_t i = 0; i < n && i < 64; ++i, child = child.next_sibling()) buffered_readers(child);
    }
}

// A sink that keeps the last snapshot a Dump answered.
class DumpSink final : public proto::worker::ResponseSink {
public:
    std::expected<void, proto::wire::FrameError> send(const proto::wire::ServerResponse& response) override {
        if (const auto* dump = std::get_if<proto::wire::DumpOutput>(&response.outcome)) dumped = dump->state;
        return {};
    }
    void update_memory_limit(const alloc::SessionLimits&) override {}
    std::optional<Bytes> dumped;
};

// Loads `dump` into a new session; when it loads, the session's own dump.
std::optional<Bytes> load_and_dump(std::span<const uint8_t> dump) {
    namespace worker = proto::worker;
    worker::WorkerSession session;
    DumpSink sink;
    proto::wire::ClientRequest load;
    load.kind = proto::wire::Load{Bytes(dump.begin(), dump.end())};
    check(session.handle_request(std::move(load), sink).has_value());
    if (!std::holds_alternative<worker::state::Ready>(session.state) &&
        !std::holds_alternative<worker::state::Suspended>(session.state))
        return std::nullopt;
    proto::wire::ClientRequest request;
    request.kind = proto::wire::Dump{};
    check(session.handle_request(std::move(request), sink).has_value());
    check(sink.dumped.has_value());
    return sink.dumped;
}

void dump_road(std::span<const uint8_t> dump) {
    auto once = load_and_dump(dump);
    if (!once) return;
    auto twice = load_and_dump(*once);
    check(twice.has_value());
    check(*twice == *once);
}

void envelope_road(std::span<const uint8_t> payload) {
    Bytes dump = {'O', 'R', 'V', 'I', 'K', 0, 17, 0};
    dump.insert(dump.end(), payload.begin(), payload.end());
    auto read = read_session_dump(dump, [](SnapshotDecoder& in, SessionStateKind) -> cbor::DecodeResult<void> {
        auto item = cbor::BufferedValue::read(in);
        if (!item) return std::unexpected(item.error());
        buffered_readers(item->root());
        return {};
    });
    if (!read) {
        (void)read.error().text();
        return;
    }
    // The record written again reads back the same.
    auto rewritten = write_session_dump(*read, [](cbor::Encoder& e) { e.write_map_header(0); });
    auto back = read_session_dump(rewritten, [](SnapshotDecoder& in, SessionStateKind) { return in.skip(); });
    check(back.has_value());
    check(back->script_name == read->script_name && back->type_check == read->type_check &&
          back->module_stubs == read->module_stubs && back->state == read->state);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvik::platform::set_panic_frame_sink([](std::string_view text) noexcept {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    // Each input may allocate at most 16 MiB (and the allocator's headroom) beyond what is in use
    // when it starts.
    alloc::raise_memory_baseline(alloc::allocated_bytes() - std::min(alloc::allocated_bytes(), alloc::memory_baseline()));
    (void)alloc::update_memory_limit(alloc::SessionLimits{16u << 20, false});

    const std::span<const uint8_t> in(data + 1, size - 1);
    switch (data[0] % 17) {
        case 0:
            if (in.size() >= 5 && std::equal(in.begin(), in.begin() + 5, "ORVIK"))
                dump_road(in);
            else
                envelope_road(in);
            break;
        case 1:
            round_trip<SnapshotDecoder>(in, [](SnapshotDecoder& d) { return read_value(d); },
                                        [](cbor::Encoder& e, const Value& v) { write_value(e, v); });
            break;
        case 2:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_module_function(d); },
                                      [](cbor::Encoder& e, const ModuleFunctionName& f) { write_module_function(e, f); });
            break;
        case 3:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_builtin_ref(d); },
                                      [](cbor::Encoder& e, BuiltinRef b) { write_builtin_ref(e, b); });
            break;
        case 4:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_builtin_type(d); },
                                      [](cbor::Encoder& e, Type t) { e.write_text(type_variant_name(t)); });
            break;
        case 5:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_exc_type(d); },
                                      [](cbor::Encoder& e, types::ExcType t) { write_exc_type(e, t); });
            break;
        case 6:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_big_int(d); },
                                      [](cbor::Encoder& e, const types::BigInt& v) { write_big_int(e, v); });
            break;
        case 7:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_duration(d); },
                                      [](cbor::Encoder& e, Duration v) { write_duration(e, v); });
            break;
        case 8:
            round_trip<cbor::Decoder>(in, [](cbor::Decoder& d) { return read_type_check_state(d); },
                                      [](cbor::Encoder& e, const std::optional<TypeCheckStateForm>& s) {
                                          write_type_check_state(e, s);
                                      });
            break;
        case 9:
            round_trip<SnapshotDecoder>(in, [](SnapshotDecoder& d) { return read_arg_values(d); },
                                        [](cbor::Encoder& e, const ArgValuesForm& a) { write_arg_values(e, a); });
            break;
        case 10:
            round_trip<SnapshotDecoder>(in, [](SnapshotDecoder& d) { return read_dict(d); },
                                        [](cbor::Encoder& e, const DictForm& f) { write_dict(e, f); });
            break;
        case 11: buffered_road(in); break;
        case 12: {
            cbor::Decoder d(in);
            auto interns = read_interns(d, [](cbor::Decoder& f) -> cbor::DecodeResult<std::shared_ptr<FunctionRecord>> {
                if (auto s = f.skip(); !s) return std::unexpected(s.error());
                return std::unexpected(cbor::error_message("no function records here"));
            });
            if (interns) {
                SnapshotDecoder v(in);
                check(check_interned_ids(v.ids, *interns).has_value());
            }
            break;
        }
        case 13: {
            SnapshotDecoder d(in);
            (void)read_str_key(d);
            SnapshotDecoder h(in);
            (void)read_hashed_entries(h);
            cbor::Decoder r(in);
            (void)read_rng_state(r);
            cbor::Decoder c(in);
            (void)read_decimal_contexts(c);
            cbor::Decoder g(in);
            (void)read_group_span(g);
            cbor::Decoder m(in);
            (void)read_module_file_info(m);
            break;
        }
        case 14: {
            cbor::Decoder a(in);
            (void)read_code_range(a);
            cbor::Decoder b(in);
            (void)read_u32_pairs(b);
            cbor::Decoder c(in);
            (void)read_file_mode(c);
            cbor::Decoder t(in);
            (void)read_type_ref(t);
            SnapshotDecoder s(in);
            (void)read_sleep_destination(s);
            cbor::Decoder k(in);
            (void)read_hash_kind(k);
            cbor::Decoder cl(in);
            (void)read_clock_reading(cl);
            break;
        }
        case 16: {
            // A heap that loads is consistent, and what it writes reads back and writes the same.
            SnapshotDecoder d(in);
            if (auto heap = read_heap(d)) {
                check(heap->audit().empty());
                cbor::Encoder once;
                if (write_heap(once, *heap, nullptr)) {
                    const std::vector<uint8_t> bytes = once.take();
                    SnapshotDecoder again(bytes);
                    auto back = read_heap(again);
                    check(back.has_value());
                    cbor::Encoder twice;
                    check(write_heap(twice, *back, nullptr).has_value());
                    check(twice.take() == bytes);
                }
            }
            cbor::Decoder t(in);
            (void)read_resource_tracker(t);
            break;
        }
        default: {
            SnapshotDecoder d(in);
            (void)read_kwargs_values(d);
            cbor::Decoder s(in);
            (void)read_string_vec(s);
            cbor::Decoder o(in);
            (void)read_opt_u64_vec(o);
            break;
        }
    }
    return 0;
}
