#pragma once
// The harnesses' own plumbing (building messages, reading every byte of what
// was decoded) carries no coverage counters: the fuzzer would only walk them
// after every input, and their branches say nothing about the code under
// test. The attribute is clang's; the replay builds, with GCC, have no
// counters anyway.

#if defined(__clang__)
#define NO_COVERAGE_COUNTERS __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE_COUNTERS
#endif
