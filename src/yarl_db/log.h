// The source database's levelled log events. Nothing is written unless a sink is installed (the
// worker never installs one); texts are formatted only when one is.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace yarl::db {

enum class LogLevel : uint8_t { Trace, Debug, Warning };

using LogSink = void (*)(LogLevel level, std::string_view target, std::string_view message);

// The installed sink, or null.
LogSink log_sink();
// Installs `sink` (null removes it); returns the one before.
LogSink set_log_sink(LogSink sink);

}  // namespace yarl::db

#define YARL_LOG(level, target, ...)                                                        \
    do {                                                                                    \
        if (::yarl::db::LogSink yarl_log_sink_ = ::yarl::db::log_sink())                    \
            yarl_log_sink_(::yarl::db::LogLevel::level, target, fmt::format(__VA_ARGS__)); \
    } while (0)
