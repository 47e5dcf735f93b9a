// SPDX-License-Identifier: MIT
// `orlund projects scan` of a tree of 100,000 files holding 300 projects, timed as a whole process
// beside `find` with the same exclusions (hidden folders, .godot, node_modules, 8 levels). Each
// scan starts from an empty list, so that it writes all 300. Run: build/bench/bench_scan [RUNS]
#include "median.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int filesMade = 0;

bool touch(const QString& path, const QByteArray& bytes = {}) {
    QFile file(path);
    ++filesMade;
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool fill(const QString& folder, int files) {
    if (!QDir().mkpath(folder)) return false;
    for (int i = 0; i < files; ++i)
        if (!touch(folder + QStringLiteral("/file%1.png").arg(i))) return false;
    return true;
}

// 30 groups of 10 projects; each project has its import cache, assets in nested folders and
// scripts; one in ten carries a node_modules, and the tree has a .git beside them.
bool makeTree(const QString& root) {
    for (int group = 0; group < 30; ++group) {
        for (int index = 0; index < 10; ++index) {
            const QString project = root + QStringLiteral("/group%1/game%2").arg(group).arg(index);
            if (!fill(project + QStringLiteral("/.godot/imported"), 30)) return false;
            for (int a = 0; a < 10; ++a)
                if (!fill(project + QStringLiteral("/assets/set%1/sprites/big").arg(a), 25))
                    return false;
            if (!fill(project + QStringLiteral("/scripts"), 20)) return false;
            if (index == 0 && !fill(project + QStringLiteral("/tools/node_modules/lib"), 280))
                return false;
            if (!touch(project + QStringLiteral("/project.godot"), "config_version=5\n"))
                return false;
        }
        if (!fill(root + QStringLiteral("/group%1/.git/objects").arg(group), 30)) return false;
    }
    return fill(root + QStringLiteral("/docs/pages"), 100000 - filesMade);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    QTemporaryDir home;
    QTemporaryDir trees;
    const QString root = trees.path() + QStringLiteral("/projects");
    if (!makeTree(root)) return 1;
    std::printf("tree: %d files, 300 projects\n", filesMade);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("DISPLAY"));
    const QString listFile = home.path() + QStringLiteral("/.orlund_data/projects.json");

    // GNU find: no links followed, the same folders left out, project.godot files 9 levels down
    // at most (in a folder 8 below the root).
    const QStringList findWords{root,
                                QStringLiteral("-maxdepth"),
                                QStringLiteral("9"),
                                QStringLiteral("-mindepth"),
                                QStringLiteral("1"),
                                QStringLiteral("("),
                                QStringLiteral("-name"),
                                QStringLiteral(".*"),
                                QStringLiteral("-o"),
                                QStringLiteral("-name"),
                                QStringLiteral("node_modules"),
                                QStringLiteral(")"),
                                QStringLiteral("-prune"),
                                QStringLiteral("-o"),
                                QStringLiteral("-name"),
                                QStringLiteral("project.godot"),
                                QStringLiteral("-type"),
                                QStringLiteral("f"),
                                QStringLiteral("-print")};
    const PairedSeconds times = timePairs(
        runs,
        [&] {
            QFile::remove(listFile); // each scan finds every project anew
            return secondsToRun(QStringLiteral(ORLUND_EXECUTABLE),
                                {QStringLiteral("projects"), QStringLiteral("scan"), root},
                                environment);
        },
        [&] { return secondsToRun(QStringLiteral("find"), findWords, environment); });
    std::printf("orlund projects scan: median %.1f ms; find: median %.1f ms; ratio %.3f (pair by "
                "pair, median)\n",
                medianOf(times.first) * 1000, medianOf(times.second) * 1000,
                medianOf(times.ratios));
    return 0;
}
