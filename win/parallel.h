// A loop whose rounds run on several threads at once: for work that mostly waits on the
// file system, which many threads overlap well, under Wine too.
#pragma once

#include <cstddef>
#include <functional>

// Calls body(i) once for every i below `count`, on the caller's thread and on up to
// `threads` more, and returns when every call has returned. When a call throws, the
// calls still to come are not made, and once all have ended the caller gets
// std::bad_alloc (an exception cannot cross threads whole).
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& body);
