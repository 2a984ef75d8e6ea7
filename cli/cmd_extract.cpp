// korvo-cli extract ARCHIVE OUTDIR: the Extract All run, with a progress
// line on stderr and the result's text on stdout; a failure's detail (the
// entry or folder, and the system's reason) follows on stderr.
#include "cli_archive.h"
#include "commands.h"

#include <cstdio>
#include <memory>

int runExtract(const QStringList &args)
{
    if (args.size() != 2) {
        cliError(QStringLiteral("usage: korvo-cli extract ARCHIVE OUTDIR"));
        return 2;
    }
    Ba2Archive archive;
    if (!openArchiveForCli(archive, args[0]))
        return 1;

    // Progress as a line rewritten in place, once per percent. The run sets
    // the range to the entry count first, and to 0..100 once it is complete.
    struct Progress {
        int total = -1;
        bool complete = false;
        int lastPercent = -1;
    };
    auto state = std::make_shared<Progress>();
    ProgressHooks hooks;
    hooks.setRange = [state](int, int hi) {
        if (state->total < 0)
            state->total = hi;
        else
            state->complete = true;
    };
    hooks.setValue = [state](int v) {
        const int total = state->total;
        const int done = state->complete ? total : v;
        const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
        if (percent != state->lastPercent) {
            state->lastPercent = percent;
            std::fprintf(stderr, "\rextracting %d/%d (%d%%)", done, total, percent);
            std::fflush(stderr);
        }
    };
    hooks.close = [state] {
        if (state->lastPercent >= 0)
            std::fputc('\n', stderr);
    };
    const int code = archive.extractAll(args[1], hooks);
    cliOut(archive.extractMessage);
    if (!archive.extractDetail.isEmpty())
        cliError(archive.extractDetail);
    return code == 1 ? 0 : 1;
}
