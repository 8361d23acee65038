// The debug form of a value (debug_form.h), for internal-error messages and listings: the variant's name
// and its payload ("Int(5)", "InternString(StringId(130))", "Ref(HeapId(3))").
#pragma once

#include <string>

#include "orvik/value/value.h"

namespace orvik {

std::string value_debug_form(Value v);

}  // namespace orvik
