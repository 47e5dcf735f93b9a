// SPDX-License-Identifier: MIT
// The command line's quick answers, `orlund list --installed` and `orlund path`, timed as whole
// processes beside a bare Qt program that lists the same folder of 20 installed versions: what
// a shell prompt or a CI step waits for. Then a second start while the window runs, which hands
// over to it and ends, timed the same way. Run: build/bench/bench_cli
#include "instance.h"
#include "median.h"
#include "offline.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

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

    // The window, on no display and no network, and the socket it listens on for later starts.
    QProcessEnvironment windowEnvironment = environment;
    windowEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    fixture::keepOffline(windowEnvironment);
    const QString os = backend::platformName();
    const QString socket = backend::instanceSocketName(
        os, backend::dataFolderFor(os, home.path()).value_or(QString()));
    QProcess window;
    window.setProcessEnvironment(windowEnvironment);
    window.start(orlund, {});
    for (int wait = 0; wait < 600 && !QFileInfo::exists(socket); ++wait)
        QThread::msleep(100);
    if (!QFileInfo::exists(socket)) return 1;
    const PairedSeconds times = timePairs(
        runs, [&] { return secondsToRun(orlund, {}, windowEnvironment); },
        [&] {
            return secondsToRun(folder + QStringLiteral("/bare_listing"), {games.path()},
                                environment);
        });
    std::printf("orlund, a second start handing over to the window: median %.1f ms; bare listing "
                "%.1f ms; ratio %.3f (pair by pair, median)\n",
                medianOf(times.first) * 1000, medianOf(times.second) * 1000,
                medianOf(times.ratios));
    window.terminate();
    if (!window.waitForFinished(10000)) window.kill();
    return 0;
}
