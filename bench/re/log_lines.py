import re

# Parsing log lines: one pattern with six groups over 40,000 lines, anchored per line.
line_a = "2026-12-16 20:41:07,123 INFO [worker-3] request id=4711 path=/api/items took 35ms\n"
line_b = "2026-12-16 20:41:08,456 WARNING [db-pool] slow query select * from items took 1203ms\n"
text = (line_a + line_b) * 20000
pattern = re.compile(r"^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}:\d{2}),\d+ (\w+) \[([\w-]+)\] (.*) took (\d+)ms$", re.M)
rows = pattern.findall(text)
warnings = re.findall(r"^\S+ \S+ WARNING .*$", text, re.M)
print(len(rows), rows[1][2], len(warnings))
