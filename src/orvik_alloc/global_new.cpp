// Every form of the global operator new and delete, routed through the counting allocator.
//
// This file is an object library (orvik_alloc_global), linked straight into the worker and into
// the tests that exercise the allocator: an object file is always part of the link, so these
// definitions take the place of the runtime's for the whole process, shared libraries included.
// The requested size sits in a header below each block, so unsized deletes are counted right.
// A refused or failed allocation ends the process, so the nothrow forms never return null.
#include <cstddef>
#include <new>

#include "orvik_alloc/alloc.h"

namespace {
constexpr size_t DEFAULT_ALIGN = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
size_t align_of(std::align_val_t a) {
    return static_cast<size_t>(a);
}
}  // namespace

using orvik::alloc::alloc_with_header;
using orvik::alloc::dealloc_with_header;

void* operator new(std::size_t n) {
    return alloc_with_header(n, DEFAULT_ALIGN);
}
void* operator new[](std::size_t n) {
    return alloc_with_header(n, DEFAULT_ALIGN);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return alloc_with_header(n, DEFAULT_ALIGN);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return alloc_with_header(n, DEFAULT_ALIGN);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return alloc_with_header(n, align_of(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return alloc_with_header(n, align_of(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return alloc_with_header(n, align_of(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return alloc_with_header(n, align_of(a));
}

void operator delete(void* p) noexcept {
    dealloc_with_header(p, DEFAULT_ALIGN);
}
void operator delete[](void* p) noexcept {
    dealloc_with_header(p, DEFAULT_ALIGN);
}
void operator delete(void* p, std::size_t) noexcept {
    dealloc_with_header(p, DEFAULT_ALIGN);
}
void operator delete[](void* p, std::size_t) noexcept {
    dealloc_with_header(p, DEFAULT_ALIGN);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    dealloc_with_header(p, DEFAULT_ALIGN);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    dealloc_with_header(p, DEFAULT_ALIGN);
}
void operator delete(void* p, std::align_val_t a) noexcept {
    dealloc_with_header(p, align_of(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
    dealloc_with_header(p, align_of(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
    dealloc_with_header(p, align_of(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
    dealloc_with_header(p, align_of(a));
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
    dealloc_with_header(p, align_of(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
    dealloc_with_header(p, align_of(a));
}
