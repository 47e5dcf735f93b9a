// SPDX-License-Identifier: MIT
// How soon Cancel stops a download at each step that would otherwise go on for long: a checksum
// list that never comes, a transfer that crawls, an unpack that hangs. Timed from the cancel to
// the download's answer, the figure the tests leave to a benchmark: on an idle machine it should
// stay well under a second. Run: build/bench/bench_cancel
#include "downloader.h"
#include "fakegithub.h"
#include "hostthread.h"
#include "median.h"
#include "settings.h"
#include "testing.h"
#include "toolsonpath.h"
#include "waiting.h"
#include "zipwriter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace backend;

namespace {

struct Case {
    const char* name;
    QString tag; // a release of its own, served as the step needs
    DownloadStep step;
};

QString editorOf(const QString& tag) {
    return QStringLiteral("Godot_v%1_linux.x86_64").arg(tag);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QList<Case> cases{
        {"checksum list", QStringLiteral("4.2.1-stable"), DownloadStep::Checksums},
        {"transfer", QStringLiteral("4.2.2-stable"), DownloadStep::Download},
        {"unpack", QStringLiteral("4.2.3-stable"), DownloadStep::Unpack},
    };
    const auto archiveOf = [](const QString& tag) {
        return fixture::zipArchive({{editorOf(tag), QByteArray(200000, 'x'), true}});
    };
    // Each step left to itself would go on for 20 s or more.
    const FakeGitHubThread hosted([&](FakeGitHub& host) {
        const auto asset = [&](const QString& name, const QString& path) {
            return QJsonObject{{"name", name}, {"browser_download_url", host.url(path).toString()}};
        };
        const QString zip = QStringLiteral(".zip");
        FakeGitHub::Response silent;
        silent.stall = true;
        host.route(QStringLiteral("/sums"), silent);
        host.route(QStringLiteral("/whole.zip"), {200, archiveOf(cases[2].tag), {}});
        host.routeSlowly(QStringLiteral("/crawls.zip"), archiveOf(cases[1].tag), 1000, 100);
        host.serveReleases(
            {release(cases[0].tag,
                     {asset(editorOf(cases[0].tag) + zip, QStringLiteral("/whole.zip")),
                      asset(QStringLiteral("SHA512-SUMS.txt"), QStringLiteral("/sums"))}),
             release(cases[1].tag,
                     {asset(editorOf(cases[1].tag) + zip, QStringLiteral("/crawls.zip"))}),
             release(cases[2].tag,
                     {asset(editorOf(cases[2].tag) + zip, QStringLiteral("/whole.zip"))})});
    });
    testing::setApiBase(hosted.host().base());
    testing::setProcessor(QStringLiteral("x86_64"));
    OS = QStringLiteral("Linux");
    QTemporaryDir folder;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    updateSettings(folder.path(), QStringLiteral("token"));

    constexpr int runs = 11;
    for (const Case& measured : cases) {
        std::optional<fixture::ToolsOnPath> tools;
        if (measured.step == DownloadStep::Unpack) {
            tools.emplace();
            if (!tools->add(QStringLiteral("unzip"), "#!/bin/sh\nexec sleep 30\n")) return 1;
        }
        QList<double> seconds;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer sinceCancel;
            bool asked = false;
            setDownloadListener([&](const DownloadProgress& progress) {
                if (asked || progress.step != measured.step) return;
                asked = true;
                // Well into the step, as a person's click comes.
                QTimer::singleShot(300, [&] {
                    sinceCancel.start();
                    cancelRunningAction();
                });
            });
            if (downloadGodot(measured.tag, QStringLiteral("no_mono")) != 1 ||
                !sinceCancel.isValid())
                return 2;
            seconds.append(sinceCancel.nsecsElapsed() / 1e9);
        }
        setDownloadListener({});
        std::printf("cancel during the %s: median %.1f ms (min %.1f, max %.1f)\n", measured.name,
                    medianOf(seconds) * 1e3,
                    *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                    *std::max_element(seconds.begin(), seconds.end()) * 1e3);
    }
    return 0;
}
