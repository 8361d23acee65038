# File-mode constants and tests, re-exported from `_stat`: the interpreter's `stat` holds the
# same names.

from _stat import *
