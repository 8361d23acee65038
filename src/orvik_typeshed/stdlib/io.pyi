# The file objects `open` returns and `io.UnsupportedOperation`. Exists for type checking only:
# the sandbox cannot import `io`.

from _io import (
    DEFAULT_BUFFER_SIZE as DEFAULT_BUFFER_SIZE,
    BufferedRandom as BufferedRandom,
    BufferedReader as BufferedReader,
    BufferedWriter as BufferedWriter,
    TextIOWrapper as TextIOWrapper,
    UnsupportedOperation as UnsupportedOperation,
)
from typing import Final

SEEK_SET: Final = 0
SEEK_CUR: Final = 1
SEEK_END: Final = 2
