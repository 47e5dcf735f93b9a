// SPDX-License-Identifier: MIT
// The command line's quick answers, `orlund list --installed` and `orlund path`, timed as whole
// processes beside a bare Qt program that lists the same folder of 20 installed versions: what
// a shell prompt or a CI step waits for. Run: build/bench/bench_cli
#include "median.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double secondsToRun(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment) {
    return secondsFor([&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) std::abort();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    QTemporaryDir games;
    for (int minor = 0; minor < 20; ++minor) {
        QFile engine(games.path() + QStringLiteral("/Godot_v4.%1-stable_linux.x86_64").arg(minor));
        if (!engine.open(QIODevice::WriteOnly)) return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("ORLUND_DIR"), games.path());
    environment.remove(QStringLiteral("DISPLAY"));

    const QString folder = QCoreApplication::applicationDirPath();
    const QString orlund = QStringLiteral(ORLUND_EXECUTABLE);
    constexpr int runs = 31;
    for (const QStringList& words :
         {QStringList{QStringLiteral("list"), QStringLiteral("--installed")},
          QStringList{QStringLiteral("path"), QStringLiteral("4.5")}}) {
        const PairedSeconds times = timePairs(
            runs, [&] { return secondsToRun(orlund, words, environment); },
            [&] {
                return secondsToRun(folder + QStringLiteral("/bare_listing"), {games.path()},
                                    environment);
            });
        std::printf("orlund %s: median %.1f ms; bare listing %.1f ms; ratio %.3f (pair by pair, "
                    "median)\n",
                    qPrintable(words.join(u' ')), medianOf(times.first) * 1000,
                    medianOf(times.second) * 1000, medianOf(times.ratios));
    }
    return 0;
}
