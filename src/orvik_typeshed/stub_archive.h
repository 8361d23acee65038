// The stub archive: the stored zip of the standard-library stubs that the checker reads, packed
// at build time from the `.pyi` sources under stdlib/ by pack_stubs.py and linked into the
// worker as read-only data.
#pragma once

#include <cstdint>
#include <span>

namespace orvik::typeshed {

// The archive's bytes, for the whole run.
std::span<const uint8_t> stub_archive_bytes();

}  // namespace orvik::typeshed
