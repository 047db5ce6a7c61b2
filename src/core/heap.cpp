/*
 * Caps glibc's malloc arenas at two and trims freed memory.
 */
#include "core/heap.h"

#include <malloc.h>

namespace qn {

void limit_heap_arenas() { (void)mallopt(M_ARENA_MAX, 2); }

void release_free_heap() { (void)malloc_trim(0); }

}  // namespace qn
