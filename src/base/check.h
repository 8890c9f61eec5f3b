// Invariant checks of debug builds. QUORVANE_CHECKS is on unless NDEBUG is defined (the debug
// preset), and can be forced on with -DQUORVANE_CHECKS=1; release builds compile every check
// away. A failed check prints what failed and where to standard error and aborts.
#pragma once

#if !defined(QUORVANE_CHECKS) && !defined(NDEBUG)
#define QUORVANE_CHECKS 1
#endif

[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

#if QUORVANE_CHECKS
#define QUORVANE_ASSERT(condition) ((condition) ? (void)0 : CheckFailed(#condition, __FILE__, __LINE__))
#else
#define QUORVANE_ASSERT(condition) ((void)0)
#endif
