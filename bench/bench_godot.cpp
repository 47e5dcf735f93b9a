// SPDX-License-Identifier: MIT
// `godot --version` through Orlund's godot command, in a sub-folder of a project that pins its
// version among 20 installed ones, beside what it cannot do without: the stand-in editor started
// directly, plus Orlund's bare start (`orlund --version`). The ratio is the price of choosing the
// version; 1.0 means none. Run: build/bench/bench_godot
#include "median.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    QTemporaryDir games;
    QTemporaryDir project;
    QTemporaryDir bin;
    const QString editor = QCoreApplication::applicationDirPath() + QStringLiteral("/stamp_editor");
    for (int minor = 0; minor < 20; ++minor)
        if (!QFile::copy(editor, games.filePath(
                                     QStringLiteral("Godot_v4.%1-stable_linux.x86_64").arg(minor))))
            return 1;
    const QString installed = games.filePath(QStringLiteral("Godot_v4.5-stable_linux.x86_64"));
    // Three levels below the pin, which lies in the project's root, so the working folder itself
    // holds no version file.
    const QString deep = project.filePath(QStringLiteral("scenes/levels/forest"));
    QFile pin(project.filePath(QStringLiteral(".godot-version")));
    QFile settings(project.filePath(QStringLiteral("project.godot")));
    if (!QDir().mkpath(deep) || !pin.open(QIODevice::WriteOnly) || pin.write("4.5\n") != 4 ||
        !settings.open(QIODevice::WriteOnly))
        return 1;
    // QFile buffers writes, so without closing, the child processes could find the pin still
    // empty.
    pin.close();
    settings.close();
    const QString godot = bin.filePath(QStringLiteral("godot"));
    const QString orlund = QStringLiteral(ORLUND_EXECUTABLE);
    // On Unix this is a symbolic link: the same executable, started under another name.
    if (!QFile::link(orlund, godot)) return 1;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("ORLUND_DIR"), games.path());
    environment.insert(QStringLiteral("STAMP_FILE"), QStringLiteral("/dev/null"));
    environment.remove(QStringLiteral("DISPLAY"));
    // A value set in the caller's shell would otherwise be inherited by the timed processes.
    environment.remove(QStringLiteral("ORLUND_GODOT"));

    constexpr int runs = 101;
    // Filled by the second measurement as it runs, since timePairs receives only the sum.
    QList<double> editorAlone;
    QList<double> orlundAlone;
    const PairedSeconds times = timePairs(
        runs, [&] { return secondsToRun(godot, {QStringLiteral("--version")}, environment, deep); },
        [&] {
            const double a =
                secondsToRun(installed, {QStringLiteral("--version")}, environment, deep);
            const double b = secondsToRun(orlund, {QStringLiteral("--version")}, environment, deep);
            editorAlone.append(a);
            orlundAlone.append(b);
            // The two processes run one after the other, so their times add up.
            return a + b;
        });
    // The medians are taken separately, so the parts need not add up to the printed sum: parts of
    // 1, 2, 9 and 5, 1, 1 have medians 2 and 1, but their sums 6, 3, 10 have median 6.
    std::printf("godot --version through Orlund: median %.2f ms; the editor alone %.2f ms plus "
                "orlund --version %.2f ms: %.2f ms; ratio %.3f (pair by pair, median of %d)\n",
                medianOf(times.first) * 1000, medianOf(editorAlone) * 1000,
                medianOf(orlundAlone) * 1000, medianOf(times.second) * 1000, medianOf(times.ratios),
                runs);
    return 0;
}
