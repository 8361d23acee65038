// Facts of CPython 3.11 written by data/make_goldens.py (see there).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zu::resolver::goldens {
#include "zu_module_resolver/tests/cpython_goldens.inc"
}  // namespace zu::resolver::goldens
