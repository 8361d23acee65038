#!/usr/bin/python3
"""End-to-end tests of the host's objects in a run: an instance of a host class and the class
itself, handed to the run as the answer of a host function. What they hold answers at once; a
public name they do not hold goes to the host (an attribute as a name lookup with the object's
identity, a method as a function call on the object), and a private one raises. Driven through
the host client and the real worker, with the host's answers scripted.

Run by CTest with ORVIK_WORKER, ORVIK_PYTHON_DIR and ORVIK_SOURCE_DIR set.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["ORVIK_SOURCE_DIR"], "tools"))
from e2e_support import WorkerCase, arena, pb, raised  # noqa: E402

OBJECT_ID = bytes(range(16))
OTHER_ID = bytes(range(100, 116))
CLASS_ID = bytes(range(16, 32))
OTHER_CLASS_ID = bytes(range(32, 48))


def host_values():
    """The answer of `ext()`: a tuple (o, p, q) of instances of the host class Point, o and p
    with x = 1 and the callable `size` (the builtin len), q of the host class Other with x = 1.
    Point holds the class attributes kind = 'point' and measure = len."""
    nodes = [
        pb.OrvikNode(string="x"),                                                  # 0
        pb.OrvikNode(int=1),                                                       # 1
        pb.OrvikNode(string="size"),                                               # 2
        pb.OrvikNode(string="kind"),                                               # 3
        pb.OrvikNode(string="point"),                                              # 4
        pb.OrvikNode(string="measure"),                                            # 5
        pb.OrvikNode(builtin_function="len"),                                      # 6
        pb.OrvikNode(type=pb.Type(name="Point", id=pb.Uuid(data=CLASS_ID), origin=3, attrs=pb.NodePairs(
            pairs=[pb.NodePair(key=3, value=4), pb.NodePair(key=5, value=6)]))),   # 7
        pb.OrvikNode(class_instance=pb.ClassInstanceNode(class_type=7, instance_id=pb.Uuid(data=OBJECT_ID),
                                                         attrs=pb.NodePairs(pairs=[pb.NodePair(key=0, value=1),
                                                                                   pb.NodePair(key=2, value=6)]))),
        pb.OrvikNode(class_instance=pb.ClassInstanceNode(class_type=7, instance_id=pb.Uuid(data=OTHER_ID),
                                                         attrs=pb.NodePairs(pairs=[pb.NodePair(key=0, value=1),
                                                                                   pb.NodePair(key=2, value=6)]))),
        pb.OrvikNode(type=pb.Type(name="Other", id=pb.Uuid(data=OTHER_CLASS_ID), origin=3, attrs=pb.NodePairs())),
        pb.OrvikNode(class_instance=pb.ClassInstanceNode(class_type=10, instance_id=pb.Uuid(data=OTHER_ID),
                                                         attrs=pb.NodePairs(pairs=[pb.NodePair(key=0, value=1)]))),
        pb.OrvikNode(tuple=pb.NodeList(items=[8, 9, 11])),                         # 12
    ]
    return pb.ExtFunctionResult(return_value=12), arena(*nodes)


PROLOGUE = "o, p, q = ext()\nC = type(o)\n"


class HostObjects(WorkerCase):
    def feed(self, code):
        """Feeds PROLOGUE + code and answers `ext()` with the host's objects."""
        call = self.request(feed=pb.Feed(code=PROLOGUE + code, skip_type_check=True))
        self.assertEqual(call.WhichOneof("outcome"), "function_call", call)
        self.assertEqual(call.function_call.function_name, "ext")
        result, values = host_values()
        return self.request(resume_call=pb.ResumeCall(call_id=call.function_call.call_id, result=result,
                                                      values=values))

    def text(self, answer):
        return self.result_text(answer)

    def test_what_the_objects_hold_answers_without_the_host(self):
        cases = [
            ("repr(o.x)", "1"),
            ("o.x = 5\nrepr((o.x, p.x))", "(5, 1)"),
            ("o._y = 2\nrepr(o._y)", "2"),
            ("repr(o.__class__ is C)", "True"),
            ("C.__name__", "Point"),
            ("C.kind", "point"),
            ("repr(o.size('abc'))", "3"),
            ("repr(C.measure('ab'))", "2"),
            ("repr((bool(o), bool(C), not o))", "(True, True, False)"),
            ("repr((o == p, o == q, o == 1, o != p))", "(True, False, False, False)"),
            ("p.x = 2\nrepr(o == p)", "False"),
            ("repr(hash(C) == hash(type(p)))", "True"),
            ("o._y", "AttributeError: 'Point' object has no attribute '_y'"),
            ("o._hidden(1)", "AttributeError: 'Point' object has no attribute '_hidden'"),
            ("C._z", "AttributeError: type object 'Point' has no attribute '_z'"),
            ("C._reset()", "AttributeError: type object 'Point' has no attribute '_reset'"),
            ("C.__call__(1)", "AttributeError: type object 'Point' has no attribute '__call__'"),
            ("C[int]", "TypeError: type 'Point' is not subscriptable"),
        ]
        for code, expected in cases:
            with self.subTest(code):
                self.assertEqual(self.text(self.feed(code)), expected)

    def test_the_class_hash_is_siphash_of_the_length_and_the_identity(self):
        # CPython's bytes hash under a zero seed is the same SipHash-1-3 with zero keys.
        message = (16).to_bytes(8, "little") + CLASS_ID
        oracle = subprocess.run(["/usr/bin/python3", "-c", f"print(hash({message!r}))"],
                                env=dict(os.environ, PYTHONHASHSEED="0"), capture_output=True, text=True,
                                check=True).stdout.strip()
        self.assertEqual(self.text(self.feed("str(hash(C))")), oracle)

    def test_public_attributes_they_do_not_hold_are_asked_of_the_host(self):
        cases = [
            # code, the name asked, the identity it is asked of, the answer, the result
            ("repr(o.y)", "y", OBJECT_ID, pb.ResumeNameLookup(value=0, values=arena(pb.OrvikNode(int=7))), "7"),
            ("repr(C.origin)", "origin", CLASS_ID,
             pb.ResumeNameLookup(value=0, values=arena(pb.OrvikNode(string="here"))), "'here'"),
            ("o.y", "y", OBJECT_ID, pb.ResumeNameLookup(undefined=pb.Empty()),
             "AttributeError: 'Point' object has no attribute 'y'"),
            ("try:\n    r = o.y\nexcept KeyError as e:\n    r = 'caught ' + str(e)\nr", "y", OBJECT_ID,
             pb.ResumeNameLookup(exception=raised("KeyError", "'y'")), "caught 'y'"),
        ]
        for code, name, identity, answer, expected in cases:
            with self.subTest(code):
                lookup = self.feed(code)
                self.assertEqual(lookup.WhichOneof("outcome"), "name_lookup", lookup)
                self.assertEqual((lookup.name_lookup.name, lookup.name_lookup.object_id.data), (name, identity))
                self.assertEqual(self.text(self.request(resume_name_lookup=answer)), expected)

    def test_methods_and_calls_they_do_not_hold_are_run_by_the_host(self):
        cases = [
            # code, the function the host is asked to run, on which identity, its int args, its kwargs
            ("repr(o.move(1, k=2))", "move", OBJECT_ID, [1], {"k": 2}),
            ("repr(o(3))", "__call__", OBJECT_ID, [3], {}),
            ("repr(C.refresh())", "refresh", CLASS_ID, [], {}),
            ("repr(C(1, x=2))", "__call__", CLASS_ID, [1], {"x": 2}),
        ]
        for code, name, identity, args, kwargs in cases:
            with self.subTest(code):
                answer = self.feed(code)
                self.assertEqual(answer.WhichOneof("outcome"), "function_call", answer)
                call = answer.function_call
                nodes = call.values.nodes
                self.assertEqual((call.function_name, call.object_id.data), (name, identity))
                self.assertEqual([nodes[i].int for i in call.args], args)
                self.assertEqual({nodes[p.key].string: nodes[p.value].int for p in call.kwargs}, kwargs)
                done = self.request(resume_call=pb.ResumeCall(
                    call_id=call.call_id, result=pb.ExtFunctionResult(return_value=0),
                    values=arena(pb.OrvikNode(string="done"))))
                self.assertEqual(self.text(done), "'done'")


if __name__ == "__main__":
    unittest.main()
