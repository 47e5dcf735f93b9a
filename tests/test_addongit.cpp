// SPDX-License-Identifier: MIT
#include "addongit.h"
#include "capturedoutput.h"
#include "fakegithub.h"
#include "gitservers.h"
#include "probelistener.h"

#include <QtTest>

#include <memory>

using namespace backend;
using namespace Qt::StringLiterals;

namespace {

const QString addon = u"demo"_s;

// The addon's files at each of its commits but plugin.cfg, which says which commit it is: a
// link, an executable, a folder in a folder, and attributes that would have git write other line
// ends than the repository holds.
const QList<std::pair<QString, QByteArray>> sharedFiles{
    {u".gitattributes"_s, "* text eol=crlf\n"},
    {u"sub/dir/notes.txt"_s, "first\nsecond\n"},
    {u"tool.sh"_s, "#!/bin/sh\necho demo\n"},
};
const QString executable = u"tool.sh"_s;
const QString linkName = u"link"_s;
const QString linkTarget = u"plugin.cfg"_s;

QByteArray pluginCfg(const QString& commit) {
    return "[plugin]\nname=\"demo\"\nversion=\"" + commit.toUtf8() + "\"\n";
}

QString escaped(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s);
}

// One line for each entry that the addon's folder should hold at `commit`, as described() says.
QStringList treeAt(const QString& commit) {
    QStringList lines{u"link link -> plugin.cfg"_s,
                      u"plugin.cfg file "_s + escaped(pluginCfg(commit)), u"sub folder"_s,
                      u"sub/dir folder"_s};
    for (const auto& [path, bytes] : sharedFiles)
        lines.append(path + (path == executable ? u" executable "_s : u" file "_s) +
                     escaped(bytes));
    lines.sort();
    return lines;
}

// What `folder` holds, one line for each entry, links never followed.
QStringList described(const QString& folder) {
    QStringList lines;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString path = QDir(folder).relativeFilePath(entry.filePath());
        if (entry.isSymLink()) {
            lines.append(path + u" link -> "_s +
                         entry.dir().relativeFilePath(entry.symLinkTarget()));
        } else if (entry.isDir()) {
            lines.append(path + u" folder"_s);
        } else {
            QFile file(entry.filePath());
            file.open(QIODevice::ReadOnly);
            lines.append(
                path +
                (entry.permissions() & QFileDevice::ExeOwner ? u" executable "_s : u" file "_s) +
                escaped(file.readAll()));
        }
    }
    lines.sort();
    return lines;
}

// git as the tests' own hand, in `folder`, with an identity of its own; its standard output, or
// nothing when it fails.
std::optional<QByteArray> git(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(u"git"_s, QStringList{u"-c"_s, u"core.safecrlf=false"_s, u"-c"_s,
                                        u"user.name=Orlund Test"_s, u"-c"_s,
                                        u"user.email=test@orlund.invalid"_s, u"-c"_s,
                                        u"init.defaultBranch=main"_s} +
                                arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The lines of `err` that the program said of the addon.
QStringList linesOfAddon(const QByteArray& err) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(err).split(u'\n'))
        if (line.startsWith(addon + u": "_s)) lines.append(line);
    return lines;
}

QString lastLine(const QByteArray& err) {
    return QString::fromUtf8(err).trimmed().split(u'\n').last();
}

// The search path without git, for as long as it lives.
class WithoutGit {
  public:
    WithoutGit() : saved(qgetenv("PATH")) { qputenv("PATH", empty.path().toUtf8()); }
    ~WithoutGit() { qputenv("PATH", saved); }
    WithoutGit(const WithoutGit&) = delete;
    WithoutGit& operator=(const WithoutGit&) = delete;

  private:
    QTemporaryDir empty;
    QByteArray saved;
};

// Variables set for as long as it lives, each "NAME=VALUE".
class Variables {
  public:
    explicit Variables(const QStringList& variables) {
        for (const QString& variable : variables) {
            const QByteArray name = variable.section(u'=', 0, 0).toUtf8();
            names.append(name);
            qputenv(name.constData(), variable.section(u'=', 1).toUtf8());
        }
    }
    ~Variables() {
        for (const QByteArray& name : names)
            qunsetenv(name.constData());
    }
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

  private:
    QList<QByteArray> names;
};

} // namespace

class AddonGitTest : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    QString work;                    // the addon's own repository, where it is written
    QString served;                  // the folder the servers serve: addon.git, a bare copy of it
    QHash<QString, QString> commits; // by the letters of the history
    std::unique_ptr<fixture::GitDaemon> daemon;
    std::unique_ptr<fixture::GitHttpBackend> smart;
    std::unique_ptr<FakeGitHub> dumb; // a static web server: git's "dumb" HTTP
    quint16 closedPort = 0;

    // Where each source serves addon.git, and what the client is told for it.
    struct Source {
        QString url;
        QStringList variables = {};
    };
    QHash<QString, Source> sources;
    const QStringList sourceNames{u"path"_s,       u"file URL"_s,
                                  u"git daemon"_s, u"git daemon, protocol 0"_s,
                                  u"smart HTTP"_s, u"dumb HTTP"_s};

    bool commitAs(const QString& letter) {
        if (!write(work + u"/plugin.cfg"_s, pluginCfg(letter)) || !git(work, {u"add"_s, u"-A"_s}) ||
            !git(work, {u"commit"_s, u"-q"_s, u"-m"_s, u"Commit "_s + letter}))
            return false;
        const std::optional<QByteArray> id = git(work, {u"rev-parse"_s, u"HEAD"_s});
        if (!id) return false;
        commits.insert(letter, QString::fromLatin1(id->trimmed()));
        return true;
    }

    // "{C}" a commit's id, "{C:10}" its first ten digits, "{closed}" the closed port.
    QString filled(QString text) const {
        static const QRegularExpression commit(u"\\{([A-Z])(?::(\\d+))?\\}"_s);
        for (QRegularExpressionMatch match = commit.match(text); match.hasMatch();
             match = commit.match(text)) {
            const QString id = commits.value(match.captured(1));
            text.replace(match.capturedStart(), match.capturedLength(),
                         match.captured(2).isEmpty() ? id : id.left(match.captured(2).toInt()));
        }
        return text.replace(u"{closed}"_s, QString::number(closedPort));
    }

  private slots:
    // The history, on main: A (the lightweight tag v1, the branch cafe123), B (the annotated
    // tag v2, the tag twice), C, D; the branch feature: F after A, and the branch twice.
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"git"_s).isEmpty())
            QSKIP("git is not on the search path");
        QVERIFY(root.isValid());
        const QString noConfig = root.filePath(u"no-config"_s);
        QVERIFY(write(noConfig, {}));
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("GIT_CONFIG_GLOBAL", noConfig.toUtf8());

        work = root.filePath(u"work"_s);
        served = root.filePath(u"served"_s);
        QVERIFY(QDir().mkpath(work));
        QVERIFY(git(work, {u"init"_s, u"-q"_s}));
        for (const auto& [path, bytes] : sharedFiles)
            QVERIFY(write(work + u'/' + path, bytes));
        QVERIFY(QFile(work + u'/' + executable)
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner));
        QVERIFY(QFile::link(linkTarget, work + u'/' + linkName));
        QVERIFY(commitAs(u"A"_s));
        QVERIFY(git(work, {u"tag"_s, u"v1"_s}));
        QVERIFY(git(work, {u"branch"_s, u"cafe123"_s}));
        QVERIFY(commitAs(u"B"_s));
        QVERIFY(git(work, {u"tag"_s, u"-a"_s, u"-m"_s, u"Version 2"_s, u"v2"_s}));
        QVERIFY(commitAs(u"C"_s));
        QVERIFY(commitAs(u"D"_s));
        QVERIFY(git(work, {u"checkout"_s, u"-q"_s, u"-b"_s, u"feature"_s, commits[u"A"_s]}));
        QVERIFY(commitAs(u"F"_s));
        QVERIFY(git(work, {u"branch"_s, u"twice"_s}));
        QVERIFY(git(work, {u"tag"_s, u"twice"_s, commits[u"B"_s]}));
        QVERIFY(git(work, {u"checkout"_s, u"-q"_s, u"main"_s}));

        QVERIFY(QDir().mkpath(served));
        const QString bare = served + u"/addon.git"_s;
        QVERIFY(git(served, {u"clone"_s, u"-q"_s, u"--bare"_s, work, bare}));
        QVERIFY(git(bare, {u"repack"_s, u"-a"_s, u"-d"_s, u"-q"_s}));
        QVERIFY(git(bare, {u"update-server-info"_s}));

        daemon = std::make_unique<fixture::GitDaemon>(served);
        QVERIFY(daemon->ready());
        smart = std::make_unique<fixture::GitHttpBackend>(served);
        dumb = std::make_unique<FakeGitHub>();
        dumb->serveFolder(served);
        closedPort = ProbeListener::closedPort();

        sources = {
            {u"path"_s, {bare}},
            {u"file URL"_s, {QUrl::fromLocalFile(bare).toString()}},
            {u"git daemon"_s, {daemon->url(u"addon.git"_s)}},
            // Git's first protocol, of older servers, hands out no commit that no ref names.
            {u"git daemon, protocol 0"_s,
             {daemon->url(u"addon.git"_s),
              {u"GIT_CONFIG_COUNT=1"_s, u"GIT_CONFIG_KEY_0=protocol.version"_s,
               u"GIT_CONFIG_VALUE_0=0"_s}}},
            {u"smart HTTP"_s, {smart->url(u"addon.git"_s)}},
            {u"dumb HTTP"_s, {dumb->url(u"/addon.git"_s).toString()}},
        };
    }

    void cleanupTestCase() { daemon.reset(); }

    // A URL's cache repository is named by the URL as written: two spellings, two repositories.
    void cacheRepositoryIsTheUrls() {
        const QString cache = u"/cache"_s;
        const QString url = u"https://example.org/owner/addon.git"_s;
        const QString repository = gitCacheRepository(cache, url);
        QVERIFY2(
            QRegularExpression(u"^/cache/git/[0-9a-f]{64}\\.git$"_s).match(repository).hasMatch(),
            qPrintable(repository));
        QCOMPARE(gitCacheRepository(cache + u'/', url), repository);
        QVERIFY(gitCacheRepository(cache, u"https://example.org/owner/addon"_s) != repository);
    }

    void checkoutsResolve_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("checkout"); // as filled() makes it
        QTest::addColumn<QString>("commit");   // the letter of the commit it names
        const QList<std::tuple<const char*, QString, QString>> cases{
            {"the default branch", u""_s, u"D"_s},
            {"HEAD", u"HEAD"_s, u"D"_s},
            {"a branch", u"feature"_s, u"F"_s},
            {"the main branch", u"main"_s, u"D"_s},
            {"a lightweight tag", u"v1"_s, u"A"_s},
            {"an annotated tag", u"v2"_s, u"B"_s},
            {"a full ref", u"refs/tags/v2"_s, u"B"_s},
            {"a commit id", u"{C}"_s, u"C"_s},
            {"an abbreviated commit id", u"{C:10}"_s, u"C"_s},
            {"a branch named like a commit", u"cafe123"_s, u"A"_s},
            {"a branch and a tag of one name", u"twice"_s, u"F"_s},
        };
        for (const QString& source : sourceNames)
            for (const auto& [what, checkout, commit] : cases)
                QTest::addRow("%s, %s", qPrintable(source), what) << source << checkout << commit;
    }

    // Each kind of checkout names its commit, however the repository is served, with nothing
    // said.
    void checkoutsResolve() {
        QFETCH(QString, source);
        QFETCH(QString, checkout);
        QFETCH(QString, commit);
        const Variables variables(sources[source].variables);
        QTemporaryDir cache;
        std::optional<QString> resolved;
        const Outcome outcome = outcomeOf([&] {
            resolved =
                resolveGitCheckout(addon, sources[source].url, filled(checkout), cache.path());
            return 0;
        });
        QCOMPARE(QString::fromUtf8(outcome.err), QString());
        QCOMPARE(resolved, std::optional(commits[commit]));
    }

    // A first clone that was killed leaves its folder beside the cache repository; the next
    // first clone of that repository, which no other can be making then, takes it away.
    void aKilledFirstClonesFolderGoes() {
        QTemporaryDir cache;
        const QString url = sources[u"git daemon"_s].url;
        const QString left = gitCacheRepository(cache.path(), url) + u".new-Killed"_s;
        QVERIFY(write(left + u"/objects/pack/tmp_pack_half"_s, "half a pack"));
        QCOMPARE(resolveGitCheckout(addon, url, u"v2"_s, cache.path()),
                 std::optional(commits[u"B"_s]));
        QVERIFY(!QFileInfo::exists(left));
        QCOMPARE(QDir(cache.filePath(u"git"_s))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(u".new-"_s),
                 QStringList());
    }

    void resolvingFailsInOneLine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("checkout");
        QTest::addColumn<QString>("line"); // the last line on standard error
        const QString path = served + u"/addon.git"_s;
        const QString overDaemon = daemon->url(u"addon.git"_s);
        QTest::newRow("an unknown branch")
            << path << u"nosuch"_s
            << u"demo: %1 has no branch, tag or commit \"nosuch\"."_s.arg(path);
        QTest::newRow("an unknown abbreviated commit id")
            << overDaemon << u"0000000"_s
            << u"demo: %1 has no branch, tag or single commit \"0000000\"."_s.arg(overDaemon);
        QTest::newRow("no repository there")
            << daemon->url(u"missing.git"_s) << u""_s
            << u"demo: git cannot read the repository %1."_s.arg(daemon->url(u"missing.git"_s));
        QTest::newRow("a server that does not answer")
            << u"git://127.0.0.1:{closed}/addon.git"_s << u"v1"_s
            << u"demo: git cannot read the repository git://127.0.0.1:{closed}/addon.git."_s;
        QTest::newRow("an option in disguise")
            << u"--upload-pack=touch pwned"_s << u""_s
            << u"demo: its URL \"--upload-pack=touch pwned\" starts with \"-\", which git would "
               u"take for an option."_s;
    }

    // What fails is one line that names the addon and why, after whatever git said; a URL that
    // git would take for an option never reaches it.
    void resolvingFailsInOneLine() {
        QFETCH(QString, url);
        QFETCH(QString, checkout);
        QFETCH(QString, line);
        QTemporaryDir cache;
        QTemporaryDir current;
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current.path()));
        std::optional<QString> resolved;
        const Outcome outcome = outcomeOf([&] {
            resolved = resolveGitCheckout(addon, filled(url), checkout, cache.path());
            return 0;
        });
        QVERIFY(QDir::setCurrent(here));
        QCOMPARE(resolved, std::nullopt);
        QCOMPARE(linesOfAddon(outcome.err), QStringList{filled(line)});
        QCOMPARE(lastLine(outcome.err), filled(line));
        QCOMPARE(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void exportWritesTheTree_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("commit");
        for (const QString& source : sourceNames)
            for (const QString& commit : {u"A"_s, u"C"_s, u"F"_s})
                QTest::addRow("%s, %s", qPrintable(source), qPrintable(commit)) << source << commit;
    }

    // A commit fetched, whether a ref names it (A, F) or not (C), is written as the repository
    // holds it: its bytes as committed whatever its attributes say, the link a link, the
    // executable executable, and no .git. The cache keeps a ref to it.
    void exportWritesTheTree() {
        QFETCH(QString, source);
        QFETCH(QString, commit);
        const Variables variables(sources[source].variables);
        const QString url = sources[source].url;
        QTemporaryDir cache;
        QTemporaryDir folder;
        const Outcome outcome = outcomeOf([&] {
            return fetchGitCommit(addon, url, commits[commit], cache.path()) &&
                   exportGitCommit(addon, url, commits[commit], folder.path(), cache.path());
        });
        QCOMPARE(QString::fromUtf8(outcome.err), QString());
        QVERIFY(outcome.status);
        QCOMPARE(described(folder.path()), treeAt(commit));
        const std::optional<QByteArray> kept = git(
            gitCacheRepository(cache.path(), url),
            {u"for-each-ref"_s, u"--format=%(objectname)"_s, u"refs/orlund/"_s + commits[commit]});
        QVERIFY(kept);
        QCOMPARE(QString::fromLatin1(kept->trimmed()), commits[commit]);
    }

    void cachedCommitsNeedNoNetwork_data() {
        QTest::addColumn<bool>("overDaemon"); // else from the folder itself
        QTest::newRow("a folder, deleted") << false;
        QTest::newRow("git daemon, stopped") << true;
    }

    // Once fetched, a commit is fetched again and written again with its source gone.
    void cachedCommitsNeedNoNetwork() {
        QFETCH(bool, overDaemon);
        QTemporaryDir copy;
        QVERIFY(git(copy.path(),
                    {u"clone"_s, u"-q"_s, u"--bare"_s, served + u"/addon.git"_s, u"addon.git"_s}));
        std::unique_ptr<fixture::GitDaemon> ownDaemon;
        if (overDaemon) {
            ownDaemon = std::make_unique<fixture::GitDaemon>(copy.path());
            QVERIFY(ownDaemon->ready());
        }
        const QString url =
            overDaemon ? ownDaemon->url(u"addon.git"_s) : copy.filePath(u"addon.git"_s);
        const QString commit = commits[u"C"_s];
        QTemporaryDir cache;
        QVERIFY(fetchGitCommit(addon, url, commit, cache.path()));
        ownDaemon.reset();
        QVERIFY(copy.remove());

        QTemporaryDir folder;
        const Outcome outcome = outcomeOf([&] {
            return fetchGitCommit(addon, url, commit, cache.path()) &&
                   exportGitCommit(addon, url, commit, folder.path(), cache.path());
        });
        QCOMPARE(QString::fromUtf8(outcome.err), QString());
        QVERIFY(outcome.status);
        QCOMPARE(described(folder.path()), treeAt(u"C"_s));
    }

    void fetchingFailsInOneLine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("line"); // the last line on standard error
        const QString overDaemon = daemon->url(u"addon.git"_s);
        const QString unknown(40, u'0');
        QTest::newRow("a server that does not answer")
            << u"git://127.0.0.1:{closed}/addon.git"_s << u"{A}"_s
            << u"demo: cannot fetch the commit {A} from git://127.0.0.1:{closed}/addon.git."_s;
        QTest::newRow("a commit the repository does not have")
            << overDaemon << unknown << u"demo: %1 has no commit %2."_s.arg(overDaemon, unknown);
        QTest::newRow("an option for a commit")
            << overDaemon << u"--upload-pack=touch pwned"_s
            << u"demo: \"--upload-pack=touch pwned\" is no commit id."_s;
        QTest::newRow("an abbreviated commit id")
            << overDaemon << u"{A:10}"_s << u"demo: \"{A:10}\" is no commit id."_s;
        QTest::newRow("an option for a URL")
            << u"--upload-pack=touch pwned"_s << u"{A}"_s
            << u"demo: its URL \"--upload-pack=touch pwned\" starts with \"-\", which git would "
               u"take for an option."_s;
    }

    void fetchingFailsInOneLine() {
        QFETCH(QString, url);
        QFETCH(QString, commit);
        QFETCH(QString, line);
        QTemporaryDir cache;
        QTemporaryDir current;
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current.path()));
        const Outcome outcome = outcomeOf(
            [&] { return fetchGitCommit(addon, filled(url), filled(commit), cache.path()); });
        QVERIFY(QDir::setCurrent(here));
        QVERIFY(!outcome.status);
        QCOMPARE(linesOfAddon(outcome.err), QStringList{filled(line)});
        QCOMPARE(lastLine(outcome.err), filled(line));
        QCOMPARE(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A commit that is not in the cache is not written, and the folder stays empty.
    void exportingWhatWasNotFetchedFails() {
        const QString url = daemon->url(u"addon.git"_s);
        QTemporaryDir cache;
        QVERIFY(fetchGitCommit(addon, url, commits[u"A"_s], cache.path()));
        QTemporaryDir folder;
        const Outcome outcome = outcomeOf([&] {
            return exportGitCommit(addon, url, commits[u"D"_s], folder.path(), cache.path());
        });
        QVERIFY(!outcome.status);
        const QString line = u"demo: cannot write the commit %1 of %2 into %3."_s.arg(
            commits[u"D"_s], url, QDir::toNativeSeparators(folder.path()));
        QCOMPARE(linesOfAddon(outcome.err), QStringList{line});
        QCOMPARE(described(folder.path()), QStringList());
    }

    // Without git, each step fails with the one line that says so.
    void withoutGitTheLineSaysSo() {
        const QString url = daemon->url(u"addon.git"_s);
        const QString commit = commits[u"A"_s];
        QTemporaryDir cache;
        QVERIFY(fetchGitCommit(addon, url, commit, cache.path()));
        QTemporaryDir folder;
        const WithoutGit withoutGit;
        const QByteArray line = "Cannot run git: it is not on the search path.\n";
        Outcome outcome = outcomeOf(
            [&] { return int(resolveGitCheckout(addon, url, u"v1"_s, cache.path()).has_value()); });
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.err, line);
        outcome = outcomeOf(
            [&] { return int(fetchGitCommit(addon, url, commits[u"D"_s], cache.path())); });
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.err, line);
        outcome = outcomeOf(
            [&] { return int(exportGitCommit(addon, url, commit, folder.path(), cache.path())); });
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.err, line);
    }

    // Orlunds installing from one cache at once, its first use included, each get their commit.
    void concurrentFetchesShareTheCache() {
        const QString url = daemon->url(u"addon.git"_s);
        QTemporaryDir cache;
        const QStringList letters{u"A"_s, u"A"_s, u"C"_s, u"D"_s, u"F"_s, u"B"_s};
        QTemporaryDir folders;
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (qsizetype i = 0; i < letters.size(); ++i) {
            auto& helper = helpers.emplace_back(std::make_unique<QProcess>());
            helper->setProcessChannelMode(QProcess::ForwardedChannels);
            const QString folder = folders.filePath(QString::number(i));
            QVERIFY(QDir().mkpath(folder));
            helper->start(QStringLiteral(ADDONGIT_HELPER),
                          {cache.path(), url, commits[letters[i]], folder});
        }
        for (qsizetype i = 0; i < letters.size(); ++i) {
            QVERIFY(helpers[i]->waitForFinished(-1));
            QCOMPARE(helpers[i]->exitCode(), 0);
            QCOMPARE(described(folders.filePath(QString::number(i))), treeAt(letters[i]));
        }
        QVERIFY(git(gitCacheRepository(cache.path(), url), {u"fsck"_s, u"--no-progress"_s}));
    }
};

QTEST_GUILESS_MAIN(AddonGitTest)
#include "test_addongit.moc"
