// The class method of the complex type: complex.from_number(x), a complex number itself and any
// other real number widened (no str, no Decimal); TypeError "must be real number, not {type}".
#pragma once

#include "orvik/builtins/builtins.h"

namespace orvik {

BuiltinResult complex_from_number(VM& vm, ArgValues&& args);

}  // namespace orvik
