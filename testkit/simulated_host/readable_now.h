// Whether memory can be read at this moment, asked of the kernel rather than by reading it: a
// plug-in may unmap or protect pages of its own mapping after the loader mapped them, so the
// program headers do not say what can be read now.
#pragma once

#include <stdint.h>

namespace sim {

// Every page of the `size` bytes at p is mapped and readable now (a range past the end of the
// address space is not). Costs a few system calls, one per page touched.
bool readableNow(const void* p, uint64_t size);

}  // namespace sim
