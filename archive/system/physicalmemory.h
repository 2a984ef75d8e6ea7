// The machine's memory, for budgets of memory shared by worker threads.
#pragma once

#include <cstdint>

// Bytes of physical memory; 4 GiB where the system cannot be asked.
uint64_t physicalMemory();
