#include "orvik/value_debug.h"

#include "orvik/debug_form.h"

namespace orvik {

std::string value_debug_form(Value v) { return debug_string(v); }

}  // namespace orvik
