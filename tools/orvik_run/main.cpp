// orvik_run FILE.py [options]: runs a Python file through the worker (scripts/run). The options
// are those of the reference host's `orvik_host.py run`; the worker is the nax-orvik-worker
// beside this program unless --worker names another.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "orvik_run/run.h"

int main(int argc, char** argv) {
    std::string worker = "nax-orvik-worker";
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<size_t>(n));
        worker = path.substr(0, path.rfind('/') + 1) + worker;
    }
    return orvik_run::run_command(std::vector<std::string>(argv + 1, argv + argc), worker);
}
