import os
from pathlib import Path

print("exists", os.path.exists("data.txt"), Path("nothing.txt").exists())
print("isdir", os.path.isdir("pkg"), Path("data.txt").is_file())
print("env", os.environ.get("ORVIK_SNAPSHOT_NEVER_SET", "default"))
text = Path("data.txt").read_text()
print("text", repr(text), host_upper(text.strip()))
print("listing", sorted(p.name for p in Path("pkg").iterdir() if p.suffix == ".py"))
print("size", os.path.getsize("data.txt"))
len(text)
