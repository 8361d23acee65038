#include "orvik/modules/io/file_objects.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/os/open_file.h"
#include "orvik/modules/os/os_bind.h"
#include "orvik/modules/pathlib/path_text.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik/strings/codecs.h"
#include "orvik/types/list.h"
#include "orvik/types/str.h"
#include "orvik/run/issued_effect.h"
#include "orvik/run/scheduler.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_types/file_mode.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

using types::FileModeKind;
using Read = OpenFile::PendingRead;
namespace graph_node = types::node;

RunError closed_error() { return *check_file_open(true); }
RunError ssize_overflow() { return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"); }
RunError invalid_argument() { return RunError::exc(ExcType::OSError, "[Errno 22] Invalid argument"); }

bool readable(const OpenFile& f) { return f.file_mode.kind != FileModeKind::Write && f.file_mode.kind != FileModeKind::Append; }
bool writable(const OpenFile& f) { return f.file_mode.kind != FileModeKind::Read; }
bool appends(const OpenFile& f) {
    return f.file_mode.kind == FileModeKind::Append || f.file_mode.kind == FileModeKind::AppendUpdate;
}
bool fits_i64(uint64_t v) { return v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()); }

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

uint64_t char_count(std::string_view text) {
    uint64_t n = 0;
    for (unsigned char c : text) n += !is_continuation(c);
    return n;
}

// The byte offset `chars` characters after `from`, at most the end.
size_t advance_chars(std::string_view text, size_t from, uint64_t chars) {
    size_t i = from;
    while (chars > 0 && i < text.size()) {
        ++i;
        while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
        --chars;
    }
    return i;
}

std::string_view buffer_text(VM& vm, const OpenFile& f) {
    if (f.file_mode.binary) return *bytes_operand_text(vm, *f.buffer);
    return *str_value_text(*f.buffer, vm.heap, vm.interns);
}

void drop_buffer(VM& vm, OpenFile& f) {
    if (f.buffer) vm.release(*std::exchange(f.buffer, std::nullopt));
    f.buffer_meta.reset();
}

// The buffer's length in units and the byte offset of `position`.
std::expected<void, RunError> populate_buffer_meta(VM& vm, OpenFile& f) {
    if (!f.buffer) return std::unexpected(RunError::internal("populate_buffer_meta: buffer must be loaded"));
    if (f.buffer_meta) return {};
    const bool is_bytes = bytes_operand_text(vm, *f.buffer).has_value();
    if (is_bytes != f.file_mode.binary)
        return std::unexpected(RunError::internal("populate_buffer_meta: buffer type does not match file mode"));
    const std::string_view text = buffer_text(vm, f);
    if (f.file_mode.binary) {
        f.buffer_meta = OpenFile::BufferMeta{std::min<uint64_t>(f.position, text.size()), text.size()};
    } else {
        const uint64_t length = char_count(text);
        f.buffer_meta = OpenFile::BufferMeta{advance_chars(text, 0, std::min(f.position, length)), length};
    }
    return {};
}

// The end of the line that starts at `from`, by the file's newline setting.
size_t find_line_end(std::string_view text, size_t from, bool binary, OpenFile::Newline newline) {
    using N = OpenFile::Newline;
    if (binary || newline == N::Universal || newline == N::Lf) {
        const void* at = std::memchr(text.data() + from, '\n', text.size() - from);
        return at ? static_cast<const char*>(at) - text.data() + 1 : text.size();
    }
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (newline == N::Passthrough) {
            if (c == '\n') return i + 1;
            if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
        } else if (newline == N::Cr) {
            if (c == '\r') return i + 1;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            return i + 2;
        }
    }
    return text.size();
}

std::expected<int64_t, RunError> new_seek_position(int64_t offset, int64_t whence, int64_t current, int64_t end) {
    int64_t base = 0;
    if (whence == 1) base = current;
    else if (whence == 2) base = end;
    else if (whence != 0) return std::unexpected(value_error(fmt::format("whence value {} unsupported", whence)));
    int64_t result = offset;
    if (whence != 0 && __builtin_add_overflow(base, offset, &result)) return std::unexpected(ssize_overflow());
    if (result < 0) return std::unexpected(invalid_argument());
    return result;
}

Value slice_value(VM& vm, const OpenFile& f, std::string_view part) {
    if (f.file_mode.binary) return bytes_value_from_vec(std::string(part), vm.heap);
    return str_value_from_slice(part, vm.heap);
}

// A read computed on the loaded buffer.
std::expected<Value, RunError> compute_slice(VM& vm, OpenFile& f, const Read& read) {
    if (!f.buffer) return std::unexpected(RunError::internal("compute_slice: buffer must be loaded"));
    if (auto p = populate_buffer_meta(vm, f); !p) return std::unexpected(std::move(p.error()));
    const std::string_view text = buffer_text(vm, f);
    const uint64_t length = f.buffer_meta->length;
    const uint64_t position = f.position;
    const size_t cursor = f.buffer_meta->cursor;
    const bool binary = f.file_mode.binary;
    auto units = [&](size_t from, size_t to) { return binary ? to - from : char_count(text.substr(from, to - from)); };
    Value result = Value::none();
    uint64_t new_position = position;
    size_t new_cursor = cursor;
    switch (read.kind) {
        case Read::Kind::All:
            result = cursor == 0 ? clone_value(*f.buffer, vm.heap) : slice_value(vm, f, text.substr(cursor));
            new_position = std::max(position, length);
            new_cursor = text.size();
            break;
        case Read::Kind::Size: {
            const uint64_t left = position < length ? length - position : 0;
            const uint64_t take = std::min(read.size, left);
            new_cursor = binary ? cursor + take : advance_chars(text, cursor, take);
            result = slice_value(vm, f, text.substr(cursor, new_cursor - cursor));
            new_position = position + take;
            break;
        }
        case Read::Kind::Line: {
            new_cursor = find_line_end(text, cursor, binary, f.newline);
            result = slice_value(vm, f, text.substr(cursor, new_cursor - cursor));
            new_position = position + units(cursor, new_cursor);
            break;
        }
        case Read::Kind::Lines: {
            std::vector<Value> lines;
            size_t at = cursor;
            while (at < text.size()) {
                const size_t end = find_line_end(text, at, binary, f.newline);
                lines.push_back(slice_value(vm, f, text.substr(at, end - at)));
                at = end;
            }
            List list;
            list.extend_values(std::move(lines));
            result = vm.heap.allocate_value(std::move(list));
            new_position = std::max(position, length);
            new_cursor = text.size();
            break;
        }
        case Read::Kind::Seek: {
            if (!fits_i64(position) || !fits_i64(length)) return std::unexpected(ssize_overflow());
            auto target = new_seek_position(read.offset, read.whence, static_cast<int64_t>(position),
                                            static_cast<int64_t>(length));
            if (!target) return std::unexpected(std::move(target.error()));
            new_position = static_cast<uint64_t>(*target);
            const uint64_t within = std::min(new_position, length);
            new_cursor = binary ? within : advance_chars(text, 0, within);
            result = Value::integer(*target);
            break;
        }
    }
    f.position = new_position;
    f.eof = new_position >= length;
    f.buffer_meta = OpenFile::BufferMeta{new_cursor, length};
    f.file_length = length;
    f.length_state = OpenFile::LengthState::Known;
    return result;
}

std::string translate_universal_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// A text file's content: universal newlines translated when the file asks for them.
Value text_content(VM& vm, const OpenFile& f, std::string_view text) {
    if (f.newline == OpenFile::Newline::Universal && text.find('\r') != std::string_view::npos)
        return str_value_from_string(translate_universal_newlines(text), vm.heap);
    return str_value_from_slice(text, vm.heap);
}

// The host's copy of the file becomes its buffer (a buffer already there stays). A text file's
// bytes are decoded as strict UTF-8 here.
std::expected<void, RunError> install_buffer(VM& vm, OpenFile& f, const types::GraphValue& reply) {
    const types::OrvikNode& root = reply.graph[reply.root];
    Value content;
    if (const auto* s = std::get_if<graph_node::String>(&root)) {
        content = f.file_mode.binary ? str_value_from_slice(s->text, vm.heap) : text_content(vm, f, s->text);
    } else if (const auto* b = std::get_if<graph_node::Bytes>(&root)) {
        if (f.file_mode.binary) {
            content = bytes_value_from_vec(std::string(b->data), vm.heap);
        } else {
            std::expected<std::string, RunError> text =
                decode_bytes(CodecChoice{Encoding::Utf8}, b->data, "strict", vm.heap.tracker());
            if (!text) return std::unexpected(std::move(text.error()));
            content = text_content(vm, f, *text);
        }
    } else {
        return std::unexpected(RunError::internal("install_buffer: OS result must be a string or bytes value"));
    }
    if (f.buffer) vm.release(content);
    else f.buffer = content;
    return populate_buffer_meta(vm, f);
}

// The whole file, as bytes for a text file too: its newlines reach the file as they are (the
// newline setting decides what a read sees) and its text is decoded here.
types::OsFunction load_call(const OpenFile& f) { return types::os::ReadBytes{std::string(f.path.view())}; }

std::optional<RunError> check_readable(const OpenFile& f) {
    if (f.closed) return closed_error();
    if (!readable(f)) return RunError::exc(ExcType::UnsupportedOperation, "not readable");
    return std::nullopt;
}

// A read: computed now on a loaded buffer, else one call for the whole file.
CallOutcome start_file_read(VM& vm, const Value& file, Read read) {
    OpenFile& f = *open_file_of(file);
    if (auto e = check_readable(f)) return std::unexpected(std::move(*e));
    if (f.buffer) return outcome(compute_slice(vm, f, read));
    f.pending_read = read;
    vm.heap.inc_ref(file.heap_id());
    return issue_with_effect(vm, load_call(f), effect::BufferStore{file.heap_id()});
}

Value empty_value(VM& vm, const OpenFile& f) {
    if (f.file_mode.binary) return bytes_value_from_vec(std::string(), vm.heap);
    return str_value_from_slice("", vm.heap);
}

std::expected<int64_t, RunError> ssize_argument(VM& vm, const Value& v) {
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> { return std::unexpected(ssize_overflow()); });
}

CallOutcome file_read(VM& vm, const Value& file, ArgValues&& args) {
    const size_t given = args.positional_count();
    if (args.has_keywords() || given > 1) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_at_most_args("read", 1, given));
    }
    Read read;
    if (given == 1) {
        const Value size = std::move(args).into_sources().positional.take();
        if (!size.is_none()) {
            auto n = ssize_argument(vm, size);
            vm.release(size);
            if (!n) return std::unexpected(std::move(n.error()));
            if (*n == 0) {
                const OpenFile& f = *open_file_of(file);
                if (auto e = check_readable(f)) return std::unexpected(std::move(*e));
                return CallResult(empty_value(vm, f));
            }
            if (*n > 0) read = Read{Read::Kind::Size, static_cast<uint64_t>(*n), 0, 0};
        }
    }
    return start_file_read(vm, file, read);
}

CallOutcome file_seek(VM& vm, const Value& file, ArgValues&& args) {
    const size_t given = args.positional_count();
    if (args.has_keywords() || given < 1 || given > 2) {
        drop_with_heap(std::move(args), vm.heap);
        if (given < 1) return std::unexpected(type_error_at_least_args("seek", 1, given));
        return std::unexpected(type_error_at_most_args("seek", 2, given));
    }
    auto sources = std::move(args).into_sources();
    const Value offset_value = sources.positional.take();
    const Value whence_value = given == 2 ? sources.positional.take() : Value::integer(0);
    auto offset = ssize_argument(vm, offset_value);
    auto whence = offset ? ssize_argument(vm, whence_value) : std::expected<int64_t, RunError>(0);
    vm.release(offset_value);
    vm.release(whence_value);
    if (!offset) return std::unexpected(std::move(offset.error()));
    if (!whence) return std::unexpected(std::move(whence.error()));
    OpenFile& f = *open_file_of(file);
    if (f.closed) return std::unexpected(closed_error());
    if (readable(f)) return start_file_read(vm, file, Read{Read::Kind::Seek, 0, *offset, *whence});
    if (*whence == 2 && f.length_state == OpenFile::LengthState::Unknown) {
        vm.heap.inc_ref(file.heap_id());
        return issue_with_effect(vm, types::os::Stat{std::string(f.path.view())}, effect::FileSeekEnd{file.heap_id(), *offset});
    }
    if (!fits_i64(f.position) || !fits_i64(f.file_length)) return std::unexpected(ssize_overflow());
    auto target = new_seek_position(*offset, *whence, static_cast<int64_t>(f.position), static_cast<int64_t>(f.file_length));
    if (!target) return std::unexpected(std::move(target.error()));
    f.position = static_cast<uint64_t>(*target);
    f.eof = f.position >= f.file_length;
    return CallResult(Value::integer(*target));
}

// One write call: the payload to the host, the position and length kept to undo a failure.
CallOutcome start_file_write(VM& vm, const Value& file, std::string payload, bool result_none) {
    OpenFile& f = *open_file_of(file);
    const bool append = appends(f) || f.first_write_done;
    effect::WritePosition e{file.heap_id(), f.position, f.file_length, 0, std::nullopt, result_none};
    std::string path(f.path.view());
    types::OsFunction call = types::os::Exists{""};
    if (!f.file_mode.binary) {
        using N = OpenFile::Newline;
        if ((f.newline == N::Cr || f.newline == N::CrLf) && payload.find('\n') != std::string::npos) {
            e.text_length = char_count(payload);
            std::string translated;
            for (char c : payload) {
                if (c != '\n') translated += c;
                else translated += f.newline == N::Cr ? "\r" : "\r\n";
            }
            payload = std::move(translated);
        }
        e.payload_length = char_count(payload);
        if (append) call = types::os::AppendText{std::move(path), std::move(payload)};
        else call = types::os::WriteText{std::move(path), std::move(payload)};
    } else if (appends(f)) {
        e.payload_length = payload.size();
        call = types::os::AppendBytes{std::move(path), std::move(payload)};
    } else if (!(vm.scheduler && vm.scheduler->legacy_binary_writes)) {
        if (f.position > f.file_length && f.length_state == OpenFile::LengthState::Known && !payload.empty())
            return std::unexpected(RunError::exc(ExcType::NotImplementedError, "writing past the end of a file is not supported"));
        uint64_t end = 0;
        if (!fits_i64(f.position) || __builtin_add_overflow(f.position, uint64_t{payload.size()}, &end) || !fits_i64(end))
            return std::unexpected(value_error("write range exceeds the supported file-position range"));
        e.payload_length = payload.size();
        call = types::os::WriteBytesAt{std::move(path), f.position, std::move(payload)};
    } else {
        if (f.file_mode.kind != FileModeKind::Write)
            return std::unexpected(RunError::exc(ExcType::NotImplementedError, "binary update mode requires positional filesystem writes"));
        if (payload.empty()) return CallResult(result_none ? Value::none() : Value::integer(0));
        if (f.position != f.file_length || f.length_state == OpenFile::LengthState::Unknown)
            return std::unexpected(RunError::exc(ExcType::NotImplementedError, "writing away from EOF requires positional filesystem writes"));
        e.payload_length = payload.size();
        if (append) call = types::os::AppendBytes{std::move(path), std::move(payload)};
        else call = types::os::WriteBytes{std::move(path), std::move(payload)};
    }
    drop_buffer(vm, f);
    f.eof = false;
    vm.heap.inc_ref(file.heap_id());
    return issue_with_effect(vm, std::move(call), std::move(e));
}

std::optional<RunError> check_writable(const OpenFile& f) {
    if (f.closed) return closed_error();
    if (!writable(f)) return RunError::exc(ExcType::UnsupportedOperation, f.file_mode.binary ? "write" : "not writable");
    return std::nullopt;
}

CallOutcome file_write(VM& vm, const Value& file, ArgValues&& args) {
    const size_t given = args.has_keywords() ? 0 : args.positional_count();
    if (given != 1) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count("write", 1, given));
    }
    HeapGuard<Value> data(std::move(args).into_sources().positional.take(), vm.heap);
    const OpenFile& f = *open_file_of(file);
    std::optional<std::string_view> payload;
    if (f.file_mode.binary) {
        payload = bytes_operand_text(vm, data.get());
        if (!payload)
            return std::unexpected(type_error(
                fmt::format("a bytes-like object is required, not '{}'", value_type_name(vm, data.get()))));
    } else {
        payload = str_value_text(data.get(), vm.heap, vm.interns);
        if (!payload)
            return std::unexpected(type_error(fmt::format("write() argument must be str, not {}", value_type_name(vm, data.get()))));
    }
    if (auto e = check_writable(f)) return std::unexpected(std::move(*e));
    return start_file_write(vm, file, std::string(*payload), false);
}

CallOutcome file_writelines(VM& vm, const Value& file, ArgValues&& args) {
    const size_t given = args.has_keywords() ? 0 : args.positional_count();
    if (given != 1) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count("writelines", 1, given));
    }
    HeapGuard<Value> lines(std::move(args).into_sources().positional.take(), vm.heap);
    const OpenFile& f = *open_file_of(file);
    if (f.closed) return std::unexpected(closed_error());
    auto items = collect_iterable(vm, lines.get());
    if (!items) return std::unexpected(std::move(items.error()));
    std::string payload;
    std::optional<RunError> error;
    for (const Value& item : *items) {
        if (!error) {
            std::optional<std::string_view> text =
                f.file_mode.binary ? bytes_operand_text(vm, item) : str_value_text(item, vm.heap, vm.interns);
            if (!text) {
                error = f.file_mode.binary
                            ? type_error(fmt::format("a bytes-like object is required, not '{}'", value_type_name(vm, item)))
                            : type_error(fmt::format("write() argument must be str, not {}", value_type_name(vm, item)));
            } else {
                payload.append(*text);
            }
        }
        vm.release(item);
    }
    if (error) return std::unexpected(std::move(*error));
    if (auto e = check_writable(f)) return std::unexpected(std::move(*e));
    return start_file_write(vm, file, std::move(payload), true);
}

std::expected<OpenFile::Newline, RunError> newline_of(const std::optional<std::string>& text) {
    using N = OpenFile::Newline;
    if (!text) return N::Universal;
    if (text->empty()) return N::Passthrough;
    if (*text == "\n") return N::Lf;
    if (*text == "\r") return N::Cr;
    if (*text == "\r\n") return N::CrLf;
    return std::unexpected(value_error("illegal newline value: " + *text));
}

// A write's reply: the count the host wrote. A count short of the payload is what the call
// returns, whatever the program wrote.
FileOutcome apply_write_position(VM& vm, effect::WritePosition e, const types::GraphValue& reply) {
    const types::OrvikNode& root = reply.graph[reply.root];
    int64_t count = 0;
    if (const auto* i = std::get_if<graph_node::Int>(&root)) count = i->value;
    else if (const auto* b = std::get_if<graph_node::Bool>(&root)) count = b->value;
    else if (std::holds_alternative<graph_node::BigInt>(root)) return ssize_overflow();
    else return RunError::exc(ExcType::RuntimeError, fmt::format("invalid return type: file.write requires the host to return an int, got {}",
                                           reply.graph.type_name(reply.root)));
    if (count < 0) return RunError::internal("write count cannot be negative");
    if (static_cast<uint64_t>(count) > e.payload_length) return RunError::internal("write count exceeds the supplied data length");
    HeapEntry& entry = vm.heap.read_ptr(e.file);
    OpenFile* f = entry.data_if<OpenFile>();
    if (!f) return RunError::internal("apply_write_position: file_id does not point to an OpenFile");
    uint64_t position = 0;
    if (__builtin_add_overflow(f->position, static_cast<uint64_t>(count), &position)) return ssize_overflow();
    f->position = position;
    if (count != 0) f->file_length = std::max(f->file_length, position);
    f->eof = position >= f->file_length;
    f->first_write_done = true;
    if (e.result_none) return Value::none();
    const bool whole = static_cast<uint64_t>(count) == e.payload_length;
    if (whole && e.text_length) {
        if (!fits_i64(*e.text_length)) return ssize_overflow();
        return Value::integer(static_cast<int64_t>(*e.text_length));
    }
    return Value::integer(count);
}

}  // namespace

OpenFile* open_file_of(const Value& v) {
    if (!v.is_ref()) return nullptr;
    return v.entry()->data_if<OpenFile>();
}

Value new_open_file(Heap& heap, const graph_node::FileHandle& handle) {
    OpenFile f;
    f.path = RcStr(handle.path);
    f.file_mode = handle.mode;
    if (!handle.mode.binary) f.mode = OpenFile::Mode::Text;
    else if (handle.mode.kind == FileModeKind::Read) f.mode = OpenFile::Mode::BufferedReader;
    else if (handle.mode.kind == FileModeKind::Write || handle.mode.kind == FileModeKind::Append)
        f.mode = OpenFile::Mode::BufferedWriter;
    else f.mode = OpenFile::Mode::BufferedRandom;
    f.position = handle.position;
    f.file_length = handle.position;
    f.first_write_done = handle.mode.kind == FileModeKind::Write || handle.mode.kind == FileModeKind::WriteUpdate;
    return heap.allocate_value(std::move(f));
}

CallOutcome open_builtin(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "open", ArgErrorStyle::Builtin,
        {NativeParam::positional("file", false), NativeParam::positional("mode", false),
         NativeParam::positional("buffering", false), NativeParam::positional("encoding", false),
         NativeParam::positional("errors", false), NativeParam::positional("newline", false),
         NativeParam::positional("closefd", false), NativeParam::positional("opener", false)});
    auto bound = bind_os_args<8>(kSignature, std::move(args), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    struct Release {
        VM& vm;
        std::array<Value, 8>& values;
        ~Release() {
            for (Value& v : values)
                if (!v.is_undefined()) vm.release(v);
        }
    } release{vm, *bound};
    const auto& a = *bound;
    auto given = [&](size_t i) { return !a[i].is_undefined(); };
    auto not_supported = [](std::string_view name) {
        return std::unexpected(type_error(fmt::format("'{}' argument is not yet supported", name)));
    };
    auto must_be_str = [&](std::string_view name, const Value& v) {
        return std::unexpected(type_error(
            fmt::format("open() argument '{}' must be str or None, not {}", name, value_type_name(vm, v))));
    };
    std::string_view mode_text = "r";
    if (given(1)) {
        std::optional<std::string_view> m = str_value_text(a[1], vm.heap, vm.interns);
        if (!m)
            return std::unexpected(type_error(fmt::format("open() argument 'mode' must be str, not {}", value_type_name(vm, a[1]))));
        mode_text = *m;
    }
    if (given(2) && !(a[2].is_int() && a[2].as_int() == -1)) return not_supported("buffering");
    if (given(3) && !a[3].is_none()) {
        std::optional<std::string_view> enc = str_value_text(a[3], vm.heap, vm.interns);
        if (!enc) return must_be_str("encoding", a[3]);
        std::string lower(*enc);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower != "utf-8" && lower != "utf8") return not_supported("encoding");
    }
    if (given(4) && !a[4].is_none()) {
        if (!str_value_text(a[4], vm.heap, vm.interns)) return must_be_str("errors", a[4]);
        return not_supported("errors");
    }
    std::optional<std::string> newline;
    if (given(5) && !a[5].is_none()) {
        std::optional<std::string_view> nl = str_value_text(a[5], vm.heap, vm.interns);
        if (!nl) return must_be_str("newline", a[5]);
        newline = std::string(*nl);
    }
    if (given(6) && !(a[6].is(ValueKind::Bool) && a[6].as_bool())) return not_supported("closefd");
    if (given(7) && !a[7].is_none()) return not_supported("opener");
    std::string path;
    bool name_is_bytes = false;
    if (std::optional<std::string_view> s = str_value_text(a[0], vm.heap, vm.interns)) {
        path = std::string(*s);
    } else if (std::optional<std::string_view> b = bytes_operand_text(vm, a[0])) {
        if (!types::is_valid_utf8(*b))
            return std::unexpected(RunError::exc(ExcType::UnicodeDecodeError, "can't decode bytes path as UTF-8"));
        path = std::string(*b);
        name_is_bytes = true;
    } else if (const Path* p = a[0].is_ref() ? a[0].entry()->data_if<Path>() : nullptr) {
        path = std::string(p->text.view());
    } else {
        return std::unexpected(type_error(
            fmt::format("expected str, bytes or os.PathLike object, not {}", value_type_name(vm, a[0]))));
    }
    auto mode = types::parse_file_mode(mode_text);
    if (!mode) return std::unexpected(value_error(std::move(mode.error())));
    if (mode->binary && newline) return std::unexpected(value_error("binary mode doesn't take a newline argument"));
    if (mode->kind == FileModeKind::WriteUpdate && (vm.scheduler && vm.scheduler->legacy_binary_writes))
        return std::unexpected(RunError::exc(ExcType::NotImplementedError, "binary update mode requires positional filesystem writes"));
    std::string name = path;
    return issue_with_effect(vm, types::os::Open{std::move(path), *mode},
                   effect::OpenName{std::move(name), name_is_bytes, std::move(newline)});
}

CallOutcome call_file_method(VM& vm, const Value& file, std::string_view name, ArgValues&& args) {
    OpenFile& f = *open_file_of(file);
    if (name == "read") return file_read(vm, file, std::move(args));
    if (name == "write") return file_write(vm, file, std::move(args));
    if (name == "writelines") return file_writelines(vm, file, std::move(args));
    if (name == "seek") return file_seek(vm, file, std::move(args));
    static constexpr std::string_view kNoArgs[] = {"close", "flush", "readable", "readline", "readlines",
                                                   "seekable", "tell", "writable", "__enter__"};
    if (std::find(std::begin(kNoArgs), std::end(kNoArgs), name) == std::end(kNoArgs)) {
        if (name == "__exit__") {
            drop_with_heap(std::move(args), vm.heap);
            return file_exit(vm, file);
        }
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute(value_type_name(vm, file), name));
    }
    if (auto checked = std::move(args).check_no_args(name, vm.heap); !checked)
        return std::unexpected(std::move(checked.error()));
    if (name == "close") {
        f.closed = true;
        drop_buffer(vm, f);
        return CallResult(Value::none());
    }
    if (name == "__enter__") return file_enter(vm, file);
    if (name == "readline") return start_file_read(vm, file, Read{Read::Kind::Line, 0, 0, 0});
    if (name == "readlines") return start_file_read(vm, file, Read{Read::Kind::Lines, 0, 0, 0});
    if (f.closed) return std::unexpected(closed_error());
    if (name == "flush") return CallResult(Value::none());
    if (name == "readable") return CallResult(Value::boolean(readable(f)));
    if (name == "writable") return CallResult(Value::boolean(writable(f)));
    if (name == "seekable") return CallResult(Value::boolean(true));
    if (!fits_i64(f.position)) return std::unexpected(ssize_overflow());
    return CallResult(Value::integer(static_cast<int64_t>(f.position)));  // tell
}

std::expected<Value, RunError> file_getattr(VM& vm, const Value& file, std::string_view name) {
    const OpenFile& f = *open_file_of(file);
    if (name == "closed") return Value::boolean(f.closed);
    if (name == "mode") return str_value_from_slice(types::file_mode_text(f.file_mode), vm.heap);
    if (name == "encoding" && !f.file_mode.binary) return str_value_from_slice("utf-8", vm.heap);
    if (name == "name") {
        if (f.name_kind == OpenFile::NameKind::Bytes) return bytes_value_from_vec(std::string(f.name.view()), vm.heap);
        if (f.name_kind == OpenFile::NameKind::Str) return str_value_from_slice(f.name.view(), vm.heap);
        return str_value_from_slice(f.path.view(), vm.heap);
    }
    return std::unexpected(attribute_error_no_attribute(value_type_name(vm, file), name));
}

std::expected<std::optional<Value>, RunError> file_next_line(VM& vm, const Value& file) {
    OpenFile& f = *open_file_of(file);
    if (auto e = check_readable(f)) return std::unexpected(std::move(*e));
    if (!f.buffer)
        return std::unexpected(RunError::exc(
            ExcType::NotImplementedError,
            fmt::format("iterating an unread {} cannot suspend in this synchronous context; call seek(0) first to load it",
                        value_type_name(vm, file))));
    if (auto p = populate_buffer_meta(vm, f); !p) return std::unexpected(std::move(p.error()));
    if (f.position >= f.buffer_meta->length) {
        f.eof = true;
        return std::nullopt;
    }
    auto line = compute_slice(vm, f, Read{Read::Kind::Line, 0, 0, 0});
    if (!line) return std::unexpected(std::move(line.error()));
    return *line;
}

CallOutcome file_iter(VM& vm, const Value& file) {
    OpenFile& f = *open_file_of(file);
    if (f.closed) return std::unexpected(closed_error());
    if (f.buffer || !readable(f)) return CallResult(clone_value(file, vm.heap));
    vm.heap.inc_ref(file.heap_id());
    return issue_with_effect(vm, load_call(f), effect::BufferLoad{file.heap_id()});
}

CallOutcome file_next_call(VM& vm, const Value& file) {
    OpenFile& f = *open_file_of(file);
    if (auto e = check_readable(f)) return std::unexpected(std::move(*e));
    if (!f.buffer) {
        vm.heap.inc_ref(file.heap_id());
        return issue_with_effect(vm, load_call(f), effect::FileNext{file.heap_id()});
    }
    auto line = file_next_line(vm, file);
    if (!line) return std::unexpected(std::move(line.error()));
    if (!*line) return std::unexpected(RunError::exc(ExcType::StopIteration, std::nullopt));
    return CallResult(**line);
}

CallOutcome file_enter(VM& vm, const Value& file) {
    if (open_file_of(file)->closed) return std::unexpected(closed_error());
    return CallResult(clone_value(file, vm.heap));
}

CallOutcome file_exit(VM& vm, const Value& file) {
    OpenFile& f = *open_file_of(file);
    f.closed = true;
    drop_buffer(vm, f);
    return CallResult(Value::none());
}

std::expected<Value, RunError> file_read_all(VM& vm, const Value& file) {
    OpenFile& f = *open_file_of(file);
    if (auto e = check_readable(f)) return std::unexpected(std::move(*e));
    if (!f.buffer) return std::unexpected(RunError::internal("read_all: file buffer is not loaded"));
    return compute_slice(vm, f, Read{Read::Kind::All, 0, 0, 0});
}

namespace {

// The value given for the parameter `name` among a call's keywords, if any.
const Value* keyword_argument(VM& vm, const KwargsValues& kwargs, std::string_view name) {
    if (const auto* in = std::get_if<kwargs::Inline>(&kwargs.form)) {
        for (const InlineKwarg& e : in->entries)
            if (vm.interns.get_str(e.name) == name) return &e.value;
    } else if (const auto* pairs = std::get_if<kwargs::Pairs>(&kwargs.form)) {
        for (const auto& [key, value] : pairs->entries)
            if (str_value_text(key, vm.heap, vm.interns) == name) return &value;
    } else if (const auto* dict = std::get_if<kwargs::Dict>(&kwargs.form)) {
        for (const DictEntry& e : dict->table.entries)
            if (!e.removed() && str_value_text(e.key, vm.heap, vm.interns) == name) return &e.value;
    }
    return nullptr;
}

}  // namespace

std::optional<CallOutcome> load_file_then_call(VM& vm, DeferredCallee callee, uint32_t function, ArgValues& args,
                                               size_t index, std::string_view keyword) {
    const Value* candidate = nullptr;
    if (auto* one = std::get_if<args::One>(&args.form); one && index == 0) candidate = &one->a;
    else if (auto* two = std::get_if<args::Two>(&args.form); two && index < 2) candidate = index == 0 ? &two->a : &two->b;
    else if (auto* ak = std::get_if<args::ArgsKargs>(&args.form); ak && index < ak->args.size()) candidate = &ak->args[index];
    else if (auto* kw = std::get_if<args::Kwargs>(&args.form); kw && !keyword.empty())
        candidate = keyword_argument(vm, kw->kwargs, keyword);
    else if (ak && !keyword.empty()) candidate = keyword_argument(vm, ak->kwargs, keyword);
    if (!candidate) return std::nullopt;
    const Value file = *candidate;
    OpenFile* f = open_file_of(file);
    if (!f || f->closed || f->buffer || !readable(*f)) return std::nullopt;
    types::OsFunction call = load_call(*f);
    vm.heap.inc_ref(file.heap_id());
    auto deferred = std::make_shared<effect::DeferredCall>(effect::DeferredCall{callee, function, std::move(args)});
    return issue_with_effect(vm, std::move(call), effect::LoadThenCall{file.heap_id(), std::move(deferred)});
}

CallOutcome file_write_text(VM& vm, const Value& file, std::string_view text, bool result_none) {
    const OpenFile& f = *open_file_of(file);
    if (f.file_mode.binary)
        return std::unexpected(type_error("a bytes-like object is required, not 'str'"));
    if (auto e = check_writable(f)) return std::unexpected(std::move(*e));
    return start_file_write(vm, file, std::string(text), result_none);
}

FileOutcome apply_file_effect(VM& vm, PendingEffect&& effect, const types::GraphValue& reply) {
    // The file whose count the effect holds, given back when this returns.
    struct Held {
        VM& vm;
        std::optional<HeapId> id;
        ~Held() {
            if (id) vm.heap.dec_ref(*id);
        }
    } held{vm, std::nullopt};
    auto file_named = [&](HeapId id, std::string_view step) -> std::expected<OpenFile*, RunError> {
        held.id = id;
        OpenFile* f = vm.heap.read_ptr(id).data_if<OpenFile>();
        if (!f) return std::unexpected(RunError::internal(fmt::format("{}: file_id does not point to an OpenFile", step)));
        return f;
    };
    if (auto* open = std::get_if<effect::OpenName>(&effect)) {
        auto newline = newline_of(open->newline);
        if (!newline) return std::move(newline.error());
        const auto* handle = std::get_if<graph_node::FileHandle>(&reply.graph[reply.root]);
        if (!handle) return RunError::exc(ExcType::RuntimeError, "invalid return type: open requires the host to return a file handle");
        const Value file = new_open_file(vm.heap, *handle);
        OpenFile& f = *open_file_of(file);
        const std::string_view path = f.path.view();
        if (!path.empty() && path[0] != '/')
            f.path = RcStr(join_path(vm.cwd ? vm.cwd->view() : std::string_view("/"), path));
        f.name = RcStr(std::move(open->name));
        f.name_kind = open->name_is_bytes ? OpenFile::NameKind::Bytes : OpenFile::NameKind::Str;
        f.newline = *newline;
        return file;
    }
    if (auto* store = std::get_if<effect::BufferStore>(&effect)) {
        auto f = file_named(store->file, "apply_buffer_store");
        if (!f) return std::move(f.error());
        std::optional<Read> read = std::exchange((*f)->pending_read, std::nullopt);
        if (!read) return RunError::internal("apply_buffer_store: OpenFile has no pending_read");
        if (auto installed = install_buffer(vm, **f, reply); !installed) return std::move(installed.error());
        auto value = compute_slice(vm, **f, *read);
        if (!value) return std::move(value.error());
        return *value;
    }
    if (auto* load = std::get_if<effect::BufferLoad>(&effect)) {
        auto f = file_named(load->file, "apply_buffer_load");
        if (!f) return std::move(f.error());
        if (auto installed = install_buffer(vm, **f, reply); !installed) return std::move(installed.error());
        return vm.heap.new_ref(load->file);
    }
    if (auto* next = std::get_if<effect::FileNext>(&effect)) {
        HeapGuard<Value> fallback(std::exchange(next->fallback, Value::absent()), vm.heap);
        auto f = file_named(next->file, "apply_file_next");
        if (!f) return std::move(f.error());
        if (auto installed = install_buffer(vm, **f, reply); !installed) return std::move(installed.error());
        const Value file = Value::ref(&vm.heap.read_ptr(next->file));
        auto line = file_next_line(vm, file);
        if (!line) return std::move(line.error());
        if (*line) return **line;
        if (!fallback->is_absent()) return fallback.take();
        return RunError::exc(ExcType::StopIteration, std::nullopt);
    }
    if (auto* seek = std::get_if<effect::FileSeekEnd>(&effect)) {
        held.id = seek->file;
        const auto* tuple = std::get_if<graph_node::NamedTuple>(&reply.graph[reply.root]);
        const graph_node::Int* size = nullptr;
        if (tuple)
            for (size_t i = 0; i < tuple->field_names.size() && i < tuple->values.size(); ++i)
                if (tuple->field_names[i] == "st_size") size = std::get_if<graph_node::Int>(&reply.graph[tuple->values[i]]);
        if (!size) return RunError::internal("file.seek requires a stat result with an integer st_size");
        if (size->value < 0) return RunError::internal("file.seek received a negative st_size");
        int64_t target = 0;
        if (__builtin_add_overflow(size->value, seek->offset, &target)) return ssize_overflow();
        if (target < 0) return invalid_argument();
        OpenFile* f = vm.heap.read_ptr(seek->file).data_if<OpenFile>();
        if (!f) return RunError::internal("file seek effect does not refer to an open file");
        f->file_length = static_cast<uint64_t>(size->value);
        f->length_state = OpenFile::LengthState::Known;
        f->position = static_cast<uint64_t>(target);
        f->eof = f->position >= f->file_length;
        return Value::integer(target);
    }
    if (auto* write = std::get_if<effect::WritePosition>(&effect)) {
        held.id = write->file;
        return apply_write_position(vm, *write, reply);
    }
    if (auto* then = std::get_if<effect::LoadThenCall>(&effect)) {
        auto f = file_named(then->file, "apply_buffer_load");
        std::shared_ptr<effect::DeferredCall> call = std::move(then->call);
        if (!f) {
            drop_with_heap(std::move(call->args), vm.heap);
            return std::move(f.error());
        }
        if (auto installed = install_buffer(vm, **f, reply); !installed) {
            drop_with_heap(std::move(call->args), vm.heap);
            return std::move(installed.error());
        }
        CallOutcome again = call->callee(vm, call->function, std::move(call->args));
        if (!again) return std::move(again.error());
        if (auto* v = std::get_if<Value>(&*again)) return *v;
        if (auto* o = std::get_if<call_result::OsCall>(&*again)) {
            std::optional<PendingEffect> e = vm.scheduler ? take_issued_effect(*vm.scheduler) : std::nullopt;
            if (!e && o->effect) e = pending_effect_of(std::move(*o->effect));
            return FileFollowUp{std::move(o->call), std::move(e)};
        }
        release_call_result(std::move(*again), vm.heap);
        return RunError::internal("a call made again after its file was loaded did not finish");
    }
    ORVIK_UNREACHABLE("{} is not a file effect", pending_effect_label(effect));
}

void release_effect_refs(PendingEffect&& effect, Heap& heap) {
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, effect::FileNext>) {
                heap.release(std::exchange(e.fallback, Value::absent()));
                heap.dec_ref(e.file);
            } else if constexpr (std::is_same_v<E, effect::LoadThenCall>) {
                if (e.call) drop_with_heap(std::move(e.call->args), heap);
                e.call.reset();
                heap.dec_ref(e.file);
            } else if constexpr (std::is_same_v<E, effect::WalkScan>) {
                heap.release(std::exchange(e.onerror, Value::none()));
            } else if constexpr (std::is_same_v<E, effect::BufferStore> || std::is_same_v<E, effect::BufferLoad> ||
                                 std::is_same_v<E, effect::FileSeekEnd> || std::is_same_v<E, effect::WritePosition>) {
                heap.dec_ref(e.file);
            }
        },
        effect);
}

void undo_file_effect(VM& vm, PendingEffect&& effect) {
    auto file_at = [&](HeapId id) { return vm.heap.read_ptr(id).data_if<OpenFile>(); };
    if (auto* store = std::get_if<effect::BufferStore>(&effect)) {
        if (OpenFile* f = file_at(store->file)) f->pending_read.reset();
    } else if (auto* write = std::get_if<effect::WritePosition>(&effect)) {
        if (OpenFile* f = file_at(write->file)) {
            f->position = write->previous_position;
            f->file_length = write->previous_length;
            f->eof = f->position >= f->file_length;
            if (f->file_mode.binary && !appends(*f)) f->length_state = OpenFile::LengthState::Unknown;
        }
    }
    release_effect_refs(std::move(effect), vm.heap);
}

}  // namespace orvik
