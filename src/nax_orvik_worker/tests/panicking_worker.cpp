// A test tool: the worker with a session that breaks on purpose, to reach the panic path from
// a request. Dump panics with an unreachable-code message; Load lets a C++ exception escape.
// Every other request goes to the real handler.
#include <stdexcept>

#include "nax_orvik_worker/worker.h"
#include "orvik_platform/io.h"
#include "orvik_platform/panic.h"

namespace {

using orvik::proto::wire::ClientRequest;
using orvik::proto::worker::RequestOutcome;

class PanickingSession final : public orvik::proto::worker::WorkerSession {
  public:
    std::expected<RequestOutcome, orvik::proto::wire::FrameError> handle_request(
        ClientRequest request, orvik::proto::worker::ResponseSink& sink) override {
        if (request.kind.index() == ClientRequest::kind_index<orvik::proto::wire::Dump>())
            ORVIK_UNREACHABLE("the test session was asked for a {}", "Dump");
        if (request.kind.index() == ClientRequest::kind_index<orvik::proto::wire::Load>())
            throw std::runtime_error("the test session cannot load");
        return WorkerSession::handle_request(std::move(request), sink);
    }
};

std::unique_ptr<orvik::proto::worker::WorkerSession> make_session() {
    return std::make_unique<PanickingSession>();
}

}  // namespace

int main() {
    nax_orvik_worker::route_library_allocations();
    orvik::platform::ignore_sigpipe();
    orvik::platform::install_terminate_handler();
    return static_cast<int>(
        nax_orvik_worker::worker_main(nax_orvik_worker::WORKER_STACK_SIZE, &make_session));
}
