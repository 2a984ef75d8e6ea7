// Extract All, and its steps for any choice of entries (Extract Selected):
// folder dialog, remembered folder, the question about existing files, the
// extraction as a job under the command's dialog, result box and
// status-bar message.
#pragma once

#include "windowparts.h"

#include <cstdint>
#include <vector>

// For the entries chosen, each once in archive order; for every entry when
// chosen is null.
void extractArchive(WindowParts &w, const std::vector<uint32_t> *chosen);
