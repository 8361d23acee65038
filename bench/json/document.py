# The benchmark document of bench/json: 80,000 records (about 20 MB of JSON text), the same text
# json_bench.cpp writes. Imported by cpython_json.py.
N = 80000


def record(i):
    return ('{"id": %d, "name": "user%d", "email": "user%d@example.com", "score": %s, "active": %s, '
            '"tags": ["alpha", "beta", "t%d"], "address": {"street": "%d Main Street", "city": "Springfield", '
            '"zip": "%d"}, "note": "caf\\u00e9 \\u00fcber \\ud83d\\ude00", "ratio": %s}'
            % (i, i, i, repr(i * 0.37 + 0.5), "true" if i % 3 == 0 else "false", i % 100, i, 10000 + i % 90000,
               repr(i / 7)))


def document():
    return "[" + ", ".join(record(i) for i in range(N)) + "]"
