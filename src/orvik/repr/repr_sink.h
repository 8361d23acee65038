// The output sinks of the repr writers: a plain string, and limited writers that may refuse text.
// A writer appends with `sink_write`, which reports whether the sink took the text.
#pragma once

#include <string>
#include <string_view>

namespace orvik {

inline bool sink_write(std::string& out, std::string_view text) {
    out.append(text);
    return true;
}

// Any other sink: `bool write(std::string_view)`.
template <class Sink>
bool sink_write(Sink& out, std::string_view text) {
    return out.write(text);
}

}  // namespace orvik
