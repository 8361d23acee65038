// The engine alone on the operations of the regex bench programs (the engine texts are what the
// translation writes for their patterns): best of 5 runs of each, in milliseconds, one line per
// operation as "name ms matches". Built and run by engine_bench.py, which times CPython's re on
// the same operations beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "orvik/modules/re/engine.h"

using namespace orvik::re_engine;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every match of the walk from byte 0, as findall visits them.
size_t count_all(const Program& p, const std::string& s) {
    std::vector<size_t> spans;
    size_t pos = 0, n = 0;
    while (pos <= s.size() && p.search(s, pos, spans, SearchHooks{}) == SearchOutcome::Match) {
        ++n;
        pos = spans[1] > spans[0] ? spans[1] : spans[1] + 1;
    }
    return n;
}

template <class F>
void report(const char* name, F&& f) {
    double best = 1e300;
    size_t n = 0;
    for (int k = 0; k < 5; ++k) {
        const auto t = std::chrono::steady_clock::now();
        n = f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    }
    std::printf("%s %.2f %zu\n", name, best, n);
}

std::shared_ptr<const Program> build(const char* text) { return *build_program(text); }

}  // namespace

int main() {
    const std::string log = repeat(
        "2026-12-16 20:41:07,123 INFO [worker-3] request id=4711 path=/api/items took 35ms\n"
        "2026-12-16 20:41:08,456 WARNING [db-pool] slow query select * from items took 1203ms\n",
        20000);
    auto lines = build(
        "(?m)^(\\d{4}\\x{2d}\\d{2}\\x{2d}\\d{2})\\x{20}(\\d{2}\\x{3a}\\d{2}\\x{3a}\\d{2})\\x{2c}\\d+\\x{20}(\\w+)\\x{20}"
        "\\x{5b}([\\w\\x{2d}]+)\\x{5d}\\x{20}(.*)\\x{20}took\\x{20}(\\d+)ms$");
    report("log_lines", [&] { return count_all(*lines, log); });
    auto warnings = build("(?m)^\\S+\\x{20}\\S+\\x{20}WARNING\\x{20}.*$");
    report("log_warnings", [&] { return count_all(*warnings, log); });
    const std::string source =
        repeat("total = price * 1.25 + tax_rate / (count - 3)  # note\nif total >= limit: emit(total, 'x')\n", 2000);
    auto token = build(
        "(?P<num>\\d+(?:\\x{2e}\\d*)?)|(?P<name>[A-Za-z_]\\w*)|(?P<str>\\x{27}[^\\x{27}]*\\x{27})|(?P<op>\\x{3e}\\x{3d}|"
        "[\\x{2d}\\x{2b}\\x{2a}\\x{2f}\\x{3d}\\x{28}\\x{29}\\x{3c}\\x{3e}\\x{3a}\\x{2c}])|(?P<comment>\\x{23}[^\\x{a}]*)|(?P<ws>\\s+)");
    report("tokenise", [&] { return count_all(*token, source); });
    const std::string mail =
        repeat("contact joe.smith@example.com on 2026-12-16, or ann_lee@corp.example.org by 2027-01-05. ", 25000);
    auto address = build("([\\w\\x{2e}]+)\\x{40}([\\w\\x{2e}]+)\\x{2e}(com|org)");
    report("sub_addresses", [&] { return count_all(*address, mail); });
    auto date = build("(\\d{4})\\x{2d}(\\d{2})\\x{2d}(\\d{2})");
    report("sub_dates", [&] { return count_all(*date, mail); });
    const std::string hay =
        repeat("The quick brown fox jumps over the lazy dog while THE DOG sleeps. ", 30000) + "Needle In A Haystack";
    auto needle = build("(?i)needle\\x{20}in\\x{20}a\\x{20}haystack");
    report("icase_search_x40", [&] {
        std::vector<size_t> spans;
        size_t n = 0;
        for (int i = 0; i < 40; ++i) n += needle->search(hay, 0, spans, SearchHooks{}) == SearchOutcome::Match;
        return n;
    });
    auto dog = build("(?i)\\bdog\\b");
    report("icase_words", [&] { return count_all(*dog, hay); });
}
