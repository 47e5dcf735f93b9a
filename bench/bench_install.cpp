// SPDX-License-Identifier: MIT
// Installing a 100 MB release archive from a local file host, press to success, beside curl alone
// plus unzip alone on the same archive: resuming, verifying and staging must cost little more
// than the two programs themselves. With "cli" the install is the command line's, `orlund
// install`, timed as a whole process; with "templates" it is the export templates of the
// installed version, a 200 MB archive. With "cache" the archive comes from a warm archive cache,
// beside cp of the archive plus unzip alone; with "mirror" from a loopback mirror (GitHub giving
// only the release and its checksum), beside curl plus unzip from that mirror.
// Run: build/bench/bench_install [cli | templates | cache | mirror]
#include "archivecache.h"
#include "downloader.h"
#include "fakegithub.h"
#include "hostthread.h"
#include "median.h"
#include "settings.h"
#include "subprocess.h"
#include "templates.h"
#include "testing.h"
#include "zipwriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace backend;

namespace {

const QString tag = QStringLiteral("4.2.1-stable");
const QString engine = QStringLiteral("Godot_v4.2.1-stable_linux.x86_64");
const QString assetName = engine + QStringLiteral(".zip");

// About 240 MB that deflate to some 100 MB, as an engine build does: random stretches between
// runs of repeated bytes.
QByteArray engineLikeContent(qsizetype size = 240 << 20) {
    QByteArray content(size, '\0');
    QRandomGenerator random(7);
    for (qsizetype at = 0; at < content.size(); at += 4096)
        random.fillRange(reinterpret_cast<quint32*>(content.data() + at), 1700 / 4);
    return content;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const bool commandLine = application.arguments().contains(QStringLiteral("cli"));
    const bool templates = application.arguments().contains(QStringLiteral("templates"));
    const bool cached = application.arguments().contains(QStringLiteral("cache"));
    const bool mirrored = application.arguments().contains(QStringLiteral("mirror"));
    const QString templatesName = QStringLiteral("Godot_v4.2.1-stable_export_templates.tpz");
    const QByteArray archive =
        templates ? fixture::zipArchive({{QStringLiteral("templates/"), {}},
                                         {QStringLiteral("templates/version.txt"), "4.2.1.stable"},
                                         {QStringLiteral("templates/linux_release.x86_64"),
                                          engineLikeContent(480 << 20), true, true}})
                  : fixture::zipArchive({{engine, engineLikeContent(), true, true}});
    const QString served = templates ? templatesName : assetName;
    std::printf("archive: %.1f MB\n", archive.size() / 1e6);

    // The installer's own work must not hold the transfer up.
    const FakeGitHubThread hosted([&](FakeGitHub& host) {
        host.route(u'/' + served, {200, archive, {}});
        const QString digest =
            QStringLiteral("sha256:") +
            QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex();
        host.serveReleases(
            {release(tag, {QJsonObject{
                              {"name", served},
                              {"size", archive.size()},
                              {"digest", digest},
                              {"browser_download_url", host.url(u'/' + served).toString()},
                          }})});
    });
    const FakeGitHub& github = hosted.host();
    // A mirror is another host: a plain file server holding <tag>/<asset>.
    const FakeGitHubThread mirrorHost([&](FakeGitHub& host) {
        host.route(u'/' + tag + u'/' + served, {200, archive, {}});
    });
    const QString source = mirrored ? mirrorHost.host().url(u'/' + tag + u'/' + served).toString()
                                    : github.url(u'/' + served).toString();
    if (mirrored) qputenv("ORLUND_MIRROR", mirrorHost.host().base().toString().toUtf8());
    testing::setApiBase(github.base());
    testing::setProcessor(QStringLiteral("x86_64"));
    QTemporaryDir folder;
    OS = QStringLiteral("Linux");
    updateSettings(folder.path(), QStringLiteral("token"));
    const QString archivePath = folder.path() + QStringLiteral("/plain.zip");
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // The command line's own data folder would be the user's, under the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QTemporaryDir cacheFolder;
    const QString entry =
        cacheFolder.path() + u'/' +
        cacheEntryName({QStringLiteral("sha256"),
                        QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()});
    if (cached) qputenv("ORLUND_CACHE", cacheFolder.path().toLocal8Bit());
    const auto clear = [&] {
        if (!templates) QFile::remove(folder.path() + u'/' + engine);
        QDir(data.path() + QStringLiteral("/godot")).removeRecursively();
        QDir(folder.path() + QStringLiteral("/templates")).removeRecursively();
        QFile::remove(archivePath);
    };
    if (templates) { // the editor the templates are for
        QFile editor(folder.path() + u'/' + engine);
        if (!editor.open(QIODevice::WriteOnly)) return 1;
    }

    // Taken in turn, so that a machine that slows down meanwhile weighs on both alike.
    const auto install = [&] {
        if (templates) return addTemplates(tag, QStringLiteral("no_mono")) == 0;
        if (!commandLine) return downloadGodot(tag, QStringLiteral("no_mono")) == 0;
        QProcess orlund;
        orlund.setStandardOutputFile(QProcess::nullDevice());
        orlund.setStandardErrorFile(QProcess::nullDevice());
        orlund.start(QStringLiteral(CLI_HELPER),
                     {github.base().toString(), QStringLiteral("install"), tag,
                      QStringLiteral("--dir"), folder.path()});
        return orlund.waitForFinished(-1) && orlund.exitCode() == 0;
    };
    if (cached) { // warm: the first install fills it
        if (!install() || !QFileInfo::exists(entry)) return 1;
        clear();
    }
    constexpr int runs = 11;
    QList<double> ours;
    QList<double> plain;
    for (int run = 0; run < runs; ++run) {
        clear();
        ours += secondsFor([&] {
            if (!install()) std::abort();
        });
        clear();
        plain += secondsFor([&] {
            const Command fetch =
                cached ? Command{QStringLiteral("cp"), {entry, archivePath}}
                       : Command{QStringLiteral("curl"),
                                 {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                                  QStringLiteral("--location"), QStringLiteral("--output"),
                                  archivePath, source}};
            const Command unpack{QStringLiteral("unzip"),
                                 {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-d"),
                                  folder.path(), archivePath}};
            if (runToCompletion(fetch) != 0 || runToCompletion(unpack) != 0) std::abort();
        });
    }
    clear();
    const qsizetype archiveRequests = github.requestsFor(u'/' + served).size();
    std::printf("%s: median %.3f s (min %.3f, max %.3f)\n",
                templates     ? "templates added, press to success"
                : commandLine ? "orlund install, whole process"
                : cached      ? "install from a warm cache, press to success"
                : mirrored    ? "install through the mirror, press to success"
                              : "install, press to success",
                medianOf(ours), *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()));
    std::printf("%s:  median %.3f s (min %.3f, max %.3f)\n",
                cached ? "cp alone + unzip alone" : "curl alone + unzip alone", medianOf(plain),
                *std::min_element(plain.begin(), plain.end()),
                *std::max_element(plain.begin(), plain.end()));
    std::printf("ratio: %.3f\n", medianOf(ours) / medianOf(plain));
    // Neither a warm cache nor a mirror asks GitHub for the archive.
    if ((cached || mirrored) && archiveRequests != (cached ? 1 : 0)) {
        std::printf("GitHub was asked for the archive %lld times\n", qlonglong(archiveRequests));
        return 1;
    }
    return 0;
}
