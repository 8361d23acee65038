# Programs that use the frozen modules, one per block; a line "# ----" separates them.
# make_goldens.py runs each under CPython 3.14 (Pyodide) and writes golden.txt.
import stat
print(stat.filemode(0o100644), stat.filemode(0o40755), stat.filemode(0o120777), stat.filemode(0o104755))
print(stat.filemode(0o102750), stat.filemode(0o41777), stat.filemode(0o41776), stat.filemode(0o20600))
print(stat.filemode(0o60600), stat.filemode(0o10644), stat.filemode(0o140755), stat.filemode(0o644))
print(stat.filemode(0o170000), stat.filemode(0o7777), stat.filemode(0))
# ----
import stat
print(stat.S_ISDIR(0o40755), stat.S_ISREG(0o100644), stat.S_ISLNK(0o120777), stat.S_ISREG(0o120777))
print(stat.S_ISCHR(0o20600), stat.S_ISBLK(0o60600), stat.S_ISFIFO(0o10644), stat.S_ISSOCK(0o140755))
print(stat.S_IMODE(0o104755), stat.S_IFMT(0o104755), stat.S_ISDOOR(0), stat.S_ISPORT(0), stat.S_ISWHT(0))
# ----
import stat
print(stat.__name__, stat.__package__ == '', stat.ST_MODE, stat.ST_CTIME, stat.S_IRWXU, stat.S_ENFMT, stat.S_IEXEC)
print(stat.UF_SETTABLE, stat.UF_HIDDEN, stat.SF_DATALESS, stat.SF_FIRMLINK, stat.S_IFDOOR)
print(stat.FILE_ATTRIBUTE_ARCHIVE, stat.FILE_ATTRIBUTE_NO_SCRUB_DATA, stat.FILE_ATTRIBUTE_VIRTUAL)
# ----
import stat
import stat as again
print(stat is again, stat.filemode is again.filemode)
# ----
from stat import S_IFDIR, filemode
print(S_IFDIR, filemode(S_IFDIR | 0o700))
# ----
import stat.nope
# ----
import keyword
print(keyword.iskeyword('yield'), keyword.iskeyword('match'), keyword.issoftkeyword('match'))
print(keyword.issoftkeyword('type'), keyword.issoftkeyword('_'), keyword.iskeyword('print'))
print(len(keyword.kwlist), keyword.kwlist[0], keyword.kwlist[-1], keyword.softkwlist)
# ----
import keyword
print(keyword.__all__)
# ----
from keyword import *
print(iskeyword('async'), softkwlist[1])
# ----
import colorsys
print(colorsys.rgb_to_hsv(0.2, 0.4, 0.4), colorsys.hsv_to_rgb(0.5, 0.5, 0.4))
print(colorsys.rgb_to_hsv(0.5, 0.5, 0.5), colorsys.hsv_to_rgb(0.95, 1.0, 1.0), colorsys.hsv_to_rgb(0.0, 0.0, 0.3))
print(colorsys.rgb_to_hls(0.1, 0.1, 1.0), colorsys.rgb_to_hls(1.0, 0.5, 0.25), colorsys.rgb_to_hls(0.2, 0.9, 0.3))
print(colorsys.hls_to_rgb(0.6, 0.3, 0.8), colorsys.hls_to_rgb(0.1, 0.7, 0.5), colorsys.hls_to_rgb(0.4, 0.5, 0.0))
# ----
from colorsys import *
print(rgb_to_yiq(1.0, 0.5, 0.25), yiq_to_rgb(0.5, 0.2, 0.1), yiq_to_rgb(1.0, 0.6, 0.6))
# ----
import colorsys
print(colorsys.ONE_THIRD, colorsys.ONE_SIXTH, colorsys.TWO_THIRD, colorsys._v(0.1, 0.9, 0.5))
print(colorsys.__all__)
# ----
import colorsys
colorsys.rgb_to_hsv(1, 2)
