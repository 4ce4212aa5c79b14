#pragma once

// This process and others: ids, liveness, memory given back.

#include <cstdint>

namespace velk::platform {

// This process's id.
std::uint64_t this_process_id();

// False only when no process with that id runs any more.
bool process_may_run(std::uint64_t pid);

// Gives memory that the program has freed back to the system where the allocator keeps it
// (many threads that have come and gone leave it in their arenas); does nothing elsewhere.
void release_free_memory();

}  // namespace velk::platform
