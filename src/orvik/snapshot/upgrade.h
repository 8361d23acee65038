// Bringing a snapshot of an older format up to the one this build writes, once its heap and
// interned data are read:
//
// - below 14, dataclasses were stored without their generated methods: every class whose own
//   namespace holds a `DataclassParams` under "__dataclass_params__" and a dict under
//   "__dataclass_fields__" gets them, as the decorator installs them;
// - below 15, the source ranges of code compiled from an eval or exec text counted from its
//   first token instead of its first byte: for each such text that begins with white space and
//   whose first token lexes, every function range (but the whole text's) and every location of
//   its code moves on by the white space's length, saturating at 2^32 - 1.
//
// Versions 15 and 16 need neither. The upgrade cannot fail for a snapshot our writer made; what
// a snapshot it did not make could break stops the worker.
#pragma once

#include <cstdint>

namespace orvik {
class Heap;
class Interns;
}  // namespace orvik

namespace orvik::snapshot {

void upgrade_legacy_snapshot(uint16_t version, Heap& heap, Interns& interns);

}  // namespace orvik::snapshot
