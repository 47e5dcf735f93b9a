// SPDX-License-Identifier: MIT
// The Add dialog's search as the user types: from a keystroke in the search field to the results
// of the new text drawn, against a stand-in Asset Library on loopback that answers at once, with
// a full page of 50 results and their icons, fetched meanwhile as they are in use.
// Run it as the tests run: QT_QPA_PLATFORM=offscreen bench_addons_search, or under an X server.
#include "addonswindow.h"

#include "backend.h"
#include "testing.h"

#include "fakeassetlibrary.h"
#include "median.h"
#include "zipwriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDynamicPropertyChangeEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

// Matches the accessible name exactly and returns the first such descendant of type Widget, at
// whatever depth, or nullptr when there is none. A renamed label in the dialog therefore breaks
// the lookups in main.
template <typename Widget> Widget* named(QWidget* within, const QString& name) {
    for (Widget* widget : within->findChildren<Widget*>())
        if (widget->accessibleName() == name) return widget;
    return nullptr;
}

// Notes the moment the dialog shows the results of `wanted`, and draws them at once: the
// figure then holds the drawing too.
class ResultsWatch : public QObject {
  public:
    // Run by main only while it waits; the filter ends it as soon as the awaited results are
    // drawn.
    QEventLoop loop;
    QString wanted;
    // Negative means not shown yet. Main resets it before each key, and the filter sets it once
    // per key.
    qint64 shownNs = -1;
    ResultsWatch(const QElapsedTimer* started, QTableWidget* table)
        : clock(started), results(table) {}

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Qt sends this event when setProperty changes a dynamic property, so the dialog needs no
        // signal for the bench. Results of an earlier prefix fail the comparison with `wanted`,
        // and a repeat for the same text fails the sign test, so neither can alter the figure.
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "shownSearch" &&
            receiver->property("shownSearch").toString() == wanted && shownNs < 0) {
            // repaint() draws before it returns, whereas update() would only queue the drawing and
            // leave it out of the time read next.
            results->viewport()->repaint();
            shownNs = clock->nsecsElapsed();
            loop.quit();
        }
        return QObject::eventFilter(receiver, event);
    }

  private:
    // Borrowed from main, which restarts it for each key, so the elapsed time read here counts
    // from the latest one.
    const QElapsedTimer* clock;
    QTableWidget* results;
};

// Steps the hue by 37 degrees per index, wrapping at 360: index 9 gives 333 and index 10 gives 10,
// so neighbouring icons differ in colour.
QByteArray iconPng(int i) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTemporaryDir home;
    // Set before the settings are read and the window opens, so that both work in the temporary
    // home.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    (void)backend::readSettingsOnly(backend::platformName(), home.path());

    FakeAssetLibrary library;
    for (int i = 0; i < 60; ++i) {
        FakeAssetLibrary::Asset asset;
        asset.id = QString::number(1000 + i);
        asset.title = QStringLiteral("Tool %1 for dialogues and more").arg(i);
        asset.author = QStringLiteral("Author %1").arg(i);
        asset.zip = fixture::zipArchive({{"x/a.gd", "a"}});
        library.add(asset);
        library.server().route(QStringLiteral("/icons/%1.png").arg(asset.id),
                               {200, iconPng(i), {}});
    }
    backend::testing::setAssetLibraryBase(library.base());
    const QString project = home.filePath(QStringLiteral("game"));
    QDir().mkpath(project);
    QFile settings(project + QStringLiteral("/project.godot"));
    if (!settings.open(QIODevice::WriteOnly)) return fail("cannot write the project");
    settings.write("config_version=5\n[application]\nconfig/features=PackedStringArray(\"4.3\")\n");
    settings.close();

    ui::openAddonsWindow(nullptr, project, QStringLiteral("Game"));
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"addons") window = widget;
    if (!window || !QTest::qWaitForWindowExposed(window)) return fail("no Addons window");
    QTest::mouseClick(named<QPushButton>(window, QStringLiteral("Add an addon")), Qt::LeftButton);
    auto* dialog = window->findChild<QDialog*>(QStringLiteral("addAddon"));
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)) return fail("no Add dialog");
    auto* field = named<QLineEdit>(dialog, QStringLiteral("Search the Asset Library"));
    auto* results = named<QTableWidget>(dialog, QStringLiteral("Results"));

    QElapsedTimer clock;
    ResultsWatch watch(&clock, results);
    // Installed on the dialog itself, since that is the object whose property changes.
    dialog->installEventFilter(&watch);
    const QString typed = QStringLiteral("tool 1");
    QList<double> keystrokes;
    int rows = 0;
    for (int round = 0; round < 10; ++round) {
        // The search this may set off is not timed: `shownNs` still holds the last key's time, so
        // the filter passes over it.
        field->clear();
        for (qsizetype i = 0; i < typed.size(); ++i) {
            QTest::qWait(80); // a quick typist's pace; the icons come in meanwhile
            // Set before the key is sent, as the results may come while the click is still being
            // handled. The prefixes run from "t" to "tool 1"; the fifth is "tool " and must match
            // with its trailing space.
            watch.wanted = typed.left(i + 1);
            watch.shownNs = -1;
            clock.start();
            // Sent to the window rather than the field, so it takes the path of a real key and
            // lands in whichever widget has the focus.
            QTest::keyClick(dialog->windowHandle(), typed[i].toLatin1());
            // When the click itself already brought the results, the loop must not start: a quit()
            // before exec() is lost, and the wait would run on to the timer.
            if (watch.shownNs < 0) {
                QTimer::singleShot(10000, &watch.loop, &QEventLoop::quit);
                watch.loop.exec();
            }
            if (watch.shownNs < 0) {
                std::fprintf(stderr, "typed \"%s\", shown \"%s\": %s\n", qPrintable(field->text()),
                             qPrintable(dialog->property("shownSearch").toString()),
                             qPrintable(named<QLabel>(dialog, QStringLiteral("Messages"))->text()));
                return fail("the results never showed");
            }
            keystrokes.append(watch.shownNs / 1e6);
            rows = qMax(rows, results->rowCount());
        }
    }
    // The 90th percentile and the slowest are read by position, so the list must be in ascending
    // order. With 10 rounds of 6 keys, 60 * 9 / 10 picks index 54, the 55th smallest.
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("a keystroke to its results drawn (%d rows at most, %lld keystrokes): median %.1f "
                "ms, 90th percentile %.1f ms, slowest %.1f ms\n",
                rows, qlonglong(keystrokes.size()), medianOf(keystrokes),
                keystrokes[keystrokes.size() * 9 / 10], keystrokes.constLast());
    return 0;
}
