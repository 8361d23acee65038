# `os.path` is the POSIX path module on every host: the sandbox's path model is POSIX.

from posixpath import *
