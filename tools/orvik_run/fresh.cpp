// orvik_run_fresh STAMP PATH...: exits 0 when no PATH, nor anything below a PATH that is a
// directory (directories named "tests" left out), was modified after STAMP; 1 otherwise, or
// when STAMP or a PATH is missing or unreadable. scripts/run asks it whether the build it made
// last is still current, at the cost of one stat per source file: ninja's own no-op check,
// through cmake, takes ten times longer.
//
// A directory's time changes when an entry is added, removed or renamed in it, so new and
// deleted files are seen as well as edited ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

timespec g_stamp;

bool newer(const struct stat& st) {
    return st.st_mtim.tv_sec > g_stamp.tv_sec ||
           (st.st_mtim.tv_sec == g_stamp.tv_sec && st.st_mtim.tv_nsec > g_stamp.tv_nsec);
}

// True when everything below the open directory is older than the stamp; closes fd.
bool directory_fresh(int fd) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool fresh = true;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (entry->d_type == DT_DIR && std::strcmp(name, "tests") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || newer(st)) {
            fresh = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            if (std::strcmp(name, "tests") == 0) continue;
            int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child < 0 || !directory_fresh(child)) {
                fresh = false;
                break;
            }
        }
    }
    closedir(dir);
    return fresh;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    struct stat stamp;
    if (::stat(argv[1], &stamp) != 0) return 1;
    g_stamp = stamp.st_mtim;
    for (int i = 2; i < argc; ++i) {
        struct stat st;
        if (lstat(argv[i], &st) != 0 || newer(st)) return 1;
        if (!S_ISDIR(st.st_mode)) continue;
        int fd = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || !directory_fresh(fd)) return 1;
    }
    return 0;
}
