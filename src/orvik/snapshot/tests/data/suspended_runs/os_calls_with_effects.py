import os
from pathlib import Path

print(os.path.getsize("a.txt"), os.path.lexists("a.txt"), os.path.lexists("missing.txt"))
print(os.path.samefile("a.txt", "a.txt"))
try:
    os.path.samefile("a.txt", [])
except TypeError as e:
    print(e)
os.chdir("subdir")
print(os.path.basename(os.getcwd()), os.path.getsize("keep.txt"))
print(Path("keep.txt").exists(), sorted(p.name for p in Path(".").iterdir()))
try:
    os.chdir("keep.txt")
except NotADirectoryError as e:
    print(type(e).__name__)
