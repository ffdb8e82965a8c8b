// The count of a counting global operator new, for allocation tests and benchmarks. The operators
// (CountingNew.cpp) replace the allocator of a whole program: only the programs that count link
// velk_counting_new. They only count and forward to malloc, so the program's other tests are unaffected.
#pragma once

namespace velk::test {

// Calls of operator new so far, on every thread.
long AllocationCount();

}  // namespace velk::test
