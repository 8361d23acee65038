"""Constants and functions for the mode and flags that os.stat() reports.

S_IS*(mode) tell the kind of file a mode describes; filemode(mode) writes it as "ls -l" does.
"""

# Indexes of the fields of the tuple os.stat() gives.

ST_MODE  = 0
ST_INO   = 1
ST_DEV   = 2
ST_NLINK = 3
ST_UID   = 4
ST_GID   = 5
ST_SIZE  = 6
ST_ATIME = 7
ST_MTIME = 8
ST_CTIME = 9

# The two parts of a mode.

def S_IMODE(mode):
    """The permission bits of a mode: what os.chmod() can set."""
    return mode & 0o7777

def S_IFMT(mode):
    """The file-type bits of a mode."""
    return mode & 0o170000

# File types (S_IFMT of a mode). Doors, event ports and whiteouts do not exist here: their
# types are 0 and no mode is one of them.

S_IFDIR  = 0o040000  # directory
S_IFCHR  = 0o020000  # character device
S_IFBLK  = 0o060000  # block device
S_IFREG  = 0o100000  # regular file
S_IFIFO  = 0o010000  # fifo (named pipe)
S_IFLNK  = 0o120000  # symbolic link
S_IFSOCK = 0o140000  # socket file
S_IFDOOR = 0
S_IFPORT = 0
S_IFWHT = 0

# Tests of the file type.

def S_ISDIR(mode):
    """Whether the mode is that of a directory."""
    return S_IFMT(mode) == S_IFDIR

def S_ISCHR(mode):
    """Whether the mode is that of a character device."""
    return S_IFMT(mode) == S_IFCHR

def S_ISBLK(mode):
    """Whether the mode is that of a block device."""
    return S_IFMT(mode) == S_IFBLK

def S_ISREG(mode):
    """Whether the mode is that of a regular file."""
    return S_IFMT(mode) == S_IFREG

def S_ISFIFO(mode):
    """Whether the mode is that of a fifo (named pipe)."""
    return S_IFMT(mode) == S_IFIFO

def S_ISLNK(mode):
    """Whether the mode is that of a symbolic link."""
    return S_IFMT(mode) == S_IFLNK

def S_ISSOCK(mode):
    """Whether the mode is that of a socket."""
    return S_IFMT(mode) == S_IFSOCK

def S_ISDOOR(mode):
    """Whether the mode is that of a door: never."""
    return False

def S_ISPORT(mode):
    """Whether the mode is that of an event port: never."""
    return False

def S_ISWHT(mode):
    """Whether the mode is that of a whiteout: never."""
    return False

# Permission bits.

S_ISUID = 0o4000  # set user id on execution
S_ISGID = 0o2000  # set group id on execution
S_ENFMT = S_ISGID # file locking enforcement
S_ISVTX = 0o1000  # sticky bit
S_IREAD = 0o0400  # the old names of S_IRUSR,
S_IWRITE = 0o0200 # S_IWUSR
S_IEXEC = 0o0100  # and S_IXUSR
S_IRWXU = 0o0700  # the owner's permissions
S_IRUSR = 0o0400  # read by the owner
S_IWUSR = 0o0200  # write by the owner
S_IXUSR = 0o0100  # execute by the owner
S_IRWXG = 0o0070  # the group's permissions
S_IRGRP = 0o0040  # read by the group
S_IWGRP = 0o0020  # write by the group
S_IXGRP = 0o0010  # execute by the group
S_IRWXO = 0o0007  # everybody else's permissions
S_IROTH = 0o0004  # read by others
S_IWOTH = 0o0002  # write by others
S_IXOTH = 0o0001  # execute by others

# Flags of chflags() on the systems that have it.

UF_SETTABLE  = 0x0000ffff  # the flags the owner may change
UF_NODUMP    = 0x00000001  # do not dump the file
UF_IMMUTABLE = 0x00000002  # the file may not be changed
UF_APPEND    = 0x00000004  # the file may only be appended to
UF_OPAQUE    = 0x00000008  # a directory that is opaque in a union stack
UF_NOUNLINK  = 0x00000010  # the file may not be renamed or deleted
UF_COMPRESSED = 0x00000020 # the file is stored compressed
UF_TRACKED   = 0x00000040  # renames and deletes are not tracked
UF_DATAVAULT = 0x00000080  # reading needs an entitlement
UF_HIDDEN    = 0x00008000  # not shown by graphical file managers
SF_SETTABLE  = 0xffff0000  # the flags only the superuser may change
SF_ARCHIVED  = 0x00010000  # the file may be archived
SF_IMMUTABLE = 0x00020000  # the file may not be changed
SF_APPEND    = 0x00040000  # the file may only be appended to
SF_RESTRICTED = 0x00080000 # writing needs an entitlement
SF_NOUNLINK  = 0x00100000  # the file may not be renamed or deleted
SF_SNAPSHOT  = 0x00200000  # the file is a snapshot
SF_FIRMLINK  = 0x00800000  # the file is a firmlink
SF_DATALESS  = 0x40000000  # the file is a dataless object


_filemode_table = (
    # The file type, then three bits each for the owner, the group and the others.
    ((S_IFLNK,         "l"),
     (S_IFSOCK,        "s"),
     (S_IFREG,         "-"),
     (S_IFBLK,         "b"),
     (S_IFDIR,         "d"),
     (S_IFCHR,         "c"),
     (S_IFIFO,         "p")),

    ((S_IRUSR,         "r"),),
    ((S_IWUSR,         "w"),),
    ((S_IXUSR|S_ISUID, "s"),
     (S_ISUID,         "S"),
     (S_IXUSR,         "x")),

    ((S_IRGRP,         "r"),),
    ((S_IWGRP,         "w"),),
    ((S_IXGRP|S_ISGID, "s"),
     (S_ISGID,         "S"),
     (S_IXGRP,         "x")),

    ((S_IROTH,         "r"),),
    ((S_IWOTH,         "w"),),
    ((S_IXOTH|S_ISVTX, "t"),
     (S_ISVTX,         "T"),
     (S_IXOTH,         "x"))
)

def filemode(mode):
    """The mode as "ls -l" writes it, for example '-rwxr-xr-x'."""
    # The file type is the whole S_IFMT field, never a part of it: "?" when it is unknown.
    kind = S_IFMT(mode)
    text = "?"
    for bit, char in _filemode_table[0]:
        if kind == bit:
            text = char
            break
    for table in _filemode_table[1:]:
        for bit, char in table:
            if mode & bit == bit:
                text = text + char
                break
        else:
            text = text + "-"
    return text


# Attributes of files on Windows (the st_file_attributes of os.stat()).

FILE_ATTRIBUTE_ARCHIVE = 32
FILE_ATTRIBUTE_COMPRESSED = 2048
FILE_ATTRIBUTE_DEVICE = 64
FILE_ATTRIBUTE_DIRECTORY = 16
FILE_ATTRIBUTE_ENCRYPTED = 16384
FILE_ATTRIBUTE_HIDDEN = 2
FILE_ATTRIBUTE_INTEGRITY_STREAM = 32768
FILE_ATTRIBUTE_NORMAL = 128
FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 8192
FILE_ATTRIBUTE_NO_SCRUB_DATA = 131072
FILE_ATTRIBUTE_OFFLINE = 4096
FILE_ATTRIBUTE_READONLY = 1
FILE_ATTRIBUTE_REPARSE_POINT = 1024
FILE_ATTRIBUTE_SPARSE_FILE = 512
FILE_ATTRIBUTE_SYSTEM = 4
FILE_ATTRIBUTE_TEMPORARY = 256
FILE_ATTRIBUTE_VIRTUAL = 65536
