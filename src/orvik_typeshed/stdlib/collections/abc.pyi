# The abstract container classes. Exists for type checking only: the interpreter's
# `collections` has no `abc` submodule.

from _collections_abc import *
