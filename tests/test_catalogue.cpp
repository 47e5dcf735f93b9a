// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "cases.h"
#include "catalogue.h"
#include "downloader.h"
#include "fakegithub.h"
#include "fakeproxy.h"
#include "installfolder.h"
#include "probelistener.h"
#include "program.h"
#include "proxy.h"
#include "releasecache.h"
#include "settings.h"
#include "testing.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Tests how the releases are asked for from GitHub and turned into the list of versions offered,
// with servers on the loopback address standing in for GitHub, a proxy and the network probe. A
// case first sets up what the fakes answer and points the program at them through the testing
// hooks, then calls requestGitHubInfo(), checkConnection() or verOptions(), and last compares the
// result with what the fakes recorded and what was printed. The hooks, the settings and the proxy
// variables belong to the whole process, so init() sets a known state before each row and
// cleanup() undoes it. Standard error must be captured before the call whose messages are checked.
const QString token = QStringLiteral("ghp_test_token_never_printed");

// The tags count up in tens, so that none repeats: index 0 gives 1.0-stable, 12 gives 2.2-stable
// and 99 gives 10.9-stable. Tests can therefore ask for any number of releases and compare by
// count.
QJsonArray numberedReleases(int count) {
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags << QStringLiteral("%1.%2-stable").arg(1 + i / 10).arg(i % 10);
    return releasesTagged(tags);
}

// An address on this machine where nothing listens: a host that cannot be reached.
QUrl nowhere() {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort()));
}

// The address is written as a number and not as "localhost", so no name lookup takes part and the
// IPv4 listener is the one reached.
QUrl loopback(quint16 port) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Pre-releases numbered 4.0-beta1 onwards, newest last, as many as asked.
QJsonArray numberedPreReleases(int count, int from = 0) {
    QStringList tags;
    // Ten betas share each minor number: index 9 gives 4.0-beta10 and index 10 gives 4.1-beta1.
    // Starting at "from" lets two calls produce neighbouring ranges without a common tag, as
    // numberedPreReleases(51, 250) does by beginning at 4.25-beta1.
    for (int i = from; i < from + count; ++i)
        tags << QStringLiteral("4.%1-beta%2").arg(i / 10).arg(i % 10 + 1);
    return releasesTagged(tags);
}

// A reply that is not an array gives an empty list, because toArray() then returns an empty array.
// An error object and an empty list of releases look alike here, so tests that must tell them
// apart also check isArray().
QStringList tagsOf(const QJsonValue& reply) {
    QStringList tags;
    for (const QJsonValue& release : reply.toArray())
        tags.append(release.toObject().value(QStringLiteral("tag_name")).toString());
    return tags;
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    // Replaced for each row. Destroying the old QTemporaryDir removes its folder with whatever a
    // test put there, so no installed version leaks into the next row.
    std::unique_ptr<QTemporaryDir> installFolder;

  private Q_SLOTS:
    // Runs before each row, but after the "_data" slot has built the whole table. Rows therefore
    // cannot contain the port of this row's fake, which does not exist yet when they are written.
    void init() {
        github = std::make_unique<FakeGitHub>();
        testing::setApiBase(github->base());
        // Short enough that a query which gets no answer ends the row soon, but longer than a
        // loopback answer should need. The stalling row lowers it further for itself.
        testing::setNoDataLimit(2s);
        installFolder = std::make_unique<QTemporaryDir>();
        // Gives the program a token, without which no query would be sent:
        // emptyTokenMakesNoConnection() shows that an empty one stops the request before it
        // reaches the network.
        updateSettings(installFolder->path(), token);
    }

    // Qt Test calls this even when a check has failed and left the test early. Undoing the changes
    // here and not at the end of each test keeps one failure from spreading to the rows after it.
    void cleanup() {
        testing::reset();
        // Some tests set these with qputenv, which changes the environment of the whole process.
        // Left in place, they would send the queries of later tests to a proxy that no longer
        // exists.
        for (const char* name : {"http_proxy", "https_proxy"})
            qunsetenv(name);
    }

    void queryAnswersWhatGitHubSent_data() {
        QTest::addColumn<QString>("serve");    // what the fake answers
        QTest::addColumn<QString>("expected"); // "array N", "object" or "nothing"
        QTest::addColumn<QString>("reported"); // expected on standard error; empty: nothing

        QTest::newRow("releases") << "releases 3"
                                  << "array 3"
                                  << "";
        // 150 releases are served but 100 come back: for the engine's own repository one page is
        // enough. The builds repository differs, as preReleasesFollowGitHubsPages() shows.
        QTest::newRow("one page of 100") << "releases 150"
                                         << "array 100"
                                         << "";
        // An error reply that is valid JSON is handed back as the object it is, and its message is
        // printed. Callers therefore have to check for an array before they read releases.
        QTest::newRow("bad token") << "401"
                                   << "object"
                                   << "Bad credentials";
        QTest::newRow("not JSON") << "html"
                                  << "nothing"
                                  << "not JSON";
        QTest::newRow("connection refused") << "refused"
                                            << "nothing"
                                            << "refused";
        // The message names the limit that applied, 300 ms written as 0.3 seconds, which shows
        // that the changed limit was used and not the 2 seconds of init().
        QTest::newRow("server stalls") << "stall"
                                       << "nothing"
                                       << "no answer within 0.3 seconds";
    }

    // The word in "serve" chooses the setup. The number after "releases" or "array" is the second
    // part of the text when split at the blank, so "releases 150" serves 150 and "array 100"
    // expects 100.
    void queryAnswersWhatGitHubSent() {
        QFETCH(QString, serve);
        QFETCH(QString, expected);
        QFETCH(QString, reported);

        const QString path = FakeGitHub::releasesPath();
        if (serve.startsWith(u"releases"))
            github->serveReleases(numberedReleases(serve.section(u' ', 1).toInt()));
        if (serve == u"401")
            github->routeJson(path, QJsonObject{{"message", "Bad credentials"}}, 401);
        if (serve == u"html") github->route(path, {200, "<html>rate limited</html>", {}});
        if (serve == u"stall") {
            github->route(path, {200, {}, {}, true});
            testing::setNoDataLimit(300ms); // the answers that come keep init's limit
        }
        // Replaces the address set by init() with a port where nothing listens, so the connection
        // itself is refused. The fake is still running but is no longer asked.
        if (serve == u"refused")
            testing::setApiBase(
                QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort())));

        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        const QJsonValue reply = requestGitHubInfo();
        // The bound is far above the limits in use, 300 ms or 2 seconds, so a slow machine does
        // not fail the row, while a query that waits forever or retries for long does.
        QVERIFY(timer.elapsed() < 30000); // a stall is given up, not waited out
        const QString printed = QString::fromUtf8(errors.text());

        // Three outcomes are told apart: an array of a given size, an object, or neither of the
        // two. For "nothing" the first check below demands that the reply is no object and the
        // second that it is no array.
        if (expected.startsWith(u"array")) {
            QVERIFY(reply.isArray());
            QCOMPARE(reply.toArray().size(), expected.section(u' ', 1).toInt());
        } else {
            QCOMPARE(reply.isObject(), expected == u"object");
            QVERIFY(!reply.isArray());
        }
        // Silence needs a check of its own. Every text contains the empty string, so the
        // contains() below would accept any output for a row that expects none.
        if (reported.isEmpty())
            QCOMPARE(printed, QString());
        else
            QVERIFY2(printed.contains(reported, Qt::CaseInsensitive), qPrintable(printed));
        // Checked in all rows, failures included, since an error message is where request details
        // could end up in the output.
        QVERIFY(!printed.contains(token));
    }

    // The pre-releases' query is built as the releases' one, for its own repository.
    void queryCarriesTheRequiredHeaders_data() {
        QTest::addColumn<QString>("repository");
        QTest::newRow("releases") << "godotengine/godot";
        QTest::newRow("pre-releases") << "godotengine/godot-builds";
    }

    // Compares the request as the fake received it. Header names are looked up in lower case, and
    // most values must match exactly; only the start of the user agent is compared, so that what
    // follows the slash may change.
    void queryCarriesTheRequiredHeaders() {
        QFETCH(QString, repository);
        github->serveReleases(numberedReleases(2), repository);
        QVERIFY(requestGitHubInfo(repository).isArray());
        // One query must cost one request. This also makes sure that the first recorded request,
        // read next, is the one under test.
        QCOMPARE(github->requests.size(), 1);
        const FakeGitHub::Request& seen = github->requests.constFirst();
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.url.path(), QStringLiteral("/repos/%1/releases").arg(repository));
        QCOMPARE(seen.url.query(), QStringLiteral("per_page=100"));
        QCOMPARE(seen.headers.value("accept"), QByteArray("application/vnd.github+json"));
        QCOMPARE(seen.headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(seen.headers.value("x-github-api-version"), QByteArray("2022-11-28"));
        QVERIFY(seen.headers.value("user-agent").startsWith("Orlund/"));
    }

    // An empty token is not an error: the caller gets an empty array at once, the same kind of
    // value as a list without releases.
    void emptyTokenMakesNoConnection() {
        updateSettings(installFolder->path(), QString());
        github->serveReleases(numberedReleases(5));
        const QJsonValue reply = requestGitHubInfo();
        QVERIFY(reply.isArray());
        QVERIFY(reply.toArray().isEmpty());
        // Gives the event loop a turn before looking, so that a connection still on its way would
        // be recorded. Without it, the empty list of requests would prove little.
        QCoreApplication::processEvents();
        QVERIFY(github->requests.isEmpty());
    }

    // HTTPS trusts the authorities it is told to, and a server none of them vouches for gets
    // no request at all, so never the token.
    void certificateDecidesTheAnswer_data() {
        QTest::addColumn<FakeGitHub::Tls>("certificate");
        QTest::addColumn<bool>("trustTestAuthority");
        QTest::addColumn<bool>("answered");
        QTest::newRow("from the trusted authority") << FakeGitHub::Tls::TestIssued << true << true;
#ifndef Q_OS_WIN // where the test prefix holds the tests' authority among its roots
        // The same certificate as in the row above, but without telling the program to trust its
        // issuer. Only the trust setting differs, so the refusal shows that the certificate is
        // checked against the authorities.
        QTest::newRow("from an authority the system does not know")
            << FakeGitHub::Tls::TestIssued << false << false;
#endif
        // Trusting the tests' authority does not help here, because this certificate was not
        // issued by it.
        QTest::newRow("self-signed") << FakeGitHub::Tls::Untrusted << true << false;
    }

    // Uses a TLS server of its own in place of the one from init(), which stays idle. The base
    // address and the trusted authority must both be set before the query, as the handshake
    // happens inside it.
    void certificateDecidesTheAnswer() {
        QFETCH(FakeGitHub::Tls, certificate);
        QFETCH(bool, trustTestAuthority);
        QFETCH(bool, answered);
        FakeGitHub secure(certificate);
        secure.serveReleases(numberedReleases(3));
        testing::setApiBase(secure.base());
        if (trustTestAuthority) testing::trustOnly(FakeGitHub::authorityFile());
        CapturedStderr errors;
        const QJsonValue reply = requestGitHubInfo();
        const QByteArray printed = errors.text();
        // The printed text is passed along so that a failing row shows the TLS error and not just
        // a false condition.
        QVERIFY2(reply.isArray() == answered, printed.constData());
        QCOMPARE(tagsOf(reply), answered ? QStringList({"1.0-stable", "1.1-stable", "1.2-stable"})
                                         : QStringList());
        // Exactly one of the two must hold: the list came, or a reason was printed. A refusal
        // without a message fails the row, and so does a message beside a good answer.
        QCOMPARE(printed.isEmpty(), answered);
        // The handshake comes before any HTTP request, so a refused certificate must leave the
        // server with none. The check after it covers the other side: an accepted server does
        // receive the token.
        QCOMPARE(secure.requests.size(), answered ? 1 : 0);
        if (answered)
            QCOMPARE(secure.requests.first().headers.value("authorization"),
                     "Bearer " + token.toUtf8());
    }

    // The query meets a 302 to a second server that would answer it with a proper list. Getting no
    // array shows that the redirect was not followed, and the second server's empty record shows
    // that it never saw a request.
    void tokenNeverFollowsARedirectToAnotherOrigin() {
        // Runs on the same machine but on another port, and a different port is already a
        // different origin.
        FakeGitHub elsewhere;
        elsewhere.serveReleases(numberedReleases(3));
        github->route(
            FakeGitHub::releasesPath(),
            {302, {}, {{"Location", elsewhere.url(FakeGitHub::releasesPath()).toEncoded()}}});
        CapturedStderr errors;
        QVERIFY(!requestGitHubInfo().isArray());
        // A request to the second server might still be waiting in the event loop, so it gets the
        // chance to arrive before the record is checked.
        QCoreApplication::processEvents();
        QVERIFY(elsewhere.requests.isEmpty());
        QVERIFY(!errors.text().contains(token.toUtf8()));
    }

    // Lower and upper bounds are both given, since the cases differ in time as well as in result:
    // a refusal must come at once, a hanging connect must last until the timeout.
    void probe_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");

        // An answer that comes at once comes well before a long timeout, however busy the
        // machine; one that waits for the timeout waits at least that long.
        QTest::newRow("listener") << "listener" << 60000 << true << 0 << 20000;
        // The timeout is 60 seconds but the answer must come within 20, so a probe that treats a
        // refusal like silence and waits it out fails here.
        QTest::newRow("closed port, at once") << "closed" << 60000 << false << 0 << 20000;
        // The lower bound of 550 ms sits a little under the timeout of 600 ms, which leaves room
        // for timers that fire slightly early.
        QTest::newRow("hanging connect, about the timeout")
            << "full backlog" << 600 << false << 550 << 20000;
    }

    void probe() {
        QFETCH(QString, target);
        QFETCH(int, timeoutMs);
        QFETCH(bool, connects);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);

        // A queue length of 0 leaves room for one waiting connection, while 16 is more than a
        // probe needs.
        ProbeListener listener(target == u"full backlog" ? 0 : 16);
        // Takes the one place in the queue. The connection measured below then gets neither an
        // acceptance nor a refusal, which is what an unreachable host looks like to the caller.
        // This first connect has to succeed, or the row would measure something else.
        if (target == u"full backlog")
            QVERIFY(checkConnection(QStringLiteral("127.0.0.1"), listener.port(), 20s));
        const quint16 port = target == u"closed" ? ProbeListener::closedPort() : listener.port();

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(checkConnection(QStringLiteral("127.0.0.1"), port,
                                 std::chrono::milliseconds(timeoutMs)),
                 connects);
        // The elapsed time is shown on failure, which tells a probe that gave up early from one
        // that overran.
        QVERIFY2(timer.elapsed() >= atLeastMs && timer.elapsed() <= atMostMs,
                 qPrintable(QString::number(timer.elapsed())));
    }

    // The network counts as up when the resolver or the API's host takes a connection, both
    // asked at once: a network that blocks outside DNS still reaches GitHub. With neither, it is
    // down as before.
    void probeAsksTheResolverAndTheApiHost_data() {
        QTest::addColumn<QString>("resolver"); // "listening", "closed" or "hanging"
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<bool>("up");

        QTest::newRow("both") << "listening"
                              << "listening" << true;
        QTest::newRow("the resolver alone") << "listening"
                                            << "closed" << true;
        QTest::newRow("the API's host alone") << "closed"
                                              << "listening" << true;
        QTest::newRow("neither") << "closed"
                                 << "closed" << false;
        QTest::newRow("the API's host while the resolver hangs") << "hanging"
                                                                 << "listening" << true;
        QTest::newRow("the resolver while the API's host hangs") << "listening"
                                                                 << "hanging" << true;
        QTest::newRow("one hangs, the other refuses") << "hanging"
                                                      << "closed" << false;
    }

    // Each of the two sides gets its own listener, so the connections can be counted separately.
    // The ports are prepared first, because filling a queue takes a connection itself, and only
    // then are the targets set and the clock started.
    void probeAsksTheResolverAndTheApiHost() {
        QFETCH(QString, resolver);
        QFETCH(QString, apiHost);
        QFETCH(bool, up);

        ProbeListener resolverListener(resolver == u"hanging" ? 0 : 16);
        ProbeListener apiListener(apiHost == u"hanging" ? 0 : 16);
        // Turns the word of a row into a port in the wanted state. For "closed" the listener
        // passed in is left alone, which is why its count is expected to be 0 at the end.
        const auto portOf = [](const QString& kind, ProbeListener& listener) {
            if (kind == u"closed") return ProbeListener::closedPort();
            // A listener whose one place in its queue is taken: the next connect hangs.
            if (kind == u"hanging")
                [&] {
                    // QVERIFY returns without a value when it fails, which does not compile in a
                    // lambda that returns a port. The inner lambda returns nothing and so can hold
                    // it. A failure leaves only that inner lambda, but the test still counts as
                    // failed.
                    QVERIFY(checkConnection(QStringLiteral("127.0.0.1"), listener.port(), 1s));
                }();
            return listener.port();
        };
        const quint16 resolverPort = portOf(resolver, resolverListener);
        const quint16 apiPort = portOf(apiHost, apiListener);
        // A bound that no load reaches, but where it is waited out: there, a short one.
        const bool waitsItOut = !up && (resolver == u"hanging" || apiHost == u"hanging");
        // Only the row "one hangs, the other refuses" has to wait for the bound, so it gets 500
        // ms. The rest get 60 seconds, so that a busy machine cannot turn a late answer into a
        // false "down".
        const std::chrono::milliseconds bound = waitsItOut ? 500ms : 60s;
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), resolverPort, bound);
        testing::setApiBase(loopback(apiPort));

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(checkConnection(), up);
        // In the row that waits, a refusal on one side must not end the probe while the other side
        // may still connect. The 450 ms allow for a timer that fires a little before 500 ms.
        if (waitsItOut)
            QVERIFY2(timer.elapsed() >= 450, qPrintable(QString::number(timer.elapsed())));
        else // answered as soon as one connected, or both failed
            QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        // Both were asked, neither after the other had answered (a hanging one holds the
        // connection that fills it).
        QCOMPARE(resolverListener.takeConnections(), resolver == u"closed" ? 0 : 1);
        // For a "listening" side the one connection is the probe's own; for a "hanging" one it is
        // the connection made by portOf. The probe's second connect never gets into a full queue.
        QCOMPARE(apiListener.takeConnections(), apiHost == u"closed" ? 0 : 1);
    }

    void proxyComesFromTheEnvironment_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("proxy"); // empty: directly
        const QString api = QStringLiteral("https://api.github.com/repos");
        QTest::newRow("none") << api << QStringList() << "";
        QTest::newRow("https_proxy")
            << api << QStringList{"https_proxy=http://proxy:3128"} << "http://proxy:3128";
        QTest::newRow("upper case, without a scheme")
            << api << QStringList{"HTTPS_PROXY=proxy:8080"} << "http://proxy:8080";
        // Both spellings are set and the lower-case one wins, although it stands second in the
        // list: the choice goes by name and not by order.
        QTest::newRow("lower case first")
            << api << QStringList{"HTTPS_PROXY=http://upper:1", "https_proxy=http://lower:2"}
            << "http://lower:2";
        // all_proxy serves as the fallback when no variable for the scheme is set. The SOCKS
        // scheme is kept as written.
        QTest::newRow("all_proxy when nothing closer")
            << api << QStringList{"all_proxy=socks5://socks:1080"} << "socks5://socks:1080";
        QTest::newRow("http_proxy is not for https")
            << api << QStringList{"http_proxy=http://plain:80"} << "";
#ifndef Q_OS_WIN // where HTTP_PROXY and http_proxy are one variable
        // Here the lower-case name is absent, and still the upper-case one is not used. Under CGI
        // a request's own "Proxy" header arrives as HTTP_PROXY, so that name may not hold a
        // setting of this machine at all; curl ignores it too.
        QTest::newRow("HTTP_PROXY is never read")
            << "http://objects.example/a.zip" << QStringList{"HTTP_PROXY=http://cgi:80"} << "";
#endif
        QTest::newRow("no_proxy names the host")
            << api << QStringList{"https_proxy=http://p:1", "no_proxy=localhost,api.github.com"}
            << "";
        // An entry for a parent domain covers the hosts below it, and the upper-case NO_PROXY is
        // read as well.
        QTest::newRow("no_proxy names a parent domain")
            << api << QStringList{"https_proxy=http://p:1", "NO_PROXY=.github.com"} << "";
        // "api.github.com" ends in "hub.com", but not at a dot. Entries match whole labels, so
        // this one does not count and the proxy stays in use.
        QTest::newRow("no_proxy names a look-alike")
            << api << QStringList{"https_proxy=http://p:1", "no_proxy=hub.com"} << "http://p:1";
        QTest::newRow("no_proxy is everything")
            << api << QStringList{"https_proxy=http://p:1", "no_proxy=*"} << "";
    }

    // no_proxy read as curl reads it, checked beside what curl itself does on loopback: which of
    // two listeners, the proxy or the host, its request reaches.
    void noProxyIsReadAsCurlReadsIt_data() {
        QTest::addColumn<QString>("noProxy");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("direct");
        QTest::newRow("network") << "127.0.0.0/8"
                                 << "127.0.0.1" << true;
        QTest::newRow("network, another address") << "127.0.0.0/8"
                                                  << "127.0.0.2" << true;
        QTest::newRow("address") << "127.0.0.1"
                                 << "127.0.0.1" << true;
        QTest::newRow("another address") << "127.0.0.1"
                                         << "127.0.0.2" << false;
        QTest::newRow("a length of 32") << "127.0.0.1/32"
                                        << "127.0.0.1" << true;
        QTest::newRow("a length of 0 is the address") << "0.0.0.0/0"
                                                      << "127.0.0.1" << false;
        // An impossible length makes the entry match nothing; it is not cut down to 32, which
        // would match as in the row "a length of 32".
        QTest::newRow("a length past 32") << "127.0.0.1/40"
                                          << "127.0.0.1" << false;
        QTest::newRow("blank-separated") << "example.com 127.0.0.1"
                                         << "127.0.0.1" << true;
        QTest::newRow("tab-separated") << "example.com\tlocalhost"
                                       << "localhost" << true;
        QTest::newRow("comma and blank") << "example.com, 127.0.0.1"
                                         << "127.0.0.1" << true;
        QTest::newRow("empty entries") << "127.0.0.1,,example.com"
                                       << "127.0.0.1" << true;
        // Commas, blanks and tabs separate entries, a semicolon does not. The whole text is one
        // entry here, and it equals no host.
        QTest::newRow("semicolons separate nothing") << "a.com;127.0.0.1"
                                                     << "127.0.0.1" << false;
        QTest::newRow("star alone") << "*"
                                    << "127.0.0.1" << true;
        // The star means "everything" only when it is the whole value. With another entry beside
        // it, or with a blank before it as in the next row, it is an ordinary entry that matches
        // no host.
        QTest::newRow("star in a list") << "*,example.com"
                                        << "127.0.0.1" << false;
        QTest::newRow("star with a blank") << " *"
                                           << "127.0.0.1" << false;
        QTest::newRow("a name is no address") << "localhost"
                                              << "127.0.0.1" << false;
        QTest::newRow("leading dot") << ".localhost"
                                     << "localhost" << true;
        QTest::newRow("trailing dot") << "localhost."
                                      << "localhost" << true;
        QTest::newRow("case") << "LOCALHOST"
                              << "localhost" << true;
        // The same rule as for look-alike domains: "localhost" ends in "ocalhost", but the match
        // does not begin at a dot or at the start of the name.
        QTest::newRow("a name's tail") << "ocalhost"
                                       << "localhost" << false;
        // The URL carries the address in brackets while the entry has none, so the brackets must
        // be dropped before the two are compared.
        QTest::newRow("IPv6 address") << "::1"
                                      << "[::1]" << true;
        QTest::newRow("IPv6, a length of 0") << "::/0"
                                             << "[::1]" << false;
    }

    // Judges each row twice with the same expectation, once by proxyFromEnvironment() and once by
    // running the installed curl. If curl's own reading differs from the table, the row fails as
    // well, so the table cannot drift from curl's behaviour. The curl program has to be present
    // for this.
    void noProxyIsReadAsCurlReadsIt() {
        QFETCH(QString, noProxy);
        QFETCH(QString, host);
        QFETCH(bool, direct);
        QTcpServer proxy;
        QTcpServer target;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QVERIFY(target.listen(QHostAddress::Any)); // every loopback address, both families
        const QUrl url(QStringLiteral("http://%1:%2/").arg(host).arg(target.serverPort()));
        const QString proxyAddress = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());

        // Starts out empty and not as a copy of the process environment, so proxy variables set on
        // the machine that runs the tests cannot influence either reading.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("http_proxy"), proxyAddress);
        environment.insert(QStringLiteral("no_proxy"), noProxy);
        QCOMPARE(!proxyFromEnvironment(url, environment).has_value(), direct);

        // A copy is used because curl is given a PATH as well, while proxyFromEnvironment() above
        // saw just the two proxy variables.
        QProcessEnvironment curlEnvironment = environment;
        curlEnvironment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        QProcess curl;
        curl.setProcessEnvironment(curlEnvironment);
        // "-q" makes curl skip its configuration file, where a proxy could be set, and it has to
        // be the first argument to work. The time limit is needed because neither listener ever
        // answers.
        curl.start(QStringLiteral("curl"),
                   {"-q", "--silent", "--max-time", "3", url.toString(QUrl::FullyEncoded)});
        QTRY_VERIFY_WITH_TIMEOUT(proxy.hasPendingConnections() || target.hasPendingConnections(),
                                 30000);
        QCOMPARE(target.hasPendingConnections(), direct);
        // By now curl is waiting for a reply that will not come. It is stopped and waited for, so
        // that the process has ended before its QProcess is destroyed.
        curl.kill();
        curl.waitForFinished();
    }

    // No proxy and an empty "proxy" column both become an empty string, so one comparison covers
    // the rows with a proxy and those without.
    void proxyComesFromTheEnvironment() {
        QFETCH(QString, target);
        QFETCH(QStringList, variables);
        QFETCH(QString, proxy);
        const std::optional<QUrl> found =
            proxyFromEnvironment(QUrl(target), fixture::environmentOf(variables));
        QCOMPARE(found ? found->toString() : QString(), proxy);
    }

    // Behind a proxy that tunnels to port 443 alone, as most do, the network counts as up and the
    // query goes through the proxy; the same GitHub that refuses direct requests shows the list.
    void listBehindAProxy_data() {
        QTest::addColumn<bool>("proxyVariables");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("proxySaw");
        // The port stays a placeholder because the table is built before init() has started the
        // fake whose port belongs there. listBehindAProxy() fills it in.
        const QString query = QStringLiteral("GET http://127.0.0.1:%1/repos/godotengine/godot/"
                                             "releases?per_page=100 HTTP/1.1");
        // The two CONNECT lines come from the two network probes made before a list is fetched at
        // start-up. The query follows as a plain GET with the full address, because the API's base
        // is an http address in this test and needs no tunnel.
        QTest::newRow("through the proxy") << true << QStringList{"4.3-stable", "4.2-stable"}
                                           << QStringList{"CONNECT 127.0.0.1:443 HTTP/1.1",
                                                          "CONNECT 127.0.0.1:443 HTTP/1.1", query};
        // The probe still succeeds, since its listener can be reached directly, but GitHub refuses
        // the query. With nothing installed, the list falls back to its "no options" entry.
        QTest::newRow("without it, GitHub is out of reach")
            << false << QStringList{"No options available"} << QStringList();
    }

    // The engine's oldest release is left out of the list, which is why three releases are served
    // and two are expected.
    void listBehindAProxy() {
        QFETCH(bool, proxyVariables);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, proxySaw);
        github->serveReleases(releasesTagged({"4.3-stable", "4.2-stable", "3.6-stable"}));
        // From here on, a list can only have come by way of the proxy, so a right answer is proof
        // of the route taken.
        github->refuseDirectRequests();
        FakeProxy proxy(github->base().port());
        ProbeListener listener;
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 20s);
        // Both variables are needed: the query goes to an http address and follows http_proxy, the
        // tunnels for the probes follow https_proxy. cleanup() removes the two again.
        if (proxyVariables) {
            qputenv("http_proxy", proxy.address().toUtf8());
            qputenv("https_proxy", proxy.address().toUtf8());
        }
        CapturedStderr errors;
        const QStringList shown = verOptions(QStringLiteral("no_mono"), std::nullopt);
        const QByteArray printed = errors.text();
        // The message adds what was printed and what the proxy saw, since a wrong list alone would
        // not tell at which hop the query failed.
        QVERIFY2(shown == entries, (printed + proxy.requestLines.join('|')).constData());
        QStringList seen;
        for (const QByteArray& line : proxy.requestLines)
            seen.append(QString::fromLatin1(line));
        // Only the GET line has a placeholder. The CONNECT lines always name port 443 and are
        // compared as they stand.
        for (QString& line : proxySaw)
            if (line.startsWith(u"GET")) line = line.arg(github->base().port());
        QCOMPARE(seen, proxySaw);
    }

    // The last list and its ETag are kept, so that an unchanged list costs a short 304; a kept
    // reply that cannot be read is no error.
    void keptListAndConditionalQueries_data() {
        QTest::addColumn<QByteArray>("keptBefore"); // the cache file; null: none
        QTest::addColumn<bool>("etags");            // the server sends ETags
        QTest::addColumn<QByteArray>("askedIfNoneMatch");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("keptAfter");
        const QByteArray none;
        // A well-formed cached reply with an outdated ETag and an empty list. The server's ETag
        // differs, so the answer must be a full 200 and the empty list must not show up in the
        // result.
        const QByteArray stale = encodeCachedReply({"\"old\"", "[]"});
        QTest::newRow("first query keeps the reply") << none << true << none << 200 << true;
        // "current" is a marker and not file content. keptListAndConditionalQueries() replaces it
        // by making a real query first and reading the ETag which that query kept.
        QTest::newRow("unchanged list answers 304")
            << QByteArray("current") << true << QByteArray("current") << 304 << true;
        QTest::newRow("changed list replaces the kept one")
            << stale << true << QByteArray("\"old\"") << 200 << true;
        // The ETag line can be read but the JSON after it is cut off. The ETag must not be sent
        // then: a 304 would refer to a list that is no longer there.
        QTest::newRow("corrupt file is ignored")
            << QByteArray("ETag: \"x\"\n[{\"tag_name\": ") << true << none << 200 << true;
        // Without an ETag there is nothing to ask with the next time, so the reply is used but not
        // kept.
        QTest::newRow("no ETag, nothing kept") << none << false << none << 200 << false;
    }

    void keptListAndConditionalQueries() {
        QFETCH(QByteArray, keptBefore);
        QFETCH(bool, etags);
        QFETCH(QByteArray, askedIfNoneMatch);
        QFETCH(int, status);
        QFETCH(bool, keptAfter);
        QTemporaryDir home;
        // A fresh home gives the case its own place for the cache. startCore() comes first, and
        // the folder and the token are then set again for the program started with that home.
        startCore(QStringLiteral("Linux"), home.path());
        updateSettings(installFolder->path(), token);
        github->serveReleases(releasesTagged({"4.3-stable", "4.2-stable", "3.6-stable"}));
        github->sendEtags(etags);
        // The first query fills the cache exactly as the program would. What the fake recorded is
        // cleared afterwards, so the counts of 1 below are about the second query alone.
        if (keptBefore == "current") { // what the first query of the same list kept
            requestGitHubInfo();
            askedIfNoneMatch = readReleaseCache(engineRepository)->etag;
            github->requests.clear();
            github->sent.clear();
        } else if (!keptBefore.isNull()) {
            // writePrivateFile() returns something that tests true on failure, hence the negation.
            // Rows with a null "keptBefore" skip this and start without a file.
            QVERIFY(!writePrivateFile(releaseCachePath(engineRepository), keptBefore));
        }

        const QJsonValue reply = requestGitHubInfo();
        QCOMPARE(onlineVersions(reply), (QStringList{"4.3-stable", "4.2-stable"}));
        QCOMPARE(github->requests.size(), 1);
        // A request without the header gives an empty value, which equals the null value in the
        // rows that expect no condition.
        QCOMPARE(github->requests.first().headers.value("if-none-match"), askedIfNoneMatch);
        QCOMPARE(github->sent.size(), 1);
        QCOMPARE(github->sent.first().status, status);
        // The fake sent no body, and yet the full list was compared above. It can only have come
        // from the kept copy.
        if (status == 304) QCOMPARE(github->sent.first().bodyBytes, 0);
        const std::optional<CachedReply> kept = readReleaseCache(engineRepository);
        QCOMPARE(kept.has_value(), keptAfter);
        if (keptAfter) {
            // The kept body must hold the very list that was returned, also after a 304. In the
            // permission check that follows on Unix, the mask drops Qt's separate "owner" bits and
            // leaves those for user, group and others.
            QCOMPARE(QJsonDocument::fromJson(kept->body).array(), reply.toArray());
#ifdef Q_OS_UNIX // Windows keeps the profile folder private through its access lists
            // Nobody but its owner may read it: user read and write, nothing for group and others.
            QCOMPARE(QFile::permissions(releaseCachePath(engineRepository)) & 0x0fff,
                     QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
        }
    }

    // Each repository's list is kept apart: both come back unchanged as short 304s, each under
    // its own ETag, and neither is answered with the other's list.
    void eachRepositoryKeepsItsOwnList() {
        QTemporaryDir home;
        startCore(QStringLiteral("Linux"), home.path());
        updateSettings(installFolder->path(), token);
        github->serveReleases(releasesTagged({"4.5-stable", "4.4-stable"}), engineRepository);
        github->serveReleases(releasesTagged({"4.6-rc1", "4.6-beta2"}), buildsRepository);
        const QStringList both{engineRepository, buildsRepository};
        // Both lists are asked for in one call and come back in the order of the names. This first
        // round fills the cache; its requests are cleared so that only the second round is
        // counted.
        const QList<QJsonValue> first = requestGitHubInfo(both);
        github->requests.clear();
        github->sent.clear();

        const QList<QJsonValue> second = requestGitHubInfo(both);
        QCOMPARE(second, first);
        QCOMPARE(tagsOf(second[0]), QStringList({"4.5-stable", "4.4-stable"}));
        QCOMPARE(tagsOf(second[1]), QStringList({"4.6-rc1", "4.6-beta2"}));
        QCOMPARE(github->requests.size(), 2);
        // Each repository must be asked once and with the ETag from its own file. Swapped ETags
        // would fail here even if the lists themselves came out right.
        for (const QString& repository : both) {
            const QList<FakeGitHub::Request> asked =
                github->requestsFor(FakeGitHub::releasesPath(repository));
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().headers.value("if-none-match"),
                     readReleaseCache(repository)->etag);
        }
        QVERIFY(releaseCachePath(engineRepository) != releaseCachePath(buildsRepository));
        for (const FakeGitHub::Sent& answer : std::as_const(github->sent)) {
            QCOMPARE(answer.status, 304);
            QCOMPARE(answer.bodyBytes, 0);
        }
    }

    // Held, each list is asked for once and then answers in its place, in the order the
    // repositories are named, one named twice too; let go, GitHub is asked again.
    void heldListsAreAskedForOnce() {
        QTemporaryDir home;
        startCore(QStringLiteral("Linux"), home.path());
        updateSettings(installFolder->path(), token);
        github->serveReleases(releasesTagged({"4.5-stable", "4.4-stable"}), engineRepository);
        github->serveReleases(releasesTagged({"4.6-rc1"}), buildsRepository);
        const QStringList engine{"4.5-stable", "4.4-stable"};
        const QStringList builds{"4.6-rc1"};
        // Counts what the fake has seen for the builds repository so far. The count is never
        // cleared in this test, so it grows from 1 while the lists are held to 2 after they are
        // let go.
        const auto askedForBuilds = [&] {
            return github->requestsFor(FakeGitHub::releasesPath(buildsRepository)).size();
        };
        holdReleaseLists(true);
        // A failing QCOMPARE returns from the test at once. The guard then still lets the lists
        // go, as they would otherwise answer in place of GitHub in later tests. On the normal path
        // the call further down does it first and the guard repeats it.
        const auto letGo = qScopeGuard([] { holdReleaseLists(false); });
        // The engine is named twice, so three places must be filled from two lists. The answers
        // are matched to the places and not to the distinct repositories.
        const QList<QJsonValue> lists =
            requestGitHubInfo({engineRepository, engineRepository, buildsRepository});
        QCOMPARE(lists.size(), 3);
        QCOMPARE(tagsOf(lists[0]), engine);
        QCOMPARE(tagsOf(lists[1]), engine);
        QCOMPARE(tagsOf(lists[2]), builds);
        // The opposite order to the call before. The held lists have to be found by repository,
        // not by the position they had when they were fetched.
        const QList<QJsonValue> again = requestGitHubInfo({buildsRepository, engineRepository});
        QCOMPARE(tagsOf(again[0]), builds);
        QCOMPARE(tagsOf(again[1]), engine);
        QCOMPARE(askedForBuilds(), 1);
        holdReleaseLists(false);
        QCOMPARE(tagsOf(requestGitHubInfo(buildsRepository)), builds);
        QCOMPARE(askedForBuilds(), 2);
    }

    // A tag is a name, never a path: GitHub's releases with any other tag are left out of every
    // list and of the download's lookup, each said once however often the list is asked for.
    void releasesTaggedWithPathsAreLeftOut() {
        // Each tag breaks the rule in its own way: parent folders at the start or further on,
        // backslashes, a blank, control characters, and a leading "-".
        const QStringList unsafe{"../../outside-stable",   "4.9-stable/../../x",
                                 "4.8-stable\\..\\x",      "4.7 -stable",
                                 "4.6-stable\x1b]0;x\x07", "-."};
        // Gives the refused releases an asset that would suit the machine set up below, so that
        // nothing but the tag stands between them and a download.
        const QJsonObject asset{
            {"name", "Godot_v4.5-stable_linux.x86_64.zip"},
            {"browser_download_url", github->url(QStringLiteral("/engine.zip")).toString()}};
        QJsonArray releases = releasesTagged({"4.3-stable"});
        // The refused releases are placed in the middle of the list. Those after them must still
        // be read, so one bad tag cannot cut the list short.
        for (const QString& tag : unsafe)
            releases.append(release(tag, {asset}));
        for (const QJsonValue& safe : releasesTagged({"4.2-stable", "3.6-stable"}))
            releases.append(safe);
        github->serveReleases(releases);
        github->serveReleases(releasesTagged({"4.4-rc1", "4.4-rc2\x1b[2J"}), buildsRepository);
        github->route(QStringLiteral("/engine.zip"), {200, "not reached", {}});
        ProbeListener listener;
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 1s);
        // With Linux and x86_64 set, the asset's name fits. If the lookup did accept one of these
        // tags, the download would reach the route for the archive and the test would notice.
        testing::setProcessor(QStringLiteral("x86_64"));
        OS = QStringLiteral("Linux");
        const QStringList before = fixture::listingOrder(installFolder->path());

        CapturedStderr errors;
        QCOMPARE(tagsOf(requestGitHubInfo()),
                 QStringList({"4.3-stable", "4.2-stable", "3.6-stable"}));
        QCOMPARE(tagsOf(requestGitHubInfo(buildsRepository)), QStringList{"4.4-rc1"});
        QStringList said = fixture::linesOf(errors.text());
        said.removeAll(QString());
        // One message for each of the six tags above, and one more for the tag with an escape
        // character in the builds repository: seven in all.
        QCOMPARE(said.size(), unsafe.size() + 1);
        for (const QString& line : said) {
            QVERIFY2(line.startsWith(u"Left out the release tagged \""), qPrintable(line));
            // The tags are quoted in the messages, so their control characters have to be replaced
            // first. Printed raw, an escape sequence could change the terminal's title or clear
            // its screen.
            QVERIFY(std::none_of(line.cbegin(), line.cend(),
                                 [](QChar c) { return c.category() == QChar::Other_Control; }));
        }
        // As the console writes it: where it cannot show U+FFFD, it shows a question mark.
        const QString replaced = QString::fromLocal8Bit(QStringLiteral("\ufffd").toLocal8Bit());
        // Checks one message in full. The tag held an escape character and a bell, and each became
        // one replacement character; arg() fills both places marked %1 at once.
        QVERIFY2(
            said.contains(QStringLiteral("Left out the release tagged \"4.6-stable%1]0;x%1\" on "
                                         "GitHub: a version is a plain name, without \"/\", "
                                         "\"\\\", \"..\", blanks or control characters, not "
                                         "starting with \".\" or \"-\".")
                              .arg(replaced)),
            qPrintable(said.join(u'|')));

        // Listed again, and looked up for a download: nothing more is said, nothing fetched.
        CapturedStderr later;
        // The oldest engine release, 3.6-stable, is left out as usual, while the single
        // pre-release stays.
        QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt, true),
                 QStringList({"4.4-rc1", "4.3-stable", "4.2-stable"}));
        // The download is asked for by one of the refused tags itself. It must fail with 1, and
        // the checks after it make sure that the archive was not requested and the install folder
        // did not change.
        QCOMPARE(downloadGodot(unsafe.constFirst(), QStringLiteral("no_mono")), 1);
        QCOMPARE(fixture::linesOf(later.text()).filter(u"Left out"_s), QStringList());
        QVERIFY(github->requestsFor(QStringLiteral("/engine.zip")).isEmpty());
        QCOMPARE(fixture::listingOrder(installFolder->path()), before);
    }

    void nextPageIsReadFromTheLinkHeader_data() {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("next"); // empty: none
        const QString page2 =
            "https://api.github.com/repositories/15634981/releases?per_page=100&page=2";
        QTest::newRow("GitHub's") << QByteArray("<https://api.github.com/repositories/15634981/"
                                                "releases?per_page=100&page=2>; rel=\"next\", "
                                                "<https://api.github.com/repositories/15634981/"
                                                "releases?per_page=100&page=4>; rel=\"last\"")
                                  << page2;
        // The wanted link is not the first one in the header, so the relation has to be read for
        // each link in turn.
        QTest::newRow("next named last") << QByteArray("<https://a.example/1>; rel=\"prev\", "
                                                       "<https://a.example/3>; rel=\"next\"")
                                         << "https://a.example/3";
        // The last page has links too, only none to a next page. The presence of a header must not
        // be taken for more pages.
        QTest::newRow("the last page") << QByteArray("<https://a.example/1>; rel=\"prev\", "
                                                     "<https://a.example/1>; rel=\"first\"")
                                       << "";
        QTest::newRow("none") << QByteArray() << "";
        // Neither the quotes nor the case of the name and the value matter.
        QTest::newRow("unquoted, upper case")
            << QByteArray("<https://a.example/2>; REL=Next") << "https://a.example/2";
        // The relation may hold several words, and other parameters may come before it. One of the
        // words being "next" is enough.
        QTest::newRow("one of several relations")
            << QByteArray("<https://a.example/2>; title=\"x\"; rel=\"next last\"")
            << "https://a.example/2";
        // The words are compared whole: "next-archive" begins with "next" but is another relation.
        QTest::newRow("a relation that only starts so")
            << QByteArray("<https://a.example/2>; rel=\"next-archive\"") << "";
        // A relative target is resolved against the address of the page that carried the header,
        // given in nextPageIsReadFromTheLinkHeader(), and takes its scheme and host from there.
        QTest::newRow("relative to the page")
            << QByteArray("</repos/a/b/releases?page=2>; rel=next")
            << "https://api.github.com/repos/a/b/releases?page=2";
    }

    void nextPageIsReadFromTheLinkHeader() {
        QFETCH(QByteArray, link);
        QFETCH(QString, next);
        const std::optional<QUrl> found = nextPageOf(
            link, QUrl(QStringLiteral("https://api.github.com/repos/a/b/releases?per_page=100")));
        QCOMPARE(found ? found->toString() : QString(), next);
    }

    // The builds repository's list follows GitHub's pages to the end, each page kept with its
    // own ETag and asked for "if none match" beside the first: unchanged pages come back as
    // 304s, a changed one whole, a new page is followed to, and a list that shrank forgets the
    // pages past its end. A list kept before it came in pages is asked for whole once.
    void preReleasesFollowGitHubsPages_data() {
        QTest::addColumn<int>("before"); // releases served at an earlier query; 0: none, -1: a
                                         // list kept in one page, as before pages
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("lastRenamed");        // the oldest release has a new tag now
        QTest::addColumn<int>("lost");                // the page whose kept copy is gone; 0: none
        QTest::addColumn<QList<int>>("statuses");     // the answer for each page, in page order
        QTest::addColumn<QList<bool>>("conditional"); // each page asked for "if none match"

        // 250 releases at 100 to a page make pages of 100, 100 and 50. Nothing is kept yet, so no
        // page is asked for with a condition.
        QTest::newRow("first query, three pages")
            << 0 << 250 << false << 0 << QList<int>{200, 200, 200}
            << QList<bool>{false, false, false};
        QTest::newRow("nothing changed") << 250 << 250 << false << 0 << QList<int>{304, 304, 304}
                                         << QList<bool>{true, true, true};
        // Only the oldest release changes, which stands at the very end. Pages 1 and 2 keep their
        // ETags and page 3 comes whole.
        QTest::newRow("the last page changed")
            << 250 << 250 << true << 0 << QList<int>{304, 304, 200}
            << QList<bool>{true, true, true};
        // The 51 new releases go on top and push the others down, so all three kept pages change.
        // 301 releases need a fourth page, for which no ETag exists yet.
        QTest::newRow("a new release fills a fourth page")
            << 250 << 301 << false << 0 << QList<int>{200, 200, 200, 200}
            << QList<bool>{true, true, true, false};
        // The newest 100 of the 150 left are the same as before, so page 1 is unchanged, and page
        // 2 now holds 50. The third kept page is still asked for, and its 200 shows that the old
        // copy no longer holds.
        QTest::newRow("the list shrank to two pages")
            << 250 << 150 << false << 0 << QList<int>{304, 200, 200}
            << QList<bool>{true, true, true};
        // Only the page whose copy is gone is asked for without a condition. Losing it does not
        // cost the copies of its neighbours.
        QTest::newRow("a later page's copy lost")
            << 250 << 250 << false << 2 << QList<int>{304, 200, 304}
            << QList<bool>{true, false, true};
        QTest::newRow("a list kept before pages")
            << -1 << 250 << false << 0 << QList<int>{200, 200, 200}
            << QList<bool>{false, false, false};
    }

    void preReleasesFollowGitHubsPages() {
        QFETCH(int, before);
        QFETCH(int, now);
        QFETCH(bool, lastRenamed);
        QFETCH(int, lost);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<bool>, conditional);
        QTemporaryDir home;
        startCore(QStringLiteral("Linux"), home.path());
        updateSettings(installFolder->path(), token);
        if (before > 0) {
            github->serveReleases(numberedPreReleases(before), buildsRepository);
            QCOMPARE(tagsOf(requestGitHubInfo(buildsRepository)).size(), before);
        } else if (before < 0) {
            // Stands for a list kept in the older form, under an ETag of its own. That ETag must
            // not be sent, as the row's "conditional" column demands.
            QVERIFY(!writePrivateFile(releaseCachePath(buildsRepository),
                                      encodeCachedReply({"\"one page\"", "[]"})));
        }
        // Newer releases come first, as GitHub lists them.
        QJsonArray served = numberedPreReleases(now - qMax(before, 0), qMax(before, 0));
        // With 250 before and 301 now, indexes 250 to 300 come first and 0 to 249 follow. With 150
        // now, the first range is empty, as its count would be -100, and the indexes 0 to 149 are
        // left.
        for (const QJsonValue& older : numberedPreReleases(qMin(qMax(before, 0), now)))
            served.append(older);
        if (lastRenamed) served.replace(served.size() - 1, release(QStringLiteral("3.6-rc1")));
        github->serveReleases(served, buildsRepository);
        QList<QByteArray> keptTags;
        // Read before the query under test, which may replace the files. A page that was not kept
        // gives an empty ETag, so the list has an entry for each page expected to be asked for.
        for (int page = 1; page <= statuses.size(); ++page)
            keptTags.append(
                readReleaseCache(buildsRepository, page).value_or(CachedReply{"", ""}).etag);
        if (lost > 0) {
            QVERIFY(QFile::remove(releaseCachePath(buildsRepository, lost)));
            // The expectation follows the removed file: without a copy there is no ETag to send
            // for this page.
            keptTags[lost - 1].clear();
        }
        github->requests.clear();
        github->sent.clear();

        CapturedStderr errors;
        const QJsonValue reply = requestGitHubInfo(buildsRepository);
        QCOMPARE(errors.text(), QByteArray());
        // The pages must be joined in their order. A page put in the wrong place or taken twice
        // would show in the tags.
        QCOMPARE(tagsOf(reply), tagsOf(served));

        // A map sorted by page, because the answers may be sent in another order. The first page
        // has no "page" in its query, which reads as 0 and is raised to 1.
        QMap<int, int> answered; // by page
        for (const FakeGitHub::Sent& answer : std::as_const(github->sent))
            answered.insert(
                qMax(1, QUrlQuery(answer.query).queryItemValue(QStringLiteral("page")).toInt()),
                answer.status);
        QCOMPARE(answered.values(), statuses);
        // As many requests as pages: no page is asked for twice, and none past those the row
        // lists.
        QCOMPARE(github->requests.size(), statuses.size());
        for (const FakeGitHub::Request& asked : std::as_const(github->requests)) {
            const int page =
                qMax(1, QUrlQuery(asked.url).queryItemValue(QStringLiteral("page")).toInt());
            // The first page where the query is; the later ones where GitHub's links point.
            QCOMPARE(asked.url.path(), page == 1 ? FakeGitHub::releasesPath(buildsRepository)
                                                 : github->numberedPath(buildsRepository));
            // Each page must carry the ETag of its own kept copy. Taking the first page's ETag for
            // a later page would fail here.
            QCOMPARE(asked.headers.value("if-none-match"),
                     conditional[page - 1] ? keptTags[page - 1] : QByteArray());
            QCOMPARE(asked.headers.value("authorization"), "Bearer " + token.toUtf8());
        }
        // Each page kept apart, under its own ETag; none past the end.
        const int pages = int(statuses.size()) - (now < before ? 1 : 0);
        // A set drops duplicates, so its size equals the number of pages only if all the ETags
        // differ.
        QSet<QByteArray> etags;
        for (int page = 1; page <= pages; ++page) {
            const std::optional<CachedReply> kept = readReleaseCache(buildsRepository, page);
            QVERIFY(kept);
            etags.insert(kept->etag);
        }
        QCOMPARE(etags.size(), pages);
        // In the row where the list shrank, page 3 was kept before and its file must be gone now:
        // three answers less one leave two pages.
        QVERIFY(!QFile::exists(releaseCachePath(buildsRepository, pages + 1)));
    }

    // Only GitHub's own pages are followed: a next page elsewhere would get the token, and a
    // chain of pages that never ends still ends.
    void pagesAreFollowedOnlyWhereTheyShouldBe_data() {
        QTest::addColumn<bool>("elsewhere"); // the next page is on another host; else itself
        QTest::newRow("a next page on another host") << true;
        QTest::newRow("a next page that is the same page") << false;
    }

    void pagesAreFollowedOnlyWhereTheyShouldBe() {
        QFETCH(bool, elsewhere);
        FakeGitHub other;
        // These tags start at 4.1-beta1 and so differ from the two of the first page. If the other
        // server were asked, they would show in the list.
        other.serveReleases(numberedPreReleases(2, 10), buildsRepository);
        const QString path = FakeGitHub::releasesPath(buildsRepository);
        const QUrl next = (elsewhere ? other : *github).url(path + QStringLiteral("?per_page=100"));
        // The route gives the same reply each time, next link included. Where that link points
        // back to the page itself, the chain has no natural end.
        github->route(path, {200,
                             QJsonDocument(numberedPreReleases(2)).toJson(),
                             {{"Link", "<" + next.toEncoded() + ">; rel=\"next\""}}});
        CapturedStderr errors;
        const QJsonValue reply = requestGitHubInfo(buildsRepository);
        // The releases of the first page are kept although its next link leads nowhere useful, and
        // a page that repeats itself adds nothing. Neither case is reported as an error.
        QCOMPARE(tagsOf(reply), tagsOf(numberedPreReleases(2)));
        QCOMPARE(errors.text(), QByteArray());
        QCoreApplication::processEvents();
        QVERIFY(other.requests.isEmpty());
        if (!elsewhere) QVERIFY(github->requests.size() < 100); // stopped
    }

    void errorRepliesAreNamed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("headers"); // "name: value"
        QTest::addColumn<QString>("text");
        const qint64 reset = 1800000000;
        // The expected time is worked out in the local time zone, as the message shows it, so the
        // row passes wherever the tests run.
        const QString resetAt =
            QDateTime::fromSecsSinceEpoch(reset).toLocalTime().toString(QStringLiteral("HH:mm"));
        QTest::newRow("refused token")
            << 401 << QStringList() << "GitHub refused the token: Bad credentials";
        // A 403 alone does not mean the rate limit. The remaining count of 0 makes the difference,
        // as the last row shows with 12 left and the server's own message used instead.
        QTest::newRow("rate limit")
            << 403
            << QStringList{"x-ratelimit-remaining: 0",
                           "x-ratelimit-reset: " + QString::number(reset)}
            << "GitHub's rate limit is used up; it resets at " + resetAt + ".";
        QTest::newRow("too many requests, retry after")
            << 429 << QStringList{"retry-after: 60"}
            << "GitHub asks to wait 60 seconds before asking again.";
        QTest::newRow("forbidden for another reason")
            << 403 << QStringList{"x-ratelimit-remaining: 12"} << "Bad credentials";
    }

    void errorRepliesAreNamed() {
        QFETCH(int, status);
        QFETCH(QStringList, headers);
        QFETCH(QString, text);
        QHash<QByteArray, QByteArray> fields;
        // Splits at the first colon only and trims the blank after it, so a value that contains
        // colons itself would stay whole.
        for (const QString& header : headers)
            fields.insert(header.section(u':', 0, 0).toUtf8(),
                          header.section(u':', 1).trimmed().toUtf8());
        QCOMPARE(describeErrorReply(status, fields, QStringLiteral("Bad credentials")), text);
    }

    // A proxy that will not open a tunnel to the API is named as the reason.
    void refusedTunnelIsNamed() {
        FakeProxy proxy(github->base().port());
        // The port matters: the proxy opens tunnels to 443 alone, and this base address uses 8443.
        // It is an https address, so the query needs a tunnel in the first place.
        testing::setApiBase(QUrl(QStringLiteral("https://127.0.0.1:8443")));
        qputenv("https_proxy", proxy.address().toUtf8());
        CapturedStderr errors;
        QVERIFY(!requestGitHubInfo().isArray());
        const QByteArray printed = errors.text();
        QVERIFY2(printed.startsWith("Could not get the engine's releases from GitHub: the proxy "
                                    "refused the connection"),
                 printed.constData());
        // The loop below would pass on an empty list, so there has to be at least one line before
        // the lines themselves are compared.
        QVERIFY(!proxy.requestLines.isEmpty()); // Qt may ask twice
        for (const QByteArray& line : std::as_const(proxy.requestLines))
            QCOMPARE(line, QByteArray("CONNECT 127.0.0.1:8443 HTTP/1.1"));
    }

    // The oldest release is found by its version and not by its place: 3.6-stable stands third of
    // four and is the one left out. With numeric order 4.10 ranks above 4.3; without it, 4.10
    // comes last.
    void theOldestReleaseIsLeftOut() {
        const QJsonArray reply =
            releasesTagged({"4.3-stable", "4.2.2-stable", "3.6-stable", "4.10-stable"});
        QCOMPARE(onlineVersions(reply), QStringList({"4.3-stable", "4.2.2-stable", "4.10-stable"}));
        QCOMPARE(onlineVersions(reply, NumberOrder::Numeric),
                 QStringList({"4.10-stable", "4.3-stable", "4.2.2-stable"}));
    }

    // The list depends on what is shown now, what is installed, whether the network is up and what
    // GitHub answers. The counts of probes and queries are checked too, so a case that gives the
    // right list by asking too much still fails.
    void versionList_data() {
        QTest::addColumn<bool>("hasCurrent");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("installed"); // entries of the install folder
        QTest::addColumn<QString>("mono");
        // "up", "down", "second probe hangs", or "API host only": the resolver cannot be reached
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("reply"); // "releases N", "tags", "error", "garbage", "no token"
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("probes"); // that reached the listener
        QTest::addColumn<int>("queries");

        const QStringList none;
        const QStringList noOptionsList{noOptions};
        const QStringList online{"4.3-stable", "4.2.2-stable", "4.10-stable"};
        const QStringList two{"f:Godot_v3.6-stable_x11.64", "f:Godot_v4.2-stable_linux.x86_64"};
        const QStringList twoListed{"4.2-stable", "3.6-stable"};

        QTest::newRow("start-up online") << false << none << none << "no_mono"
                                         << "up"
                                         << "tags" << online << 2 << 1;
        // "99" is a count and not a tag: one of the 100 releases, the oldest, is left out.
        // versionList() tells the two apart.
        QTest::newRow("start-up, 100 releases give 99")
            << false << none << none << "no_mono"
            << "up"
            << "releases 100" << QStringList{"99"} << 2 << 1;
        QTest::newRow("start-up offline, nothing installed") << false << none << none << "no_mono"
                                                             << "down"
                                                             << "tags" << noOptionsList << 0 << 0;
        QTest::newRow("start-up offline, installed sorted") << false << none << two << "no_mono"
                                                            << "down"
                                                            << "tags" << twoListed << 0 << 0;
        // The network is found to be up by both probes, but without a token no query is made and
        // the installed versions are shown.
        QTest::newRow("start-up without token") << false << none << two << "no_mono"
                                                << "up"
                                                << "no token" << twoListed << 2 << 0;
        QTest::newRow("start-up, error reply") << false << none << two << "no_mono"
                                               << "up"
                                               << "error" << twoListed << 2 << 1;
        QTest::newRow("start-up, reply not JSON") << false << none << none << "no_mono"
                                                  << "up"
                                                  << "garbage" << noOptionsList << 2 << 1;
        // A single release is also the oldest one. Leaving it out empties the online list, and the
        // installed versions take its place.
        QTest::newRow("start-up, one release") << false << none << two << "no_mono"
                                               << "up"
                                               << "releases 1" << twoListed << 2 << 1;
        // A list is already shown and it differs from what is installed, so the answer is the
        // installed list of this flavour. One probe is made and GitHub is not asked.
        QTest::newRow("online shown, installed differs") << true << online << none << "mono"
                                                         << "up"
                                                         << "tags" << noOptionsList << 1 << 0;
        // With nothing installed, the installed list is the "no options" entry itself. The list
        // shown equals it, so the switch goes to the online list.
        QTest::newRow("shown equals installed, nothing installed")
            << true << noOptionsList << none << "no_mono"
            << "up"
            << "tags" << online << 2 << 1;
        QTest::newRow("shown equals installed") << true << twoListed << two << "no_mono"
                                                << "up"
                                                << "tags" << online << 2 << 1;
        QTest::newRow("shown equals installed, mono")
            << true << QStringList{"4.2-stable"}
            << QStringList{"d:Godot_v4.2-stable_mono_linux_x86_64"} << "mono"
            << "up"
            << "tags" << online << 2 << 1;
        QTest::newRow("older installed list")
            << true << QStringList{"4.2-stable"} << two << "no_mono"
            << "up"
            << "tags" << twoListed << 1 << 0;
        QTest::newRow("first probe fails") << true << twoListed << two << "no_mono"
                                           << "down"
                                           << "tags" << twoListed << 0 << 0;
        // The first probe fills the only place in the listener's queue and succeeds; the second
        // finds it full and runs into its timeout. The network then counts as down after all, and
        // GitHub is not asked.
        QTest::newRow("second probe fails") << true << twoListed << two << "no_mono"
                                            << "second probe hangs"
                                            << "tags" << twoListed << 1 << 0;
        // No probe reaches the listener, because the resolver's port is closed. The API's host
        // alone answers, and that is enough for the query to be made.
        QTest::newRow("outside DNS blocked, GitHub answers") << false << none << two << "no_mono"
                                                             << "API host only"
                                                             << "tags" << online << 0 << 1;
        QTest::newRow("two files of one version, once")
            << false << none
            << QStringList{"f:Godot_v4.2-stable_x11.64", "f:Godot_v4.2_stable_x11.64.console",
                           "f:Godot_v4.2-stable_win64_console.exe"}
            << "no_mono"
            << "down"
            << "tags" << QStringList{"4.2-stable"} << 0 << 0;
    }

    void versionList() {
        QFETCH(bool, hasCurrent);
        QFETCH(QStringList, current);
        QFETCH(QStringList, installed);
        QFETCH(QString, mono);
        QFETCH(QString, network);
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QFETCH(int, probes);
        QFETCH(int, queries);

        QVERIFY(fixture::fill(installFolder->path(), installed));
        const QString path = FakeGitHub::releasesPath();
        if (reply == u"tags")
            github->serveReleases(
                releasesTagged({"4.3-stable", "4.2.2-stable", "3.6-stable", "4.10-stable"}));
        if (reply.startsWith(u"releases"))
            github->serveReleases(numberedReleases(reply.section(u' ', 1).toInt()));
        if (reply == u"error")
            github->routeJson(path, QJsonObject{{"message", "API rate limit exceeded"}}, 403);
        if (reply == u"garbage") github->route(path, {200, "{\"releases\": ", {}});
        if (reply == u"no token") updateSettings(installFolder->path(), QString());

        ProbeListener listener(network == u"second probe hangs" ? 0 : 16);
        const bool resolverUp = network == u"up" || network == u"second probe hangs";
        const quint16 port = resolverUp ? listener.port() : ProbeListener::closedPort();
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, 2s);
        // The API's host is asked beside the resolver: down, it cannot be reached either, and
        // where the probes hang, it hangs too.
        if (network == u"down") testing::setApiBase(nowhere());
        if (network == u"second probe hangs") testing::setApiBase(loopback(listener.port()));

        CapturedStderr errors;
        // No value stands for start-up, when no list is shown yet. That is different from an empty
        // list, which is why the table carries a separate column for it.
        const QStringList list =
            verOptions(mono, hasCurrent ? std::optional(current) : std::nullopt);
        const QByteArray said = errors.text();

        // Only a lone entry that reads as a number is taken as a count. "4.2-stable" does not
        // convert and gives 0, so it is compared as a list.
        if (expected.size() == 1 && expected.constFirst().toInt() > 0)
            QCOMPARE(list.size(), expected.first().toInt());
        else
            QCOMPARE(list, expected);
        // Counts the connections that got into the listener's queue. Where the resolver's port was
        // closed, it must have seen none.
        QCOMPARE(listener.takeConnections(), probes);
        QCoreApplication::processEvents();
        QCOMPARE(github->requests.size(), queries);
        if (queries == 0) QCOMPARE(said, QByteArray()); // no query went elsewhere either
    }

    void versionListWithPreReleases_data() {
        QTest::addColumn<QString>("releases");    // the engine's tags, or "error"
        QTest::addColumn<QString>("preReleases"); // the builds repository's, "error" or "garbage"
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("network"); // "up" or "down"
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("reported"); // on standard error; empty: nothing

        const QString releases = "4.5-stable 4.4.1-stable 4.4-stable 3.6-stable";
        const QStringList installed{"f:Godot_v4.4-stable_linux.x86_64",
                                    "f:Godot_v4.6-rc1_linux.x86_64",
                                    "f:Godot_v4.6-beta2_linux.x86_64"};
        const QStringList installedListed{"4.6-rc1", "4.6-beta2", "4.4-stable"};
        // Within one version the order is stable, rc, beta, dev. 4.5-stable is published in both
        // repositories and is listed once, and only 3.6-stable, the engine's oldest, is left out;
        // the oldest pre-release stays.
        QTest::newRow("both, newest first")
            << releases << "4.6-rc1 4.5-stable 4.6-dev1 4.5-rc2 4.6-beta2 4.4.1-rc1" << installed
            << "up" << QStringList{"4.6-rc1", "4.6-beta2",    "4.6-dev1",  "4.5-stable",
                                   "4.5-rc2", "4.4.1-stable", "4.4.1-rc1", "4.4-stable"}
            << "";
        // 4.10 ranks above 4.9, which a comparison as text would turn round. 4.2-stable is the
        // engine's oldest here and is left out.
        QTest::newRow("numbers as numbers")
            << "4.10-stable 4.9-stable 4.2-stable"
            << "4.11-dev1 4.10-rc2" << QStringList{} << "up"
            << QStringList{"4.11-dev1", "4.10-stable", "4.10-rc2", "4.9-stable"} << "";
        // An empty list of pre-releases is a valid answer and no failure, so the online releases
        // are shown and not what is installed.
        QTest::newRow("no pre-releases published")
            << releases << "" << installed << "up"
            << QStringList{"4.5-stable", "4.4.1-stable", "4.4-stable"} << "";
        // One of the two lists fails and the other arrives. No half list is shown: the installed
        // versions are, and the message says which list was lost.
        QTest::newRow("pre-releases refused: what is installed")
            << releases << "error" << installed << "up" << installedListed
            << "Could not get the engine's pre-releases from GitHub: API rate limit exceeded";
        QTest::newRow("pre-releases not JSON: what is installed")
            << releases << "garbage" << installed << "up" << installedListed
            << "Could not get the engine's pre-releases from GitHub: the reply is not JSON";
        QTest::newRow("releases refused: what is installed")
            << "error"
            << "4.6-rc1" << installed << "up" << installedListed
            << "Could not get the engine's releases from GitHub: API rate limit exceeded";
        QTest::newRow("offline") << releases << "4.6-rc1" << installed << "down" << installedListed
                                 << "";
    }

    // Both repositories are set up by the same helper, so a failure can be given to either side
    // with the same words.
    void versionListWithPreReleases() {
        QFETCH(QString, releases);
        QFETCH(QString, preReleases);
        QFETCH(QStringList, installed);
        QFETCH(QString, network);
        QFETCH(QStringList, expected);
        QFETCH(QString, reported);

        QVERIFY(fixture::fill(installFolder->path(), installed));
        const auto serve = [&](const QString& repository, const QString& what) {
            const QString path = FakeGitHub::releasesPath(repository);
            if (what == u"error")
                github->routeJson(path, QJsonObject{{"message", "API rate limit exceeded"}}, 403);
            else if (what == u"garbage")
                github->route(path, {200, "{\"releases\": ", {}});
            else
                github->serveReleases(releasesTagged(what.split(u' ', Qt::SkipEmptyParts)),
                                      repository);
        };
        serve(engineRepository, releases);
        serve(buildsRepository, preReleases);
        ProbeListener listener;
        const quint16 port = network == u"down" ? ProbeListener::closedPort() : listener.port();
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, 2s);
        if (network == u"down") testing::setApiBase(nowhere());

        CapturedStderr errors;
        QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt, true), expected);
        // The whole output is compared after trimming, so a second message, for instance about the
        // list that did arrive, would fail the row.
        QCOMPARE(QString::fromUtf8(errors.text()).trimmed(), reported);
        QCoreApplication::processEvents();
        // Online, both lists are asked for even when one of them fails; offline, neither is.
        QCOMPARE(github->requests.size(), network == u"up" ? 2 : 0);
    }

    // The list with pre-releases comes back after a flavour switch as the one without does: when
    // the list shown equals what is installed, in the same order.
    void preReleasesFollowTheSamePattern() {
        QVERIFY(fixture::fill(installFolder->path(),
                              {"f:Godot_v4.6-rc1_linux.x86_64", "f:Godot_v4.10-stable_linux.x86_64",
                               "f:Godot_v4.9-stable_linux.x86_64"}));
        github->serveReleases(releasesTagged({"4.10-stable", "4.9-stable"}), engineRepository);
        github->serveReleases(releasesTagged({"4.11-rc1"}), buildsRepository);
        ProbeListener listener;
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 2s);
        const QStringList byNumbers{"4.10-stable", "4.9-stable", "4.6-rc1"};

        // The list shown is not the installed one, so the installed versions come back, ordered by
        // number: 4.10 before 4.9, and 4.6-rc1 last.
        QCOMPARE(
            verOptions(QStringLiteral("no_mono"), QStringList{"4.11-rc1", "4.10-stable"}, true),
            byNumbers);
        // Now the list shown equals the installed one and the online list returns, without
        // 4.9-stable, the older of the engine's two. In the last check the same list is passed
        // without pre-releases: the installed order is then 4.9, 4.6, 4.10, which differs from
        // what is shown, so the installed list is the answer.
        QCOMPARE(verOptions(QStringLiteral("no_mono"), byNumbers, true),
                 QStringList({"4.11-rc1", "4.10-stable"}));
        // Without pre-releases, the installed list keeps the order it always had.
        QCOMPARE(verOptions(QStringLiteral("no_mono"), byNumbers, false),
                 QStringList({"4.9-stable", "4.6-rc1", "4.10-stable"}));
    }

    // One refused probe, at once: far sooner than its timeout.
    void offlineCostsOneProbe() {
        // Both places asked by a probe are closed, the resolver here and the API's host in the
        // next line. With a timeout of 60 seconds and a limit of 20 below, the refusals themselves
        // must end the probe.
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), ProbeListener::closedPort(), 60s);
        testing::setApiBase(nowhere());
        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt), QStringList{noOptions});
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(github->requests.isEmpty());
        QCOMPARE(errors.text(), QByteArray()); // no query
    }
};

// A QCoreApplication is enough, as no window is opened. Its event loop is needed, though: the
// tests give it turns so that requests on their way are recorded.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"
