# Writes files_goldens.json: what CPython 3.11 prints for small programs that open, read, write
# and scan files in a directory holding FILES, each program run in a fresh copy of it. The
# end-to-end test (files_e2e_test.py) builds the same directory, runs each program through the
# worker with the host client answering from it, and compares the printed text.
# Run with Debian's CPython 3.11:  /usr/bin/python3 files_goldens.py > files_goldens.json
import json
import os
import subprocess
import sys
import tempfile

# name -> content (str: written as UTF-8 bytes exactly, no newline translation).
FILES = {
    "a.txt": "alpha\nbeta\r\ngamma\rdelta",
    "u.txt": "h\u00e9llo w\u00f6rld\nzweite Zeile\n",
    "b.bin": "\x00\x01\r\nxyz",
    "data.json": '{"k": [1, 2, {"x": null}], "s": "\u00e9"}',
    "rows.csv": "name,age\r\nann,3\r\nbob,4\r\n",
    "conf.toml": 'title = "t"\n[owner]\nname = "n"\nids = [1, 2]\n',
    "sub/one.py": "x = 1\n",
    "sub/deeper/two.txt": "2\n",
    "sub/.hidden": "",
    "sub/deeper/Three.PY": "",
}

# Symbolic links made in the directory: name -> target.
LINKS = {"sub/link_to_deeper": "deeper", "sub/dangling": "nowhere"}

PROGRAMS = {
    "read whole, default newline": "print(repr(open('a.txt').read()))",
    "readlines by newline": (
        "for nl in (None, '', '\\n', '\\r', '\\r\\n'):\n"
        "    print(repr(nl), open('a.txt', newline=nl).readlines())"),
    "iteration and next": (
        "for line in open('u.txt'):\n    print(repr(line))\n"
        "f = open('u.txt')\nprint(repr(next(f)))\nprint(repr(next(f)))\nprint(repr(next(f, 'END')))"),
    "read sizes": (
        "f = open('u.txt')\nprint(repr(f.read(0)), repr(f.read(2)), repr(f.read(3)))\n"
        "print(repr(f.readline()), repr(f.read()), repr(f.read()), repr(f.readline()))"),
    "readline loop": (
        "f = open('a.txt', newline='')\nwhile True:\n    line = f.readline()\n    if not line:\n        break\n"
        "    print(repr(line))"),
    "with closes": (
        "with open('a.txt') as f:\n    print(f.closed, f.name, f.mode, f.encoding.lower(), f.readable(), f.writable())\n"
        "print(f.closed)\n"
        "try:\n    with open('a.txt') as g:\n        raise KeyError('k')\nexcept KeyError:\n    print('raised', g.closed)\n"
        "print(f.close(), f.close())\n"
        "for call in (lambda: f.read(), lambda: f.tell(), lambda: f.readline()):\n"
        "    try:\n        call()\n    except ValueError as e:\n        print(type(e).__name__, e)"),
    "binary read and seek": (
        "f = open('b.bin', 'rb')\nprint(f.read(2), f.tell())\nprint(f.readline(), f.tell())\n"
        "print(f.seek(-2, 2), f.read())\nprint(f.seek(100), f.read(), f.tell())\nprint(f.seek(1), f.readlines())\n"
        "print(f.seek(0, 1), f.seekable(), f.mode, f.name)\n"
        "try:\n    f.seek(-1)\nexcept OSError as e:\n    print(type(e).__name__, e, f.tell())"),
    "text write and read back": (
        "with open('out.txt', 'w') as f:\n    print(f.write('x\\ny\\n'), f.write(''), f.write('\u00e9'))\n"
        "    print(f.writelines(['a', 'b\\n']), f.writable(), f.readable())\n"
        "print(repr(open('out.txt').read()))\n"
        "with open('out.txt', 'a') as f:\n    print(f.write('z'))\n"
        "print(repr(open('out.txt').read()))\n"
        "with open('out.txt', 'w') as f:\n    f.write('new')\n"
        "print(repr(open('out.txt').read()))"),
    "newline translation on write": (
        "with open('crlf.txt', 'w', newline='\\r\\n') as f:\n    print(f.write('a\\nb\\n'))\n"
        "with open('cr.txt', 'w', newline='\\r') as f:\n    print(f.write('a\\nb'))\n"
        "print(repr(open('crlf.txt', newline='').read()), repr(open('cr.txt', newline='').read()))\n"
        "print(repr(open('crlf.txt').read()), repr(open('cr.txt', 'rb').read()))"),
    "binary writes": (
        "f = open('o.bin', 'wb')\nprint(f.write(b'abcdef'), f.seek(2), f.write(b'XY'), f.tell())\n"
        "print(f.seek(0, 2), f.write(b'!'))\nf.close()\nprint(open('o.bin', 'rb').read())\n"
        "g = open('o2.bin', 'wb+')\nprint(g.write(b'hello'), g.seek(0), g.read(), g.readable())\ng.close()\n"
        "with open('o.bin', 'ab') as h:\n    print(h.write(b'++'), h.tell())\n"
        "print(open('o.bin', 'rb').read())"),
    "json over files": (
        "import json\nprint(json.load(open('data.json')))\n"
        "with open('d.json', 'w') as f:\n    print(json.dump({'a': [1, 2], 'b': None}, f, indent=1))\n"
        "print(repr(open('d.json').read()))\nprint(json.load(open('d.json')))"),
    "csv over files": (
        "import csv\nprint(list(csv.reader(open('rows.csv', newline=''))))\n"
        "print([dict(r) for r in csv.DictReader(open('rows.csv', newline=''))])\n"
        "with open('w.csv', 'w', newline='') as f:\n    w = csv.writer(f)\n    print(w.writerow(['a', 'b c', 'd,e']))\n"
        "    print(w.writerows([[1, 2], [3, 'x\"y']]))\n"
        "with open('dw.csv', 'w', newline='') as f:\n    d = csv.DictWriter(f, fieldnames=['k', 'v'])\n"
        "    print(d.writeheader(), d.writerow({'k': 1, 'v': 2}))\n"
        "print(repr(open('w.csv', newline='').read()), repr(open('dw.csv', newline='').read()))"),
    "file arguments given by keyword": (
        "import json, csv, tomllib\nprint(json.load(fp=open('data.json')))\n"
        "print(json.load(**{'fp': open('data.json')}))\n"
        "print([dict(r) for r in csv.DictReader(f=open('rows.csv', newline=''))])\n"
        "try:\n    tomllib.load(fp=open('conf.toml', 'rb'))\nexcept TypeError as e:\n    print(type(e).__name__, e)"),
    "tomllib over files": (
        "import tomllib\nprint(tomllib.load(open('conf.toml', 'rb')))\n"
        "try:\n    tomllib.load(open('conf.toml'))\nexcept TypeError as e:\n    print(type(e).__name__, e)"),
    "open refusals": (
        "for args in (('a.txt', 'rw'), ('a.txt', ''), ('a.txt', 'wb', -1, None, None, ''), ('a.txt', 'r', -1, 5)):\n"
        "    try:\n        open(*args)\n    except (ValueError, TypeError) as e:\n        print(type(e).__name__, e)\n"
        "for mode, data in (('r', 'x'), ('rb', b'x')):\n"
        "    try:\n        open('a.txt', mode).write(data)\n    except Exception as e:\n        print(type(e).__name__, e)\n"
        "for mode, data in (('w', b'x'), ('wb', 'x')):\n"
        "    try:\n        open('t.out', mode).write(data)\n    except TypeError as e:\n        print(type(e).__name__, e)\n"
        "try:\n    open('missing.txt')\nexcept FileNotFoundError as e:\n    print(type(e).__name__)\n"
        "try:\n    open(3.5)\nexcept TypeError as e:\n    print(type(e).__name__, e)\n"
        "try:\n    open('w.out', 'w').read()\nexcept Exception as e:\n    print(type(e).__name__, e)"),
    "paths over the tree": (
        "import os\nfrom pathlib import Path\n"
        "print(sorted(Path('sub').iterdir()), sorted(os.listdir('sub')))\n"
        "print(os.path.realpath('sub/one.py') == os.path.join(os.getcwd(), 'sub', 'one.py'))\n"
        "print(Path('sub/one.py').open().read().strip(), Path('u.txt').open('rb').read(3))\n"
        "print(Path('a.txt').rename('c.txt'), os.path.exists('a.txt'), Path('c.txt').replace('a.txt'))\n"
        "print(os.path.exists('c.txt'), open('a.txt').read(5))"),
    "scandir entries": (
        "import os\nwith os.scandir('sub') as it:\n"
        "    for e in sorted(it, key=lambda e: e.name):\n"
        "        print(e.name, e.path, e.is_dir(), e.is_dir(follow_symlinks=False), e.is_file(), e.is_symlink(),"
        " os.fspath(e), repr(e))\n"
        "print(sorted([e.name for e in os.scandir()]))\n"
        "for bad in ('a.txt', 'sub/dangling', 'missing'):\n"
        "    try:\n        os.scandir(bad)\n    except OSError as e:\n"
        "        print(type(e).__name__, e if bad != 'missing' else '')"),
    "walk top-down, pruned and bottom-up": (
        "import os\nfor top, dirs, files in os.walk('.'):\n    print(top, sorted(dirs), sorted(files))\n"
        "for top, dirs, files in os.walk('sub'):\n    dirs.clear()\n    print(top, dirs, sorted(files))\n"
        "print([t for t, d, f in os.walk('sub', topdown=False)])\n"
        "print(sorted([t for t, d, f in os.walk('sub', followlinks=True)]))\n"
        "errors = []\ndef onerror(e):\n    errors.append(e)\n"
        "print(list(os.walk('missing', onerror=onerror)), [type(e).__name__ for e in errors])\n"
        "print(list(os.walk('')))"),
    "glob and rglob": (
        "from pathlib import Path\nprint(sorted(Path('.').glob('*.txt')))\nprint(sorted(Path('sub').glob('*')))\n"
        "print(sorted(Path('.').rglob('*.py')))\nprint(sorted(Path('.').glob('sub/*/*.txt')))\n"
        "print(sorted(Path('.').glob('**/*.txt')))\nprint(sorted(Path('sub').glob('deeper')))\n"
        "print(sorted(Path('.').glob('missing/*')), sorted(Path('.').glob('*.TXT')))\n"
        "print(sorted(Path('sub').glob('*/')))"),
}


def build(root):
    for name, text in FILES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("utf-8"))
    for name, target in LINKS.items():
        os.symlink(target, os.path.join(root, name))


def main():
    cases = []
    for label, code in PROGRAMS.items():
        with tempfile.TemporaryDirectory() as root:
            build(root)
            run = subprocess.run([sys.executable, "-c", code], cwd=root, capture_output=True, text=True,
                                 env={"PATH": "/usr/bin", "LC_ALL": "C.UTF-8"})
            if run.returncode != 0:
                raise SystemExit(f"{label}: {run.stderr}")
            cases.append({"label": label, "code": code, "output": run.stdout})
    json.dump({"files": FILES, "links": LINKS, "cases": cases}, sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
