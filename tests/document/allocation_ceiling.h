// A ceiling on single allocations, for tests that a reader checks a length before it allocates
// for it: while an AllocationCeiling lives, operator new refuses any request above its bytes
// (std::bad_alloc) and counts it, so that a length the file cannot hold is never even tried.
#pragma once

#include <cstddef>

class AllocationCeiling {
 public:
  explicit AllocationCeiling(std::size_t bytes);
  ~AllocationCeiling();
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;

  // The requests refused since it was set.
  std::size_t refused() const;
};
