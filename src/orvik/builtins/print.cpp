// print(*args, sep=' ', end='\n', file=None, flush=False): the texts go to the run's print writer
// (`VM::print`). `file` is only ever sys.stdout or sys.stderr (the two stream markers).
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

using types::PrintStream;

RunError writer_error(types::ExcMessage&& m) { return RunError::exc(m.exc_type, std::move(m.message)); }

// A separator or terminator: the default character, or the text of a str (copied once).
struct Piece {
    char32_t fallback;
    std::optional<std::string> text;
};

std::expected<Piece, RunError> piece_of(VM& vm, std::optional<Value> v, char32_t fallback, std::string_view what) {
    if (!v || v->is_none()) return Piece{fallback, std::nullopt};
    if (std::optional<std::string_view> text = str_value_text(*v, vm.heap, vm.interns))
        return Piece{fallback, std::string(*text)};
    return std::unexpected(RunError::exc(ExcType::TypeError,
                                         fmt::format("{} must be None or a string, not {}", what, value_type_name(vm, *v))));
}

std::expected<void, RunError> write_piece(VM& vm, PrintStream stream, const Piece& p) {
    auto r = p.text ? vm.print.write_str(stream, *p.text) : vm.print.write_char(stream, p.fallback);
    if (!r) return std::unexpected(writer_error(std::move(r.error())));
    return {};
}

std::expected<PrintStream, RunError> stream_of(VM& vm, std::optional<Value> file) {
    if (!file || file->is_none()) return PrintStream::Stdout;
    if (same_bits(*file, Value::marker(sid(StaticStrings::Stdout)))) return PrintStream::Stdout;
    if (same_bits(*file, Value::marker(sid(StaticStrings::Stderr)))) return PrintStream::Stderr;
    return std::unexpected(RunError::exc(
        ExcType::TypeError,
        fmt::format("print() 'file' argument must be sys.stdout or sys.stderr, not {}", value_type_name(vm, *file))));
}

}  // namespace

BuiltinResult builtin_print(VM& vm, ArgValues&& args) {
    if (args.is_empty()) {
        if (auto r = vm.print.write_char(PrintStream::Stdout, U'\n'); !r)
            return std::unexpected(writer_error(std::move(r.error())));
        return Value::none();
    }
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "print", ArgErrorStyle::Builtin,
        {P::keyword_only("sep"), P::keyword_only("end"), P::keyword_only("file"), P::keyword_only("flush")},
        {.accepts_var_args = true});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    if (std::optional<RunError> e = slots->take_error()) return std::unexpected(std::move(*e));
    std::expected<Piece, RunError> sep = piece_of(vm, slots->slot(0), U' ', "sep");
    if (!sep) return std::unexpected(std::move(sep.error()));
    std::expected<Piece, RunError> end = piece_of(vm, slots->slot(1), U'\n', "end");
    if (!end) return std::unexpected(std::move(end.error()));
    std::expected<PrintStream, RunError> stream = stream_of(vm, slots->slot(2));
    if (!stream) return std::unexpected(std::move(stream.error()));
    bool first = true;
    for (const Value& item : slots->var_args) {
        if (!first) {
            if (auto w = write_piece(vm, *stream, *sep); !w) return std::unexpected(std::move(w.error()));
        }
        first = false;
        std::expected<Value, RunError> text = py_str(vm, item);
        if (!text) return std::unexpected(std::move(text.error()));
        auto w = vm.print.write_str(*stream, *str_value_text(*text, vm.heap, vm.interns));
        vm.heap.release(*text);
        if (!w) return std::unexpected(writer_error(std::move(w.error())));
    }
    if (auto w = write_piece(vm, *stream, *end); !w) return std::unexpected(std::move(w.error()));
    return Value::none();
}

}  // namespace orvik
