// SPDX-License-Identifier: MIT
#include "addongit.h"

#include "console.h"
#include "filelock.h"
#include "subprocess.h"
#include "text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace backend {

namespace {

QString quoted(const QString& text) {
    return u'"' + printable(text) + u'"';
}

// The line said of the addon `name`.
void sayOf(const QString& name, const QString& what) {
    printError(printable(name) + QStringLiteral(": ") + what);
}

bool isHex(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    return hex.match(text).hasMatch();
}

// A full commit id: SHA-1's 40 hex digits, or SHA-256's 64.
bool isCommitId(const QString& text) {
    return (text.size() == 40 || text.size() == 64) && isHex(text);
}

constexpr qsizetype shortestAbbreviation = 7;

// Git takes an argument that starts with "-" for an option, even where a URL belongs: never
// one from a manifest, where anybody may have written "--upload-pack=…".
bool refusedUrl(const QString& name, const QString& url) {
    if (!url.startsWith(u'-')) return false;
    sayOf(name, QStringLiteral("its URL %1 starts with \"-\", which git would take for an option.")
                    .arg(quoted(url)));
    return true;
}

bool refusedCommit(const QString& name, const QString& commit) {
    if (isCommitId(commit)) return false;
    sayOf(name, QStringLiteral("%1 is no commit id.").arg(quoted(commit)));
    return true;
}

// A folder on disk rather than a server, as git tells them apart: no colon, or a slash before
// the first one, or a drive letter.
bool isLocal(const QString& url) {
    if (url.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return true;
    if (url.contains(QStringLiteral("://"))) return false;
    const qsizetype colon = url.indexOf(u':');
    const qsizetype slash = url.indexOf(u'/');
    const bool drive = colon == 1 && url.at(0).isLetter();
    return colon < 0 || (slash >= 0 && slash < colon) || drive;
}

// git on the cache repository `repository`. Nothing asks at the terminal: a repository that
// wants a password the credential helpers do not have fails. A transport the user has not
// allowed for git as a whole (protocol.allow) is refused, as a manifest is anybody's text: but a
// folder on disk, which git allows the user alone, is the source only where it is named.
Command git(const QString& repository, const QStringList& arguments, const QString& url = {}) {
    QStringList all{QStringLiteral("--git-dir=") + repository};
    if (!url.isEmpty() && isLocal(url))
        all << QStringLiteral("-c") << QStringLiteral("protocol.file.allow=always");
    all += arguments;
    return {QStringLiteral("git"),
            all,
            {QStringLiteral("GIT_TERMINAL_PROMPT=0"), QStringLiteral("GIT_PROTOCOL_FROM_USER=0")}};
}

// git clone, which makes its own repository: git() without a repository of ours.
Command gitClone(const QStringList& arguments, const QString& url) {
    Command command = git({}, QStringList{QStringLiteral("clone")} + arguments, url);
    command.arguments.removeFirst(); // --git-dir=
    return command;
}

// A fetch into the cache: its packs kept whole (never unpacked object by object, so that a
// commit that is there has all its files there too, whenever a fetch was stopped), no tags
// followed, nothing in FETCH_HEAD (which two fetches would write at once), no gc meanwhile.
QStringList fetchArguments(const QStringList& rest) {
    return QStringList{QStringLiteral("-c"),        QStringLiteral("fetch.unpackLimit=1"),
                       QStringLiteral("-c"),        QStringLiteral("fetch.writeFetchHead=false"),
                       QStringLiteral("-c"),        QStringLiteral("gc.auto=0"),
                       QStringLiteral("-c"),        QStringLiteral("maintenance.auto=false"),
                       QStringLiteral("fetch"),     QStringLiteral("--quiet"),
                       QStringLiteral("--no-tags"), QStringLiteral("--no-recurse-submodules")} +
           rest;
}

// A bare repository as git init makes it, written here rather than by one more program at each
// first install: no hooks (the user's templates included), and attributes that come before any
// the repository brings, so that every file is written as committed, without line-end
// conversion or a filter (Git LFS's would go to the network).
const QList<std::pair<const char*, QByteArray>> bareRepository{
    {"HEAD", "ref: refs/heads/main\n"},
    {"config", "[core]\n\trepositoryformatversion = 0\n\tbare = true\n"},
    {"info/attributes", "* -text -eol -filter -ident -working-tree-encoding\n"},
};
const QStringList bareFolders{QStringLiteral("objects/info"), QStringLiteral("objects/pack"),
                              QStringLiteral("refs/heads"), QStringLiteral("refs/tags")};

bool makeBareRepository(const QString& folder) {
    for (const QString& made : bareFolders)
        if (!QDir(folder).mkpath(made)) return false;
    for (const auto& [path, bytes] : bareRepository) {
        QFile file(folder + u'/' + QLatin1StringView(path));
        if (!QDir(folder).mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(bytes) != bytes.size() || !file.flush())
            return false;
    }
    return true;
}

// The cache repository for `url`, made when missing; nothing, said, when it cannot be. It is made
// whole under another name beside its place and renamed there, so that no Orlund ever sees half
// of one; when another made it first, that one is taken.
std::optional<QString> cacheRepository(const QString& name, const QString& url,
                                       const QString& cacheFolder) {
    const QString repository = gitCacheRepository(cacheFolder, url);
    if (QFileInfo(repository).isDir()) return repository;
    const QString parent = QFileInfo(repository).path();
    QDir().mkpath(parent);
    QTemporaryDir made(parent + QStringLiteral("/.new-XXXXXX"));
    if (!made.isValid() || !makeBareRepository(made.path())) {
        sayOf(name, QStringLiteral("cannot make a git repository in %1.")
                        .arg(QDir::toNativeSeparators(parent)));
        return std::nullopt;
    }
    if (QDir().rename(made.path(), repository)) {
        made.setAutoRemove(false);
        return repository;
    }
    if (QFileInfo(repository).isDir()) return repository; // another Orlund's
    sayOf(name, QStringLiteral("cannot make the git repository %1.")
                    .arg(QDir::toNativeSeparators(repository)));
    return std::nullopt;
}

// Whether the cache repository holds no object at all, as it is before its first fetch: then
// git need not be asked whether it holds a commit.
bool holdsNothing(const QString& repository) {
    const QDir objects(repository + QStringLiteral("/objects"));
    return objects.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
               QStringList{QStringLiteral("info"), QStringLiteral("pack")} &&
           QDir(objects.filePath(QStringLiteral("pack")))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
               .isEmpty();
}

// The ref that keeps `commit` in the cache repository, as a loose ref file: the repository is
// ours, made with git's files format, and git writes this ref only once the commit is whole.
QString keptRef(const QString& repository, const QString& commit) {
    return repository + QStringLiteral("/refs/orlund/") + commit;
}

// Whether the cache repository holds `commit`; nothing when git did not run (said). A commit
// Orlund keeps is there without asking git.
std::optional<bool> holds(const QString& repository, const QString& commit) {
    if (QFileInfo(keptRef(repository, commit)).isFile()) return true;
    // Git's word that it does not is no fault.
    QByteArray missing;
    const int status =
        runToCompletion(git(repository, {QStringLiteral("cat-file"), QStringLiteral("-e"),
                                         commit + QStringLiteral("^{commit}")}),
                        {}, nullptr, &missing);
    if (status == -1) {
        passThrough(Stream::Error, missing);
        return std::nullopt;
    }
    return status == 0;
}

// Keeps `commit`, which the cache repository holds, there whatever becomes of the branches that
// lead to it. Written as git writes a ref, whole under another name and renamed.
bool keep(const QString& repository, const QString& commit) {
    QSaveFile ref(keptRef(repository, commit));
    const QByteArray line = commit.toLatin1() + '\n';
    return QDir().mkpath(QFileInfo(ref.fileName()).path()) && ref.open(QIODevice::WriteOnly) &&
           ref.write(line) == line.size() && ref.commit();
}

// The lock that lets one Orlund at a time fetch into a cache repository: git fails, rather than
// waits, where two fetches want the same ref or the shallow list at once. Nothing when the turn
// was cancelled or cannot be taken (said); `waited` tells whether another Orlund fetched first.
std::unique_ptr<QLockFile> fetchingTurn(const QString& name, const QString& url,
                                        const QString& repository, bool& waited) {
    std::unique_ptr<QLockFile> lock = lifelongLock(repository + QStringLiteral(".lock"));
    const LockTurn turn = takeInTurn(*lock, [&] {
        sayOf(name, QStringLiteral("another Orlund is fetching %1; waiting until it is done.")
                        .arg(printable(url)));
    });
    waited = turn == LockTurn::TakenAfterWaiting;
    if (turn == LockTurn::Taken || turn == LockTurn::TakenAfterWaiting) return lock;
    if (turn != LockTurn::Cancelled)
        sayOf(name,
              QStringLiteral("cannot lock %1.").arg(QDir::toNativeSeparators(lock->fileName())));
    return nullptr;
}

// Fetches the repository's branches and tags, its whole history, for a commit that cannot be
// asked for by its id. The refs they land in stay, so that the next such fetch brings only what
// is new.
int fetchEverything(const QString& repository, const QString& url) {
    QStringList rest;
    // A cache that holds shallow commits would otherwise stop the history at them.
    if (QFileInfo::exists(repository + QStringLiteral("/shallow")))
        rest << QStringLiteral("--unshallow");
    rest << QStringLiteral("--") << url
         << QStringLiteral("+refs/heads/*:refs/orlund/remote/heads/*")
         << QStringLiteral("+refs/tags/*:refs/orlund/remote/tags/*");
    return runToCompletion(git(repository, fetchArguments(rest), url));
}

// The ref names of the repository at `url` to the ids they point at, an annotated tag's commit
// under its name followed by "^{}", as git ls-remote lists them; nothing, said, when it
// cannot be read.
std::optional<QHash<QString, QString>> remoteRefs(const QString& name, const QString& url,
                                                  const QString& repository,
                                                  const QStringList& which) {
    QByteArray listed;
    const int status = runToCompletion(git(repository,
                                           QStringList{QStringLiteral("ls-remote")} + which +
                                               QStringList{QStringLiteral("--"), url},
                                           url),
                                       {}, &listed);
    if (status == -1) return std::nullopt;
    if (status != 0) {
        sayOf(name, QStringLiteral("git cannot read the repository %1.").arg(printable(url)));
        return std::nullopt;
    }
    QHash<QString, QString> refs;
    for (const QByteArray& line : listed.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0) continue;
        refs.insert(QString::fromUtf8(line.mid(tab + 1)).trimmed(),
                    QString::fromLatin1(line.left(tab)).trimmed());
    }
    return refs;
}

// The commit an abbreviated id names in the repository: looked for in the cache, which fetches
// the repository's history when it is not there. Nothing, said, when none or several match.
std::optional<QString> abbreviatedCommit(const QString& name, const QString& url,
                                         const QString& abbreviation, const QString& repository) {
    const auto lookUp = [&]() -> std::optional<QString> {
        QByteArray found;
        const int status =
            runToCompletion(git(repository, {QStringLiteral("rev-parse"),
                                             QStringLiteral("--verify"), QStringLiteral("--quiet"),
                                             abbreviation + QStringLiteral("^{commit}")}),
                            {}, &found);
        const QString commit = QString::fromLatin1(found).trimmed();
        if (status == 0 && isCommitId(commit)) return commit;
        return std::nullopt;
    };
    bool waited = false;
    const std::unique_ptr<QLockFile> lock = fetchingTurn(name, url, repository, waited);
    if (!lock) return std::nullopt;
    std::optional<QString> commit = lookUp();
    if (!commit) {
        const int status = fetchEverything(repository, url);
        if (status == -1) return std::nullopt;
        if (status != 0) {
            sayOf(name, QStringLiteral("cannot fetch the history of %1 to find the commit %2.")
                            .arg(printable(url), abbreviation));
            return std::nullopt;
        }
        commit = lookUp();
    }
    if (!commit) {
        sayOf(name, QStringLiteral("%1 has no branch, tag or single commit %2.")
                        .arg(printable(url), quoted(abbreviation)));
        return std::nullopt;
    }
    if (!keep(repository, *commit)) {
        sayOf(name, QStringLiteral("cannot keep the commit %1 in %2.")
                        .arg(*commit, QDir::toNativeSeparators(repository)));
        return std::nullopt;
    }
    return commit;
}

// Moves what a clone fetched (its packs, whole, and the list of its shallow commits) into the
// cache repository, which holds nothing yet. The shallow list comes first and each pack's index
// last, so that a crash between two moves leaves a repository git still reads: a shallow commit
// it does not hold is ignored, and a pack without its index is not seen.
bool takeClonedObjects(const QString& clone, const QString& repository) {
    const QString shallow = QStringLiteral("/shallow");
    if (QFileInfo::exists(clone + shallow)) {
        QFile::remove(repository + shallow);
        if (!QFile::rename(clone + shallow, repository + shallow)) return false;
    }
    const QString packs = QStringLiteral("/objects/pack/");
    QStringList files = QDir(clone + packs).entryList(QDir::Files | QDir::Hidden);
    std::stable_partition(files.begin(), files.end(),
                          [](const QString& file) { return !file.endsWith(u".idx"); });
    for (const QString& file : std::as_const(files))
        if (!QFile::rename(clone + packs + file, repository + packs + file)) return false;
    return true;
}

// The commit a fresh clone's HEAD names: read from its files where git wrote them in its files
// format (HEAD, then the branch as a loose ref or in packed-refs), else asked of git. Nothing
// when neither tells.
std::optional<QString> clonedHead(const QString& clone) {
    const auto read = [&](const QString& file) {
        QFile opened(clone + u'/' + file);
        return opened.open(QIODevice::ReadOnly) ? QString::fromLatin1(opened.readAll()).trimmed()
                                                : QString();
    };
    const QString head = read(QStringLiteral("HEAD"));
    const QString symbolic = QStringLiteral("ref: refs/heads/");
    QString commit = head;
    if (head.startsWith(symbolic) && !head.contains(QStringLiteral(".."))) {
        const QString ref = head.mid(5);
        commit = read(ref);
        if (commit.isEmpty())
            for (const QString& line : read(QStringLiteral("packed-refs")).split(u'\n'))
                if (line.endsWith(u' ' + ref)) commit = line.section(u' ', 0, 0);
    }
    if (isCommitId(commit)) return commit.toLower();
    QByteArray found;
    if (runToCompletion(git(clone, {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                    QStringLiteral("--quiet"), QStringLiteral("HEAD^{commit}")}),
                        {}, &found) != 0)
        return std::nullopt;
    commit = QString::fromLatin1(found).trimmed();
    return isCommitId(commit) ? std::optional(commit.toLower()) : std::nullopt;
}

enum class FirstClone { Taken, Left, Failed };

// The first fetch from a repository, whose cache repository holds nothing yet: one shallow clone
// asks the server which commit `checkout` names and fetches it in one exchange, where ls-remote
// and then a fetch would reach the server twice. Clone looks the name up as documented for the
// checkout: a branch before a tag. Left, unsaid, where a clone does not serve: the cache is no
// longer empty, the checkout is no name a clone takes, or the clone fails, whose reason the long
// way then finds and says. Failed, said, when git is missing or the action was cancelled.
FirstClone cloneFirst(const QString& url, const QString& checkout, const QString& repository,
                      QString& commit) {
    const bool head = checkout.isEmpty() || checkout == u"HEAD";
    if (!head && (checkout.startsWith(QStringLiteral("refs/")) ||
                  (checkout.size() >= shortestAbbreviation && isHex(checkout))))
        return FirstClone::Left;
    if (!holdsNothing(repository)) return FirstClone::Left;
    const std::unique_ptr<QLockFile> lock = lifelongLock(repository + QStringLiteral(".lock"));
    if (!lock->tryLock(0)) return FirstClone::Left; // another Orlund's first fetch: wait there
    if (!holdsNothing(repository)) return FirstClone::Left;
    // What a first clone of this repository that was killed left: none runs now but this one.
    const QFileInfo place(repository);
    for (const QFileInfo& left :
         QDir(place.path())
             .entryInfoList({place.fileName() + QStringLiteral(".new-*")},
                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(left.filePath()).removeRecursively();
    QTemporaryDir clone(repository + QStringLiteral(".new-XXXXXX"));
    if (!clone.isValid()) return FirstClone::Left;
    QStringList arguments{QStringLiteral("--quiet"),    QStringLiteral("--bare"),
                          QStringLiteral("--no-local"), QStringLiteral("--depth=1"),
                          QStringLiteral("--no-tags"),  QStringLiteral("--template=")};
    if (!head) arguments << QStringLiteral("--branch=") + checkout;
    arguments << QStringLiteral("--") << url << clone.path();
    QByteArray refusal;
    const int status = runToCompletion(gitClone(arguments, url), {}, nullptr, &refusal);
    if (status == -1) {
        passThrough(Stream::Error, refusal);
        return FirstClone::Failed;
    }
    if (status != 0) return FirstClone::Left;
    const std::optional<QString> cloned = clonedHead(clone.path());
    if (!cloned || !takeClonedObjects(clone.path(), repository) || !keep(repository, *cloned))
        return FirstClone::Left;
    commit = *cloned;
    return FirstClone::Taken;
}

} // namespace

QString gitCacheRepository(const QString& cacheFolder, const QString& url) {
    const QByteArray digest =
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(cacheFolder).filePath(QStringLiteral("git/%1.git").arg(QLatin1StringView(digest)));
}

std::optional<QString> resolveGitCheckout(const QString& name, const QString& url,
                                          const QString& checkout, const QString& cacheFolder) {
    if (refusedUrl(name, url)) return std::nullopt;
    const std::optional<QString> repository = cacheRepository(name, url, cacheFolder);
    if (!repository) return std::nullopt;
    QString cloned;
    switch (cloneFirst(url, checkout, *repository, cloned)) {
    case FirstClone::Taken: return cloned;
    case FirstClone::Failed: return std::nullopt;
    case FirstClone::Left: break;
    }
    const bool head = checkout.isEmpty() || checkout == u"HEAD";
    const bool fullRef = checkout.startsWith(QStringLiteral("refs/"));
    // Branches and tags alone where they are all that is looked for: a server speaking git's
    // protocol version 2 then leaves out its other refs, such as GitHub's one for each pull
    // request.
    const QStringList which =
        head || fullRef ? QStringList{}
                        : QStringList{QStringLiteral("--heads"), QStringLiteral("--tags")};
    const std::optional<QHash<QString, QString>> refs = remoteRefs(name, url, *repository, which);
    if (!refs) return std::nullopt;
    if (head) {
        const QString commit = refs->value(QStringLiteral("HEAD"));
        if (isCommitId(commit)) return commit.toLower();
        sayOf(name, QStringLiteral("%1 has no default branch.").arg(printable(url)));
        return std::nullopt;
    }
    const QStringList candidates = fullRef ? QStringList{checkout}
                                           : QStringList{QStringLiteral("refs/heads/") + checkout,
                                                         QStringLiteral("refs/tags/") + checkout};
    for (const QString& ref : candidates) {
        const QString commit = refs->value(ref + QStringLiteral("^{}"), refs->value(ref));
        if (isCommitId(commit)) return commit.toLower();
    }
    if (isCommitId(checkout)) return checkout.toLower();
    if (checkout.size() >= shortestAbbreviation && checkout.size() < 40 && isHex(checkout))
        return abbreviatedCommit(name, url, checkout.toLower(), *repository);
    sayOf(name, QStringLiteral("%1 has no branch, tag or commit %2.")
                    .arg(printable(url), quoted(checkout)));
    return std::nullopt;
}

bool fetchGitCommit(const QString& name, const QString& url, const QString& commit,
                    const QString& cacheFolder) {
    if (refusedUrl(name, url) || refusedCommit(name, commit)) return false;
    const std::optional<QString> repository = cacheRepository(name, url, cacheFolder);
    if (!repository) return false;
    std::optional<bool> there = holdsNothing(*repository) ? false : holds(*repository, commit);
    if (!there) return false;
    if (*there) return true;

    bool waited = false;
    const std::unique_ptr<QLockFile> lock = fetchingTurn(name, url, *repository, waited);
    if (!lock) return false;
    if (waited) {
        there = holds(*repository, commit);
        if (!there) return false;
        if (*there) return true;
    }
    // What a server that cannot hand out one commit says of it is no fault: the whole
    // history follows.
    QByteArray refusal;
    const int status =
        runToCompletion(git(*repository,
                            fetchArguments({QStringLiteral("--depth=1"), QStringLiteral("--"), url,
                                            commit + QStringLiteral(":refs/orlund/") + commit}),
                            url),
                        {}, nullptr, &refusal);
    if (status == 0) return true;
    if (status == -1) {
        passThrough(Stream::Error, refusal);
        return false;
    }
    const int everything = fetchEverything(*repository, url);
    if (everything == -1) return false;
    if (everything != 0) {
        sayOf(name,
              QStringLiteral("cannot fetch the commit %1 from %2.").arg(commit, printable(url)));
        return false;
    }
    there = holds(*repository, commit);
    if (!there) return false;
    if (!*there) {
        sayOf(name, QStringLiteral("%1 has no commit %2.").arg(printable(url), commit));
        return false;
    }
    if (!keep(*repository, commit)) {
        sayOf(name, QStringLiteral("cannot keep the commit %1 in %2.")
                        .arg(commit, QDir::toNativeSeparators(*repository)));
        return false;
    }
    return true;
}

bool exportGitCommit(const QString& name, const QString& url, const QString& commit,
                     const QString& folder, const QString& cacheFolder) {
    if (refusedUrl(name, url) || refusedCommit(name, commit)) return false;
    const QString repository = gitCacheRepository(cacheFolder, url);
    if (!QFileInfo(repository).isDir()) {
        sayOf(name, QStringLiteral("the commit %1 of %2 has not been fetched.")
                        .arg(commit, printable(url)));
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        sayOf(name, QStringLiteral("%1 is no folder.").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    const QTemporaryDir index;
    if (!index.isValid()) {
        sayOf(name, QStringLiteral("cannot make a temporary folder."));
        return false;
    }
    Command command =
        git(repository, {QStringLiteral("--work-tree=") + folder, QStringLiteral("-c"),
                         QStringLiteral("core.sparseCheckout=false"), QStringLiteral("read-tree"),
                         QStringLiteral("--reset"), QStringLiteral("-u"),
                         QStringLiteral("--no-recurse-submodules"), commit});
    command.environment << QStringLiteral("GIT_INDEX_FILE=") +
                               index.filePath(QStringLiteral("index"));
    const int status = runToCompletion(command);
    if (status == -1) return false;
    if (status != 0) {
        sayOf(name, QStringLiteral("cannot write the commit %1 of %2 into %3.")
                        .arg(commit, printable(url), QDir::toNativeSeparators(folder)));
        return false;
    }
    return true;
}

} // namespace backend
