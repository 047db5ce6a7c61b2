// The C library's heap, kept close to what the program holds. Every thread that
// allocates gets an arena of its own by default, and memory freed in an arena is kept
// for reuse: after a scan of many notes by a pool of threads, the process would go on
// holding several times what it uses.
#pragma once

namespace qn {

// At start: few arenas, shared by the threads.
void limit_heap_arenas();
// After a large piece of work: gives the freed memory back to the system.
void release_free_heap();

}  // namespace qn
