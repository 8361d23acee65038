// The error of a compilation: a message, the source range it points at and the Python exception
// type it becomes (SyntaxError for every limit of the bytecode format).
#pragma once

#include <expected>
#include <string>

#include "orvik/source/code_range.h"
#include "orvik_types/names.h"

namespace orvik {

using types::ExcType;

struct CompileError {
    std::string message;
    CodeRange position;  // all zeros when no location was set
    ExcType exc_type = ExcType::SyntaxError;

    bool operator==(const CompileError&) const = default;
};

template <class T = void>
using CompileResult = std::expected<T, CompileError>;

}  // namespace orvik
