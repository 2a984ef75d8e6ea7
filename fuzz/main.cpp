// The libFuzzer entry of one target; KORVO_FUZZ_TARGET names it ("archive",
// "dds", "lz4", "lz4_state"), and the body is the shared function of
// targets.cpp that the replay test runs as well.
#include "targets.h"

#include <cstdio>
#include <cstdlib>

namespace {
FuzzTarget g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    g_target = fuzzTargetByName(KORVO_FUZZ_TARGET);
    if (!g_target) {
        std::fprintf(stderr, "unknown fuzz target %s\n", KORVO_FUZZ_TARGET);
        std::abort();
    }
    prepareFuzzTarget(KORVO_FUZZ_TARGET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_target(data, size);
    return 0;
}
