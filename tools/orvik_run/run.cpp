#include "orvik_run/run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "orvik_run/arguments.h"
#include "orvik_run/host_wire.h"
#include "orvik_run/os_answers.h"
#include "orvik_run/py_text.h"
#include "orvik_run/traceback.h"
#include "orvik_run/worker_process.h"

namespace orvik_run {

namespace {

using wire::ServerResponse;

// The runner cannot go on: its message ("orvik_host: ..."), or none when our own output is
// closed.
struct HostFailure {
    std::string message;
};

constexpr int kFinishTimeoutMs = 60'000;

void write_out(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Standard output or error is closed: the run ends quietly.
            throw HostFailure{};
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void print_err(std::string_view line) {
    std::string text(line);
    text += '\n';
    write_out(STDERR_FILENO, text);
}

void print_output(const ServerResponse& response) {
    if (response.outcome != ServerResponse::PRINT) return;
    for (const wire::PrintChunk& chunk : response.print)
        write_out(chunk.stream == 2 ? STDERR_FILENO : STDOUT_FILENO, chunk.text);
}

struct Answer {
    std::optional<ServerResponse> response;  // nullopt: the worker's output ended
    std::vector<ServerResponse> early;       // print and async_calls frames before it
};

// Sends a request; returns its own answer and the print and async_calls frames before it.
Answer call(WorkerProcess& worker, const wire::ClientRequest& request) {
    Answer answer;
    if (!worker.send(wire::encode(request))) return answer;  // the worker reads no more
    for (;;) {
        auto body = worker.receive();
        if (!body) throw HostFailure{"orvik_host: " + body.error()};
        if (!*body) return answer;
        auto response = wire::decode_response(**body);
        if (!response) throw HostFailure{"orvik_host: the worker's response does not decode"};
        if (response->outcome != ServerResponse::PRINT &&
            response->outcome != ServerResponse::ASYNC_CALLS) {
            answer.response = std::move(*response);
            return answer;
        }
        answer.early.push_back(std::move(*response));
    }
}

// Shows one answer; returns the exit status for the command line.
int report(const std::optional<ServerResponse>& answer, const SourceLines& sources) {
    if (!answer) return 1;
    switch (answer->outcome) {
        case ServerResponse::COMPLETE:
        case ServerResponse::ACK:
            return 0;
        case ServerResponse::EXCEPTION:
            print_err(format_exception(answer->exception, sources));
            return 1;
        case ServerResponse::TYPE_CHECK_REPORT:
            // The checker's diagnostics, as a type checker's command line prints them: on
            // standard output, ending with a line break.
            write_out(STDOUT_FILENO, answer->text);
            if (!answer->text.ends_with('\n')) write_out(STDOUT_FILENO, "\n");
            return 1;
        case ServerResponse::ERROR_TEXT:
        case ServerResponse::CONFIGURATION_ERROR:
            print_err(answer->text);
            return 1;
        default:
            print_err(std::string("orvik_host: the worker answered with an unhandled outcome: ") +
                      std::string(wire::outcome_name(answer->outcome)));
            return 1;
    }
}

// The asyncio sleeps of a run: each is answered with a future, and when the worker waits for
// its futures the sleeps that end first are resolved, in the order they end (those that end
// together in the order they began). The clock is the sleeps' own: nothing waits.
class Sleeps {
  public:
    std::optional<wire::ExtFunctionResult> start(const wire::OsCall& call) {
        if (call.kind != wire::OsCall::ASYNC_SLEEP && call.kind != wire::OsCall::ASYNC_SYSTEM_SLEEP)
            return std::nullopt;
        ++started_;
        pending_[call.call_id] = {now_ + call.delay, started_};
        return wire::ExtFunctionResult::future(call.call_id);
    }

    std::optional<wire::ResumeFutures> resolve(const std::vector<uint32_t>& call_ids) {
        struct Entry {
            double end;
            uint64_t order;
            uint32_t call_id;
        };
        std::vector<Entry> ours;
        for (uint32_t id : call_ids)
            if (auto found = pending_.find(id); found != pending_.end())
                ours.push_back({found->second.first, found->second.second, id});
        if (ours.empty()) return std::nullopt;
        std::stable_sort(ours.begin(), ours.end(), [](const Entry& a, const Entry& b) {
            if (!(a.end == b.end)) return a.end < b.end;
            if (a.order != b.order) return a.order < b.order;
            return a.call_id < b.call_id;
        });
        if (ours.front().end > now_) now_ = ours.front().end;
        wire::ResumeFutures resume;
        for (const Entry& e : ours) {
            if (!(e.end <= now_)) continue;
            pending_.erase(e.call_id);
            resume.results.push_back({e.call_id, wire::ExtFunctionResult::return_value(0)});
        }
        resume.values.add(wire::Node::none());
        return resume;
    }

  private:
    double now_ = 0.0;
    uint64_t started_ = 0;
    std::map<uint32_t, std::pair<double, uint64_t>> pending_;
};

// Sends the feed and answers its operating-system calls and sleeps until it ends; returns the
// last answer. This host defines no names and no functions of its own: a name lookup is
// answered as undefined and a function call as not found, so the program sees the NameError
// (or the AttributeError, or hasattr's False) that Python gives.
std::optional<ServerResponse> run_feed(WorkerProcess& worker, wire::Feed feed,
                                       const OsAnswers& os_answers) {
    Sleeps sleeps;
    Answer answer = call(worker, {std::move(feed)});
    for (;;) {
        for (const ServerResponse& early : answer.early)
            print_output(early);
        if (!answer.response) return std::nullopt;
        const ServerResponse& response = *answer.response;
        wire::ClientRequest request;
        switch (response.outcome) {
            case ServerResponse::RESOLVE_FUTURES: {
                std::optional<wire::ResumeFutures> resume = sleeps.resolve(response.pending_call_ids);
                if (!resume) return std::move(answer.response);
                request.kind = std::move(*resume);
                break;
            }
            case ServerResponse::NAME_LOOKUP:
                request.kind = wire::ResumeNameLookupUndefined{};
                break;
            case ServerResponse::FUNCTION_CALL:
                request.kind = wire::ResumeCall{response.function_call.call_id,
                                                wire::ExtFunctionResult::error(
                                                    response.function_call.function_name),
                                                std::nullopt};
                break;
            case ServerResponse::OS_CALL: {
                const wire::OsCall& os_call = response.os_call;
                wire::ResumeCall resume{os_call.call_id, wire::ExtFunctionResult::not_handled(),
                                        std::nullopt};
                if (std::optional<wire::ExtFunctionResult> future = sleeps.start(os_call)) {
                    resume.result = std::move(*future);
                } else {
                    OsAnswer os_answer = os_answers.answer(os_call);
                    resume.result = std::move(os_answer.result);
                    resume.values = std::move(os_answer.values);
                }
                request.kind = std::move(resume);
                break;
            }
            default:
                return std::move(answer.response);
        }
        answer = call(worker, request);
    }
}

// The file's text as open(path, encoding="utf-8").read() gives it.
std::string read_program(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int error = 0;
    std::string data;
    if (fd < 0) {
        error = errno;
    } else {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = errno;
            if (n <= 0) break;
            data.append(chunk, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    if (error)
        throw HostFailure{"orvik_host: can't open file " + py_repr(path) + ": [Errno " +
                          std::to_string(error) + "] " + std::strerror(error)};
    if (std::optional<Utf8Error> bad = utf8_first_error(data))
        throw HostFailure{"orvik_host: can't read file " + py_repr(path) + ": " + bad->describe(data)};
    return universal_newlines(data);
}

std::string execution_time_line(uint64_t micros) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "execution time: %.3f ms",
                  static_cast<double>(micros) / 1000.0);
    return buffer;
}

int run(const RunOptions& options) {
    const std::string code = read_program(options.file);
    // CPython names the main script by its absolute path.
    const SourceLines sources(py_abspath(options.file), code);
    auto started = WorkerProcess::start(options.worker);
    if (!started) {
        int error = started.error();
        throw HostFailure{"orvik_host: can't start the worker " + py_repr(options.worker) +
                          ": [Errno " + std::to_string(error) + "] " + std::strerror(error)};
    }
    WorkerProcess& worker = *started;

    wire::Configure configure;
    configure.protocol_version = kProtocolVersion;
    configure.script_name = std::string(py_basename(options.file));
    if (options.max_memory || options.max_duration_ms || options.max_recursion) {
        configure.limits.emplace();
        configure.limits->max_memory_bytes = options.max_memory;
        if (options.max_duration_ms) configure.limits->max_feed_duration_micros = *options.max_duration_ms * 1000;
        configure.limits->max_recursion_depth = options.max_recursion;
    }
    if (options.check) {
        configure.type_check = true;
        for (uint32_t i = 0; i < std::size(kDiagnosticFormats); ++i)
            if (options.output_format == kDiagnosticFormats[i]) configure.type_check_format = i + 1;
    }
    Answer configured = call(worker, {std::move(configure)});
    for (const ServerResponse& early : configured.early)
        print_output(early);
    int status = report(configured.response, SourceLines());
    if (status == 0) {
        // The worker's current directory is this host's, so imports find the modules beside it.
        const OsAnswers os_answers(current_directory());
        wire::Feed feed{code, !options.check, os_answers.root()};
        std::optional<ServerResponse> answer = run_feed(worker, std::move(feed), os_answers);
        status = report(answer, sources);
        if (options.time && answer) print_err(execution_time_line(answer->feed_execution_time_micros));
    }
    std::optional<int> exit_code = worker.finish(kFinishTimeoutMs);
    if (!exit_code)
        throw HostFailure{"orvik_host: the worker did not end within 60 seconds of its input's end"};
    write_out(STDERR_FILENO, utf8_replace_invalid(worker.stderr_text()));
    if (*exit_code != 0) {
        print_err("orvik_host: the worker exited with code " + std::to_string(*exit_code));
        return status ? status : 1;
    }
    return status;
}

}  // namespace

int run_command(const std::vector<std::string>& args, const std::string& default_worker) {
    coerce_c_locale();
    // A worker that stops reading, or a closed output of ours, is an error of a write.
    ::signal(SIGPIPE, SIG_IGN);
    auto parsed = parse_run_arguments(args, default_worker, terminal_columns());
    if (auto* exit = std::get_if<ArgumentsExit>(&parsed)) {
        try {
            write_out(STDOUT_FILENO, exit->out);
            write_out(STDERR_FILENO, exit->err);
        } catch (const HostFailure&) {
        }
        return exit->status;
    }
    try {
        return run(std::get<RunOptions>(parsed));
    } catch (const HostFailure& failure) {
        if (!failure.message.empty()) {
            try {
                print_err(failure.message);
            } catch (const HostFailure&) {
            }
        }
        return 1;
    }
}

}  // namespace orvik_run
