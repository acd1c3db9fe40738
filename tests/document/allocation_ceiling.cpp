/*
 * Replaces the global allocation and release functions so that a test can cap the size of any
 * single request. A live AllocationCeiling sets the cap and clears the refusal count, and its
 * destructor lifts the cap again. A request above the cap is counted and fails, with nullptr for
 * the nothrow forms and std::bad_alloc otherwise; other requests go to malloc and every release
 * goes to free.
 */
#include "allocation_ceiling.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// SIZE_MAX means no request is ever above the ceiling.
std::atomic<std::size_t> g_ceiling{SIZE_MAX};
std::atomic<std::size_t> g_refused{0};

void* Allocate(std::size_t size) {
  if (size > g_ceiling.load(std::memory_order_relaxed)) {
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  // malloc(0) may return null, so a zero-byte request asks for one byte; otherwise a valid empty
  // new would look like a failure and throw.
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

AllocationCeiling::AllocationCeiling(std::size_t bytes) {
  // Cleared before the new ceiling takes effect, so refused() counts only requests made under this
  // ceiling.
  g_refused = 0;
  g_ceiling = bytes;
}

AllocationCeiling::~AllocationCeiling() { g_ceiling = SIZE_MAX; }

std::size_t AllocationCeiling::refused() const { return g_refused; }

// Every allocation of the test program that is not over-aligned comes through here, and every
// such release, so that the two always match.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
