#!/usr/bin/python3
"""orvik_run_fresh, scripts/run's check that its last build is current: a tree older than the
stamp is fresh; an edited, added, removed or renamed file anywhere below makes it stale, except
under a directory named "tests"; a missing stamp or path is stale.

Run by CTest with ORVIK_RUN_FRESH set.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

FRESH = os.environ["ORVIK_RUN_FRESH"]


class Fresh(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvik_run_fresh_")
        for name in ("src/a/x.cpp", "src/a/tests/t.cpp", "src/b/deep/y.h", "top.txt"):
            self.write(name)
        # Everything is older than the stamp.
        past = time.time() - 100
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                os.utime(os.path.join(root, name), (past, past))
        os.utime(self.dir, (past, past))
        self.stamp = os.path.join(self.dir, "stamp")
        with open(self.stamp, "w"):
            pass

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text="x"):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def fresh(self, *paths):
        paths = paths or ("src", "top.txt")
        result = subprocess.run([FRESH, self.stamp, *[os.path.join(self.dir, p) for p in paths]])
        return result.returncode == 0

    def test_changes_that_make_it_stale(self):
        self.assertTrue(self.fresh())
        changes = [
            lambda: self.write("src/b/deep/y.h", "edited"),
            lambda: self.write("src/b/deep/new.h"),
            lambda: os.remove(os.path.join(self.dir, "src/a/x.cpp")),
            lambda: os.rename(os.path.join(self.dir, "src/a/x.cpp"), os.path.join(self.dir, "src/a/z.cpp")),
            lambda: self.write("top.txt", "edited"),
            lambda: os.mkdir(os.path.join(self.dir, "src/c")),
        ]
        for n, change in enumerate(changes):
            with self.subTest(n):
                self.tearDown()
                self.setUp()
                change()
                self.assertFalse(self.fresh())

    def test_tests_and_outside_paths_do_not_count(self):
        self.write("src/a/tests/t.cpp", "edited")
        self.write("src/a/tests/new.cpp")
        self.write("elsewhere.txt")
        self.assertTrue(self.fresh())

    def test_missing_stamp_or_path(self):
        self.assertFalse(self.fresh("src", "no_such_path"))
        os.remove(self.stamp)
        self.assertFalse(self.fresh())


if __name__ == "__main__":
    unittest.main()
