// Lock rules written on declarations, checked by clang's -Wthread-safety
// (every clang build of ours turns it on): a member says which mutex guards
// it, a function which mutexes it needs held or must not hold. Other
// compilers see nothing.
#pragma once

#if defined(__clang__)
#define TARN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TARN_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (a mutex) or, with TARN_SCOPED_CAPABILITY, holds one
// for its lifetime.
#define TARN_CAPABILITY(name) TARN_THREAD_ANNOTATION(capability(name))
#define TARN_SCOPED_CAPABILITY TARN_THREAD_ANNOTATION(scoped_lockable)

// A member read or written only with `mutex` held; for a pointer, the data
// it points to.
#define TARN_GUARDED_BY(mutex) TARN_THREAD_ANNOTATION(guarded_by(mutex))
#define TARN_PT_GUARDED_BY(mutex) TARN_THREAD_ANNOTATION(pt_guarded_by(mutex))

// A function called with the mutexes held, or with them not held (it takes
// them itself).
#define TARN_REQUIRES(...) TARN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TARN_EXCLUDES(...) TARN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// A function that takes or releases the mutexes (none named: its own object).
#define TARN_ACQUIRE(...) TARN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TARN_RELEASE(...) TARN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TARN_TRY_ACQUIRE(...) TARN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))

// A function the analysis cannot follow (it says why where it is used).
#define TARN_NO_THREAD_SAFETY_ANALYSIS TARN_THREAD_ANNOTATION(no_thread_safety_analysis)
