#include "yarl_db/log.h"

namespace yarl::db {

namespace {
LogSink g_sink = nullptr;
}  // namespace

LogSink log_sink() { return g_sink; }

LogSink set_log_sink(LogSink sink) {
    LogSink before = g_sink;
    g_sink = sink;
    return before;
}

}  // namespace yarl::db
