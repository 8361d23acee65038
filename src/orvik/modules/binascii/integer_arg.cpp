#include "orvik/modules/binascii/integer_arg.h"

#include <fmt/format.h>
#include <gmp.h>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators_arms.h"

namespace orvik {

namespace {

IntegerArg reading_of(const Number& n) {
    IntegerArg r;
    if (n.kind == Number::Kind::Small) {
        r.negative = n.small < 0;
        r.i64 = n.small;
        r.fits_u64 = !r.negative;
        r.u64 = static_cast<uint64_t>(n.small);
        r.low32 = static_cast<uint32_t>(static_cast<uint64_t>(n.small));
        return r;
    }
    const mpz_t& z = n.big->raw();
    r.negative = mpz_sgn(z) < 0;
    r.fits_i64 = false;
    r.fits_u64 = !r.negative && mpz_sizeinbase(z, 2) <= 64;
    if (r.fits_u64) mpz_export(&r.u64, nullptr, -1, sizeof r.u64, 0, 0, z);
    mpz_t low;
    mpz_init(low);
    mpz_fdiv_r_2exp(low, z, 32);
    r.low32 = static_cast<uint32_t>(mpz_get_ui(low));
    mpz_clear(low);
    return r;
}

}  // namespace

std::expected<std::optional<IntegerArg>, RunError> read_integer(VM& vm, const Value& v, bool index) {
    if (std::optional<Number> n = number_of(vm, v); n && n->is_integer()) return reading_of(*n);
    if (!index) return std::optional<IntegerArg>();
    std::expected<std::optional<Value>, RunError> converted = py_index_impl(v, vm.heap, instance_index_hook(vm));
    if (!converted) return std::unexpected(std::move(converted.error()));
    if (!*converted) return std::optional<IntegerArg>();
    HeapGuard<Value> held(**converted, vm.heap);
    std::optional<Number> n = number_of(vm, held.get());
    if (!n || !n->is_integer()) return std::optional<IntegerArg>();
    return reading_of(*n);
}

RunError not_an_integer_error(VM& vm, const Value& v) {
    return RunError::exc(ExcType::TypeError, fmt::format("'{}' object cannot be interpreted as an integer",
                                                         py_type_name(v, vm.heap, vm.interns)));
}

}  // namespace orvik
