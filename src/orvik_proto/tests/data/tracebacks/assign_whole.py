d = {}
y = d["missing"]
