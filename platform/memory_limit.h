// A ceiling on the memory a tool's process may take, so that a file that asks for more
// (a model that declares billions of vertices) is refused instead of taking the machine.
#pragma once

#include <cstdint>

// Caps the process's address space at bytes; false where the system cannot, or where
// the build's sanitizer needs the address space itself (it bounds allocations its own
// way). One per system: memory_limit_<system>.cpp.
bool LimitProcessMemory(std::uint64_t bytes);
