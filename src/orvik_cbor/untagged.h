// The untagged enumeration of a name alone and a record, read on the buffered route (the
// arguments of an import, an external function).
#pragma once

#include <string_view>

#include "orvik_cbor/buffered.h"

namespace orvik::cbor {

// An untagged enumeration of a name alone and a record: the next item is read whole; a text, or
// a byte string that is UTF-8, goes to `name(text)`; a map goes to `record(map)`, which reads it
// with `buffered_record`. Anything else, and any error of `record`, is "data did not match any
// variant of untagged enum {enum_name}"; an error of the buffering itself passes unchanged.
template <class Name, class Record>
DecodeResult<void> read_name_or_record(Decoder& d, std::string_view enum_name, Name&& name, Record&& record) {
    auto item = BufferedValue::read(d);
    if (!item) return std::unexpected(item.error());
    const BufRef root = item->root();
    if (root.kind() == BufKind::Text || root.kind() == BufKind::Bytes) {
        if (auto text = buffered_string(root)) {
            name(*text);
            return {};
        }
    } else if (root.kind() == BufKind::Map) {
        if (auto r = record(root)) return {};
    }
    return std::unexpected(no_untagged_match(enum_name));
}

}  // namespace orvik::cbor
