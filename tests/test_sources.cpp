// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "commandline.h"
#include "fakegithub.h"
#include "fakeproxy.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "lockfiles.h"
#include "probelistener.h"
#include "releaseassets.h"
#include "testing.h"
#include "unprivileged.h"
#include "zipwriter.h"

#include "backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

const QString tag451 = QStringLiteral("4.5.1-stable");
const QString tag44 = QStringLiteral("4.4-stable");

// Built from the host's own editor name, so the file that is served, requested and expected on
// disk changes with the system the tests run on. Write expectations with this function, not with a
// literal name.
QString archiveName(const QString& tag) {
    return fixture::hostEditor(tag) + QStringLiteral(".zip");
}

// Some 40 KB each, stored as they are, so that a size bound can tell one from two.
QByteArray archiveOf(const QString& tag) {
    // The first line is what a test reads back after unpacking. For 4.5.1 it is "editor
    // 4.5.1-stable" and a line end, 19 + 1 = 20 bytes, so 39,980 fill bytes follow; for 4.4 it is
    // 18 bytes and 39,982 follow. Both editors come out at exactly 40,000 bytes.
    QByteArray editor = "editor " + tag.toUtf8() + '\n';
    editor += QByteArray(40000 - editor.size(), 'x');
    // The tests call this again and again, to serve the archive, to hash it and to compare files
    // with it. They hold only as long as the same tag gives the same bytes each time, so nothing
    // that varies, such as the current time, may enter the archive.
    return fixture::zipArchive({{fixture::hostEditor(tag), editor, true}});
}

const QString templatesName = QStringLiteral("Godot_v4.5.1-stable_export_templates.tpz");

// The entry with a trailing slash and no content is the folder itself. templatesComeFromTheCache()
// reads version.txt back from the unpacked templates, so its text must stay the same in both
// places.
QByteArray templatesArchive() {
    return fixture::zipArchive({{QStringLiteral("templates/"), {}},
                                {QStringLiteral("templates/version.txt"), "4.5.1.stable\n"},
                                {QStringLiteral("templates/linux_release.x86_64"), "runner"}});
}

// Lower-case hex, 128 characters long. The same text goes into the served sums file and, through
// entryOf(), into the expected name of a cache entry.
QByteArray sha512(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex();
}

// A file that cannot be opened gives the same empty result as an empty file. That is enough for
// the comparisons here, since each expects some content, and a missing file then fails them.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder is made first, because opening a file for writing does not create one. An
// existing file is cut to nothing before the write, and the result is true only if every byte was
// taken, so callers can put the whole call in QVERIFY.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

// By the system's ids of the file systems: their devices' names are "tmpfs" for every tmpfs.
bool sameFileSystem(const QString& one, const QString& other) {
#ifdef Q_OS_UNIX
    // Both calls have to succeed before the device numbers are compared. A path that cannot be
    // examined gives false, the same answer as a path on another file system.
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(one).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(other).constData(), &second) == 0 &&
           first.st_dev == second.st_dev;
#else
    return QStorageInfo(one).rootPath() == QStorageInfo(other).rootPath();
#endif
}

// The word for --platform that makes a mirror run pick the archives serveReleases() offers, as
// those carry the host's names. Any system other than Windows counts as linux here.
QString platformWord() {
    return fixture::onWindows() ? QStringLiteral("windows") : QStringLiteral("linux");
}

} // namespace

class SourcesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    // Holds the home, the default cache, the install folders and the mirrors of one test. init()
    // replaces it for each row, and the old folder is deleted with its object, so no path from
    // at() may be kept across tests.
    std::unique_ptr<QTemporaryDir> scratch;
    // The value of HOME before init() redirects it. cleanup() puts it back, which is why init()
    // has to read it before its own qputenv.
    QByteArray savedHome;

    QString at(const QString& path) const { return scratch->filePath(path); }
    // Beside the install folders by default. cacheServesTheNextInstall() points it at another disk
    // for one row, so read it through cache() and do not build the path again from scratch.
    QString cacheFolder;
    QString cache() const { return cacheFolder; }

    // 4.5.1 publishes SHA512-SUMS.txt and its export templates, 4.4 a digest with each asset,
    // as newer releases do.
    void serveReleases() {
        // The sums file is served under a path that differs from its asset name. Tests count
        // checksum lookups by this path, so changing it here means changing it in
        // mirrorIsFilledThenServed() too.
        const QString sumsPath = QStringLiteral("/sums-4.5.1");
        // One line for each file: the hash, two blanks, the name. The templates need their own
        // line, since they are checked against the same file as the editor.
        const QByteArray sums = sha512(archiveOf(tag451)) + "  " + archiveName(tag451).toUtf8() +
                                "\n" + sha512(templatesArchive()) + "  " + templatesName.toUtf8() +
                                "\n";
        github->route(sumsPath, {200, sums, {}});
        github->route(u'/' + templatesName, {200, templatesArchive(), {}});
        // Each with its size, as GitHub gives it.
        const auto asset = [&](const QString& name, const QString& path, qsizetype size) {
            // The download address is absolute and contains the port of the current server, so
            // these objects are valid only for the FakeGitHub that init() has just made.
            return QJsonObject{{"name", name},
                               {"browser_download_url", github->url(path).toString()},
                               {"size", size}};
        };
        QJsonArray releases;
        // Each archive is routed at the root of the server as "/" plus its name. That differs from
        // a mirror, where the tag comes in between, and it lets tests tell the two kinds of path
        // apart.
        for (const QString& tag : {tag451, tag44}) {
            const QString path = u'/' + archiveName(tag);
            github->route(path, {200, archiveOf(tag), {}});
            QJsonObject archive = asset(archiveName(tag), path, archiveOf(tag).size());
            QJsonArray assets;
            // Only one source of checksum is given for each release. 4.4 has the digest field and
            // no sums file, 4.5.1 the sums file and no digest field, so both ways of finding a
            // checksum are used by tests that install both.
            if (tag == tag44) {
                const QByteArray digest =
                    QCryptographicHash::hash(archiveOf(tag), QCryptographicHash::Sha256).toHex();
                archive.insert("digest", QString::fromLatin1("sha256:" + digest));
            } else {
                assets = {asset(templatesName, u'/' + templatesName, templatesArchive().size()),
                          asset(QStringLiteral("SHA512-SUMS.txt"), sumsPath, sums.size())};
            }
            // Done after the branch, because the 4.5.1 branch assigns the whole array and would
            // drop an archive added earlier. In both releases the editor's archive is the first
            // asset.
            assets.prepend(archive);
            releases.append(release(tag, assets));
        }
        github->serveReleases(releases);
    }

    // The command runs in this process and returns its exit status with its captured output and
    // error text. Its requests are answered by servers living in this same process, and the timers
    // some tests start go off while it runs, so such tests depend on events being handled during
    // the call.
    Outcome run(const QStringList& words) {
        return outcomeOf([&] { return cli::runCommandLine(words); });
    }

    // The install folder is given relative to the scratch folder. Further options come after
    // --dir, as in install(tag451, "games1", {"--cache", cache()}).
    Outcome install(const QString& tag, const QString& games, const QStringList& more = {}) {
        return run(QStringList{"install", tag, "--dir", at(games)} + more);
    }

    int archiveRequests() const {
        int count = 0;
        for (const FakeGitHub::Request& request : github->requests)
            count += request.url.path().endsWith(u".zip") ? 1 : 0;
        return count;
    }

    // A helper process's environment: at home in the test's own folder.
    QProcessEnvironment helperEnvironment() const {
        // Starts from this process's environment, so variables a test has already set with qputenv
        // are passed on too. Both home variables are set on every system.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), at(QStringLiteral("home")));
        environment.insert(QStringLiteral("USERPROFILE"),
                           QDir::toNativeSeparators(at(QStringLiteral("home"))));
        return environment;
    }

    // 4.5.1's archive stops after its first 20,000 bytes until releaseHeld().
    void holdArchiveMidway(const QByteArray& archive) {
        // Replies with the same content as the normal route but holds back the rest after 20,000
        // of the archive's bytes. Until releaseHeld() is called, a run that asked for it is caught
        // in the middle of its transfer, which gives a second run time to meet it there.
        github->route(u'/' + archiveName(tag451), {200, archive, {}, false, -1, -1, 20000});
    }

    // A mirror lock in `folder` as a run left it: naming `holder`, last renewed `ageSeconds` ago.
    bool leaveMirrorLock(const QString& folder, const QByteArray& holder, int ageSeconds) {
        // The lock sits next to the file it guards, with a leading dot and ".lock" added to the
        // name. Listings that are meant to show it, or to prove it gone, need QDir::Hidden.
        QFile lock(folder + "/." + archiveName(tag451) + ".lock");
        // The order matters. writeFile() makes the folder and the content, then the file is opened
        // again without being cut, and the time is set last, because a later write would make the
        // lock look freshly renewed.
        return writeFile(lock.fileName(), holder) && lock.open(QIODevice::ReadWrite) &&
               lock.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                QFileDevice::FileModificationTime);
    }

    // Hidden files are included so that a forgotten temporary file makes a comparison fail. The
    // list is sorted by name, which puts an entry before the same name with ".name" added, and it
    // is empty when the folder does not exist.
    QStringList cacheFiles() const { return QDir(cache()).entryList(QDir::Files | QDir::Hidden); }

    // The name an archive gets in the cache: the kind of checksum, a dash and the hex digest. For
    // 4.4, which publishes a sha256 digest, this gives only a well-formed name;
    // boundClearsOldLeftovers() uses it that way and does not expect an install to create it.
    static QString entryOf(const QString& tag) {
        return QStringLiteral("sha512-") + QString::fromLatin1(sha512(archiveOf(tag)));
    }

  private Q_SLOTS:
    void init() {
        // The server comes first, because its address goes into the API base on the next line and
        // into every asset that serveReleases() builds at the end of this function.
        github = std::make_unique<FakeGitHub>();
        backend::testing::setApiBase(github->base());
        // Pins the processor, so that the build chosen does not depend on the machine the tests
        // run on.
        backend::testing::setProcessor(QStringLiteral("x86_64"));
        // Keeps rows that make the backend try again, such as a mirror answering 503 each time,
        // from spending their time in pauses.
        backend::testing::setRetryPause(20ms);
        scratch = std::make_unique<QTemporaryDir>();
        cacheFolder = at(QStringLiteral("cache"));
        // The home folder has to exist before HOME names it. Templates and settings of the runs
        // then stay in the scratch folder and out of the real user's home.
        QVERIFY(QDir().mkpath(at(QStringLiteral("home"))));
        savedHome = qgetenv("HOME");
        qputenv("HOME", at(QStringLiteral("home")).toLocal8Bit());
        if (fixture::onWindows()) {
            qputenv("USERPROFILE",
                    QDir::toNativeSeparators(at(QStringLiteral("home"))).toLocal8Bit());
            qputenv(
                "APPDATA",
                QDir::toNativeSeparators(at(QStringLiteral("home/AppData/Roaming"))).toLocal8Bit());
        }
        // Set on all systems, because a value inherited from the developer's session would
        // otherwise lead data out of the scratch folder even though HOME has been changed.
        qputenv("XDG_DATA_HOME", at(QStringLiteral("home/.local/share")).toLocal8Bit());
        serveReleases();
    }

    // Qt Test calls this after each row, also after one that failed or was skipped, so tests may
    // set these variables and return early. A new test that sets another variable has to add it to
    // the list below. Only HOME gets its former value back; the others are removed.
    void cleanup() {
        qputenv("HOME", savedHome);
        for (const char* name : {"ORLUND_CACHE", "ORLUND_CACHE_MAX", "ORLUND_MIRROR", "http_proxy",
                                 "XDG_DATA_HOME", "APPDATA", "USERPROFILE"})
            qunsetenv(name);
        // Runs share this process, so sources named by one test's options or variables would still
        // be in force for the next one.
        backend::setDownloadSources({}, {});
        backend::testing::reset();
    }

    // Units are powers of 1024 whether or not a B or iB follows, so "800KB" is 819,200 bytes and
    // "1.5g" is 1536 MB. An exponent is refused although a plain number parser would read "1e9".
    // The last row is about 1.1e20 bytes, more than the 9.2e18 a qint64 can hold, and must be
    // refused, not wrapped around.
    void sizesAreRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // -1: no size
        QTest::newRow("megabytes") << "500M" << qint64(500) * 1024 * 1024;
        QTest::newRow("gigabytes") << "5G" << qint64(5) * 1024 * 1024 * 1024;
        QTest::newRow("a fraction, lower case") << "1.5g" << qint64(1536) * 1024 * 1024;
        QTest::newRow("with a B") << "800KB" << qint64(800) * 1024;
        QTest::newRow("with iB") << "2TiB" << qint64(2) * 1024 * 1024 * 1024 * 1024;
        QTest::newRow("bytes") << "1024" << qint64(1024);
        QTest::newRow("bytes with a B") << "100B" << qint64(100);
        QTest::newRow("blanks around") << " 7 M " << qint64(7) * 1024 * 1024;
        QTest::newRow("nothing") << "" << qint64(-1);
        QTest::newRow("a unit alone") << "M" << qint64(-1);
        QTest::newRow("an unknown unit") << "5X" << qint64(-1);
        QTest::newRow("negative") << "-1G" << qint64(-1);
        QTest::newRow("an exponent") << "1e9" << qint64(-1);
        QTest::newRow("beyond any disk") << "99999999T" << qint64(-1);
    }
    void sizesAreRead() {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        // A refused text has no value and is turned into -1 here. No row may expect -1 as a real
        // size.
        QCOMPARE(backend::parseSize(text).value_or(-1), bytes);
    }

    // Entries as "NAME:SIZE:MINUTES AGO".
    void leastRecentlyUsedGoFirst_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QStringList>("evicted");
        // Together 300 bytes, and by last use the order is b, a, c. A limit of 300 is still within
        // bounds; 299 drops b and stops at 200; 150 drops b, finds 200 still too much, and drops a
        // as well.
        const QStringList three{"a:100:5", "b:100:50", "c:100:1"};
        QTest::newRow("within the bound") << three << qint64(300) << QStringList();
        QTest::newRow("one over") << three << qint64(299) << QStringList{"b"};
        QTest::newRow("room for one") << three << qint64(150) << QStringList{"b", "a"};
        QTest::newRow("room for none") << three << qint64(0) << QStringList{"b", "a", "c"};
        // 1,020 bytes against a limit of 100. Dropping the oldest leaves 20, so deleting stops
        // there and the small entry, although older than the new one, stays.
        QTest::newRow("a big old one makes room alone")
            << QStringList{"big:1000:60", "small:10:30", "new:10:0"} << qint64(100)
            << QStringList{"big"};
        QTest::newRow("empty") << QStringList() << qint64(0) << QStringList();
    }
    void leastRecentlyUsedGoFirst() {
        QFETCH(QStringList, entries);
        QFETCH(qint64, limit);
        QFETCH(QStringList, evicted);
        // Read once for all entries, so that the distances between them are exactly the minutes
        // the row gives.
        const QDateTime now = QDateTime::currentDateTime();
        QList<backend::CacheEntry> cached;
        for (const QString& entry : entries) {
            const QStringList parts = entry.split(u':');
            cached.append(
                {parts[0], {}, parts[1].toLongLong(), now.addSecs(-60 * parts[2].toInt())});
        }
        // The order is compared too: the names must come oldest first, not merely be the right
        // set.
        QCOMPARE(backend::entriesToEvict(cached, limit), evicted);
    }

    void mirrorHoldsTheBuildsAsked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<bool>("templates");
        QTest::addColumn<bool>("wanted");
        const QString linux = QStringLiteral("Godot_v4.5.1-stable_linux.x86_64.zip");
        const QString windows = QStringLiteral("Godot_v4.5.1-stable_win64.exe.zip");
        const QString windowsArm = QStringLiteral("Godot_v4.5.1-stable_windows_arm64.exe.zip");
        const QString monoLinux = QStringLiteral("Godot_v4.5.1-stable_mono_linux_x86_64.zip");
        const QString templates = QStringLiteral("Godot_v4.5.1-stable_export_templates.tpz");
        const QString monoTemplates =
            QStringLiteral("Godot_v4.5.1-stable_mono_export_templates.tpz");
        // The columns after the name are the platform asked for, whether the mono flavour is
        // wanted, whether templates are wanted, and the answer. Processors play no part: arm64,
        // arm32 and 32-bit builds are wanted wherever their system is. Flavours do not mix, so a
        // mono run leaves the standard build out just as a standard run leaves out the mono one.
        QTest::newRow("linux build") << linux << "linux" << false << false << true;
        QTest::newRow("linux build, for windows") << linux << "windows" << false << false << false;
        QTest::newRow("linux build, for all") << linux << "all" << false << false << true;
        QTest::newRow("linux arm64") << "Godot_v4.5.1-stable_linux.arm64.zip"
                                     << "linux" << false << false << true;
        QTest::newRow("linux arm32, for all") << "Godot_v4.5.1-stable_linux.arm32.zip"
                                              << "all" << false << false << true;
        QTest::newRow("windows 32-bit, for all") << "Godot_v4.5.1-stable_win32.exe.zip"
                                                 << "all" << false << false << true;
        QTest::newRow("linux arm64, for windows") << "Godot_v4.5.1-stable_linux.arm64.zip"
                                                  << "windows" << false << false << false;
        QTest::newRow("windows x64") << windows << "windows" << false << false << true;
        QTest::newRow("windows arm64") << windowsArm << "windows" << false << false << true;
        QTest::newRow("windows, for linux") << windows << "linux" << false << false << false;
        QTest::newRow("mono build, standard") << monoLinux << "linux" << false << false << false;
        QTest::newRow("mono build, mono") << monoLinux << "linux" << true << false << true;
        QTest::newRow("standard build, mono") << linux << "linux" << true << false << false;
        // Templates are taken only when asked for, and then for any platform, since their name has
        // no system in it. They still follow the flavour, as the two mono rows show.
        QTest::newRow("templates, unasked") << templates << "linux" << false << false << false;
        QTest::newRow("templates") << templates << "windows" << false << true << true;
        QTest::newRow("mono templates, standard")
            << monoTemplates << "all" << false << true << false;
        QTest::newRow("mono templates, mono") << monoTemplates << "all" << true << true << true;
        QTest::newRow("checksums") << "SHA512-SUMS.txt"
                                   << "all" << false << true << false;
    }
    void mirrorHoldsTheBuildsAsked() {
        QFETCH(QString, name);
        QFETCH(QString, platform);
        QFETCH(bool, mono);
        QFETCH(bool, templates);
        QFETCH(bool, wanted);
        // The result of mirrorPlatforms() is dereferenced without a check, so a row may only use a
        // platform word the backend knows: here linux, windows or all.
        QCOMPARE(backend::mirrorWants(name, tag451, *backend::mirrorPlatforms(platform),
                                      backend::flavourText(mono), templates),
                 wanted);
    }

    // A mirror run fills the folder with every build a release has for the systems named,
    // whatever their processor, in the flavour asked, and nothing else.
    void mirrorHoldsEveryBuild_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QStringList>("held");
        // The expected lists are compared with a sorted listing, so they must be in sorted order
        // themselves. Joining linux and windows keeps that order, and "win32", "win64",
        // "windows_arm64" are in order because digits sort before letters.
        const QString prefix = QStringLiteral("Godot_v4.3-stable_");
        const QStringList linux{prefix + "linux.arm32.zip", prefix + "linux.arm64.zip",
                                prefix + "linux.x86_32.zip", prefix + "linux.x86_64.zip"};
        const QStringList windows{prefix + "win32.exe.zip", prefix + "win64.exe.zip",
                                  prefix + "windows_arm64.exe.zip"};
        QTest::newRow("all") << "all" << false << linux + windows;
        QTest::newRow("linux") << "linux" << false << linux;
        QTest::newRow("windows, mono")
            << "windows" << true
            << QStringList{prefix + "mono_win32.zip", prefix + "mono_win64.zip",
                           prefix + "mono_windows_arm64.zip"};
    }
    void mirrorHoldsEveryBuild() {
        QFETCH(QString, platform);
        QFETCH(bool, mono);
        QFETCH(QStringList, held);
        const QString tag = QStringLiteral("4.3-stable");
        QJsonArray assets;
        // Each asset's content contains its own name. A file stored under the wrong name would
        // therefore fail the content check at the end, even though its digest fits what was
        // served.
        for (const QString& name : fixture::assets4) {
            const QByteArray content = "the asset " + name.toUtf8();
            github->route(QStringLiteral("/every/") + name, {200, content, {}});
            assets.append(QJsonObject{
                {"name", name},
                {"browser_download_url", github->url(QStringLiteral("/every/") + name).toString()},
                {"size", content.size()},
                {"digest",
                 QString::fromLatin1(
                     "sha256:" +
                     QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}});
        }
        // Offers this single release in place of the two that init() set up.
        github->serveReleases({release(tag, assets)});
        const QString folder = at(QStringLiteral("mirror"));
        QStringList words{"mirror", folder, tag, "--platform", platform};
        if (mono) words << "--mono";
        const Outcome outcome = run(words);
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // A lock or partial file left behind starts with a dot. Listing hidden files makes such a
        // leftover break the comparison with the expected builds.
        QStringList found = QDir(folder + u'/' + tag).entryList(QDir::Files | QDir::Hidden);
        found.sort();
        QCOMPARE(found, held);
        for (const QString& name : held)
            QCOMPARE(fileContent(folder + u'/' + tag + u'/' + name), "the asset " + name.toUtf8());
    }

    // An archive fetched once serves every install folder after it, by the cache named on the
    // command line or in ORLUND_CACHE, on the install folder's disk (moved there) or another
    // (copied); without one nothing is kept.
    void cacheServesTheNextInstall_data() {
        QTest::addColumn<QString>("disk"); // where the cache is made; empty: beside the installs
        QTest::newRow("on the same disk") << QString();
        QTest::newRow("on another disk") << QStringLiteral("/dev/shm");
    }
    void cacheServesTheNextInstall() {
        QFETCH(QString, disk);
        // Lives until the test returns and then deletes the folder on the other disk, which lies
        // outside the scratch folder and would not be removed with it.
        std::optional<QTemporaryDir> elsewhere;
        if (!disk.isEmpty()) {
            elsewhere.emplace(disk + QStringLiteral("/orlund-cache-XXXXXX"));
            // The row is skipped when the folder cannot be made there or turns out to be on the
            // same file system, since it would then only repeat the first row.
            if (!elsewhere->isValid() || sameFileSystem(elsewhere->path(), scratch->path()))
                QSKIP("no other disk to keep a cache on");
            cacheFolder = elsewhere->filePath(QStringLiteral("cache"));
        }
        Outcome outcome = install(tag451, "games1", {"--cache", cache()});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(archiveRequests(), 1);
        // A kept archive is two files: the data, named by its checksum, and a ".name" file beside
        // it. The exact list also shows that no temporary file was left.
        QCOMPARE(cacheFiles(), (QStringList{entryOf(tag451), entryOf(tag451) + ".name"}));
        QCOMPARE(fileContent(cache() + u'/' + entryOf(tag451)), archiveOf(tag451));
        QCOMPARE(fixture::listingOrder(at("games1")), QStringList{fixture::hostEditor(tag451)});

        outcome = run({"cache", "--cache", cache()});
        QCOMPARE(outcome.status, 0);
        // One line with three fields separated by tabs: the size in readable form, the archive's
        // name and the time of last use. The name is the original one, not the checksum the file
        // is stored under.
        const QStringList fields = QString::fromUtf8(outcome.out).trimmed().split(u'\t');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[1], archiveName(tag451));
        QCOMPARE(fields[0], backend::sizeText(archiveOf(tag451).size()));
        QVERIFY(QDateTime::fromString(fields[2], QStringLiteral("yyyy-MM-dd HH:mm")).isValid());

        // The same folder, now named by the variable and not by the option. The request count
        // staying at 1 shows that this way of naming it leads to the same entry.
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        outcome = install(tag451, "games2");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(archiveRequests(), 1);
        QCOMPARE(fixture::listingOrder(at("games2")), QStringList{fixture::hostEditor(tag451)});
        // The first 19 characters are the text before the line end that archiveOf() writes, which
        // proves the unpacked editor is the right version without comparing all the fill.
        QCOMPARE(fileContent(at("games2/") + fixture::hostEditor(tag451)).left(19),
                 "editor 4.5.1-stable");

        outcome = run({"cache", "clear"});
        QCOMPARE(outcome.status, 0);
        // The archive and its ".name" file count as one archive, yet both must be gone.
        QVERIFY2(outcome.err.contains("Deleted 1 archive"), outcome.err.constData());
        QCOMPARE(cacheFiles(), QStringList());

        // With neither the option nor the variable, the third install has to download again, which
        // takes the count to 2. The cache folder is still there from before and must stay empty.
        // Asking to list a cache is then an error with status 2.
        qunsetenv("ORLUND_CACHE");
        outcome = install(tag451, "games3");
        QCOMPARE(outcome.status, 0);
        QCOMPARE(archiveRequests(), 2);
        QCOMPARE(cacheFiles(), QStringList());
        outcome = run({"cache"});
        QCOMPARE(outcome.status, 2);
        QVERIFY(outcome.err.contains("No archive cache: set ORLUND_CACHE or pass --cache DIR."));
    }

    // An archive the cache lacks comes from the mirror, and is kept: the next install takes it
    // from the cache, asking neither the mirror nor GitHub.
    void mirroredArchiveIsKept() {
        // A mirror is laid out as the tag's folder with the archive inside, the same layout the
        // mirror command writes.
        const QString served = at(QStringLiteral("served"));
        QVERIFY(writeFile(served + u'/' + tag451 + u'/' + archiveName(tag451), archiveOf(tag451)));
        // The same server class serves here as a plain file host. It keeps its own request list,
        // so requests to the mirror and to GitHub can be counted separately.
        FakeGitHub mirror;
        mirror.serveFolder(served);
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        qputenv("ORLUND_MIRROR", mirror.base().toString().toUtf8());
        Outcome outcome = install(tag451, "games1");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(mirror.requests.size(), 1);
        // Only archives are counted here. The checksum does not come from the mirror, whose single
        // request was for the archive.
        QCOMPARE(archiveRequests(), 0);
        QCOMPARE(cacheFiles(), (QStringList{entryOf(tag451), entryOf(tag451) + ".name"}));
        QCOMPARE(fileContent(cache() + u'/' + entryOf(tag451)), archiveOf(tag451));

        outcome = install(tag451, "games2");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(mirror.requests.size(), 1);
        QCOMPARE(archiveRequests(), 0);
        QCOMPARE(fixture::listingOrder(at("games2")), QStringList{fixture::hostEditor(tag451)});
    }

    // Export templates are kept as the editor's archive is: added again, they make no request.
    void templatesComeFromTheCache() {
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        Outcome outcome = install(tag451, "games", {"--templates"});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        const QString folder = backend::templatesFolder(tag451, QStringLiteral("no_mono"));
        // The unpacked templates are removed, so the next command has to unpack them again and
        // cannot succeed by finding them in place.
        QVERIFY(QDir(folder).removeRecursively());
        outcome = run({"templates", tag451, "--dir", at("games")});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // One request over both commands: the install made it, and the second command found the
        // archive in the cache.
        QCOMPARE(github->requestsFor(u'/' + templatesName).size(), 1);
        QCOMPARE(fileContent(folder + QStringLiteral("/version.txt")), "4.5.1.stable\n");
        // The editor's archive and the templates. cacheEntries() counts archives, so the ".name"
        // files beside them do not add to the number.
        QCOMPARE(backend::cacheEntries(cache()).size(), 2);
    }

    // A cache that cannot be made is said, and the install goes on without it.
    void unusableCacheStopsNothing() {
        // A plain file where the folder should be makes creating the folder fail on any system and
        // for any user, root included, which permissions would not.
        QVERIFY(writeFile(cache(), "a file, not a folder"));
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        const Outcome outcome = install(tag451, "games");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QVERIFY2(outcome.err.contains(("Cannot make the archive cache " + cache()).toUtf8()),
                 outcome.err.constData());
        QCOMPARE(fixture::listingOrder(at("games")), QStringList{fixture::hostEditor(tag451)});
        QCOMPARE(fileContent(cache()), "a file, not a folder");
    }

    void damagedEntryIsFetchedAgain_data() {
        QTest::addColumn<qsizetype>("keep"); // bytes of the entry kept; the rest is replaced
        QTest::addColumn<QByteArray>("instead");
        // The new content is the first `keep` bytes, then `instead`, then the archive from behind
        // them. Here bytes 0 to 99 stay, byte 100 becomes "#" and the rest is unchanged, so the
        // size is still right and only the checksum can tell.
        QTest::newRow("a byte changed") << qsizetype(100) << QByteArray("#");
        QTest::newRow("cut short") << qsizetype(1000) << QByteArray();
        QTest::newRow("another file") << qsizetype(0) << QByteArray("not an archive");
        // Not even taken: on another disk its copy would fill the install folder's.
        QTest::newRow("grown past its size")
            << archiveOf(tag451).size() << QByteArray(32 << 20, 'x');
    }
    void damagedEntryIsFetchedAgain() {
        QFETCH(qsizetype, keep);
        QFETCH(QByteArray, instead);
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        QCOMPARE(install(tag451, "games1").status, 0);
        const QString entry = cache() + u'/' + entryOf(tag451);
        const QByteArray archive = archiveOf(tag451);
        // With an empty `instead` nothing is added after the kept part, which is how the "cut
        // short" row ends after 1,000 bytes. In the other rows the tail is taken from where the
        // replacement ends, so a replacement within the archive leaves its length unchanged.
        QVERIFY(writeFile(
            entry, archive.left(keep) + instead +
                       (instead.isEmpty() ? QByteArray() : archive.mid(keep + instead.size()))));

        qint64 largest = 0;
        QTimer watch;
        // Looks at the download file every 5 ms while the install runs and remembers its greatest
        // size. A file that does not exist counts as 0.
        connect(&watch, &QTimer::timeout, this, [&] {
            largest = qMax(largest, QFileInfo(at("games2/") + backend::downloadFileName).size());
        });
        watch.start(5);
        const Outcome outcome = install(tag451, "games2");
        watch.stop();
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // Exactly the archive's size: the oversized entry never appeared in the install folder,
        // not even for a moment, and the watch did see the complete download.
        QCOMPARE(largest, archive.size());
        QVERIFY2(outcome.err.contains("does not match its checksum; it was deleted and is fetched "
                                      "again."),
                 outcome.err.constData());
        // One for the first install and one for the replacement. The entry is then whole again, so
        // a third install would find a good one.
        QCOMPARE(archiveRequests(), 2);
        QCOMPARE(fileContent(entry), archive);
        QCOMPARE(fixture::listingOrder(at("games2")), QStringList{fixture::hostEditor(tag451)});
    }

    // Another job reading an entry (its own install from it) holds up no install of the same
    // archive, although on Windows neither name of the data can then be deleted: the version is
    // in place, and its download file goes at a later start. Meanwhile no install into that
    // folder writes into it, which would change the entry under the reader.
    void entryInUseStopsNoInstall() {
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        QCOMPARE(install(tag451, "games1").status, 0);
        const QString entry = cache() + u'/' + entryOf(tag451);
        // The open handle plays the part of the other job. On Windows it prevents the deletion of
        // the data under any of its names; elsewhere an open file can be deleted.
        QFile reader(entry);
        QVERIFY(reader.open(QIODevice::ReadOnly));

        Outcome outcome = install(tag451, "games2");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(archiveRequests(), 1);
        QVERIFY(fixture::listingOrder(at("games2")).contains(fixture::hostEditor(tag451)));
        // Windows keeps that download file while the entry is read, and the next install there
        // stops short of it.
        outcome = install(tag44, "games2");
        QCOMPARE(outcome.status, fixture::onWindows() ? 1 : 0);
        if (fixture::onWindows())
            QVERIFY2(outcome.err.contains("that an earlier install left cannot be deleted ("),
                     outcome.err.constData());
        // Checked after the second install into the same folder. Had 4.4 been written into a
        // download file that still shared its data with the entry, the 4.5.1 entry would now hold
        // other bytes.
        QCOMPARE(fileContent(entry), archiveOf(tag451));

        // The handle has to be closed before the next start, or Windows would still refuse to
        // delete the download file. A harmless command, list, is enough to have it cleared away.
        reader.close();
        QCOMPARE(run({"list", "--dir", at("games2")}).status, 0);
        QVERIFY(!QFileInfo::exists(at("games2/Godot.zip")));
        QCOMPARE(fileContent(entry), archiveOf(tag451));
    }

    // An entry that is a link, which another user of a shared folder may point elsewhere after
    // the check, is never taken: the archive is fetched and kept as a file of the cache's own.
    void linkedEntryIsNotTaken() {
        if (fixture::onWindows()) QSKIP("a link on Windows is a shortcut file, no entry's name");
        const QString elsewhere = at(QStringLiteral("elsewhere.zip"));
        // The link leads to the right archive with the right checksum. Only the fact that it is a
        // link can make the install refuse it, so a test on the content alone would not notice a
        // change here.
        QVERIFY(writeFile(elsewhere, archiveOf(tag451)));
        QVERIFY(QDir().mkpath(cache()));
        const QString entry = cache() + u'/' + entryOf(tag451);
        QVERIFY(QFile::link(elsewhere, entry));
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        const Outcome outcome = install(tag451, "games");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(archiveRequests(), 1);
        // The entry has been replaced by a regular file. The file the link pointed to is checked
        // as well, to show that nothing was written through the link.
        QVERIFY(!QFileInfo(entry).isSymLink());
        QCOMPARE(fileContent(entry), archiveOf(tag451));
        QCOMPARE(fileContent(elsewhere), archiveOf(tag451));
        QCOMPARE(fixture::listingOrder(at("games")), QStringList{fixture::hostEditor(tag451)});
    }

    // Two archives of some 40 KB, the older one last used an hour ago, under each bound.
    void cacheIsBounded_data() {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QStringList>("kept"); // tags, most recent first
        QTest::addColumn<bool>("warned");
        // Two archives take some 80 KB. 100K is 102,400 bytes and holds both, 60K is 61,440 and
        // holds one, 10K is 10,240 and holds none. A bound that cannot be read counts as no bound
        // and is reported.
        QTest::newRow("unbounded") << "" << QStringList{tag44, tag451} << false;
        QTest::newRow("room for both") << "100K" << QStringList{tag44, tag451} << false;
        QTest::newRow("room for one") << "60K" << QStringList{tag44} << false;
        QTest::newRow("room for none") << "10K" << QStringList() << false;
        QTest::newRow("no size") << "lots" << QStringList{tag44, tag451} << true;
    }
    void cacheIsBounded() {
        QFETCH(QString, bound);
        QFETCH(QStringList, kept);
        QFETCH(bool, warned);
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        qputenv("ORLUND_CACHE_MAX", bound.toUtf8());
        QCOMPARE(install(tag451, "games").status, 0);
        // The time of last use is the file's modification time. Moving it back an hour fixes which
        // entry is the older; two installs right after each other might otherwise get times too
        // close to tell apart.
        QFile older(cache() + u'/' + entryOf(tag451));
        if (older.open(QIODevice::ReadWrite))
            older.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime);
        older.close();
        const Outcome outcome = install(tag44, "games");
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.err.contains("ORLUND_CACHE_MAX is 'lots', which is no size"), warned);
        QStringList names;
        // cacheEntries() gives the most recently used first, the order in which `kept` lists its
        // tags.
        for (const backend::CacheEntry& entry : backend::cacheEntries(cache()))
            names.append(entry.name);
        QStringList expected;
        for (const QString& tag : kept)
            expected.append(archiveName(tag));
        QCOMPARE(names, expected);
        QCOMPARE(cacheFiles().size(), 2 * kept.size()); // each with its name, nothing else
        // Installed whatever the cache kept.
        QStringList installed = fixture::listingOrder(at("games"));
        installed.sort();
        QCOMPARE(installed, (QStringList{fixture::hostEditor(tag44), fixture::hostEditor(tag451)}));
    }

    // Files as a cache folder may hold them: whether a bound deletes them as what a write that
    // never finished left there.
    void leftoversOfUnfinishedWritesGo_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("hoursOld");
        QTest::addColumn<bool>("entryThere");
        QTest::addColumn<bool>("leftover");
        // A digest of the full 128 characters. The look-alike rows below fail on this point: what
        // follows "sha512-" is too short or is no hex digest, so the files are not taken for the
        // cache's own whatever their age.
        const QString entry = QStringLiteral("sha512-") + QString(128, u'a');
        QTest::newRow("an entry") << entry << 48 << true << false;
        QTest::newRow("its name") << entry + ".name" << 48 << true << false;
        // A name file is a leftover only when its entry is missing and it is old. The next row has
        // the same file at one hour: the name may be there before its entry, while a large archive
        // is still being copied.
        QTest::newRow("a name without its entry") << entry + ".name" << 48 << false << true;
        QTest::newRow("a name, its entry still being copied")
            << entry + ".name" << 1 << false << false;
        // A random ending marks a file still being written. At 25 hours it is given up, at one
        // hour it may belong to a running job, so the limit lies somewhere between the two.
        QTest::newRow("an entry half-written long ago") << entry + ".Xy12Ab" << 25 << false << true;
        QTest::newRow("an entry being written") << entry + ".Xy12Ab" << 1 << false << false;
        // The entry exists here, and the file still goes: the finished name is a different file,
        // and this one is only an abandoned attempt at it.
        QTest::newRow("a name half-written") << entry + ".name.Qw34Er" << 48 << true << true;
        QTest::newRow("somebody else's file") << "notes.txt" << 48 << false << false;
        QTest::newRow("a look-alike") << "sha512-notes.txt" << 48 << false << false;
        QTest::newRow("a look-alike's name") << "sha512-0a1b.name" << 48 << false << false;
        QTest::newRow("a look-alike with a suffix") << "sha256-beef.Xy12Ab" << 48 << false << false;
    }
    void leftoversOfUnfinishedWritesGo() {
        QFETCH(QString, file);
        QFETCH(int, hoursOld);
        QFETCH(bool, entryThere);
        QFETCH(bool, leftover);
        const QDateTime now = QDateTime::currentDateTime();
        // The current time is passed in and not read inside the function, so the ages are exact
        // and the result does not depend on when the test runs.
        QCOMPARE(backend::isCacheLeftover(file, now.addSecs(-3600 * hoursOld), entryThere, now),
                 leftover);
    }

    // A bound, or none, deletes the old leftovers and keeps the rest as it is.
    void boundClearsOldLeftovers() {
        // Six files: an entry with its name, two half-written ones, a name whose entry is missing,
        // and a foreign file. Their content is just "bytes", which matches no checksum, so what is
        // kept or deleted is decided by name and age alone.
        const QString entry = entryOf(tag451);
        const QString orphanName = entryOf(tag44) + ".name";
        const QStringList files{entry,      entry + ".name", entry + ".Xy12Ab", entry + ".Zz9Yy8",
                                orphanName, "notes.txt"};
        QVERIFY(QDir().mkpath(cache()));
        for (const QString& file : files)
            QVERIFY(writeFile(cache() + u'/' + file, "bytes"));
        // Only these two are made two days old. ".Zz9Yy8" has the same form as ".Xy12Ab" but is
        // new, and has to survive as a write that may still be running.
        for (const QString& old : {entry + ".Xy12Ab", orphanName}) {
            QFile aged(cache() + u'/' + old);
            QVERIFY(aged.open(QIODevice::ReadWrite));
            QVERIFY(aged.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                     QFileDevice::FileModificationTime));
        }
        // ORLUND_CACHE_MAX is not set in this test, so the clearing of leftovers happens even when
        // the size of the cache has no limit.
        backend::boundCache(cache());
        QStringList left = cacheFiles();
        left.sort();
        QStringList expected{entry, entry + ".name", entry + ".Zz9Yy8", "notes.txt"};
        expected.sort();
        QCOMPARE(left, expected);
    }

    // A cache folder may be one the user keeps other files in (~/Downloads): only the names
    // Orlund writes there are its own, to list, count, bound and clear. Each file is two days
    // old, under a bound of one byte.
    void cacheTouchesOnlyItsOwnFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("entry"); // listed, and counted when cleared
        QTest::addColumn<bool>("own");   // the bound and a clear delete it
        // Digests of the correct length for their kind, 128 and 64 characters. The rows vary one
        // thing at a time: the ending, the length, the case of the letters or the kind. Files that
        // are `own` but no `entry` are names and unfinished writes, which are deleted but neither
        // listed nor counted.
        const QString sha512 = QStringLiteral("sha512-") + QString(128, u'c');
        const QString sha256 = QStringLiteral("sha256-") + QString(64, u'9');
        QTest::newRow("an entry") << sha512 << true << true;
        QTest::newRow("an entry by sha256") << sha256 << true << true;
        QTest::newRow("a name without its entry") << sha512 + ".name" << false << true;
        QTest::newRow("an entry half-written") << sha512 + ".Xy12Ab" << false << true;
        QTest::newRow("an entry half-linked") << sha256 + ".1z9k" << false << true;
        QTest::newRow("a name half-written") << sha512 + ".name.Qw34Er" << false << true;
        QTest::newRow("a shorter digest") << "sha512-0a1b" << false << false;
        QTest::newRow("a shorter digest's name") << "sha512-0a1b.name" << false << false;
        QTest::newRow("a longer digest") << sha256 + "9" << false << false;
        // mid(7) cuts off "sha256-", leaving 64 digits where a sha512 name needs 128. The length
        // has to fit the kind named in front.
        QTest::newRow("a sha256 digest named sha512")
            << "sha512-" + sha256.mid(7) << false << false;
        QTest::newRow("a digest in capitals")
            << QStringLiteral("sha256-") + QString(64, u'E') << false << false;
        QTest::newRow("a user's checksums")
            << "sha256-checksums-of-my-photos.txt" << false << false;
        QTest::newRow("a user's file named by a digest") << "sha256-deadbeef.txt" << false << false;
        QTest::newRow("a user's copy of an entry") << sha512 + ".zip.bak" << false << false;
        QTest::newRow("a user's notes") << "notes.txt" << false << false;
    }
    void cacheTouchesOnlyItsOwnFiles() {
        QFETCH(QString, file);
        QFETCH(bool, entry);
        QFETCH(bool, own);
        const QString path = cache() + u'/' + file;
        // Puts the file there, two days old. It is called twice, because the bound may already
        // have deleted the file before the clear is tried. The file is opened again after writing,
        // since its time can only be set on an open file, and a write after that would make it
        // new.
        const auto place = [&] {
            QFile placed(path);
            return writeFile(path, "bytes") && placed.open(QIODevice::ReadWrite) &&
                   placed.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                      QFileDevice::FileModificationTime);
        };
        QVERIFY(place());
        qputenv("ORLUND_CACHE", cache().toLocal8Bit());
        // The file has five bytes, so a bound of one byte always forces out whatever counts as an
        // entry. Anything that survives was not regarded as the cache's own.
        qputenv("ORLUND_CACHE_MAX", "1");

        Outcome outcome = run({"cache"});
        QCOMPARE(outcome.status, 0);
        // Without a ".name" file beside it an entry is listed by its own file name, which is what
        // this looks for.
        QCOMPARE(outcome.out.contains(file.toUtf8()), entry);
        backend::boundCache(cache());
        QCOMPARE(QFileInfo::exists(path), !own);

        QVERIFY(place());
        outcome = run({"cache", "clear"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(QFileInfo::exists(path), !own);
        // The blank at the end belongs to the check: it tells "1 archive " from a plural.
        // Leftovers that were deleted still report 0.
        const QByteArray count = entry ? "Deleted 1 archive " : "Deleted 0 archives ";
        QVERIFY2(outcome.err.contains(count), outcome.err.constData());
    }

    // Two jobs that miss the cache at once both fetch and both keep: the entry is whole either
    // way, and each install has its archive.
    void twoProcessesFillOneEntry() {
        const QByteArray archive = archiveOf(tag451);
        holdArchiveMidway(archive);
        QProcessEnvironment environment = helperEnvironment();
        environment.insert(QStringLiteral("ORLUND_CACHE"), cache());
        QProcess first;
        QProcess second;
        // Separate processes, as a run in this one would not return until it was finished. This
        // process has to stay free to serve both and to release the held transfers.
        for (QProcess* helper : {&first, &second}) {
            helper->setProcessEnvironment(environment);
            helper->start(QStringLiteral(CLI_HELPER),
                          {github->base().toString(), "install", tag451, "--dir",
                           at(helper == &first ? "games1" : "games2")});
        }
        // Waits until both have asked for the archive. Only then is it certain that both missed
        // the cache; released sooner, the first could fill it before the second looked.
        QTRY_COMPARE_WITH_TIMEOUT(archiveRequests(), 2, 60000);
        github->releaseHeld();
        for (QProcess* helper : {&first, &second}) {
            QTRY_VERIFY_WITH_TIMEOUT(helper->state() == QProcess::NotRunning, 60000);
            QVERIFY2(helper->exitCode() == 0, helper->readAllStandardError().constData());
        }
        // Exactly one entry and its name, although two processes wrote it. A temporary file left
        // by the one that came second would show up here.
        QCOMPARE(cacheFiles(), (QStringList{entryOf(tag451), entryOf(tag451) + ".name"}));
        QCOMPARE(fileContent(cache() + u'/' + entryOf(tag451)), archive);
        for (const QString games : {"games1", "games2"})
            QCOMPARE(fixture::listingOrder(at(games)), QStringList{fixture::hostEditor(tag451)});
    }

    // A folder that `orlund mirror` filled, served by a plain web server, gives the archive; the
    // checksum still comes from GitHub. A second fill with nothing new fetches nothing.
    void mirrorIsFilledThenServed_data() {
        QTest::addColumn<bool>("proxied");
        QTest::newRow("directly") << false;
        QTest::newRow("through the proxy in the variables") << true;
    }
    void mirrorIsFilledThenServed() {
        QFETCH(bool, proxied);
        if (proxied && fixture::onWindows()) QSKIP("on Windows the proxy is the system's");
        const QString folder = at(QStringLiteral("mirror"));
        // The output has one path for each file, in the order the versions were named, with "4.4"
        // resolved to its full tag. The second run must print the same lines though it downloads
        // nothing.
        const QByteArray listed = (folder + '/' + tag451 + '/' + archiveName(tag451) + '\n' +
                                   folder + '/' + tag44 + '/' + archiveName(tag44) + '\n')
                                      .toUtf8();
        Outcome outcome = run({"mirror", folder, tag451, "4.4", "--platform", platformWord()});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(outcome.out, QDir::toNativeSeparators(QString::fromUtf8(listed)).toUtf8());
        QCOMPARE(archiveRequests(), 2);
        QCOMPARE(QDir(folder + u'/' + tag451).entryList(QDir::Files | QDir::Hidden),
                 QStringList{archiveName(tag451)});
        outcome = run({"mirror", folder, tag451, "4.4", "--platform", platformWord()});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, QDir::toNativeSeparators(QString::fromUtf8(listed)).toUtf8());
        // Still the two requests of the first run: the files in place were checked and kept.
        QCOMPARE(archiveRequests(), 2);

        FakeGitHub mirror;
        mirror.serveFolder(folder);
        FakeProxy proxy(github->base().port());
        if (proxied) qputenv("http_proxy", proxy.address().toUtf8());
        // The address is given with a slash at its end, and the request path checked below must
        // nevertheless have a single slash before the tag.
        outcome = install(tag451, "games", {"--mirror", mirror.base().toString() + u'/'});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(archiveRequests(), 2);
        QCOMPARE(mirror.requests.size(), 1);
        QCOMPARE(mirror.requests[0].url.path(), u'/' + tag451 + u'/' + archiveName(tag451));
        // The "via" header marks a request that came through the proxy. In the direct row it must
        // be missing.
        QCOMPARE(mirror.requests[0].headers.contains("via"), proxied);
        // Two mirror runs and one install, each asking GitHub for the sums itself. The install
        // does so although its archive came from the mirror.
        QCOMPARE(github->requestsFor(QStringLiteral("/sums-4.5.1")).size(), 3);
        QCOMPARE(fixture::listingOrder(at("games")), QStringList{fixture::hostEditor(tag451)});
    }

    // Whatever goes wrong with the mirror, GitHub serves the archive, and a line names the mirror.
    void failingMirrorLeavesItToGitHub_data() {
        QTest::addColumn<int>("status"); // 0: nothing listens there
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("login"); // in the mirror's address; never shown
        const QString refused = QStringLiteral("does not match the sha512 checksum its release "
                                               "publishes on GitHub");
        const QString missing = QStringLiteral("did not give");
        const QByteArray tampered("PK not the archive");
        QTest::newRow("tampered") << 200 << tampered << false << false << refused << "";
        QTest::newRow("tampered, through a proxy")
            << 200 << tampered << false << true << refused << "";
        // The rows with a login check what is shown: the user name may appear in the message, the
        // password may not.
        QTest::newRow("tampered, with a password")
            << 200 << tampered << false << false << refused << "ann:secret@";
        QTest::newRow("404") << 404 << QByteArray() << false << false << missing << "";
        QTest::newRow("404, through a proxy")
            << 404 << QByteArray() << false << true << missing << "";
        QTest::newRow("404, with a password")
            << 404 << QByteArray() << false << false << missing << "ann:secret@";
        QTest::newRow("503 each time") << 503 << QByteArray() << false << false << missing << "";
        QTest::newRow("stalls") << 200 << QByteArray() << true << false << missing << "";
        QTest::newRow("down") << 0 << QByteArray() << false << false << missing << "";
        QTest::newRow("down, through a proxy")
            << 0 << QByteArray() << false << true << missing << "";
    }
    void failingMirrorLeavesItToGitHub() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(bool, proxied);
        QFETCH(QString, said);
        QFETCH(QString, login);
        if (proxied && fixture::onWindows()) QSKIP("on Windows the proxy is the system's");
        // Without a shorter limit the "stalls" row would wait for as long as a real transfer may
        // stay silent. It has to be set before the install starts.
        backend::testing::setNoDataLimit(3000ms);
        FakeGitHub mirror;
        mirror.route(u'/' + tag451 + u'/' + archiveName(tag451), {status, body, {}, stall});
        // For status 0 the address leads to a port where nothing listens, so the connection itself
        // fails. The mirror object still exists in that row but gets no request, which is why the
        // last check leaves it out.
        const quint16 port = status == 0 ? ProbeListener::closedPort() : mirror.base().port();
        const QString address = "http://" + login + QStringLiteral("127.0.0.1:%1/").arg(port);
        FakeProxy proxy(github->base().port());
        if (proxied) qputenv("http_proxy", proxy.address().toUtf8());
        qputenv("ORLUND_MIRROR", address.toUtf8());
        const Outcome outcome = install(tag451, "games");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        const QString shown = QString(address).replace(u":secret"_qs, QString());
        QVERIFY2(outcome.err.contains(("mirror " + shown).toUtf8()) &&
                     outcome.err.contains(said.toUtf8()) && !outcome.err.contains("secret"),
                 outcome.err.constData());
        QCOMPARE(archiveRequests(), 1);
        QCOMPARE(fixture::listingOrder(at("games")), QStringList{fixture::hostEditor(tag451)});
        if (status != 0) QVERIFY(!mirror.requests.isEmpty());
    }

    // A host that sends more than the size GitHub gives for the archive, said beforehand or
    // without end, is stopped as soon as the file grows past it, and the file goes: the mirror's
    // archive then comes from GitHub, GitHub's own fails the install or the mirror run at once.
    void oversizedAnswerIsStopped_data() {
        QTest::addColumn<bool>("fromMirror"); // the mirror sends it, else GitHub's file host
        QTest::addColumn<bool>("endless");    // else longer than the archive, and said to be
        QTest::addColumn<QString>("command"); // "install" into "games", or "mirror" into "mirror"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("written"); // the file the transfer writes
        QTest::addColumn<bool>("installed");  // else its folder ends empty
        const QString download = QStringLiteral("games/") + backend::downloadFileName;
        // A mirror run writes to a hidden ".part" file beside the final name, an install to the
        // download file in its own folder. The watch below needs the right one of the two.
        const QString partial = "mirror/" + tag451 + "/." + archiveName(tag451) + ".part";
        const QString fallback = QStringLiteral("did not give");
        const QString refused = QStringLiteral("sent more than the");
        const QString unmirrored = QStringLiteral("could not be mirrored");
        // Three cases for each way of sending too much. The mirror's failure ends with status 0,
        // because GitHub takes over; GitHub's own ends with 1, as there is no further source, and
        // leaves the folder empty.
        for (const bool endless : {false, true}) {
            const char* how = endless ? "without end" : "longer than said";
            QTest::addRow("the mirror's, %s", how)
                << true << endless << "install" << 0 << fallback << download << true;
            QTest::addRow("GitHub's, %s", how)
                << false << endless << "install" << 1 << refused << download << false;
            QTest::addRow("GitHub's to a mirror run, %s", how)
                << false << endless << "mirror" << 1 << unmirrored << partial << false;
        }
    }
    void oversizedAnswerIsStopped() {
        QFETCH(bool, fromMirror);
        QFETCH(bool, endless);
        QFETCH(QString, command);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QString, written);
        QFETCH(bool, installed);
        const QByteArray archive = archiveOf(tag451);
        FakeGitHub mirror;
        // The excess is served by one of the two hosts only. When that is the mirror, GitHub keeps
        // its correct route from init() and can supply the archive.
        FakeGitHub& host = fromMirror ? mirror : *github;
        const QString path = (fromMirror ? u'/' + tag451 : QString()) + u'/' + archiveName(tag451);
        if (endless)
            host.routeEndlessly(path, archive, 64 << 10, 10);
        else
            host.route(path, {200, archive + QByteArray(8 << 20, 'x'), {}});
        if (fromMirror) qputenv("ORLUND_MIRROR", mirror.base().toString().toUtf8());
        qint64 largest = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this,
                [&] { largest = qMax(largest, QFileInfo(at(written)).size()); });
        watch.start(5);
        const QString folder = at(command == u"install" ? "games" : "mirror");
        const Outcome outcome = command == u"install"
                                    ? install(tag451, "games")
                                    : run({"mirror", folder, tag451, "--platform", platformWord()});
        watch.stop();
        // Some data may arrive between passing the size and stopping, so up to 2 MB over is
        // accepted. The greatest size seen during the run is what counts, as the file is gone
        // afterwards.
        QVERIFY2(largest <= archive.size() + (2 << 20), QByteArray::number(largest).constData());
        QVERIFY2(outcome.status == status, outcome.err.constData());
        const QByteArray refusal = "sent more than the " + QByteArray::number(archive.size()) +
                                   " bytes its release gives for the file";
        QVERIFY2(outcome.err.contains(refusal) && outcome.err.contains(said.toUtf8()),
                 outcome.err.constData());
        QCOMPARE(archiveRequests(), 1); // GitHub's, once: never asked again
        QCOMPARE(fixture::listingOrder(QFileInfo(at(written)).path()),
                 installed ? QStringList{fixture::hostEditor(tag451)} : QStringList());
    }

    // A transfer from the mirror that breaks off is continued from the mirror, as one from
    // GitHub is.
    void brokenMirrorTransferIsContinued() {
        FakeGitHub mirror;
        const QString path = u'/' + tag451 + u'/' + archiveName(tag451);
        const QByteArray archive = archiveOf(tag451);
        // The first answer breaks off after 20,000 bytes, the second is complete. The second
        // request must therefore ask for "bytes=20000-", the first byte that is missing.
        mirror.routeInTurn(path, {{200, archive, {}, false, 20000}, {200, archive, {}}});
        qputenv("ORLUND_MIRROR", mirror.base().toString().toUtf8());
        const Outcome outcome = install(tag451, "games");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // The message about a mirror that failed must not appear: a continued transfer does not
        // count as a failure, and GitHub is not asked for the archive.
        QVERIFY2(!outcome.err.contains("did not give"), outcome.err.constData());
        QCOMPARE(archiveRequests(), 0);
        const QList<FakeGitHub::Request> asked = mirror.requestsFor(path);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].headers.value("range"), "bytes=20000-");
        QCOMPARE(fixture::listingOrder(at("games")), QStringList{fixture::hostEditor(tag451)});
    }

    // Cancel stops a transfer from the mirror as it stops one from GitHub: GitHub is not asked
    // instead, and the install folder keeps nothing of it.
    void cancelStopsAMirrorTransfer() {
        FakeGitHub mirror;
        const QString path = u'/' + tag451 + u'/' + archiveName(tag451);
        // Sent in small pieces, so that the transfer lasts long enough for the timer to catch it
        // halfway.
        mirror.routeSlowly(path, archiveOf(tag451), 1000, 100);
        qputenv("ORLUND_MIRROR", mirror.base().toString().toUtf8());
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            // Cancels only once the download file has some bytes in it, so that the cancel hits a
            // running transfer and not the lookup before it. The timer may go off more than once
            // before the run ends.
            if (QFileInfo(at("games/") + backend::downloadFileName).size() > 0)
                backend::cancelRunningAction();
        });
        press.start(20);
        const Outcome outcome = install(tag451, "games");
        press.stop();
        QCOMPARE(outcome.status, 130);
        QVERIFY2(outcome.err.contains("The download was cancelled."), outcome.err.constData());
        QVERIFY(!outcome.err.contains("did not give"));
        QCOMPARE(archiveRequests(), 0);
        QCOMPARE(fixture::listingOrder(at("games")), QStringList());
    }

    // Two runs that fill one mirror folder at once take turns at a file: the second waits, for
    // longer than a lock may go unrenewed, then finds the file in place and fetches nothing.
    void twoRunsFillOneMirror() {
        const QByteArray archive = archiveOf(tag451);
        holdArchiveMidway(archive);
        QProcessEnvironment environment = helperEnvironment();
        // Shortens, in the helpers only, the time a lock may go unrenewed. The wait and the check
        // of the lock's age below are both measured against these 3,000 ms.
        environment.insert(QStringLiteral("ORLUND_TEST_SHARED_LOCK_AGE_MS"),
                           QStringLiteral("3000"));
        const QString folder = at(QStringLiteral("mirror"));
        QProcess runs[2];
        QByteArray said[2];
        for (int i = 0; i < 2; ++i) {
            // Collected as it arrives, since the test has to see the waiting message while both
            // runs are still going. Reading takes the text out of the process, so it is gathered
            // in `said` for the later failure messages.
            connect(&runs[i], &QProcess::readyReadStandardError, this,
                    [&, i] { said[i] += runs[i].readAllStandardError(); });
            runs[i].setProcessEnvironment(environment);
            runs[i].start(QStringLiteral(CLI_HELPER), {github->base().toString(), "mirror", folder,
                                                       tag451, "--platform", platformWord()});
        }
        const auto waiting = [&] { return (said[0] + said[1]).contains("is done."); };
        // One run holds the lock and is stuck in its transfer, the other has said it waits. Which
        // of them is which does not matter, so the texts are searched together.
        QTRY_VERIFY_WITH_TIMEOUT(archiveRequests() == 1 && waiting(), 60000);
        // 4 seconds against a limit of 3: if the holder did not renew its lock, the waiting run
        // would have taken it by now and made a second request.
        QTest::qWait(4000);
        QCOMPARE(archiveRequests(), 1);
        // Renewed while held; on Windows the holder's own handle keeps it instead.
        const QFileInfo lock(folder + u'/' + tag451 + "/." + archiveName(tag451) + ".lock");
        if (!fixture::onWindows())
            QVERIFY(lock.lastModified().msecsTo(QDateTime::currentDateTime()) < 3000);
        github->releaseHeld();
        const QByteArray placed =
            QDir::toNativeSeparators(folder + u'/' + tag451 + u'/' + archiveName(tag451) + u'\n')
                .toUtf8();
        // Both runs succeed and print the same path, including the one that downloaded nothing.
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(runs[i].state() == QProcess::NotRunning, 60000);
            QVERIFY2(runs[i].exitCode() == 0, said[i].constData());
            // Lines as ended here: Windows ends them with CR LF.
            QCOMPARE(runs[i].readAllStandardOutput().replace("\r\n", "\n"), placed);
        }
        QCOMPARE(archiveRequests(), 1);
        QCOMPARE(fileContent(folder + u'/' + tag451 + u'/' + archiveName(tag451)), archive);
        QCOMPARE(QDir(folder + u'/' + tag451).entryList(QDir::Files | QDir::Hidden),
                 QStringList{archiveName(tag451)});
    }

    // A lock that a run left behind when it died is taken: at once when it died on this
    // machine, once it has gone unrenewed long enough when it names another one.
    void leftLockIsTaken_data() {
        QTest::addColumn<bool>("here");      // the run died on this machine, else on another
        QTest::addColumn<int>("ageSeconds"); // how long ago it last renewed the lock
        QTest::addColumn<bool>("waits");
        // The first row has age 0, so only the knowledge that the holder is dead on this machine
        // can let the run go on at once. For another machine that cannot be known, and the age
        // decides: an hour is enough, just now means waiting.
        QTest::newRow("died here") << true << 0 << false;
        QTest::newRow("elsewhere, long ago") << false << 3600 << false;
        QTest::newRow("elsewhere, just now") << false << 0 << true;
    }
    void leftLockIsTaken() {
        QFETCH(bool, here);
        QFETCH(int, ageSeconds);
        QFETCH(bool, waits);
        const QString thisMachine = fixture::lockingMachine(scratch->path());
        QVERIFY(!thisMachine.isEmpty());
        // Three lines, with the machine's name last. It comes from lockingMachine(), so that it is
        // spelled as a lock made here would spell it; "build-7" stands for some other machine.
        const QByteArray holder = here ? "999999\norlund\n" + thisMachine.toUtf8() + '\n'
                                       : QByteArray("4242\norlund\nbuild-7\n");
        backend::testing::setSharedLockAge(1500ms);
        const QString folder = at(QStringLiteral("mirror/")) + tag451;
        QVERIFY(leaveMirrorLock(folder, holder, ageSeconds));
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome =
            run({"mirror", at(QStringLiteral("mirror")), tag451, "--platform", platformWord()});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(outcome.err.contains("waiting until it is done"), waits);
        // The lock may go unrenewed for 1,500 ms. Asking for only 1,000 leaves room for the time
        // between setting the file's age and starting the clock.
        if (waits) QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(archiveRequests(), 1);
        QCOMPARE(fileContent(folder + u'/' + archiveName(tag451)), archiveOf(tag451));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{archiveName(tag451)});
    }

    // A lock long left unrenewed that this user may not remove (another user's run died) ends
    // the run with a line, instead of a wait that never ends; nothing is fetched.
    void unreachableLockIsSaid() {
        const QString folder = at(QStringLiteral("mirror/")) + tag451;
        // An hour old and from another machine, so by its age the lock may be taken. Only the
        // missing right to do so stands in the way.
        QVERIFY(leaveMirrorLock(folder, "4242\norlund\nbuild-7\n", 3600));
        const QString lockPath = folder + "/." + archiveName(tag451) + ".lock";
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(lockPath, readOnly));
        // Root may write any file: the run is an unprivileged user's, in a program of its own
        // while this one serves its requests.
        fixture::giveToUnprivileged(scratch->path());
        QProcessEnvironment environment = helperEnvironment();
        // With 1,500 ms the message speaks of "over 1 seconds", whole seconds rounded down.
        // Changing this value can change the text checked below.
        environment.insert(QStringLiteral("ORLUND_TEST_SHARED_LOCK_AGE_MS"),
                           QStringLiteral("1500"));
        // The other user needs a helper and a library that user can reach, so both are copied into
        // the scratch folder. The environment is handed over as well and must be used as it is
        // after this call.
        const QString helper =
            fixture::unprivilegedCopy(QStringLiteral(CLI_HELPER), QStringLiteral(BACKEND_LIBRARY),
                                      at(QStringLiteral("helper")), environment);
        QVERIFY(!helper.isEmpty());
        QProcess mirror;
        mirror.setProcessEnvironment(environment);
        // Has to come before start(), since the user a process runs as is settled when it is
        // started.
        fixture::startsUnprivileged(mirror);
        mirror.start(helper, {github->base().toString(), "mirror", at(QStringLiteral("mirror")),
                              tag451, "--platform", platformWord()});
        QTRY_VERIFY_WITH_TIMEOUT(mirror.state() == QProcess::NotRunning, 60000);
        QVERIFY2(mirror.error() != QProcess::FailedToStart, qPrintable(mirror.errorString()));
        const QByteArray err = mirror.readAllStandardError();
        // Done before the checks below, because a failing QVERIFY returns from the test at once,
        // and the read-only lock could then hinder the removal of the scratch folder.
        QFile::setPermissions(lockPath, readOnly | QFileDevice::WriteOwner);
        QVERIFY2(mirror.exitStatus() == QProcess::NormalExit && mirror.exitCode() == 1,
                 err.constData());
        QVERIFY2(err.contains("has not been renewed for over 1 seconds, and this user may not take "
                              "it over"),
                 err.constData());
        QVERIFY(!err.contains("waiting until it is done"));
        QCOMPARE(archiveRequests(), 0);
        // The lock is still there and is the only file: the run neither removed it nor left a
        // partial download beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"." + archiveName(tag451) + ".lock"});
    }

    // What a mirror folder already holds is checked, kept when it checks out, and continued when
    // an earlier run left part of it.
    void mirrorKeepsWhatChecksOut_data() {
        const QByteArray archive = archiveOf(tag451);
        // A null array means the file is not created at all, which differs from an empty file, so
        // the test asks isNull() and not isEmpty().
        QTest::addColumn<QByteArray>("present"); // null: nothing
        QTest::addColumn<QByteArray>("partial"); // what an earlier run left; null: nothing
        QTest::addColumn<QStringList>("ranges"); // of each archive request
        QTest::newRow("nothing there") << QByteArray() << QByteArray() << QStringList{""};
        QTest::newRow("all there") << archive << QByteArray() << QStringList();
        // One byte at position 300 is changed and the length stays the same, so the damage can
        // only be found by the checksum. The file is then fetched whole, without a range.
        QTest::newRow("there but damaged")
            << QByteArray(archive).replace(300, 1, "#") << QByteArray() << QStringList{""};
        QTest::newRow("half of it left")
            << QByteArray() << archive.left(20000) << QStringList{"bytes=20000-"};
        // Junk of 20,000 bytes looks like a usable start, so the run first asks for the rest with
        // "bytes=20000-". The joined file fails its checksum, and a second request without a range
        // fetches it from the beginning.
        QTest::newRow("something else left")
            << QByteArray() << QByteArray(20000, 'j') << QStringList{"bytes=20000-", ""};
    }
    void mirrorKeepsWhatChecksOut() {
        QFETCH(QByteArray, present);
        QFETCH(QByteArray, partial);
        QFETCH(QStringList, ranges);
        const QString folder = at(QStringLiteral("mirror/")) + tag451;
        const QString file = folder + u'/' + archiveName(tag451);
        if (!present.isNull()) QVERIFY(writeFile(file, present));
        if (!partial.isNull())
            QVERIFY(writeFile(folder + "/." + archiveName(tag451) + ".part", partial));
        const Outcome outcome =
            run({"mirror", at(QStringLiteral("mirror")), tag451, "--platform", platformWord()});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QStringList asked;
        // Collects the range header of each archive request in order; a request without one adds
        // an empty text. The number of requests is thereby checked together with their ranges.
        for (const FakeGitHub::Request& request : github->requests)
            if (request.url.path().endsWith(u".zip"))
                asked.append(QString::fromLatin1(request.headers.value("range")));
        QCOMPARE(asked, ranges);
        QCOMPARE(fileContent(file), archiveOf(tag451));
        // The partial file must have become the archive or been removed, and the lock must be
        // gone.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{archiveName(tag451)});
    }
};

// Supplies main() with an application object but no GUI, so the tests need no display while
// servers, timers and processes still get their events. The .moc file has to be included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(SourcesTest)
#include "test_sources.moc"
