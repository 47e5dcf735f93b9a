// SPDX-License-Identifier: MIT
// `orlund PATH` for a project whose version is installed, timed from the program's start to its
// editor's start, beside starting that editor directly with the same arguments: what opening a
// project through Orlund adds. The editor is a stand-in that stamps the monotonic clock as it
// starts. Run: build/bench/bench_open
#include "median.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

// The clock stamp_editor reads: the system's monotonic one, the same in every process.
qint64 monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds from starting `program` to the editor's stamp, which Orlund's editor makes after
// Orlund has ended, detached from it.
double secondsToEditor(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment, const QString& stamps) {
    QFile::remove(stamps);
    const qint64 start = monotonicNanoseconds();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) std::abort();
    QFile stamp(stamps);
    for (int wait = 0; wait < 5000 && stamp.size() == 0; ++wait)
        QThread::usleep(200);
    if (!stamp.open(QIODevice::ReadOnly)) std::abort();
    return (stamp.readAll().trimmed().toLongLong() - start) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    QTemporaryDir games;
    QTemporaryDir project;
    const QString editor = games.filePath(QStringLiteral("Godot_v4.5.1-stable_linux.x86_64"));
    // Twenty versions installed, as someone who keeps several has them.
    for (int minor = 0; minor < 20; ++minor) {
        QFile other(games.filePath(QStringLiteral("Godot_v3.%1-stable_linux.x86_64").arg(minor)));
        if (!other.open(QIODevice::WriteOnly)) return 1;
    }
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/stamp_editor"),
                     editor))
        return 1;
    QFile settings(project.filePath(QStringLiteral("project.godot")));
    QFile pin(project.filePath(QStringLiteral(".godot-version")));
    if (!settings.open(QIODevice::WriteOnly) || !pin.open(QIODevice::WriteOnly) ||
        settings.write("config_version=5\n[application]\n"
                       "config/features=PackedStringArray(\"4.5\", \"Forward Plus\")\n") < 0 ||
        pin.write("4.5\n") < 0)
        return 1;
    settings.close();
    pin.close();

    const QString stamps = home.filePath(QStringLiteral("stamps"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("ORLUND_DIR"), games.path());
    environment.insert(QStringLiteral("STAMP_FILE"), stamps);
    environment.remove(QStringLiteral("DISPLAY"));

    const QStringList editorArguments{QStringLiteral("--path"), project.path(),
                                      QStringLiteral("--editor")};
    constexpr int runs = 31;
    const PairedSeconds times = timePairs(
        runs,
        [&] {
            return secondsToEditor(QStringLiteral(ORLUND_EXECUTABLE), {project.path()}, environment,
                                   stamps);
        },
        [&] { return secondsToEditor(editor, editorArguments, environment, stamps); });
    std::printf("orlund PATH to the editor's start: median %.1f ms; the editor started directly "
                "%.1f ms; ratio %.3f (pair by pair, median)\n",
                medianOf(times.first) * 1000, medianOf(times.second) * 1000,
                medianOf(times.ratios));
    return 0;
}
