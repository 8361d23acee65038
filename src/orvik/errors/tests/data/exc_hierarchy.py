#!/usr/bin/python3
# Writes exc_hierarchy.txt: for each exception type of the interpreter, in member order, the
# members it derives from (itself first), as CPython 3.11 orders its MRO. Run with Debian's
# CPython 3.11:  /usr/bin/python3 exc_hierarchy.py > exc_hierarchy.txt
import _csv
import asyncio
import binascii
import builtins
import dataclasses
import decimal
import io
import json
import re
import statistics
import tomllib

MEMBERS = """Exception BaseException SystemExit KeyboardInterrupt ArithmeticError OverflowError
ZeroDivisionError LookupError IndexError KeyError RuntimeError NotImplementedError RecursionError
AttributeError FrozenInstanceError NameError UnboundLocalError ValueError UnicodeDecodeError
UnicodeEncodeError JsonDecodeError TomlDecodeError ImportError ModuleNotFoundError OSError
FileNotFoundError FileExistsError IsADirectoryError NotADirectoryError PermissionError
UnsupportedOperation TimeoutError AssertionError MemoryError StopIteration SyntaxError TypeError
RePatternError BinasciiError BinasciiIncomplete StatisticsError CsvError DecimalException
DecimalClamped DecimalInvalidOperation DecimalConversionSyntax DecimalDivisionByZero
DecimalDivisionImpossible DecimalDivisionUndefined DecimalInexact DecimalInvalidContext
DecimalRounded DecimalSubnormal DecimalOverflow DecimalUnderflow DecimalFloatOperation
InvalidStateError""".split()

SPECIAL = {
    "FrozenInstanceError": dataclasses.FrozenInstanceError,
    "JsonDecodeError": json.JSONDecodeError,
    "TomlDecodeError": tomllib.TOMLDecodeError,
    "UnsupportedOperation": io.UnsupportedOperation,
    "RePatternError": re.error,
    "BinasciiError": binascii.Error,
    "BinasciiIncomplete": binascii.Incomplete,
    "StatisticsError": statistics.StatisticsError,
    "CsvError": _csv.Error,
    "InvalidStateError": asyncio.InvalidStateError,
}


def cpython_class(member):
    if member in SPECIAL:
        return SPECIAL[member]
    if member.startswith("Decimal"):
        return getattr(decimal, member if member == "DecimalException" else member[7:])
    return getattr(builtins, member)


member_of = {cpython_class(m): m for m in MEMBERS}
for m in MEMBERS:
    print(m + ":", " ".join(member_of[c] for c in cpython_class(m).__mro__ if c in member_of))
