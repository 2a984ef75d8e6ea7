// korvo-cli list of a large archive: the CPU time of the whole program,
// beside its target and beside the time of `list --names` (the same read of
// the archive, the names dumped without numbers) and of reading the archive
// file whole; then, for an archive of a million entries, the time and the
// peak memory of list, list --names and list --json beside their targets.
//
//   bench_cli_list [--entries N] [--scale-entries N] [--runs N] [--cli PATH]
//
// Writes a general archive of --entries (default 100,000) stored entries
// with names like "meshes/armor/set012/piece_00123.nif" (one in a hundred
// not valid UTF-8, as Windows tools write them), then runs korvo-cli (by
// default the one built beside the benchmark) --runs times (default 5) for
// each form, with its output into a file and onto a pseudo-terminal (where
// a program that writes line by line pays a system call per line), and
// prints the best CPU time (user + system) of each, as the child's own
// rusage says. The archive of --scale-entries (default 1,000,000) entries
// is listed into a file in each form: list --json should take at most
// three times the time of list, and no form more memory at its peak (the
// child's largest resident set) than twice the entry table the reader
// keeps (an entry record for each entry).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "format/ba2entry.h"
#include "benchbytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr double kTargetSeconds = 0.05; // list of 100,000 entries
constexpr double kJsonTargetRatio = 3; // list --json beside list, at scale
constexpr double kMemoryTargetRatio = 2; // peak memory beside the entry table

// Writes what b holds into f once it is large, and always when at the end.
bool spill(QFile &f, QByteArray &b, bool atEnd = false)
{
    if (!atEnd && b.size() < (1 << 20))
        return true;
    const bool written = f.write(b) == b.size();
    b.clear();
    return written;
}

// A version 1 general archive at path: header, records, one byte of data
// per entry, the name table. Written in pieces, so that this process never
// holds much memory: a child's peak resident set, as the system counts it,
// starts from its parent's.
bool writeArchive(const QString &path, int entries)
{
    QFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    const uint64_t headerSize = 24;
    const uint64_t dataStart = headerSize + uint64_t(entries) * 36;
    QByteArray b("BTDX");
    put32(b, 1);
    b += "GNRL";
    put32(b, uint32_t(entries));
    put64(b, dataStart + uint64_t(entries));
    for (int i = 0; ok && i < entries; ++i) {
        put32(b, uint32_t(i) * 2654435761u); // name hash: not checked when listing
        b += QByteArray("nif\0", 4);
        put32(b, uint32_t(i / 1000));
        put32(b, 0x00100100);
        put64(b, dataStart + uint64_t(i));
        put32(b, 0); // stored
        put32(b, 1);
        put32(b, 0xBAADF00D);
        ok = spill(f, b);
    }
    for (int i = 0; ok && i < entries; ++i) {
        b += 'x';
        ok = spill(f, b);
    }
    for (int i = 0; ok && i < entries; ++i) {
        QByteArray name = "meshes/armor/set" + QByteArray::number(i / 1000).rightJustified(3, '0') + "/piece_" +
                          QByteArray::number(i).rightJustified(5, '0') + ".nif";
        if (i % 100 == 7)
            name.replace("piece", "pi\xE9"
                                  "ce"); // Latin-1 e-acute
        b.append(char(name.size() & 0xFF)).append(char(name.size() >> 8));
        b += name;
        ok = spill(f, b);
    }
    if (ok && spill(f, b, true) && f.flush())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

enum class Output { File, Terminal };

// Reads the terminal's master side until the child has closed its side.
void drain(int master)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        return; // EIO once the child's side is closed
    }
}

// The CPU seconds of one run of args with its output into outPath or onto
// a fresh pseudo-terminal, or a negative number when it could not run or
// failed; its peak resident set in KiB into *peakKib.
double cpuSeconds(const std::vector<QByteArray> &args, Output output, const QString &outPath, long *peakKib = nullptr)
{
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(outPath);
    // Its messages (and, on a terminal, its closing summary) are not measured.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int master = -1;
    int slave = -1;
    if (output == Output::File) {
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, slave, 1);
        posix_spawn_file_actions_addclose(&actions, master);
        posix_spawn_file_actions_addclose(&actions, slave);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (slave >= 0)
        close(slave);
    if (spawned != 0) {
        if (master >= 0)
            close(master);
        return -1;
    }
    if (master >= 0) {
        drain(master);
        close(master);
    }
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    if (peakKib)
        *peakKib = usage.ru_maxrss;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The best time of runs, and the largest peak of them into *peakKib.
double best(const std::vector<QByteArray> &args, Output output, const QString &outPath, int runs,
            long *peakKib = nullptr)
{
    double b = -1;
    for (int i = 0; i < runs; ++i) {
        long peak = 0;
        const double s = cpuSeconds(args, output, outPath, &peak);
        if (s < 0)
            return s;
        b = b < 0 ? s : std::min(b, s);
        if (peakKib)
            *peakKib = std::max(*peakKib, peak);
    }
    return b;
}

double mib(double kib)
{
    return kib / 1024;
}

// list, list --names and list --json of an archive of entries entries into
// a file: their times and peaks beside the targets. False when a run failed.
bool measureAtScale(const QByteArray &cliPath, const QTemporaryDir &dir, int entries, int runs)
{
    const QString archive = dir.filePath(QStringLiteral("scale.ba2"));
    if (!writeArchive(archive, entries))
        return false;
    const QByteArray archivePath = QFile::encodeName(archive);
    const QString out = dir.filePath(QStringLiteral("scale-out.txt"));
    const double table = double(entries) * sizeof(Ba2FileEntry) / 1024;
    std::printf("\nkorvo-cli list of %d entries into a file, best of %d runs: CPU time (user + system) "
                "and peak memory\n",
                entries, runs);
    std::printf("  entry table %.1f MiB (%d records of %zu bytes); peak target %.0f x that, %.1f MiB\n", mib(table),
                entries, sizeof(Ba2FileEntry), kMemoryTargetRatio, mib(kMemoryTargetRatio * table));
    struct Form {
        const char *what;
        std::vector<QByteArray> args;
        double seconds = -1;
        long peakKib = 0;
    };
    Form forms[] = {{"list", {cliPath, "list", archivePath}},
                    {"list --names", {cliPath, "list", "--names", archivePath}},
                    {"list --json", {cliPath, "list", "--json", archivePath}}};
    bool ran = true;
    for (Form &f : forms) {
        f.seconds = best(f.args, Output::File, out, runs, &f.peakKib);
        if (f.seconds < 0) {
            std::printf("  %-14s did not run\n", f.what);
            ran = false;
            continue;
        }
        const double memoryRatio = f.peakKib / table;
        std::printf("  %-14s %7.3f s  peak %7.1f MiB = %.2f x the table  %s", f.what, f.seconds, mib(f.peakKib),
                    memoryRatio, memoryRatio <= kMemoryTargetRatio ? "met" : "NOT MET");
        if (&f == &forms[2] && forms[0].seconds > 0) {
            const double ratio = f.seconds / forms[0].seconds;
            std::printf("   time %.2f x list, target %.0f x  %s", ratio, kJsonTargetRatio,
                        ratio <= kJsonTargetRatio ? "met" : "NOT MET");
        }
        std::printf("\n");
    }
    QFile::remove(out);
    QFile::remove(archive);
    return ran;
}

void printFigure(const char *what, double seconds, bool hasTarget)
{
    if (seconds < 0) {
        std::printf("  %-34s   not available in this korvo-cli\n", what);
        return;
    }
    std::printf("  %-34s %.3f s", what, seconds);
    if (hasTarget)
        std::printf("   target %.3f s   %s", kTargetSeconds, seconds <= kTargetSeconds ? "met" : "NOT MET");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int entries = 100000;
    int scaleEntries = 1000000;
    int runs = 5;
    QString cli = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/korvo-cli"));
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--scale-entries"))
            scaleEntries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cli"))
            cli = args[i + 1];
    }
    if (entries < 1 || scaleEntries < 1 || runs < 1 || !QFileInfo(cli).isExecutable()) {
        std::fprintf(stderr, "usage: bench_cli_list [--entries N] [--scale-entries N] [--runs N] [--cli PATH]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("list.ba2"));
    if (!writeArchive(archive, entries))
        return 1;
    const QByteArray cliPath = QFile::encodeName(cli);
    const QByteArray archivePath = QFile::encodeName(archive);
    const QString out = dir.filePath(QStringLiteral("out.txt"));

    std::printf("korvo-cli list of %d entries, best of %d runs, CPU time (user + system):\n", entries, runs);
    double listed = -1;
    for (const Output output : {Output::File, Output::Terminal}) {
        const bool file = output == Output::File;
        const double names = best({cliPath, "list", "--names", archivePath}, output, out, runs);
        const double list = best({cliPath, "list", archivePath}, output, out, runs);
        if (file) {
            listed = list;
            std::printf("  (list writes %lld bytes)\n", static_cast<long long>(QFileInfo(out).size()));
        }
        printFigure(file ? "list > file" : "list onto a terminal", list, true);
        printFigure(file ? "list --names > file" : "list --names onto a terminal", names, false);
        if (!file) {
            // What the terminal itself costs a writer: the same bytes written
            // by cat, in pieces of its own size.
            const QString copy = dir.filePath(QStringLiteral("listed.txt"));
            cpuSeconds({cliPath, "list", archivePath}, Output::File, copy);
            const double cat = best({"/bin/cat", QFile::encodeName(copy)}, Output::Terminal, out, runs);
            printFigure("cat of list's output onto a terminal", cat, false);
            if (cat > 0 && list > 0)
                std::printf("  list / cat onto a terminal: %.2f\n", list / cat);
        }
    }
    printFigure("cat ARCHIVE > file (reading it)", best({"/bin/cat", archivePath}, Output::File, out, runs), false);
    QFile::remove(archive);
    const bool scaled = measureAtScale(cliPath, dir, scaleEntries, runs);
    return listed >= 0 && scaled ? 0 : 1;
}
