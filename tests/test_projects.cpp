// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "project.h"
#include "projects.h"
#include "settings.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace backend;
using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QDateTime at(int day) {
    return QDateTime(QDate(2025, 3, day), QTime(12, 30, 15, 250), Qt::UTC);
}

QStringList foldersOf(const QList<RememberedProject>& projects) {
    QStringList folders;
    for (const RememberedProject& project : projects)
        folders.append(project.folder);
    return folders;
}

} // namespace

class ProjectsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    QString dataFolder() const { return home.path() + u"/.orlund_data/"_s; }

  private Q_SLOTS:
    void init() {
        QVERIFY(home.isValid());
        QDir(dataFolder()).removeRecursively();
        OS = u"Linux"_s;
        APPDATA = dataFolder(); // not made yet: the first write makes it
    }

    // What is remembered comes back, newest first, with its time to the millisecond; touching
    // moves a project up, forgetting takes it off, and the other members stay beside the list.
    void listRoundTrip() {
        const QString a = home.path() + u"/a"_s;
        const QString b = home.path() + u"/b"_s;
        QCOMPARE(rememberedProjects().size(), 0);
        QCOMPARE(rememberProject(a, at(1)), 0);
        QCOMPARE(rememberProject(home.path() + u"/./b/"_s, at(2)), 0);
        QCOMPARE(setShowProjectsAtStart(true), 0);
        QCOMPARE(setProjectsWindowSize(QSize(800, 500)), 0);
        QCOMPARE(foldersOf(rememberedProjects()), (QStringList{b, a}));
        QCOMPARE(rememberedProjects().at(0).lastOpened, at(2));

        QCOMPARE(rememberProject(a, at(3)), 0);
        QCOMPARE(rememberProjects({b, home.path() + u"/c"_s}, at(4)), 0); // b keeps its time
        const QList<RememberedProject> projects = rememberedProjects();
        QCOMPARE(foldersOf(projects), (QStringList{home.path() + u"/c"_s, a, b}));
        QCOMPARE(projects.at(1).lastOpened, at(3));
        QCOMPARE(projects.at(2).lastOpened, at(2));

        QCOMPARE(forgetProjects({a, home.path() + u"/never"_s}), 0);
        QCOMPARE(foldersOf(rememberedProjects()), (QStringList{home.path() + u"/c"_s, b}));
        QVERIFY(showProjectsAtStart());
        QCOMPARE(projectsWindowSize(), QSize(800, 500));
#ifdef Q_OS_UNIX
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(projectsFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
#endif
    }

    // A damaged file is an empty list and one line, never a stop; the next write keeps it aside
    // rather than losing what it held.
    void damagedFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("not JSON") << QByteArray("{\"projects\": [") << "not valid JSON";
        QTest::newRow("a list") << QByteArray("[]") << "does not hold a JSON object";
        QTest::newRow("projects not a list")
            << QByteArray("{\"projects\": {}}") << "\"projects\" member is not a list";
        QTest::newRow("folder a number")
            << QByteArray("{\"projects\": [{\"folder\": 3, \"lastOpened\": "
                          "\"2025-03-01T12:00:00Z\"}]}")
            << "no folder with a time";
        QTest::newRow("no time") << QByteArray("{\"projects\": [{\"folder\": \"/p\"}]}")
                                 << "no folder with a time";
        QTest::newRow("show a text") << QByteArray("{\"projects\": [], \"showAtStart\": \"yes\"}")
                                     << "\"showAtStart\" member";
        QTest::newRow("size a text")
            << QByteArray("{\"projects\": [], \"windowSize\": \"big\"}") << "\"windowSize\" member";
    }

    void damagedFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QVERIFY(QDir().mkpath(dataFolder()));
        QVERIFY(writeRaw(projectsFilePath(), bytes));

        CapturedStderr error;
        QCOMPARE(rememberedProjects().size(), 0);
        QVERIFY(!showProjectsAtStart());
        const QString said = QString::fromUtf8(error.text());
        QCOMPARE(said.count(u'\n'), 2); // one line each read
        QVERIFY2(said.contains(why) && said.contains(projectsFilePath()), qPrintable(said));
        QCOMPARE(readAll(projectsFilePath()), bytes);

        CapturedStderr writing;
        QCOMPARE(rememberProject(home.path() + u"/p"_s, at(1)), 0);
        QVERIFY(QString::fromUtf8(writing.text()).contains(u"projects.json.damaged"_s));
        QCOMPARE(readAll(projectsFilePath() + u".damaged"_s), bytes);
        QCOMPARE(foldersOf(rememberedProjects()), QStringList{home.path() + u"/p"_s});
    }

    // A write that fails changes nothing: the old list stays whole, the answer is 1, the reason
    // is on standard error.
    void failedWriteKeepsTheOldList() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no write on Windows");
#else
        QCOMPARE(rememberProject(u"/old"_s, at(1)), 0);
        const QByteArray before = readAll(projectsFilePath());
        fixture::giveToUnprivileged(home.path());
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(fixture::asUnprivileged([] {
            CapturedStderr error;
            const bool refused = rememberProject(u"/new"_s, at(2)) == 1 &&
                                 forgetProjects({u"/old"_s}) == 1 &&
                                 setShowProjectsAtStart(true) == 1;
            const QString said = QString::fromUtf8(error.text());
            return refused && said.count(u"Cannot write the projects file"_s) == 3;
        }));
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        QCOMPARE(readAll(projectsFilePath()), before);
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"projects.json"_s});
#endif
    }
};

QTEST_GUILESS_MAIN(ProjectsTest)
#include "test_projects.moc"
