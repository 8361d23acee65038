// Programs that hold module objects (matches, groupby and hash states, caches, csv readers,
// decimal contexts, dates, aliases, paths, generators, open files, walks) while they wait for
// the host. Each program and its host answers are files in tests/data/suspended_modules/: at
// every stop the run is written, loaded into a fresh heap and machine and written again (the
// same bytes), and the loaded run, given the same answers, prints what CPython prints for the
// program (NAME.out, made by make_expected.py) and ends as the run never written ends, with its
// heap balanced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvik/run/live_run.h"
#include "orvik/run/resume.h"
#include "orvik/run/run_progress.h"
#include "orvik/run/tests/small_bridge.h"
#include "orvik/snapshot/machine.h"
#include "orvik/snapshot/progress.h"
#include "orvik/snapshot/tests/suspended_feed.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/program_runner.h"
#include "orvik_types/file_mode.h"

namespace orvik::snapshot {
namespace snapshot_module_runs_test {

namespace graph_node = types::node;
using orvik::testing::kBridge;

std::filesystem::path data_dir() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "src/orvik/snapshot/tests/data/suspended_modules";
}

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A JSON value of an answer as a value graph: null, booleans, integers, strings and arrays
// (lists; an array whose first item is the string "tuple" is a tuple of the rest, and
// ["file", path, mode] the handle of a file opened with that mode, at its start).
class JsonGraph {
  public:
    explicit JsonGraph(std::string_view text) : text_(text) {}
    types::GraphValue parse() {
        types::NodeId root = value();
        return types::GraphValue{std::move(graph_), root};
    }

  private:
    void skip() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    std::string string() {
        std::string out;
        ++pos_;
        while (text_.at(pos_) != '"') {
            char c = text_[pos_++];
            if (c == '\\') {
                c = text_.at(pos_++);
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            out.push_back(c);
        }
        ++pos_;
        return out;
    }
    types::NodeId value() {
        skip();
        const char c = text_.at(pos_);
        if (c == '"') return graph_.push(graph_node::String{string()});
        if (text_.substr(pos_, 4) == "null") return pos_ += 4, graph_.push(graph_node::None{});
        if (text_.substr(pos_, 4) == "true") return pos_ += 4, graph_.push(graph_node::Bool{true});
        if (text_.substr(pos_, 5) == "false") return pos_ += 5, graph_.push(graph_node::Bool{false});
        if (c == '[') {
            ++pos_;
            std::vector<types::NodeId> items;
            bool tuple = false;
            skip();
            while (text_.at(pos_) != ']') {
                if (items.empty() && !tuple && text_.substr(pos_, 7) == "\"tuple\"") {
                    pos_ += 7;
                    tuple = true;
                } else {
                    items.push_back(value());
                }
                skip();
                if (text_.at(pos_) == ',') ++pos_;
                skip();
            }
            ++pos_;
            if (tuple) return graph_.push(graph_node::Tuple{std::move(items)});
            if (items.size() == 3 && text_of(items[0]) == "file")
                return graph_.push(graph_node::FileHandle{text_of(items[1]), types::parse_file_mode(text_of(items[2])).value(), 0});
            return graph_.push(graph_node::List{std::move(items)});
        }
        size_t used = 0;
        const int64_t n = std::stoll(std::string(text_.substr(pos_)), &used);
        pos_ += used;
        return graph_.push(graph_node::Int{n});
    }
    std::string text_of(types::NodeId id) const {
        const auto* s = std::get_if<graph_node::String>(&graph_[id]);
        return s ? s->text : std::string();
    }
    std::string_view text_;
    size_t pos_ = 0;
    types::OrvikGraph graph_;
};

struct Reply {
    bool os = false;
    std::string json;
};

std::vector<Reply> replies_of(const std::string& name) {
    std::vector<Reply> out;
    std::istringstream in(file_text(data_dir() / (name + ".replies")));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const size_t space = line.find(' ');
        out.push_back(Reply{line.substr(0, space) == "os", line.substr(space + 1)});
    }
    return out;
}

// The host of a program: its reply list, answered in order from `next`.
struct Replies {
    std::shared_ptr<const std::vector<Reply>> list;
    size_t next = 0;

    std::expected<FrameExit, std::string> operator()(LiveRun& run, const RunProgress& stop) {
        if (next >= list->size()) return std::unexpected("the program stopped more often than it has answers");
        const Reply& reply = (*list)[next++];
        if (const auto* os = std::get_if<progress::OsCall>(&stop)) {
            if (!reply.os)
                return std::unexpected("an operating-system call (" +
                                       std::string(types::os_function_name(types::os_function_kind(os->call))) +
                                       ") where a host call was answered");
            return resume_with_os_result(run, JsonGraph(reply.json).parse(), kBridge);
        }
        if (const auto* call = std::get_if<progress::FunctionCall>(&stop)) {
            if (reply.os) return std::unexpected("a host call where an operating-system call was answered");
            return resume_external_call(run, external_result::Return{JsonGraph(reply.json).parse()},
                                        PendingCall{call->function_name, call->call_id}, false, kBridge);
        }
        return std::unexpected("a stop these programs do not make");
    }
};

// A program's feed and its host; the loaded one answers on from where `from` stood.
struct Feed : feeds::SuspendedFeed {
    Feed(std::string_view source, std::shared_ptr<const std::vector<Reply>> list) : SuspendedFeed(source, Replies{std::move(list)}) {}
    Feed(LoadedFeed loaded, RunStep stop, const Feed& from)
        : SuspendedFeed(std::move(loaded), std::move(stop), *from.host.target<Replies>()) {}
};

using feeds::bytes_of;

std::vector<std::string> program_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir()))
        if (entry.path().extension() == ".py" && entry.path().stem() != "make_expected") names.push_back(entry.path().stem());
    std::sort(names.begin(), names.end());
    return names;
}

class SuspendedModulePrograms : public ::testing::TestWithParam<std::string> {};

TEST_P(SuspendedModulePrograms, ResumeFromEveryStopAsIfNeverWritten) {
    const std::string name = GetParam();
    const std::string source = file_text(data_dir() / (name + ".py"));
    const auto replies = std::make_shared<const std::vector<Reply>>(replies_of(name));
    const std::string expected = Feed(source, replies).finish();
    // CPython's output, then the program's last expression.
    ASSERT_EQ(expected.substr(0, expected.rfind("--- ")), file_text(data_dir() / (name + ".out"))) << expected;
    ASSERT_NE(expected.find("--- ="), std::string::npos) << expected;
    size_t written = 0;
    for (size_t stop = 0;; ++stop) {
        Feed first(source, replies);
        for (size_t i = 0; i < stop && first.stopped(); ++i) first.answer_once();
        if (!first.stopped()) {
            EXPECT_GT(written, 0u) << "the program never stops where it can be written";
            break;
        }
        SCOPED_TRACE("stop " + std::to_string(stop));
        auto bytes = bytes_of(first);
        // The operating-system call a walk or a file waits on is written with its effect, which
        // has no form yet; the stops after it are all written.
        if (!bytes && std::holds_alternative<progress::OsCall>(*first.step) &&
            bytes.error() == "a pending operating-system effect has no snapshot form")
            continue;
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        ++written;
        auto loaded = feeds::load_suspended(*bytes);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        Feed second(std::move(*loaded->feed), std::move(loaded->progress), first);
        auto again = bytes_of(second);
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, *bytes) << "write, read, write gives other bytes";
        EXPECT_EQ(first.printed + second.finish(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SuspendedModulePrograms, ::testing::ValuesIn(program_names()),
                         [](const auto& info) { return info.param; });

}  // namespace snapshot_module_runs_test
}  // namespace orvik::snapshot
