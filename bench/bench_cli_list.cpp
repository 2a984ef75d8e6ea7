// korvo-cli list of a large archive: the CPU time of the whole program,
// beside its target and beside the time of `list --names` (the same read of
// the archive, the names dumped without numbers) and of reading the archive
// file whole.
//
//   bench_cli_list [--entries N] [--runs N] [--cli PATH]
//
// Writes a general archive of --entries (default 100,000) stored entries
// with names like "meshes/armor/set012/piece_00123.nif" (one in a hundred
// not valid UTF-8, as Windows tools write them), then runs korvo-cli (by
// default the one built beside the benchmark) --runs times (default 5) for
// each form, with its output into a file and onto a pseudo-terminal (where
// a program that writes line by line pays a system call per line), and
// prints the best CPU time (user + system) of each, as the child's own
// rusage says.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

void put32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
}

void put64(QByteArray &b, uint64_t v)
{
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}

// A version 1 general archive: header, records, one byte of data per entry,
// the name table.
QByteArray buildArchive(int entries)
{
    QByteArray names;
    for (int i = 0; i < entries; ++i) {
        QByteArray name = "meshes/armor/set" + QByteArray::number(i / 1000).rightJustified(3, '0') + "/piece_" +
                          QByteArray::number(i).rightJustified(5, '0') + ".nif";
        if (i % 100 == 7)
            name.replace("piece", "pi\xE9"
                                  "ce"); // Latin-1 e-acute
        QByteArray len;
        len.append(char(name.size() & 0xFF)).append(char(name.size() >> 8));
        names += len + name;
    }
    const uint64_t headerSize = 24;
    const uint64_t dataStart = headerSize + uint64_t(entries) * 36;
    QByteArray b("BTDX");
    put32(b, 1);
    b += "GNRL";
    put32(b, uint32_t(entries));
    put64(b, dataStart + uint64_t(entries));
    for (int i = 0; i < entries; ++i) {
        put32(b, uint32_t(i) * 2654435761u); // name hash: not checked when listing
        b += QByteArray("nif\0", 4);
        put32(b, uint32_t(i / 1000));
        put32(b, 0x00100100);
        put64(b, dataStart + uint64_t(i));
        put32(b, 0); // stored
        put32(b, 1);
        put32(b, 0xBAADF00D);
    }
    b += QByteArray(entries, 'x');
    b += names;
    return b;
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
// failed.
double cpuSeconds(const std::vector<QByteArray> &args, Output output, const QString &outPath)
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
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double best(const std::vector<QByteArray> &args, Output output, const QString &outPath, int runs)
{
    double b = -1;
    for (int i = 0; i < runs; ++i) {
        const double s = cpuSeconds(args, output, outPath);
        if (s < 0)
            return s;
        b = b < 0 ? s : std::min(b, s);
    }
    return b;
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
    int runs = 5;
    QString cli = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/korvo-cli"));
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cli"))
            cli = args[i + 1];
    }
    if (entries < 1 || runs < 1 || !QFileInfo(cli).isExecutable()) {
        std::fprintf(stderr, "usage: bench_cli_list [--entries N] [--runs N] [--cli PATH]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("list.ba2"));
    QFile f(archive);
    if (!f.open(QIODevice::WriteOnly) || f.write(buildArchive(entries)) < 0 || !f.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(archive));
        return 1;
    }
    f.close();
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
    return listed >= 0 ? 0 : 1;
}
