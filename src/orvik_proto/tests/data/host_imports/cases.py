"""Programs that import modules of tree/ (the host's directory and the worker's current
directory), each run in a fresh interpreter. Printed paths show the tree's directory as {DIR}."""

CASES = {
    "package_and_submodule": (
        "import p.sub\n"
        "print(p.__name__, p.__package__, p.__file__)\n"
        "print(p.__path__)\n"
        "print(p.sub.hello(), p.sub.__package__, p.sub.__file__)\n"
        "from p import sub\n"
        "print(sub is p.sub, p.VALUE)\n"
    ),
    "from_package_import_submodule": (
        "from p import sub as s\n"
        "import p\n"
        "print(s.hello(), s is p.sub)\n"
    ),
    "plain_module_package_and_nested_imports": (
        "import q\n"
        "print(q.inner.size, q.inner.plain.size, q.inner.__package__)\n"
        "import plain\n"
        "print(plain is q.inner.plain, repr(plain.__package__), plain.__file__)\n"
    ),
    "circular_import": (
        "try:\n"
        "    import circ_a\n"
        "except ImportError as e:\n"
        "    print(type(e).__name__, e)\n"
    ),
    "a_raising_module_is_asked_again": (
        "for attempt in range(2):\n"
        "    try:\n"
        "        import raising\n"
        "    except ValueError as e:\n"
        "        print(attempt, e)\n"
    ),
    "a_module_that_does_not_compile": (
        "for attempt in range(2):\n"
        "    try:\n"
        "        import broken\n"
        "    except SyntaxError as e:\n"
        "        print(attempt, type(e).__name__)\n"
    ),
    "missing_names": (
        "for stmt in ['from p import nope', 'import p.nope', 'from plain import nope',\n"
        "             'import plain.nope', 'import nowhere', 'from nowhere import x']:\n"
        "    try:\n"
        "        exec(stmt)\n"
        "    except ImportError as e:\n"
        "        print(type(e).__name__, e)\n"
    ),
    "star_import_from_a_host_module": (
        "from all_names import *\n"
        "print(shown)\n"
        "try:\n"
        "    hidden\n"
        "except NameError as e:\n"
        "    print(e)\n"
    ),
    "an_uncaught_error_in_a_module": (
        "import raising\n"
    ),
    "a_missing_attribute_names_the_module_by_its_name": (
        "import plain\n"
        "def missing():\n"
        "    try:\n"
        "        plain.nope\n"
        "    except AttributeError as e:\n"
        "        print(e)\n"
        "missing()\n"
        "plain.__name__ = 'renamed'\n"
        "missing()\n"
        "plain.__name__ = 5\n"
        "missing()\n"
    ),
}
