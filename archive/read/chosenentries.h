// The entries a run of extraction takes, from the indexes its caller gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Each index once, in archive order; numbers past the last entry name no
// entry and are left out.
inline std::vector<uint32_t> chosenEntries(const std::vector<uint32_t> &indexes, uint32_t fileCount)
{
    std::vector<uint32_t> chosen(indexes);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    chosen.erase(std::lower_bound(chosen.begin(), chosen.end(), fileCount), chosen.end());
    return chosen;
}
