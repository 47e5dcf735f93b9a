// SPDX-License-Identifier: MIT
#include "transfer.h"

#include "console.h"
#include "defaults.h"
#include "http.h"
#include "proxy.h"
#include "settings.h"
#include "text.h"
#include "waiting.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace backend {

namespace {

using std::chrono::milliseconds;

// curl's exit codes for a network that failed on the way, worth another try: could not
// resolve, could not connect, HTTP/2 framing, partial file, timeout, TLS handshake, empty
// reply, send and receive failures, HTTP/2 stream.
constexpr int transientExitCodes[] = {6, 7, 16, 18, 28, 35, 52, 55, 56, 92};
constexpr int httpErrorExitCode = 22;
constexpr int rangesRefusedExitCode = 33;
constexpr int tooLargeExitCode = 63; // the answer says it is longer than --max-filesize

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// A server that is busy or down for a moment, or one that asks us to slow down.
bool worthAskingAgain(int status) {
    return status >= 500 || status == 408 || status == 429;
}

QString seconds(milliseconds duration) {
    return QLocale::c().toString(duration.count() / 1000.0, 'g', 3);
}

// Waits, unless the action is cancelled meanwhile; false then.
bool pause(milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    waitIn(loop);
    return !actionCancelled();
}

// Whoever follows the progress learns that the file starts from nothing again.
void begunAgain(const QString& file, int attempt,
                const std::function<void(int attempt, qint64 received)>& progress) {
    QFile::remove(file);
    if (progress) progress(attempt, 0);
}

// One run of curl for a file, and what its watch has seen of it so far.
struct Attempt {
    QString url;
    QString file;
    qint64 size = 0;
    qint64 lastSize = 0;
    QElapsedTimer sinceData;
    // Owner-only, gone with the attempt.
    std::unique_ptr<QTemporaryFile> credentials = std::make_unique<QTemporaryFile>();
    Command command = {};
    AttemptEnd end = {};
};

// The attempt for `url` into `file`, from byte `resumeFrom`; nothing when curl cannot be handed
// the address's password (said).
std::optional<Attempt> prepareAttempt(const QString& url, const QString& file, qint64 resumeFrom,
                                      qint64 size) {
    Attempt attempt;
    attempt.url = url;
    attempt.file = file;
    attempt.size = size;
    attempt.lastSize = resumeFrom;
    attempt.sinceData.start();
    QTemporaryFile& credentials = *attempt.credentials;
    if (const QUrl address(url);
        !address.userInfo().isEmpty() &&
        (!credentials.open() || credentials.write(curlCredentials(address)) < 0 ||
         !credentials.flush())) {
        printError(QStringLiteral("Cannot hand the address's password to curl: %1")
                       .arg(credentials.errorString()));
        return std::nullopt;
    }
    // curl refuses an answer that says it is longer than the file before its body comes, and
    // from 8.4 on stops one that grows past it. Only from the start: a resumed answer that ignores
    // the range says the whole file's length, which is for the range check to refuse.
    attempt.command = fetchCommand(url, file, resumeFrom, curlProxyFor(QUrl(url), OS),
                                   curlTrustOptions(defaults().authorities, OS),
                                   credentials.isOpen() ? credentials.fileName() : QString(),
                                   resumeFrom == 0 ? size : 0);
    return attempt;
}

// A look at the running attempt, the `which`th program running: one that sends too much, or
// nothing for too long (unless curl itself watches for that: `stalls` false), is stopped.
// Answers the bytes in the file.
qint64 watch(Attempt& attempt, qsizetype which, bool stalls = true) {
    const qint64 received = QFileInfo(attempt.file).size();
    // An older curl lets an answer of no said length grow without end.
    if (attempt.size > 0 && received > attempt.size) {
        attempt.end.tooLarge = true;
        stopRunningProgram(which);
    } else if (!stalls) {
    } else if (received != attempt.lastSize) {
        attempt.lastSize = received;
        attempt.sinceData.restart();
    } else if (attempt.sinceData.elapsed() > defaults().noDataLimit.count()) {
        attempt.end.stalled = true;
        stopRunningProgram(which);
    }
    return received;
}

// How the attempt ended, from curl's exit code and what its --write-out wrote.
AttemptEnd ended(Attempt& attempt, int exitCode, const QByteArray& written) {
    AttemptEnd end = attempt.end;
    end.exitCode = exitCode;
    const QList<QByteArray> words = written.trimmed().split(' ');
    end.httpStatus = words.value(0).toInt();
    end.effectiveUrl = QString::fromUtf8(words.value(1));
    // Between two looks a fast host may have sent all of it.
    if (end.exitCode == tooLargeExitCode ||
        (attempt.size > 0 && QFileInfo(attempt.file).size() > attempt.size))
        end.tooLarge = true;
    return end;
}

AttemptEnd runAttempt(const QString& url, const QString& file, qint64 resumeFrom, qint64 size,
                      const std::function<void(qint64)>& progress) {
    std::optional<Attempt> attempt = prepareAttempt(url, file, resumeFrom, size);
    if (!attempt) return {-1, 0, false, false};
    QByteArray written;
    const int exitCode = runToCompletion(
        attempt->command,
        [&] {
            const qint64 received = watch(*attempt, 0);
            if (progress) progress(received);
        },
        &written);
    return ended(*attempt, exitCode, written);
}

void sayWhy(const AttemptEnd& end, qint64 size) {
    if (end.tooLarge)
        printError(QStringLiteral("The file host sent more than the %1 bytes its release gives "
                                  "for the file; it was refused.")
                       .arg(size));
    else if (end.stalled)
        printError(QStringLiteral("The file host sent nothing for %1 seconds.")
                       .arg(seconds(defaults().noDataLimit)));
    else if (end.httpStatus != 0 && !isSuccess(end.httpStatus))
        printError(QStringLiteral("The file host answered %1.").arg(statusText(end.httpStatus)));
    else if (end.exitCode == rangesRefusedExitCode)
        printError(QStringLiteral("The file host cannot continue a broken transfer; starting "
                                  "again from the beginning."));
    // Otherwise curl, or the attempt to run it, has said what went wrong.
}

} // namespace

NextStep nextStep(const AttemptEnd& end) {
    if (end.tooLarge) return NextStep::GiveUp;
    if (end.stalled) return NextStep::Resume;
    if (end.httpStatus != 0 && !isSuccess(end.httpStatus)) {
        // A range past the end: what is there is not the start of this file.
        if (end.httpStatus == 416) return NextStep::StartOver;
        return worthAskingAgain(end.httpStatus) ? NextStep::Resume : NextStep::GiveUp;
    }
    if (end.exitCode == 0) return NextStep::Done;
    if (end.exitCode == rangesRefusedExitCode) return NextStep::StartOver;
    for (const int transient : transientExitCodes)
        if (end.exitCode == transient) return NextStep::Resume;
    return NextStep::GiveUp;
}

QString statusText(int status) {
    static const QHash<int, QString> reasons{
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {408, QStringLiteral("Request Timeout")},
        {410, QStringLiteral("Gone")},
        {416, QStringLiteral("Range Not Satisfiable")},
        {429, QStringLiteral("Too Many Requests")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
    };
    const QString reason = reasons.value(status);
    return reason.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + reason;
}

CurlProxy curlProxyFor(const QUrl& target, const QString& os) {
    if (os != u"Windows") return {};
    return {false, proxyFor(target, os)};
}

QStringList curlTrustOptions(const QString& authoritiesFile, const QString& os) {
    if (authoritiesFile.isEmpty()) return {};
    QStringList options{QStringLiteral("--cacert"), authoritiesFile};
    // Schannel asks an authority whether a certificate was revoked and fails when it cannot
    // tell, which a private authority never can. Only a private authority ever gets here.
    if (os == u"Windows") options << QStringLiteral("--ssl-no-revoke");
    return options;
}

Command fetchCommand(const QString& url, const QString& file, qint64 resumeFrom,
                     const CurlProxy& proxy, const QStringList& trust, const QString& credentials,
                     qint64 size) {
    // --fail keeps an error page out of the file; --no-buffer writes what arrives at once, so
    // the file's size is what has arrived, which progress and the stall watch both read.
    // -q first, the only place curl honours it: a user's ~/.curlrc must not change a download.
    QStringList arguments{
        QStringLiteral("-q"),           QStringLiteral("--location"),
        QStringLiteral("--fail"),       QStringLiteral("--silent"),
        QStringLiteral("--show-error"), QStringLiteral("--no-buffer"),
        QStringLiteral("--write-out"),  QStringLiteral("%{http_code} %{url_effective}"),
        QStringLiteral("--output"),     file};
    if (resumeFrom > 0) arguments << QStringLiteral("--continue-at") << QString::number(resumeFrom);
    if (size > 0) arguments << QStringLiteral("--max-filesize") << QString::number(size);
    // The proxy goes in curl's environment, not its command line, where anyone could read the
    // password it may hold.
    QStringList environment;
    if (proxy.fromEnvironment) {
        // curl reads the same variables as Orlund, in the same way.
    } else if (proxy.address) {
        const QString address = proxy.address->toString();
        environment = {QStringLiteral("https_proxy=") + address,
                       QStringLiteral("http_proxy=") + address, QStringLiteral("no_proxy="),
                       QStringLiteral("NO_PROXY=")};
    } else {
        arguments << QStringLiteral("--noproxy") << QStringLiteral("*");
    }
    const QUrl address(url);
    if (address.userInfo().isEmpty()) {
        arguments << trust << url;
    } else {
        if (!credentials.isEmpty()) arguments << QStringLiteral("--config") << credentials;
        arguments << trust << address.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    }
    return {QStringLiteral("curl"), arguments, environment};
}

QByteArray curlCredentials(const QUrl& url) {
    QByteArray user =
        (url.userName(QUrl::FullyDecoded) + u':' + url.password(QUrl::FullyDecoded)).toUtf8();
    // Escaped as curl reads a quoted value: a line end in it would start an option of its own.
    user.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n").replace('\r', "\\r");
    return "user = \"" + user + "\"\n";
}

bool fetchFile(const QString& url, const QString& file, qint64 size,
               const std::function<void(int attempt, qint64 received)>& progress,
               QString* finalUrl) {
    if (const std::optional<QString> refused = proxyRefusal(QUrl(url), OS)) {
        printError(QStringLiteral("Cannot download %1: %2")
                       .arg(printable(QUrl(url).toDisplayString()), *refused));
        return false;
    }
    bool resumable = true;    // false once the host has answered a range with the whole file
    bool startedOver = false; // one start from zero is free: the host sent nothing of the file
    int attempt = 1;
    for (;;) {
        // More than the whole file is no start of it.
        if (!resumable || (size > 0 && QFileInfo(file).size() > size))
            begunAgain(file, attempt, progress);
        const qint64 resumeFrom = QFileInfo(file).size();
        const AttemptEnd end = runAttempt(url, file, resumeFrom, size, [&](qint64 received) {
            if (progress) progress(attempt, received);
        });
        if (actionCancelled()) return false;
        const NextStep step = nextStep(end);
        if (step == NextStep::Done) {
            if (finalUrl) *finalUrl = end.effectiveUrl.isEmpty() ? url : end.effectiveUrl;
            return true;
        }
        sayWhy(end, size);
        if (end.tooLarge) begunAgain(file, attempt, progress);
        if (step == NextStep::GiveUp) return false;
        if (step == NextStep::StartOver) {
            resumable = end.exitCode != rangesRefusedExitCode;
            begunAgain(file, attempt, progress);
            if (!startedOver) {
                startedOver = true;
                continue;
            }
        }
        if (attempt == transferAttempts) {
            printError(QStringLiteral("The download failed after %1 attempts.").arg(attempt));
            return false;
        }
        const milliseconds wait = defaults().retryPause * attempt;
        ++attempt;
        printError(QStringLiteral("Trying again in %1 s (attempt %2 of %3), from %4.")
                       .arg(seconds(wait))
                       .arg(attempt)
                       .arg(transferAttempts)
                       .arg(sizeText(resumable ? QFileInfo(file).size() : 0)));
        if (progress) progress(attempt, QFileInfo(file).size());
        if (!pause(wait)) return false;
    }
}

namespace {

// The first attempts of several files as one run of curl, its transfers in parallel, for the
// files in `places`, whose attempts share one environment: one program starts, not one for each
// file. Each transfer keeps its own options (after --next), and its --write-out line starts with
// its place and its own exit code, since the run's is only that of the whole. curl itself stops a
// transfer that brings nothing for the no-data limit, or cannot connect within it, where a look
// at the files could not tell a stalled transfer from a finished one.
Command runTogetherCommand(const std::vector<std::optional<Attempt>>& attempts,
                           const QList<qsizetype>& places) {
    const qint64 stallSeconds = qMax<qint64>(1, (defaults().noDataLimit.count() + 999) / 1000);
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("--parallel"),
                          QStringLiteral("--parallel-immediate"),
                          QStringLiteral("--no-progress-meter")};
    for (const qsizetype place : places) {
        if (place != places.constFirst()) arguments << QStringLiteral("--next");
        QStringList own = attempts[place]->command.arguments.mid(1); // without -q
        const qsizetype format = own.indexOf(QStringLiteral("--write-out")) + 1;
        own[format] = QStringLiteral("%1 %{exitcode} %2\n").arg(place).arg(own[format]);
        arguments << QStringLiteral("--connect-timeout") << QString::number(stallSeconds)
                  << QStringLiteral("--speed-limit") << QStringLiteral("1")
                  << QStringLiteral("--speed-time") << QString::number(stallSeconds) << own;
    }
    const Command& first = attempts[places.constFirst()]->command;
    return {first.program, arguments, first.environment};
}

// What a run of several transfers wrote of each: its place to its exit code and the rest of the
// line, as one transfer's run writes them.
QHash<qsizetype, std::pair<int, QByteArray>> transfersEnded(const QByteArray& written) {
    QHash<qsizetype, std::pair<int, QByteArray>> ends;
    for (const QByteArray& line : written.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        bool placed = false;
        bool coded = false;
        const qsizetype place = words.value(0).toLongLong(&placed);
        const int exitCode = words.value(1).toInt(&coded);
        if (placed && coded) ends.insert(place, {exitCode, words.mid(2).join(' ')});
    }
    return ends;
}

// What curl said on standard error, but its word of a transfer too slow, which is its stall
// watch speaking: the stalled transfer goes on alone, as one that Orlund's watch stops does.
QByteArray withoutStallLines(const QByteArray& said) {
    QByteArray kept;
    for (const QByteArray& line : said.split('\n'))
        if (!line.isEmpty() && !line.startsWith("curl: (28) ")) kept += line + '\n';
    return kept;
}

enum class FirstEnd { Done, GivenUp, OnAlone };

// The first attempts for the files at `places`, all at once: those that share an environment in
// one run of curl where `together`, else each in its own. Answers how each one ended, by place;
// a run that told no transfer's end leaves its files out, to be tried again each in its own run,
// and what it said unsaid.
QHash<qsizetype, FirstEnd> firstAttempts(std::vector<std::optional<Attempt>>& attempts,
                                         const QList<qsizetype>& places, bool together,
                                         const QList<FileFetch>& files,
                                         const FetchProgress& progress, QStringList* finalUrls) {
    QList<QList<qsizetype>> runs; // the places each command fetches
    for (const qsizetype place : places) {
        auto same = std::find_if(runs.begin(), runs.end(), [&](const QList<qsizetype>& run) {
            return together && attempts[run.constFirst()]->command.environment ==
                                   attempts[place]->command.environment;
        });
        if (same == runs.end())
            runs.append(QList<qsizetype>{place});
        else
            same->append(place);
    }
    QList<Command> commands;
    for (const QList<qsizetype>& run : std::as_const(runs))
        commands.append(run.size() == 1 ? attempts[run.constFirst()]->command
                                        : runTogetherCommand(attempts, run));
    QList<QByteArray> written;
    QList<QByteArray> said;
    const QList<int> exitCodes = runTogether(
        commands,
        [&] {
            for (qsizetype which = 0; which < runs.size(); ++which)
                for (const qsizetype place : std::as_const(runs[which])) {
                    const qint64 received = watch(*attempts[place], which, runs[which].size() == 1);
                    if (progress) progress(place, received);
                }
        },
        &written, &said);

    QHash<qsizetype, FirstEnd> ends;
    for (qsizetype which = 0; which < runs.size(); ++which) {
        const QList<qsizetype>& run = runs[which];
        QHash<qsizetype, std::pair<int, QByteArray>> transfers;
        if (run.size() == 1) {
            transfers.insert(run.constFirst(), {exitCodes[which], written[which]});
            passThrough(Stream::Error, said[which]);
        } else {
            transfers = transfersEnded(written[which]);
            // A curl that tells no transfer's end (one too old for --parallel, or for the
            // transfers' own exit codes) is no judge of any: each goes again in its own run.
            if (transfers.isEmpty() && !actionCancelled()) continue;
            passThrough(Stream::Error, withoutStallLines(said[which]));
        }
        for (const qsizetype place : run) {
            Attempt& attempt = *attempts[place];
            const auto transfer = transfers.constFind(place);
            if (transfer == transfers.constEnd() && !attempt.end.tooLarge) {
                ends.insert(place, FirstEnd::OnAlone); // stopped with the others
                continue;
            }
            const AttemptEnd end = transfer == transfers.constEnd()
                                       ? ended(attempt, -1, {})
                                       : ended(attempt, transfer->first, transfer->second);
            const NextStep step = nextStep(end);
            if (step == NextStep::Done) {
                if (finalUrls)
                    (*finalUrls)[place] =
                        end.effectiveUrl.isEmpty() ? files[place].url : end.effectiveUrl;
                ends.insert(place, FirstEnd::Done);
            } else if (step == NextStep::GiveUp) {
                sayWhy(end, files[place].size);
                ends.insert(place, FirstEnd::GivenUp);
            } else {
                ends.insert(place, FirstEnd::OnAlone);
            }
        }
    }
    return ends;
}

} // namespace

QList<bool> fetchFiles(const QList<FileFetch>& files, const FetchProgress& progress,
                       QStringList* finalUrls) {
    QList<bool> done(files.size(), false);
    if (finalUrls) *finalUrls = QStringList(files.size());
    // The first attempts together, where the proxy rules let curl go at all.
    std::vector<std::optional<Attempt>> attempts;
    QList<qsizetype> places;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileFetch& fetch = files[i];
        QFile::remove(fetch.file);
        attempts.push_back(proxyRefusal(QUrl(fetch.url), OS)
                               ? std::nullopt
                               : prepareAttempt(fetch.url, fetch.file, 0, fetch.size));
        if (attempts.back()) places.append(i);
    }
    QHash<qsizetype, FirstEnd> ends =
        firstAttempts(attempts, places, true, files, progress, finalUrls);
    if (actionCancelled()) return done;
    QList<qsizetype> notRun;
    for (const qsizetype place : std::as_const(places))
        if (!ends.contains(place)) notRun.append(place);
    if (!notRun.isEmpty())
        ends.insert(firstAttempts(attempts, notRun, false, files, progress, finalUrls));
    if (actionCancelled()) return done;
    for (auto end = ends.constBegin(); end != ends.constEnd(); ++end) {
        if (end.value() == FirstEnd::Done) done[end.key()] = true;
        if (end.value() == FirstEnd::OnAlone) attempts[end.key()].reset(); // goes on alone, below
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (done[i] || attempts[i]) continue; // there, or given up, said
        if (actionCancelled()) return done;
        const FileFetch& fetch = files[i];
        // What came of the first attempt is continued, or begun again where it cannot be.
        if (fetch.size > 0 && QFileInfo(fetch.file).size() > fetch.size) QFile::remove(fetch.file);
        done[i] = fetchFile(
            fetch.url, fetch.file, fetch.size,
            [&](int, qint64 received) {
                if (progress) progress(i, received);
            },
            finalUrls ? &(*finalUrls)[i] : nullptr);
    }
    return done;
}

} // namespace backend
