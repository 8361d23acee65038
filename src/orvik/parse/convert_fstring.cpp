// F-strings: literal pieces interned, self-documenting fields given their printed prefix, and a
// static format specification parsed and packed once, here, when packing loses nothing.
#include <fmt/format.h>

#include "orvik/fstring/format_spec.h"
#include "orvik/parse/convert.h"

namespace orvik {

namespace {

ConversionFlag conversion_flag(ast::Conversion c) {
    switch (c) {
        case ast::Conversion::Str: return ConversionFlag::Str;
        case ast::Conversion::Repr: return ConversionFlag::Repr;
        case ast::Conversion::Ascii: return ConversionFlag::Ascii;
        case ast::Conversion::None: break;
    }
    return ConversionFlag::None;
}

FormatSpec literal_spec(ConvertContext& cx, std::string_view text) {
    ListBuilder<FStringPart> parts(cx.arena, 1);
    parts.push(FStringPart(fstring_part::Literal{cx.intern(text)}));
    return FormatSpec(format_spec::Dynamic{parts.finish()});
}

Converted<FStringPart> convert_interpolation(ConvertContext& cx, const ast::InterpolatedElement& element);

// A specification of literal text only: packed when that loses nothing, kept as text when it
// fails in a way that depends on the value, refused now when it can never be valid.
Converted<FormatSpec> convert_static_spec(ConvertContext& cx, std::string_view text, yarl::TextRange range) {
    if (text.empty()) return FormatSpec(format_spec::Absent{});
    auto parsed = parse_format_spec(text);
    if (parsed) {
        if (auto word = pack_format_spec(*parsed); word && format_spec_text(*parsed) == text)
            return FormatSpec(format_spec::Encoded{*word});
        return literal_spec(cx, text);
    }
    if (text.find('%') != std::string_view::npos) return literal_spec(cx, text);
    switch (parsed.error().kind) {
        case FormatSpecError::Kind::Invalid:
        case FormatSpecError::Kind::Overflow:
            return std::unexpected(ParseError::syntax(cx.range(range), format_spec_error_text(parsed.error(), text)));
        default:
            return literal_spec(cx, text);
    }
}

Converted<FormatSpec> convert_format_spec(ConvertContext& cx, const ast::InterpolatedStringFormatSpec* spec) {
    if (spec == nullptr) return FormatSpec(format_spec::Absent{});
    bool dynamic = false;
    for (ast::InterpolatedSegment element : spec->elements)
        dynamic |= element.is<ast::InterpolatedElement>();
    if (!dynamic) {
        std::string text;
        for (ast::InterpolatedSegment element : spec->elements)
            text += element.as<ast::InterpolatedStringLiteralElement>()->value.as_str();
        return convert_static_spec(cx, text, spec->range());
    }
    ListBuilder<FStringPart> parts(cx.arena, spec->elements.size());
    for (ast::InterpolatedSegment element : spec->elements) {
        if (const auto* literal = element.dyn<ast::InterpolatedStringLiteralElement>()) {
            parts.push(FStringPart(fstring_part::Literal{cx.intern(literal->value.as_str())}));
            continue;
        }
        // A nested field keeps its own specification and debug text.
        CONVERT_TRY(FStringPart part, convert_interpolation(cx, *element.as<ast::InterpolatedElement>()));
        parts.push(part);
    }
    return FormatSpec(format_spec::Dynamic{parts.finish()});
}

Converted<FStringPart> convert_interpolation(ConvertContext& cx, const ast::InterpolatedElement& element) {
    CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, element.expression));
    CONVERT_TRY(FormatSpec spec, convert_format_spec(cx, element.format_spec.get()));
    ConversionFlag conversion = conversion_flag(element.conversion);
    std::optional<StringId> debug_prefix;
    if (element.debug_text.has_value()) {
        if (conversion == ConversionFlag::None && element.format_spec.has_value() &&
            spec.is<format_spec::Absent>())
            conversion = ConversionFlag::Str;
        const ast::DebugText& debug = *element.debug_text;
        const std::string prefix = fmt::format("{}{}{}", debug.leading(),
                                               element.expression.range().slice(cx.source), debug.trailing());
        debug_prefix = cx.intern(prefix);
    }
    return FStringPart::make(cx.arena, fstring_part::Interpolation{spec, debug_prefix, box(cx.arena, value), conversion});
}

}  // namespace

Converted<ExprLoc> convert_fstring(ConvertContext& cx, const ast::ExprFString& fstring) {
    const CodeRange position = cx.range(fstring.range());
    ListBuilder<FStringPart> parts(cx.arena);
    for (ast::FStringValuePart part : fstring.value.parts()) {
        if (const auto* plain = part.dyn<ast::StringLiteral>()) {
            if (!plain->value.empty()) parts.push(FStringPart(fstring_part::Literal{cx.intern(plain->value.as_str())}));
            continue;
        }
        for (ast::InterpolatedSegment element : part.as<ast::FString>()->elements) {
            if (const auto* literal = element.dyn<ast::InterpolatedStringLiteralElement>()) {
                parts.push(FStringPart(fstring_part::Literal{cx.intern(literal->value.as_str())}));
                continue;
            }
            CONVERT_TRY(FStringPart p, convert_interpolation(cx, *element.as<ast::InterpolatedElement>()));
            parts.push(p);
        }
    }
    if (parts.size() == 1 && parts[0].is<fstring_part::Literal>())
        return ExprLoc(position, expr::Literal{Literal(literal::Str{parts[0].as<fstring_part::Literal>().text})});
    return ExprLoc(position, expr::FString{parts.finish()});
}

}  // namespace orvik
