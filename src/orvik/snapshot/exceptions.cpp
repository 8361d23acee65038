#include "orvik/snapshot/exceptions.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr cbor::Field kExceptionFields[] = {{"exc_type"},
                                            {"arg", cbor::Presence::MayBeMissing},
                                            {"data"},
                                            {"chain", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kUnicodeFields[] = {{"encoding"}, {"object"}, {"start"}, {"end"}, {"reason"}};
constexpr cbor::Field kJsonFields[] = {{"msg"}, {"doc", cbor::Presence::MayBeMissing}, {"pos"}, {"lineno"}, {"colno"}};
constexpr cbor::Field kChainFields[] = {{"cause", cbor::Presence::MayBeMissing},
                                        {"context", cbor::Presence::MayBeMissing},
                                        {"suppress_context"}};
constexpr cbor::Field kRaiseFields[] = {{"exc"},
                                        {"frame", cbor::Presence::MayBeMissing},
                                        {"snippet_frame", cbor::Presence::MayBeMissing},
                                        {"hide_caret"}};
constexpr std::array<std::string_view, 4> kRawFrameKeys{"position", "frame_name", "parent", "hide_caret"};
constexpr cbor::Field kStackFrameFields[] = {{"filename"},
                                             {"start"},
                                             {"end"},
                                             {"frame_name", cbor::Presence::MayBeMissing},
                                             {"preview_line", cbor::Presence::MayBeMissing},
                                             {"hide_caret"},
                                             {"hide_frame_name"}};
constexpr cbor::Field kCodeLocFields[] = {{"L"}, {"C"}};
// In the order of `ExcData`'s alternatives and of `RunError::Kind`.
constexpr std::array<std::string_view, 3> kDataForms{"None", "Unicode", "Json"};
constexpr std::array<std::string_view, 2> kUnicodeObjects{"Bytes", "Str"};
constexpr std::array<std::string_view, 3> kRunErrorKinds{"Internal", "Exc", "UncatchableExc"};

void write_opt_text(Encoder& out, const std::optional<std::string>& t) {
    if (t)
        out.write_text(*t);
    else
        out.write_null();
}

void write_data(Encoder& out, const ExcData* data) {
    if (data == nullptr || std::holds_alternative<std::monostate>(*data)) {
        out.write_text(kDataForms[0]);
        return;
    }
    out.write_map_header(1);
    if (const auto* u = std::get_if<types::UnicodeErrorData>(data)) {
        out.write_text(kDataForms[1]);
        out.write_map_header(5);
        write_key_text(out, "encoding", u->encoding);
        write_key(out, "object");
        out.write_map_header(1);
        out.write_text(kUnicodeObjects[static_cast<size_t>(u->object_kind)]);
        if (u->object_kind == types::UnicodeErrorData::Object::Bytes)
            out.write_bytes(std::string_view(u->object));
        else
            out.write_text(u->object);
        write_key_u64(out, "start", u->start);
        write_key_u64(out, "end", u->end);
        write_key_text(out, "reason", u->reason);
        return;
    }
    const auto& j = std::get<types::JsonErrorData>(*data);
    out.write_text(kDataForms[2]);
    out.write_map_header(5);
    write_key_text(out, "msg", j.msg);
    write_key(out, "doc");
    write_opt_text(out, j.doc);
    write_key_u64(out, "pos", j.pos);
    write_key_u64(out, "lineno", j.lineno);
    write_key_u64(out, "colno", j.colno);
}

DecodeResult<std::unique_ptr<ExcData>> read_data(Decoder& in) {
    auto form = cbor::read_variant(in, NameTable(kDataForms));
    if (!form) return std::unexpected(form.error());
    if (form->index == 0) {
        if (auto u = cbor::expect_unit(*form); !u) return std::unexpected(u.error());
        return std::unique_ptr<ExcData>();
    }
    if (form->index == 1) {
        types::UnicodeErrorData u;
        auto seen = cbor::read_record(in, kUnicodeFields, [&](size_t f) -> DecodeResult<void> {
            switch (f) {
                case 0: return store(cbor::read_owned_text(in), u.encoding);
                case 1: {
                    auto object = cbor::read_variant(in, NameTable(kUnicodeObjects));
                    if (!object) return std::unexpected(object.error());
                    u.object_kind = static_cast<types::UnicodeErrorData::Object>(object->index);
                    if (u.object_kind == types::UnicodeErrorData::Object::Str) return store(cbor::read_owned_text(in), u.object);
                    auto bytes = in.read_bytes();
                    if (!bytes) return std::unexpected(bytes.error());
                    u.object.assign(bytes->begin(), bytes->end());
                    return {};
                }
                case 2: return store(in.read_u64(), u.start);
                case 3: return store(in.read_u64(), u.end);
                default: return store(cbor::read_owned_text(in), u.reason);
            }
        });
        if (!seen) return std::unexpected(seen.error());
        return std::make_unique<ExcData>(std::move(u));
    }
    types::JsonErrorData j;
    auto seen = cbor::read_record(in, kJsonFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(cbor::read_owned_text(in), j.msg);
            case 1: return store(read_opt_string(in), j.doc);
            case 2: return store(in.read_u64(), j.pos);
            case 3: return store(in.read_u64(), j.lineno);
            default: return store(in.read_u64(), j.colno);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return std::make_unique<ExcData>(std::move(j));
}

DecodeResult<std::unique_ptr<ExceptionChain>> read_chain(Decoder& in) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return std::unique_ptr<ExceptionChain>();
    auto chain = std::make_unique<ExceptionChain>();
    auto seen = cbor::read_record(in, kChainFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_opt_heap_id(in), chain->cause);
        if (f == 1) return store(read_opt_heap_id(in), chain->context);
        return store(in.read_bool(), chain->suppress_context);
    });
    if (!seen) return std::unexpected(seen.error());
    return chain;
}

// Only the types that carry them hold data of their kind.
DecodeResult<void> check_data_type(const SimpleException& exc) {
    if (!exc.data) return {};
    const bool unicode = std::holds_alternative<types::UnicodeErrorData>(*exc.data);
    const bool fits = unicode ? exc.exc_type == ExcType::UnicodeDecodeError || exc.exc_type == ExcType::UnicodeEncodeError
                              : exc.exc_type == ExcType::JsonDecodeError;
    if (!fits) return std::unexpected(cbor::error_message("snapshot exception carries data its type does not have"));
    return {};
}

cbor::DecodeError chained_raise() {
    return cbor::error_message("snapshot raised exception carries a chain, which only heap exceptions hold");
}

// ---- traceback frames -------------------------------------------------------------------------

std::expected<void, std::string> write_raw_frames(Encoder& out, const RawStackFrame& innermost) {
    // Each frame's map stays open while its parents are written inside it; the keys after
    // "parent" close them from the outermost frame back in.
    std::vector<const RawStackFrame*> open;
    for (const RawStackFrame* f = &innermost; f != nullptr; f = f->parent.get()) {
        if (!f->position) return std::unexpected(std::string("a traceback entry without a source position"));
        open.push_back(f);
        out.write_map_header(4);
        write_key(out, "position");
        write_code_range(out, CodeRangeForm{f->position->filename, f->position->start_byte, f->position->end_byte});
        write_key(out, "frame_name");
        if (f->frame_name)
            out.write_u64(f->frame_name->value);
        else
            out.write_null();
        write_key(out, "parent");
    }
    out.write_null();
    for (auto it = open.rbegin(); it != open.rend(); ++it) write_key_bool(out, "hide_caret", (*it)->hide_caret);
    return {};
}

// One frame's map being read; its parent, once read whole, is attached to it.
struct OpenFrame {
    std::unique_ptr<RawStackFrame> frame = std::make_unique<RawStackFrame>();
    std::optional<uint64_t> left;  // entries left of a definite map; none for an indefinite one
    uint8_t seen = 0;              // bit k: kRawFrameKeys[k] was read
};

DecodeResult<void> open_frame(Decoder& in, std::vector<OpenFrame>& stack) {
    auto header = in.read_map_header();
    if (!header) return std::unexpected(header.error());
    stack.emplace_back();
    stack.back().left = *header;
    return {};
}

// The innermost frame and its parents, on an explicit stack of open maps.
DecodeResult<std::unique_ptr<RawStackFrame>> read_raw_frames(SnapshotDecoder& in) {
    std::vector<OpenFrame> stack;
    if (auto r = open_frame(in, stack); !r) return std::unexpected(r.error());
    for (;;) {
        OpenFrame& top = stack.back();
        bool closed = false;
        if (top.left) {
            closed = *top.left == 0;
            if (!closed) --*top.left;
        } else {
            if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
            closed = in.consume_break();
        }
        if (closed) {
            if ((top.seen & 1) == 0) return std::unexpected(cbor::missing_field(kRawFrameKeys[0]));
            if ((top.seen & 8) == 0) return std::unexpected(cbor::missing_field(kRawFrameKeys[3]));
            std::unique_ptr<RawStackFrame> done = std::move(top.frame);
            stack.pop_back();
            if (stack.empty()) return done;
            stack.back().frame->parent = std::move(done);
            continue;
        }
        auto key = in.read_text();
        if (!key) return std::unexpected(key.error());
        size_t field = kRawFrameKeys.size();
        for (size_t k = 0; k < kRawFrameKeys.size(); ++k)
            if (*key == kRawFrameKeys[k]) field = k;
        if (field == kRawFrameKeys.size()) {
            if (auto s = in.skip(); !s) return std::unexpected(s.error());
            continue;
        }
        if ((top.seen >> field) & 1) return std::unexpected(cbor::duplicate_field(kRawFrameKeys[field]));
        top.seen |= static_cast<uint8_t>(1u << field);
        RawStackFrame& f = *top.frame;
        switch (field) {
            case 0: {
                auto r = read_code_range(in);
                if (!r) return std::unexpected(r.error());
                f.position = CodeRange{r->file, r->start, r->end};
                break;
            }
            case 1: {
                auto id = read_opt_u32(in);
                if (!id) return std::unexpected(id.error());
                if (*id) {
                    if (**id > StringId::MAX_VALUE)
                        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(**id), "a string id of at most 2147483647"));
                    if (**id >= 129) in.ids.note_string(**id);
                    f.frame_name = StringId(**id);
                }
                break;
            }
            case 2:
                if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
                if (in.consume_null()) break;
                if (auto r = open_frame(in, stack); !r) return std::unexpected(r.error());
                break;
            default: {
                auto b = in.read_bool();
                if (!b) return std::unexpected(b.error());
                f.hide_caret = *b;
                break;
            }
        }
    }
}

void write_code_loc(Encoder& out, types::CodeLoc loc) {
    out.write_map_header(2);
    write_key_u64(out, "L", loc.line);
    write_key_u64(out, "C", loc.column);
}

DecodeResult<types::CodeLoc> read_code_loc(Decoder& in) {
    types::CodeLoc loc;
    auto seen = cbor::read_record(in, kCodeLocFields, [&](size_t f) -> DecodeResult<void> {
        return store(in.read_u32(), f == 0 ? loc.line : loc.column);
    });
    if (!seen) return std::unexpected(seen.error());
    return loc;
}

void write_stack_frame(Encoder& out, const types::StackFrame& f) {
    out.write_map_header(7);
    write_key_text(out, "filename", f.filename);
    write_key(out, "start");
    write_code_loc(out, f.start);
    write_key(out, "end");
    write_code_loc(out, f.end);
    write_key(out, "frame_name");
    write_opt_text(out, f.frame_name);
    write_key(out, "preview_line");
    if (f.preview_line)
        out.write_text(*f.preview_line);
    else
        out.write_null();
    write_key_bool(out, "hide_caret", f.hide_caret);
    write_key_bool(out, "hide_frame_name", f.hide_frame_name);
}

DecodeResult<std::unique_ptr<types::StackFrame>> read_stack_frame(Decoder& in) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) return std::unique_ptr<types::StackFrame>();
    auto f = std::make_unique<types::StackFrame>();
    auto seen = cbor::read_record(in, kStackFrameFields, [&](size_t k) -> DecodeResult<void> {
        switch (k) {
            case 0: return store(cbor::read_owned_text(in), f->filename);
            case 1: return store(read_code_loc(in), f->start);
            case 2: return store(read_code_loc(in), f->end);
            case 3: return store(read_opt_string(in), f->frame_name);
            case 4: {
                auto line = read_opt_string(in);
                if (!line) return std::unexpected(line.error());
                if (*line) f->preview_line = std::make_shared<const std::string>(std::move(**line));
                return {};
            }
            case 5: return store(in.read_bool(), f->hide_caret);
            default: return store(in.read_bool(), f->hide_frame_name);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return f;
}

// ---- the buffered route -------------------------------------------------------------------------

using cbor::BufKind;
using cbor::BufRef;

constexpr cbor::Field kRawFrameFields[] = {{"position"},
                                           {"frame_name", cbor::Presence::MayBeMissing},
                                           {"parent", cbor::Presence::MayBeMissing},
                                           {"hide_caret"}};

DecodeResult<std::optional<HeapId>> buffered_opt_id(BufRef item) {
    if (item.kind() == BufKind::None) return std::optional<HeapId>();
    auto id = cbor::buffered_usize(item);
    if (!id) return std::unexpected(id.error());
    auto checked = checked_heap_id(*id);
    if (!checked) return std::unexpected(checked.error());
    return std::optional<HeapId>(*checked);
}

DecodeResult<std::optional<std::string>> buffered_opt_string(BufRef item) {
    if (item.kind() == BufKind::None) return std::optional<std::string>();
    auto text = cbor::buffered_string(item);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::string(*text));
}

DecodeResult<std::unique_ptr<ExceptionChain>> buffered_chain(BufRef item) {
    if (item.kind() == BufKind::None) return std::unique_ptr<ExceptionChain>();
    auto chain = std::make_unique<ExceptionChain>();
    auto seen = cbor::buffered_record(item, kChainFields, "ExceptionChain", [&](size_t f, BufRef v) -> DecodeResult<void> {
        if (f == 0) return store(buffered_opt_id(v), chain->cause);
        if (f == 1) return store(buffered_opt_id(v), chain->context);
        return store(cbor::buffered_bool(v), chain->suppress_context);
    });
    if (!seen) return std::unexpected(seen.error());
    return chain;
}

DecodeResult<std::unique_ptr<ExcData>> buffered_data(BufRef item) {
    auto form = cbor::buffered_variant(item, NameTable(kDataForms));
    if (!form) return std::unexpected(form.error());
    if (form->index == 0) {
        if (auto u = cbor::buffered_expect_unit(*form); !u) return std::unexpected(u.error());
        return std::unique_ptr<ExcData>();
    }
    auto payload = cbor::buffered_expect_payload(*form);
    if (!payload) return std::unexpected(payload.error());
    auto text = [](BufRef v, std::string& into) -> DecodeResult<void> {
        auto t = cbor::buffered_string(v);
        if (!t) return std::unexpected(t.error());
        into = std::string(*t);
        return {};
    };
    if (form->index == 1) {
        types::UnicodeErrorData u;
        auto seen = cbor::buffered_record(*payload, kUnicodeFields, "UnicodeErrorData", [&](size_t f, BufRef v) -> DecodeResult<void> {
            switch (f) {
                case 0: return text(v, u.encoding);
                case 1: {
                    auto object = cbor::buffered_variant(v, NameTable(kUnicodeObjects));
                    if (!object) return std::unexpected(object.error());
                    auto content = cbor::buffered_expect_payload(*object);
                    if (!content) return std::unexpected(content.error());
                    u.object_kind = static_cast<types::UnicodeErrorData::Object>(object->index);
                    if (u.object_kind == types::UnicodeErrorData::Object::Str) return text(*content, u.object);
                    if (content->kind() != BufKind::Bytes) return std::unexpected(cbor::invalid_type(content->describe(), "a byte array"));
                    u.object.assign(content->bytes().begin(), content->bytes().end());
                    return {};
                }
                case 2: return store(cbor::buffered_usize(v), u.start);
                case 3: return store(cbor::buffered_usize(v), u.end);
                default: return text(v, u.reason);
            }
        });
        if (!seen) return std::unexpected(seen.error());
        return std::make_unique<ExcData>(std::move(u));
    }
    types::JsonErrorData j;
    auto seen = cbor::buffered_record(*payload, kJsonFields, "JsonErrorData", [&](size_t f, BufRef v) -> DecodeResult<void> {
        switch (f) {
            case 0: return text(v, j.msg);
            case 1: return store(buffered_opt_string(v), j.doc);
            case 2: return store(cbor::buffered_usize(v), j.pos);
            case 3: return store(cbor::buffered_usize(v), j.lineno);
            default: return store(cbor::buffered_usize(v), j.colno);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return std::make_unique<ExcData>(std::move(j));
}

DecodeResult<types::CodeLoc> buffered_code_loc(BufRef item) {
    types::CodeLoc loc;
    auto seen = cbor::buffered_record(item, kCodeLocFields, "CodeLoc", [&](size_t f, BufRef v) -> DecodeResult<void> {
        return store(cbor::buffered_u32(v), f == 0 ? loc.line : loc.column);
    });
    if (!seen) return std::unexpected(seen.error());
    return loc;
}

DecodeResult<std::unique_ptr<types::StackFrame>> buffered_stack_frame(BufRef item) {
    if (item.kind() == BufKind::None) return std::unique_ptr<types::StackFrame>();
    auto f = std::make_unique<types::StackFrame>();
    auto seen = cbor::buffered_record(item, kStackFrameFields, "StackFrame", [&](size_t k, BufRef v) -> DecodeResult<void> {
        switch (k) {
            case 0: {
                auto name = cbor::buffered_string(v);
                if (!name) return std::unexpected(name.error());
                f->filename = std::string(*name);
                return {};
            }
            case 1: return store(buffered_code_loc(v), f->start);
            case 2: return store(buffered_code_loc(v), f->end);
            case 3: return store(buffered_opt_string(v), f->frame_name);
            case 4: {
                auto line = buffered_opt_string(v);
                if (!line) return std::unexpected(line.error());
                if (*line) f->preview_line = std::make_shared<const std::string>(std::move(**line));
                return {};
            }
            case 5: return store(cbor::buffered_bool(v), f->hide_caret);
            default: return store(cbor::buffered_bool(v), f->hide_frame_name);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return f;
}

// The frames of a buffered traceback, parent after parent in a loop (the tree is read already).
DecodeResult<std::unique_ptr<RawStackFrame>> buffered_raw_frames(BufRef item, SnapshotDecoder& in) {
    std::unique_ptr<RawStackFrame> head;
    RawStackFrame* tail = nullptr;
    std::optional<BufRef> next = item;
    while (next && next->kind() != BufKind::None) {
        auto f = std::make_unique<RawStackFrame>();
        std::optional<BufRef> parent;
        auto seen = cbor::buffered_record(*next, kRawFrameFields, "RawStackFrame", [&](size_t k, BufRef v) -> DecodeResult<void> {
            switch (k) {
                case 0: {
                    CodeRange r;
                    auto s = cbor::buffered_record(v, kCodeRangeFields, "CodeRange", [&](size_t g, BufRef n) -> DecodeResult<void> {
                        return store(cbor::buffered_u32(n), g == 0 ? r.filename : g == 1 ? r.start_byte : r.end_byte);
                    });
                    if (!s) return std::unexpected(s.error());
                    f->position = r;
                    return {};
                }
                case 1: {
                    if (v.kind() == BufKind::None) return {};
                    auto id = cbor::buffered_u32(v);
                    if (!id) return std::unexpected(id.error());
                    if (*id > StringId::MAX_VALUE)
                        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(*id), "a string id of at most 2147483647"));
                    if (*id >= 129) in.ids.note_string(*id);
                    f->frame_name = StringId(*id);
                    return {};
                }
                case 2: parent = v; return {};
                default: return store(cbor::buffered_bool(v), f->hide_caret);
            }
        });
        if (!seen) return std::unexpected(seen.error());
        RawStackFrame* added = f.get();
        if (tail)
            tail->parent = std::move(f);
        else
            head = std::move(f);
        tail = added;
        next = parent;
    }
    return head;
}

}  // namespace

DecodeResult<SimpleException> read_buffered_simple_exception(BufRef item) {
    SimpleException exc;
    auto seen = cbor::buffered_record(item, kExceptionFields, "SimpleException", [&](size_t f, BufRef v) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_buffered_exc_type(v), exc.exc_type);
            case 1: return store(buffered_opt_string(v), exc.arg);
            case 2: return store(buffered_data(v), exc.data);
            default: return store(buffered_chain(v), exc.chain);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto r = check_data_type(exc); !r) return std::unexpected(r.error());
    return exc;
}

DecodeResult<ExceptionRaise> read_buffered_exception_raise(BufRef item, SnapshotDecoder& in) {
    ExceptionRaise raise;
    auto seen = cbor::buffered_record(item, kRaiseFields, "ExceptionRaise", [&](size_t f, BufRef v) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_buffered_simple_exception(v), raise.exc);
            case 1: return store(buffered_raw_frames(v, in), raise.frame);
            case 2: return store(buffered_stack_frame(v), raise.snippet_frame);
            default: return store(cbor::buffered_bool(v), raise.hide_caret);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (raise.exc.chain) return std::unexpected(chained_raise());
    return raise;
}

void write_simple_exception(Encoder& out, const SimpleException& exc) {
    out.write_map_header(4);
    write_key(out, "exc_type");
    write_exc_type(out, exc.exc_type);
    write_key(out, "arg");
    write_opt_text(out, exc.arg);
    write_key(out, "data");
    write_data(out, exc.data.get());
    write_key(out, "chain");
    if (!exc.chain) {
        out.write_null();
        return;
    }
    out.write_map_header(3);
    write_key(out, "cause");
    write_opt_heap_id(out, exc.chain->cause);
    write_key(out, "context");
    write_opt_heap_id(out, exc.chain->context);
    write_key_bool(out, "suppress_context", exc.chain->suppress_context);
}

DecodeResult<SimpleException> read_simple_exception(SnapshotDecoder& in) {
    SimpleException exc;
    auto seen = cbor::read_record(in, kExceptionFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_exc_type(in), exc.exc_type);
            case 1: return store(read_opt_string(in), exc.arg);
            case 2: return store(read_data(in), exc.data);
            default: return store(read_chain(in), exc.chain);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto r = check_data_type(exc); !r) return std::unexpected(r.error());
    return exc;
}

std::expected<void, std::string> write_exception_raise(Encoder& out, const ExceptionRaise& raise) {
    out.write_map_header(4);
    write_key(out, "exc");
    // The chain is the heap exception object's.
    const SimpleException unchained{raise.exc.exc_type, raise.exc.arg, nullptr,
                                    raise.exc.data ? std::make_unique<ExcData>(*raise.exc.data) : nullptr};
    write_simple_exception(out, unchained);
    write_key(out, "frame");
    if (raise.frame) {
        if (auto r = write_raw_frames(out, *raise.frame); !r) return r;
    } else {
        out.write_null();
    }
    write_key(out, "snippet_frame");
    if (raise.snippet_frame)
        write_stack_frame(out, *raise.snippet_frame);
    else
        out.write_null();
    write_key_bool(out, "hide_caret", raise.hide_caret);
    return {};
}

DecodeResult<ExceptionRaise> read_exception_raise(SnapshotDecoder& in) {
    ExceptionRaise raise;
    auto seen = cbor::read_record(in, kRaiseFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_simple_exception(in), raise.exc);
            case 1: {
                if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
                if (in.consume_null()) return {};
                return store(read_raw_frames(in), raise.frame);
            }
            case 2: return store(read_stack_frame(in), raise.snippet_frame);
            default: return store(in.read_bool(), raise.hide_caret);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (raise.exc.chain) return std::unexpected(chained_raise());
    return raise;
}

std::expected<void, std::string> write_run_error(Encoder& out, const RunError& error) {
    out.write_map_header(1);
    out.write_text(kRunErrorKinds[static_cast<size_t>(error.kind())]);
    if (error.is_internal()) {
        out.write_text(error.internal_message());
        return {};
    }
    return write_exception_raise(out, error.raise());
}

DecodeResult<RunError> read_run_error(SnapshotDecoder& in) {
    auto kind = cbor::read_variant(in, NameTable(kRunErrorKinds));
    if (!kind) return std::unexpected(kind.error());
    if (kind->index == 0) {
        auto text = cbor::read_owned_text(in);
        if (!text) return std::unexpected(text.error());
        return RunError::internal(std::move(*text));
    }
    auto raise = read_exception_raise(in);
    if (!raise) return std::unexpected(raise.error());
    RunError error = kind->index == 1 ? RunError::exc(ExcType::Exception) : RunError::uncatchable(ExcType::Exception, std::string());
    error.raise() = std::move(*raise);
    return error;
}

std::expected<void, std::string> write_raw_stack_frame(Encoder& out, const RawStackFrame& innermost) {
    return write_raw_frames(out, innermost);
}
DecodeResult<std::unique_ptr<RawStackFrame>> read_raw_stack_frame(SnapshotDecoder& in) { return read_raw_frames(in); }
void write_code_location(Encoder& out, types::CodeLoc loc) { write_code_loc(out, loc); }
DecodeResult<types::CodeLoc> read_code_location(Decoder& in) { return read_code_loc(in); }

}  // namespace orvik::snapshot
