// Early returns on a failed `CompileResult`, for the compiler's own files.
#pragma once

#define ORVIK_COMPILE_CAT2(a, b) a##b
#define ORVIK_COMPILE_CAT(a, b) ORVIK_COMPILE_CAT2(a, b)

// Returns the error of a failed result.
#define COMPILE_CHECK(...)                                             \
    do {                                                               \
        auto checked_ = (__VA_ARGS__);                                 \
        if (!checked_) [[unlikely]]                                    \
            return std::unexpected(std::move(checked_.error()));       \
    } while (false)

// Declares `decl` from the value of a result, or returns its error.
#define COMPILE_TRY(decl, ...)                                                               \
    auto ORVIK_COMPILE_CAT(compiled_, __LINE__) = (__VA_ARGS__);                             \
    if (!ORVIK_COMPILE_CAT(compiled_, __LINE__)) [[unlikely]]                                \
        return std::unexpected(std::move(ORVIK_COMPILE_CAT(compiled_, __LINE__).error())); \
    decl = std::move(*ORVIK_COMPILE_CAT(compiled_, __LINE__))
