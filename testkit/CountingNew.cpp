// The counting global operator new behind AllocationCount(): every form of new counts one and
// forwards to malloc, every delete frees.
#include "testkit/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace velk::test {
namespace {
// Zero-initialised at compile time, so it is ready for allocations that static constructors make
// before main. Relaxed order is enough throughout: only the total matters, and no other data is
// published through it.
std::atomic<long> g_allocations{0};
}  // namespace

long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace velk::test

// The replacements pair malloc with free by design; GCC, inlining them, cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    velk::test::g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer null for zero bytes, which would look like a failure here, so an empty
    // request takes one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Delegates without counting, since the single-object form already adds the one; counting here too
// would make each array count twice.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    velk::test::g_allocations.fetch_add(1, std::memory_order_relaxed);
    // Failure comes back as null instead of an exception; the attempt has been counted either way.
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
    velk::test::g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 40 bytes at alignment 32 become 71 / 32 * 32 = 64.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
// Memory from aligned_alloc goes back through plain free, so the alignment and size arguments of
// these overloads have no use.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
