#!/usr/bin/python3
"""yarl-parse's command line: one dump line per file in the order given, errors on standard
error as FILE:LINE:COLUMN: message (the column counts characters), exit status 0 only when
every file parsed without an error. The expected dumps and positions are CPython 3.11's for the
same sources (ast.dump, and SyntaxError's lineno and offset where CPython reports the same
place).

Run by CTest with YARL_PARSE set to the tool.
"""

import os
import subprocess
import tempfile
import unittest

YARL_PARSE = os.environ["YARL_PARSE"]

ASSIGN = ("Module(body=[Assign(targets=[Name(id='x', ctx=Store())], value=Constant(value=1))], "
          "type_ignores=[])")


class YarlParse(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tool(self, *args):
        return subprocess.run([YARL_PARSE, *args], capture_output=True, text=True)

    def test_dumps_one_line_per_file_in_order(self):
        a = self.file("a.py", b"x = 1\n")
        b = self.file("b.py", b"a + 1\n")
        r = self.run_tool(a, b)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        self.assertEqual(r.stdout.splitlines(), [
            ASSIGN,
            "Module(body=[Expr(value=BinOp(left=Name(id='a', ctx=Load()), op=Add(), "
            "right=Constant(value=1)))], type_ignores=[])",
        ])
        r = self.run_tool("--mode=expression", "--dump=cpython", b)
        self.assertEqual(r.stdout, "Expression(body=BinOp(left=Name(id='a', ctx=Load()), op=Add(), "
                                   "right=Constant(value=1)))\n")

    def test_errors_with_positions_and_exit_status(self):
        ok = self.file("ok.py", b"x = 1\n")
        # CPython: line 1, offset 10 (characters, the e-acute counted once).
        bad = self.file("bad.py", "s = '\u00e9' +\n".encode())
        r = self.run_tool("--dump=none", ok, bad, ok)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertEqual(r.stderr, f"{bad}:1:10: Expected an expression\n")
        # The other files still parse and dump.
        r = self.run_tool(bad, ok)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.splitlines()[1], ASSIGN)
        self.assertEqual(self.run_tool("--dump=none", ok).returncode, 0)

    def test_sources_are_read_as_cpython_reads_them(self):
        latin = self.file("latin.py", b"# -*- coding: latin-1 -*-\nx = '\xe9'\n")
        r = self.run_tool(latin)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "Module(body=[Assign(targets=[Name(id='x', ctx=Store())], "
                                   "value=Constant(value='\u00e9'))], type_ignores=[])\n")
        # CPython refuses bytes that are not UTF-8 ("can't decode byte 0xff in position 5").
        undecodable = self.file("undecodable.py", b"x = '\xff'\n")
        r = self.run_tool("--dump=none", undecodable)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, f"{undecodable}:1:6: cannot decode byte 0xff as utf-8\n")
        missing = os.path.join(self.dir.name, "missing.py")
        r = self.run_tool(missing)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(f"{missing}:1:1: cannot open: "), r.stderr)

    def test_tree_dump_and_bad_command_lines(self):
        ok = self.file("ok.py", b"x = 1\n")
        r = self.run_tool("--dump=tree", ok)
        self.assertEqual(r.returncode, 0)
        self.assertIn("StmtAssign {", r.stdout)
        self.assertIn("range: 0..5,", r.stdout)
        for args in ([], ["--dump=json", ok], ["--mode=eval", ok]):
            r = self.run_tool(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertTrue(r.stderr.startswith("usage: yarl-parse"), args)


if __name__ == "__main__":
    unittest.main()
