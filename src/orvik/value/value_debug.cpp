#include "orvik/value/value_debug.h"

#include "orvik/value/debug_form.h"

namespace orvik {

std::string value_debug_form(Value v) { return debug_string(v); }

}  // namespace orvik
