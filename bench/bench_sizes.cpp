// SPDX-License-Identifier: MIT
// `orlund list --installed --long` over 30 installed versions, each with its size on disk, beside
// `du -s` of the same 30 items, both as whole processes: the price of the sizes, the last starts
// and the projects' count over a bare walk. 15 standard versions are a file each; 15 mono ones
// are folders of 200 files in 10 sub-folders, as their assemblies are laid out. Run:
// build/bench/bench_sizes
#include "median.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeFile(const QString& path, qsizetype bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    QTemporaryDir games;
    QStringList items;
    for (int minor = 0; minor < 15; ++minor) {
        const QString editor =
            games.filePath(QStringLiteral("Godot_v4.%1-stable_linux.x86_64").arg(minor));
        if (!writeFile(editor, 1 << 20)) return 1;
        items.append(editor);
        const QString mono =
            games.filePath(QStringLiteral("Godot_v4.%1-stable_mono_linux_x86_64").arg(minor));
        if (!QDir().mkpath(mono) ||
            !writeFile(mono + QStringLiteral("/Godot_v4.%1-stable_mono_linux.x86_64").arg(minor),
                       1 << 20))
            return 1;
        for (int folder = 0; folder < 10; ++folder) {
            const QString below = mono + QStringLiteral("/GodotSharp/Api/Part%1").arg(folder);
            if (!QDir().mkpath(below)) return 1;
            for (int file = 0; file < 20; ++file)
                if (!writeFile(below + QStringLiteral("/Assembly%1.dll").arg(file), 6000)) return 1;
        }
        items.append(mono);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("ORLUND_DIR"), games.path());
    environment.remove(QStringLiteral("DISPLAY"));

    const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
    if (du.isEmpty()) return 1;
    const QString orlund = QStringLiteral(ORLUND_EXECUTABLE);
    constexpr int runs = 31;
    const PairedSeconds times = timePairs(
        runs,
        [&] {
            return secondsToRun(
                orlund,
                {QStringLiteral("list"), QStringLiteral("--installed"), QStringLiteral("--long")},
                environment);
        },
        [&] { return secondsToRun(du, QStringList{QStringLiteral("-s")} + items, environment); });
    std::printf("orlund list --installed --long, 30 versions: median %.1f ms; du -s of the same "
                "%.1f ms; ratio %.3f (pair by pair, median of %d)\n",
                medianOf(times.first) * 1000, medianOf(times.second) * 1000, medianOf(times.ratios),
                runs);
    return 0;
}
