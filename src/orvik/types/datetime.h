// Dates, times, durations and time zones.
#pragma once

#include <cstdint>
#include <optional>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"

namespace orvik {

struct Date {
    static constexpr HeapKind kKind = HeapKind::Date;
    int32_t year = 1;
    uint8_t month = 1;
    uint8_t day = 1;

    template <class V>
    void visit_refs(V&) {}
};

struct DateTime {
    static constexpr HeapKind kKind = HeapKind::DateTime;
    int32_t year = 1;
    uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, fold = 0;
    uint32_t microsecond = 0;
    std::optional<HeapId> tzinfo;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, tzinfo);
    }
};

struct TimeDelta {
    static constexpr HeapKind kKind = HeapKind::TimeDelta;
    int64_t days = 0;
    int32_t seconds = 0;
    int32_t microseconds = 0;

    template <class V>
    void visit_refs(V&) {}
};

struct TimeZone {
    static constexpr HeapKind kKind = HeapKind::TimeZone;
    int32_t offset_seconds = 0;
    std::optional<RcStr> name;

    template <class V>
    void visit_refs(V&) {}
};

struct Time {
    static constexpr HeapKind kKind = HeapKind::Time;
    uint8_t hour = 0, minute = 0, second = 0, fold = 0;
    uint32_t microsecond = 0;
    std::optional<HeapId> tzinfo;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, tzinfo);
    }
};

}  // namespace orvik
