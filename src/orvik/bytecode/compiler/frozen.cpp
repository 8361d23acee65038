#include "orvik/bytecode/compiler/frozen.h"

#include "orvik/builtins/frozen_helpers.h"

#include <fmt/format.h>

#include <memory>

#include "orvik/bytecode/compiler/compiler.h"
#include "orvik/bytecode/compiler/program.h"
#include "orvik/intern/compile.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"
#include "orvik/runtime/name_map.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// Reading annotations: the body of annotationlib.get_annotations and of the type-hint
// evaluation built on it. Formats: VALUE 1, FAKE_GLOBALS 2, FORWARDREF 3, STRING 4;
// call_annotate's fake-globals modes: 0 none, 1 forward references, 2 strings, 3 strict.
constexpr std::string_view kGetAnnotations = R"py(
def __orvik_get_annotations(owner, annotate, stored, classdict, scopes, format_, task, include_extras, is_class, call_annotate, cache, eval_hint, alias_with, forward_ref, type_repr_, isinstance_, len_, str_, tuple_, dict_, repr_, generic_alias, literal_, union, none_type, exception, not_implemented_error, syntax_error, value_error):
    forward_globals, forward_locals, globals_first = scopes
    if format_ == 4:
        if annotate is None:
            annotations = stored
        else:
            try:
                annotations = call_annotate(annotate, classdict, 4, 0, owner, is_class)
            except not_implemented_error:
                try:
                    annotations = call_annotate(annotate, classdict, 2, 2, owner, is_class)
                except not_implemented_error:
                    annotations = call_annotate(annotate, classdict, 1, 0, owner, is_class)
            if not isinstance_(annotations, dict_):
                raise value_error(repr_(owner) + '.__annotate__ returned a non-dict')
        texts = {}
        for name in annotations:
            value = annotations[name]
            if isinstance_(value, forward_ref):
                texts[name] = value.__forward_arg__
            elif value is ...:
                texts[name] = '...'
            elif isinstance_(value, str_):
                texts[name] = value
            else:
                texts[name] = type_repr_(value)
        return texts
    if stored is not None:
        annotations = stored
    elif format_ == 1:
        annotations = call_annotate(annotate, classdict, 1, 0, owner, is_class)
        if cache is not None:
            cache(owner, annotations)
    else:
        annotations = None
        try:
            plain = call_annotate(annotate, classdict, 1, 3, owner, is_class)
            if isinstance_(plain, dict_):
                annotations = plain
        except exception:
            pass
        if annotations is not None:
            if cache is not None:
                cache(owner, annotations)
        else:
            try:
                annotations = call_annotate(annotate, classdict, 3, 0, owner, is_class)
            except not_implemented_error:
                try:
                    annotations = call_annotate(annotate, classdict, 2, 1, owner, is_class)
                except exception:
                    strings = call_annotate(annotate, classdict, 2, 2, owner, is_class)
                    if not isinstance_(strings, dict_):
                        raise value_error(repr_(owner) + '.__annotate__ returned a non-dict')
                    annotations = {}
                    for name in strings:
                        value = strings[name]
                        if isinstance_(value, forward_ref):
                            value = value.evaluate(format=3)
                        annotations[name] = value
        if not isinstance_(annotations, dict_):
            raise value_error(repr_(owner) + '.__annotate__ returned a non-dict')
    result = {}
    if task == 1:
        for name in annotations:
            value = annotations[name]
            if isinstance_(value, str_):
                value = eval_hint(value, forward_globals, forward_locals, False, False, 0, None, False)
            result[name] = value
        return result
    if task != 2:
        for name in annotations:
            result[name] = annotations[name]
        return result
    for name in annotations:
        value = annotations[name]
        if isinstance_(value, str_):
            value = forward_ref(value, is_argument=not is_class, is_class=is_class)
        # An explicit stack: [value, resolved arguments or None, texts followed, next argument,
        # parent reference]; the finished value lands in `done`.
        done = [None]
        stack = [[value, None, [], 0, None]]
        while stack:
            entry = stack[-1]
            value = entry[0]
            if entry[1] is None:
                followed = entry[2]
                parent = entry[4]
                while isinstance_(value, forward_ref):
                    text = value.__forward_arg__
                    if text in followed:
                        break
                    if format_ == 3:
                        try:
                            evaluated = eval_hint(text, forward_globals, forward_locals, globals_first, True, 1, owner, value.__forward_is_class__)
                        except syntax_error:
                            raise
                        except exception:
                            break
                        if isinstance_(evaluated, forward_ref):
                            if not text.isidentifier():
                                value = evaluated
                            break
                    else:
                        evaluated = eval_hint(text, forward_globals, forward_locals, globals_first, True, 0, None, False)
                    followed.append(text)
                    parent = value
                    if isinstance_(evaluated, str_):
                        evaluated = forward_ref(evaluated, module=value.__forward_module__, owner=value.__owner__, is_argument=value.__forward_is_argument__, is_class=value.__forward_is_class__)
                    value = evaluated
                entry[0] = value
                entry[4] = parent
                if isinstance_(value, union) or (isinstance_(value, generic_alias) and value.__origin__ is not literal_):
                    entry[1] = []
                    continue
                stack.pop()
                if stack:
                    stack[-1][1].append(value)
                else:
                    done[0] = value
                continue
            arguments = value.__args__
            index = entry[3]
            if index < len_(arguments):
                entry[3] = index + 1
                argument = arguments[index]
                if isinstance_(argument, str_):
                    if isinstance_(value, union) or entry[4] is None:
                        argument = forward_ref(argument)
                    else:
                        argument = forward_ref(argument, module=entry[4].__forward_module__, owner=entry[4].__owner__)
                stack.append([argument, None, [], 0, entry[4]])
                continue
            resolved = entry[1]
            if isinstance_(value, generic_alias):
                value = alias_with(value, tuple_(resolved), include_extras)
            else:
                changed = False
                index = 0
                while index < len_(resolved):
                    if resolved[index] is not arguments[index]:
                        changed = True
                    index = index + 1
                if changed:
                    value = resolved[0]
                    index = 1
                    while index < len_(resolved):
                        value = value | resolved[index]
                        index = index + 1
            stack.pop()
            if stack:
                stack[-1][1].append(value)
            else:
                done[0] = value
        value = done[0]
        if value is None:
            value = none_type
        result[name] = value
    return result
)py";

// ForwardRef.evaluate: `forwardref` is true for the FORWARDREF format.
constexpr std::string_view kForwardRefEvaluate = R"py(
def __orvik_forward_ref_evaluate(self, text, globals_, locals_, owner, is_class, forwardref, eval_hint, forward_ref, isinstance_, exception, syntax_error):
    if not forwardref:
        return eval_hint(text, globals_, locals_, False, True, 0, None, False)
    try:
        value = eval_hint(text, globals_, locals_, False, True, 1, owner, is_class)
    except syntax_error:
        raise
    except exception:
        return self
    if isinstance_(value, forward_ref) and text.isidentifier():
        return self
    return value
)py";

// A class's __annotations__ on first access: computed in the VALUE format and cached.
constexpr std::string_view kClassAnnotations = R"py(
def __orvik_class_annotations(cls, annotate, classdict, call_annotate, cache):
    annotations = call_annotate(annotate, classdict, 1, 0, cls, True)
    cache(cls, annotations)
    return annotations
)py";

constexpr uint32_t kFrozenAssertDetails = 120;

}  // namespace

std::optional<std::string_view> frozen_source(FrozenFunctionKind kind) {
    switch (kind) {
        case FrozenFunctionKind::GetAnnotations: return kGetAnnotations;
        case FrozenFunctionKind::ForwardRefEvaluate: return kForwardRefEvaluate;
        case FrozenFunctionKind::ClassAnnotations: return kClassAnnotations;
        default: return iteration_helper_source(kind);
    }
}

std::expected<FunctionId, RunError> compile_frozen(FrozenFunctionKind kind, Interns& interns) {
    if (std::optional<FunctionId> cached = interns.frozen_function(kind)) return *cached;
    if (kind == FrozenFunctionKind::BuiltinsForIter) return compile_iteration_catcher(interns);
    const std::optional<std::string_view> source = frozen_source(kind);
    // Every helper but the assembled catcher has a source.
    if (!source)
        return std::unexpected(RunError::internal(fmt::format("the frozen helper {} has no source", frozen_function_name(kind))));
    CompileInterner interner(interns);
    const uint64_t base = interner.function_count();
    NameMap names;
    auto parsed = parse_to_ast(*source, interner.intern("<orvik-frozen>"), interner, kNoSourceScan, false);
    if (!parsed) return std::unexpected(std::move(parsed.error()).into_run_error(*source));
    std::unique_ptr<TreeArena> arena = std::move(parsed->arena);
    Span<Node> statements = parsed->statements;
    if (auto prepared = prepare_module(statements, interner, names, *arena); !prepared)
        return std::unexpected(std::move(prepared.error()).into_run_error(*source));
    ModuleOptions options;
    options.assert_details = kFrozenAssertDetails;
    // The module's own code is dropped: only the function its `def` registered stays.
    auto module = compile_module(statements, names.names(), interner, options);
    if (!module) return std::unexpected(compile_error_into_run_error(std::move(module.error()), *source));
    ORVIK_ASSERT_MSG(interner.function_count() == base + 1, "frozen source must define one function");
    ORVIK_ASSERT_MSG(names.size() == 1, "frozen source must take its dependencies as arguments");
    ORVIK_ASSERT_MSG(base < 65536, "compiled function ID fits u16");
    interner.finish();
    const FunctionId id(static_cast<uint32_t>(base));
    interns.set_frozen_function(kind, id);
    return id;
}

}  // namespace orvik
