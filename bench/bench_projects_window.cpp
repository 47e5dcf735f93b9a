// SPDX-License-Identifier: MIT
// The Projects window with many remembered projects beside the same window with few: from
// Ctrl+P to the window on screen (2,000 against none), and a keystroke in its filter to the
// table drawn again (2,000 against 20). Each figure comes from a process of its own, started
// alternately, so that the first window's costs (styles, fonts) count alike on both sides.
// Run under an X server, as a desktop runs it: xvfb-run -a dbus-run-session bench_projects_window
#include "mainwindow.h"
#include "projects.h"
#include "projectswindow.h"

#include "backend.h"
#include "testing.h"

#include "median.h"
#include "startup.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// A loopback port nothing listens on, so that the start is offline.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}
const QString typed = QStringLiteral("game 1");

// Notes the moment the window system says the Projects window is on screen: polling for it
// would round the figure to the poll's period.
class ExposeWatch : public QObject {
  public:
    QEventLoop loop;
    qint64 exposedNs = -1;
    explicit ExposeWatch(const QElapsedTimer* started) : clock(started) {}

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Expose && exposedNs < 0) {
            auto* window = qobject_cast<QWindow*>(receiver);
            if (window && window->isExposed() && ui::PROJECTS_WINDOW &&
                window == ui::PROJECTS_WINDOW->windowHandle()) {
                exposedNs = clock->nsecsElapsed();
                loop.quit();
            }
        }
        return QObject::eventFilter(receiver, event);
    }

  private:
    const QElapsedTimer* clock;
};

int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

bool until(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 60000);
}

// A small PNG, as a project's icon often is: 64 pixels each way, a little detail in it.
QByteArray smallIcon() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0x47, 0x8c, 0xbf));
    for (int i = 8; i < 56; ++i)
        image.setPixelColor(i, i, Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A home with settings, an installed editor, and `count` remembered projects, each with its icon.
bool prepare(const QString& home, int count) {
    if (!writeBenchSettings(home, false)) return false;
    QFile editor(home + QStringLiteral("/Godot_v4.5.1-stable_linux.x86_64"));
    if (!editor.open(QIODevice::WriteOnly)) return false;
    editor.close();
    QStringList folders;
    const QByteArray icon = smallIcon();
    for (int i = 0; i < count; ++i) {
        const QString folder =
            home + QStringLiteral("/projects/game %1").arg(i, 4, 10, QChar(u'0'));
        QDir().mkpath(folder);
        QFile settings(folder + QStringLiteral("/project.godot"));
        if (!settings.open(QIODevice::WriteOnly)) return false;
        settings.write(QStringLiteral("config_version=5\n[application]\nconfig/name=\"Game %1\"\n"
                                      "config/features=PackedStringArray(\"4.5\")\n"
                                      "config/icon=\"res://icon.png\"\n")
                           .arg(i)
                           .toUtf8());
        QFile picture(folder + QStringLiteral("/icon.png"));
        if (!picture.open(QIODevice::WriteOnly) || picture.write(icon) != icon.size()) return false;
        folders.append(folder);
    }
    backend::startCore(backend::platformName(), home);
    return backend::rememberProjects(folders) == 0;
}

// One process's figures: milliseconds from Ctrl+P to the window exposed, and the median of
// the keystrokes' milliseconds to the table drawn again.
int measure(int count) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (!prepare(home.path(), count)) return fail("cannot prepare the home folder");
    const quint16 offline = closedPort();
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), offline, 10s);
    backend::testing::setApiBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(offline)));
    ui::startUp();
    if (!QTest::qWaitForWindowExposed(ui::FRONTEND) || !until([] {
            return ui::CUR_VERSION &&
                   !ui::FRONTEND->menuBar()->actions().constFirst()->menu()->isEmpty();
        }))
        return fail("the main window did not start");
    // Ctrl+P reaches the window that has the keyboard; a desktop gives it to the new window.
    ui::FRONTEND->activateWindow();
    if (!QTest::qWaitForWindowActive(ui::FRONTEND)) return fail("the main window got no focus");
    QTest::qWait(200); // the start's own work done

    QElapsedTimer clock;
    ExposeWatch watch(&clock);
    QCoreApplication::instance()->installEventFilter(&watch);
    clock.start();
    QTest::keyClick(ui::FRONTEND->windowHandle(), Qt::Key_P, Qt::ControlModifier);
    if (watch.exposedNs < 0) {
        QTimer::singleShot(60000, &watch.loop, &QEventLoop::quit);
        watch.loop.exec();
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    if (watch.exposedNs < 0) return fail("the Projects window did not show");
    const double openMs = watch.exposedNs / 1e6;

    // Every row read, as it is a moment after the window shows.
    until([] {
        return ui::PROJECTS_SHOWN->rowCount() == 0 ||
               !ui::PROJECTS_SHOWN->index(ui::PROJECTS_SHOWN->rowCount() - 1, 1)
                    .data()
                    .toString()
                    .isEmpty();
    });
    QTest::qWait(100);
    // A keystroke, the filter's work it sets off, and the table drawn with the rows left: drawn
    // at once, since a keystroke that leaves the same rows would otherwise draw nothing.
    QList<double> keystrokes;
    for (const QChar c : typed) {
        clock.restart();
        QTest::keyClick(ui::PROJECTS_WINDOW->windowHandle(), c.toLatin1());
        QCoreApplication::sendPostedEvents();
        ui::PROJECTS_TABLE->viewport()->repaint();
        keystrokes.append(clock.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::printf("%.3f %.3f\n", openMs, medianOf(keystrokes));
    return 0;
}

struct Figures {
    double openMs = 0;
    double filterMs = 0;
};

Figures run(const QString& program, int count) {
    QProcess child;
    child.start(program, {QStringLiteral("--child"), QString::number(count)});
    child.waitForFinished(120000);
    const QStringList words = QString::fromUtf8(child.readAllStandardOutput()).split(u' ');
    if (child.exitCode() != 0 || words.size() != 2) {
        std::fprintf(stderr, "a measuring run failed: %s\n",
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    return {words[0].toDouble(), words[1].toDouble()};
}

void report(const char* what, const QList<double>& many, const QList<double>& few,
            QList<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s: %.1f ms against %.1f ms; ratio median %.2fx (spread %.2f-%.2f, %lld pairs)\n",
                what, medianOf(many), medianOf(few), medianOf(ratios), ratios.constFirst(),
                ratios.constLast(), qlonglong(ratios.size()));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == u"--child") return measure(arguments.value(2).toInt());

    const QString self = QApplication::applicationFilePath();
    constexpr int pairs = 11;
    QList<double> openMany, openNone, openRatios, filterMany, filterFew, filterRatios;
    for (int pair = 0; pair <= pairs; ++pair) {
        // The order turns each pair, so that neither side always runs on a warmer machine.
        const bool manyFirst = pair % 2 == 0;
        const Figures many = manyFirst ? run(self, 2000) : Figures{};
        const Figures none = run(self, 0);
        const Figures few = run(self, 20);
        const Figures manyLater = manyFirst ? many : run(self, 2000);
        if (pair == 0) continue; // warms the caches
        openMany.append(manyLater.openMs);
        openNone.append(none.openMs);
        openRatios.append(manyLater.openMs / none.openMs);
        filterMany.append(manyLater.filterMs);
        filterFew.append(few.filterMs);
        filterRatios.append(manyLater.filterMs / few.filterMs);
    }
    report("Ctrl+P to the window on screen, 2,000 projects against none", openMany, openNone,
           openRatios);
    report("a filter keystroke to the table drawn, 2,000 projects against 20", filterMany,
           filterFew, filterRatios);
    return 0;
}
