import os
from pathlib import Path

print(os.path.getsize("data.txt"), os.path.lexists("data.txt"), os.path.lexists("missing.txt"))
print(os.path.samefile("data.txt", "data.txt"))
try:
    os.path.samefile("data.txt", [])
except TypeError as e:
    print(e)
os.chdir("pkg")
print(os.path.basename(os.getcwd()), os.path.getsize("shapes.py"))
print(Path("shapes.py").exists(), sorted(p.name for p in Path(".").iterdir() if p.suffix == ".py"))
try:
    os.chdir("shapes.py")
except NotADirectoryError as e:
    print(type(e).__name__)
