#!/usr/bin/env python3
"""Writes ln10_digits.h: the first 1000 significant digits of ln 10, truncated (run with
/usr/bin/python3 from this folder's parent: gen/ln10_digits.py > ln10_digits.h)."""
from decimal import Context

digits = str(Context(prec=1010).ln(10)).replace('.', '')[:1000]
assert len(digits) == 1000 and digits.startswith('2302585092994045684')
print('// The first 1000 significant digits of ln 10, truncated; digit 0 is the units digit 2.')
print('// Written by gen/ln10_digits.py.')
print('#pragma once')
print()
print('#include <string_view>')
print()
print('namespace orvik::decimal {')
print()
print('inline constexpr std::string_view kLn10Digits =')
for i in range(0, 1000, 100):
    end = ';' if i == 900 else ''
    print(f'    "{digits[i:i + 100]}"{end}')
print()
print('}  // namespace orvik::decimal')
