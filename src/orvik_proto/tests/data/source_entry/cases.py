# The programs of the source-entry and operator end-to-end test: each runs on its own, through
# the worker and host client, and its printed lines plus the uncaught exception's
# "Type: message" must equal goldens.json (written by make_goldens.py with CPython 3.11, with
# the differences listed there).
CASES = {
    # ---- eval and exec: source text -------------------------------------------------------
    "eval_leading_blanks": "print(eval('  1+1'))\nprint(eval('\\t\\t3*4'))",
    "eval_trailing_blank_line": "print(eval('1\\n'))\nprint(eval('(1\\n   )'))\nprint(eval('1\\\\\\n   '))",
    "eval_trailing_indentation": "eval('1\\n   ')",
    "eval_trailing_tab": "eval('1\\n\\t')",
    "eval_nested_parentheses": "eval('(' * 3000 + '1' + ')' * 3000)",
    "eval_nested_within_limit": "print(eval('(' * 150 + '7' + ')' * 150))",
    "eval_syntax_error": "eval('1 +')",
    "eval_statement_refused": "eval('x = 1')",
    "eval_two_statements": "eval('1; 2')",
    "eval_empty": "eval('')",
    "eval_byte_order_mark": "eval('\\ufeff1')",
    "exec_byte_order_mark": "exec('\\ufeffx = 1')",
    "eval_bytes": "print(eval(b'1 + 2'))",
    "exec_bytes_not_utf8": "exec(b'x = 1\\n\\xc3')",
    "eval_null_byte": "eval('a\\0')",
    "exec_syntax_error": "exec('a = (')",
    "exec_return_outside": "exec('return 5')",
    "exec_return_in_block": "exec('x = 1\\nif x:\\n    return x')",
    "exec_return_in_function": "exec('def f():\\n    return 3\\nprint(f())')\nprint(eval('(lambda: 4)()'))",
    "exec_break_outside": "exec('break')",
    "exec_continue_outside": "exec('if 1:\\n    continue')",
    "exec_await_outside": "exec('await x')",
    "eval_await_outside": "eval('await x')",
    "exec_await_in_function": "exec('def f():\\n    await x')",
    "exec_dict_return_refused": "g = {}\ntry:\n    exec('a = 1\\nreturn', g)\nexcept SyntaxError as e:\n    print(e)\nprint('a' in g)",
    "exec_unexpected_indent": "exec('x = 1\\n  y = 2')",
    "exec_returns_none": "print(exec('1 + 1'))",
    "eval_value_kinds": "print(eval('[1, 2.5, \"s\", None, (3,)]'))\nprint(eval('{\"k\": 1}'))",
    # ---- namespaces ------------------------------------------------------------------------
    "eval_module_global": "v = 10\nprint(eval('v * 2'))",
    "exec_module_store": "exec('m_new = 41')\nprint(m_new + 1)",
    "exec_module_rebinds": "w = 1\nexec('w = w + 5')\nprint(w)",
    "exec_failed_leaves_no_global": (
        "try:\n    exec('fresh_name = 1\\nbad = (')\nexcept SyntaxError:\n    print('refused')\n"
        "print('fresh_name' in locals())"),
    "exec_run_error_propagates": "try:\n    exec('q = 1\\nq / 0')\nexcept ZeroDivisionError as e:\n    print('caught', e)",
    "exec_uncaught_error": "exec('1 / 0')",
    "exec_dict_globals": "g = {}\nexec('x = 2\\ny = x * 3', g)\nprint(g['x'], g['y'])",
    "exec_dict_reused": "g = {}\nexec('a = 5', g)\nexec('b = a + 1', g)\nprint(g['b'])",
    "exec_dict_builtin": "g = {}\nexec('r = len([1, 2, 3])', g)\nprint(g['r'])",
    "exec_dict_missing_name": "exec('zz_missing', {})",
    "exec_dict_not_module": "mod_only = 1\ng = {}\nexec('r = 2', g)\nprint(g['r'], mod_only)\nexec('mod_only', {})",
    "exec_dict_function": "g = {}\nexec('k = 4\\ndef f():\\n    return k * 2\\nr = f()', g)\nprint(g['r'])",
    "exec_dict_delete": "g = {'d': 1}\nexec('del d', g)\nprint('d' in g)\nexec('del d', g)",
    "eval_globals_locals": "print(eval('a + b', {'a': 1}, {'b': 2}))",
    "eval_locals_first": "print(eval('a', {'a': 1}, {'a': 2}))",
    "exec_locals_dict": "g = {'a': 1}\nl = {}\nexec('b = a + 1', g, l)\nprint(l['b'], 'b' in g)",
    "exec_global_declared": "g = {}\nl = {}\nexec('global q\\nq = 3', g, l)\nprint(g['q'], 'q' in l)",
    "exec_module_with_locals": "base = 5\nl = {}\nexec('t = base + 1', None, l)\nprint(l['t'])",
    "eval_in_function": "def f():\n    a = 3\n    return eval('a + 1')\nprint(f())",
    "exec_in_function_snapshot": "def f():\n    a = 1\n    exec('a = 2')\n    return a\nprint(f())",
    "eval_nested": "print(eval('eval(\"1 + 2\") * 2'))",
    "locals_in_function": "def f(x):\n    y = x + 1\n    return locals()\nprint(f(1))",
    "locals_in_closure": (
        "def f():\n    c = 1\n    def g():\n        return c\n    d = 2\n    return locals()\nr = f()\n"
        "print(r['c'], r['d'], len(r))"),
    "locals_module_snapshot": "lm = 1\nsnap = locals()\nprint(snap['lm'])\nsnap['lm2'] = 2\nprint('lm2' in locals())",
    # ---- argument errors -------------------------------------------------------------------
    "eval_source_type": "eval(5)",
    "exec_source_type": "exec(5)",
    "exec_globals_type": "exec('x', 5)",
    "eval_globals_type": "eval('x', 5)",
    "eval_globals_sequence": "eval('x', [])",
    "eval_locals_type": "eval('1', {}, 5)",
    "exec_locals_type": "exec('1', {}, 5)",
    "exec_checks_source_first": "exec(5, 5, 5)",
    "exec_closure": "exec('1', closure=1)",
    "eval_no_arguments": "eval()",
    "eval_too_many": "eval('1', {}, {}, {})",
    "locals_argument": "locals(1)",
    "locals_keyword": "locals(a=1)",
    # ---- operators -------------------------------------------------------------------------
    "op_power_64": "print(2 ** 64, -2 ** 63, 2 ** -1)",
    "op_divmod_min": "print(divmod(-2 ** 63, -1))",
    "op_modulo_signs": "print(7 % -3 == -2, -7 % 3, 7 // -3, -7 // 3)",
    "op_float_modulo_zero": "r = -5 % 2.5\nprint(r, 1 / r if r else 'zero', str(r)[0] != '-')",
    "op_invert_bool": "print(~True == -2, ~False, -True)",
    "op_negative_shift": "1 << -1",
    "op_shifts": "print(1 << 70, -1 >> 100, (1 << 70) >> 200, 0 << 10 ** 20)",
    "op_repeat_too_large": "[0] * 2 ** 60",
    "op_list_iadd_self": "L = [1, 2]\nL += L\nprint(L)\nL *= 2\nprint(len(L))",
    "op_set_kinds": (
        "a = {1, 2}\nf = frozenset({2, 3})\n"
        "print(type(a | f).__name__, type(f | a).__name__, type(f & a).__name__, type(a ^ f).__name__)\n"
        "print(sorted(a - f), sorted(f - a))"),
    "op_set_inplace": "s = {1}\ns |= frozenset({2})\nprint(sorted(s))\ns -= s\nprint(s)",
    "op_set_inplace_refused": "s = {1}\ns |= [2]",
    "op_complex_signed_zero": (
        "z = 1 / (1e309 + 0j)\nprint(z, -z, 1 / (-1e309 + 0j), 1 / complex(1e309, -0.0))\n"
        "print(-(0j), 0j * -1, (-0.0 + 0j) - 0j)"),
    "op_complex_constructor": (
        "print(complex(), complex(1, 2), complex(2.5), complex(1j, 1j), complex(-0.0, -0.0), complex(imag=3))\n"
        "print(1 / complex(1e309, 0), abs(complex(1e308, 1e308)))\ncomplex([])"),
    "op_complex_second_argument": "complex(1, 'x')",
    "op_complex_abs": "print(abs(3 + 4j), abs(1e308 + 1e308j))",
    "op_complex_abs_overflow": "abs(1.5e308 + 1.5e308j)",
    "op_true_division": "print(7 / 2, -7 / 2, 2 ** 70 / 2 ** 69, 1 / 3)",
    "op_division_by_zero": "1 // 0",
    "op_float_division_by_zero": "1.5 / 0",
    "op_unsupported": "1 + 'a'",
    "op_str_repeat": "print('ab' * 3, 3 * 'x', 'q' * -1 == '')",
    "op_big_mixed": "print(10 ** 20 + 1.5, 10 ** 20 // 7, -(10 ** 20) % 7, (10 ** 20) ** 2)",
}
