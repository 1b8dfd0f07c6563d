// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts every allocation of the program, so that a test or benchmark can
// check that a steady run of frames allocates nothing. It replaces the global
// operator new, so include it in exactly one file of a program (a second
// inclusion fails to link, which is the intended guard).

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> g_allocations{0};

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The library's own non-throwing form would allocate elsewhere than the
// free below releases to.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
