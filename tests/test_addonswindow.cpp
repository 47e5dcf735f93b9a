// SPDX-License-Identifier: MIT
#include "addonlock.h"
#include "addons.h"
#include "addonswindow.h"
#include "testing.h"

#include "addonfiles.h"
#include "capturedoutput.h"
#include "datahome.h"
#include "fakeassetlibrary.h"
#include "fakegithub.h"
#include "windowfixture.h"
#include "zipwriter.h"

#include "backend.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

using fixture::pluginCfg;
using fixture::readAll;
using fixture::treeOf;
using fixture::write;
using fixture::ZipEntry;

// The "4.3" in config/features is the version the search test expects in the godot_version query
// and in the "for Godot 4.3" message, so changing it here means changing those checks too.
const QByteArray projectGodot = "config_version=5\n"
                                "\n"
                                "[application]\n"
                                "\n"
                                "config/name=\"Game\"\n"
                                "config/features=PackedStringArray(\"4.3\")\n";

// Encodes a 16 by 16 image of one flat colour in memory. Being flat, it keeps its colour when
// scaled down, so a test can sample a single pixel of an 8 by 8 icon.
QByteArray pngOf(QColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Looks the window up afresh on each call instead of keeping a pointer, since the tests close and
// reopen it. A hidden window counts as none, and null is the answer then.
QWidget* addonsWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"addons" && widget->isVisible()) return widget;
    return nullptr;
}

// Searched among the children of the visible addons window, so it is null when either of the two
// is not on screen. openAddDialog polls it until it gives a dialog.
QDialog* addDialog() {
    QWidget* window = addonsWindow();
    auto* dialog = window ? window->findChild<QDialog*>(QStringLiteral("addAddon")) : nullptr;
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Finds a descendant by its accessible name, so the tests also hold the window to the names a
// screen reader would get. The first match wins and null means none; most callers use the result
// at once, so the name must match exactly.
template <typename Widget> Widget* named(QWidget* within, const QString& name) {
    for (Widget* widget : within->findChildren<Widget*>())
        if (widget->accessibleName() == name) return widget;
    return nullptr;
}

// What a table shows, a row a line, the columns apart by " | ".
QStringList rowsOf(const QTableWidget* table) {
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // A cell without an item becomes an empty string instead of being left out, so the later
        // columns keep their place in the joined line.
        for (int column = 0; column < table->columnCount(); ++column)
            cells.append(table->item(row, column) ? table->item(row, column)->text() : QString());
        rows.append(cells.join(QStringLiteral(" | ")));
    }
    return rows;
}

// Needs the addons window to be on screen, as its table is looked up inside whatever
// addonsWindow() returns.
QStringList addonRowsShown() {
    return rowsOf(named<QTableWidget>(addonsWindow(), QStringLiteral("Addons")));
}

// A label that is hidden counts as no message, whatever text it still holds. That is how a test
// can tell that nothing was said.
QString messagesOf(QWidget* window) {
    const auto* label = named<QLabel>(window, QStringLiteral("Messages"));
    return label->isVisible() ? label->text() : QString();
}

// The keys go to the window and not to a chosen field, so they land in whatever has the focus, as
// real typing does. Only Latin-1 text survives toLatin1(), which is enough for the URLs, paths and
// words typed here.
void typeInto(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Runs `act` on the dialog named `name` once it is the modal one on screen: what opens it
// returns only once it has closed.
void whenDialogOpens(const QString& name, const std::function<void(QDialog*)>& act) {
    // Has to be set up before the step that opens the dialog. The dialog runs its own event loop
    // inside that step, and this timer, ticking in that loop, is what gets a chance to answer it.
    auto* look = new QTimer(qApp);
    QObject::connect(look, &QTimer::timeout, qApp, [look, name, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Another modal dialog, or the right one not yet visible, just means waiting for the next
        // tick.
        if (!dialog || !dialog->isVisible() || dialog->objectName() != name) return;
        // Stopped before act runs: act sends keys, which lets events be processed, and another
        // tick could otherwise call it a second time on the same dialog.
        look->stop();
        // The timer is still delivering its own signal here, so it can't be deleted on the spot.
        look->deleteLater();
        act(dialog);
    });
    look->start(20);
}

// No window of a message box anywhere: what goes wrong is said in the window itself.
bool noMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return false;
    return true;
}

} // namespace

// Drives the addons window and its add dialog with key presses and clicks, against two local fake
// servers. A typical test serves zips, writes a manifest, installs it through the backend, alters
// files on disk, then opens the window and compares its rows and messages with the manifest, the
// lock and the addon folders. Each test gets its own home folder, project and servers from init();
// the data home alone is shared by the whole class.
class AddonsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::DataHome> dataHome;
    // The temporary folder goes when its object does. cleanup() leaves it, so a test's files last
    // until the next init() puts a new folder in its place, or until the test object is destroyed.
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FakeGitHub> server;
    std::unique_ptr<FakeAssetLibrary> library;
    // Set by init() to the "game" folder in the temporary home. The paths below are built from it
    // on each call, so they follow it from test to test.
    QString project;

    QString addons() const { return project + QStringLiteral("/addons"); }
    QString manifestFile() const { return project + QStringLiteral("/addons.json"); }
    QString lockFile() const { return project + QStringLiteral("/addons.lock.json"); }

    // Serves the entries as "/NAME.zip" and returns the full URL. Called again with the same name,
    // it puts new content behind the same URL, which is how the tests stage a newer release of an
    // addon that is already installed.
    QString serveZip(const QString& name, const QList<ZipEntry>& entries) {
        const QString path = u'/' + name + QStringLiteral(".zip");
        server->route(path, {200, fixture::zipArchive(entries), {}});
        return server->url(path).toString();
    }

    // The manifest with "@BASE@" standing for the server.
    bool writeManifest(QByteArray text) {
        // The manifests write "@BASE@/tool.zip" with their own slash, so any slash at the end of
        // the base is cut off first; otherwise the path would start with two and miss the route
        // "/tool.zip".
        QByteArray base = server->base().toString().toUtf8();
        while (base.endsWith('/'))
            base.chop(1);
        return write(manifestFile(), text.replace("@BASE@", base));
    }

    // Installs through the backend and not the window, so a window test starts from a finished
    // install with a lock. The manifest must have been written and its zips served before. A
    // failed check here ends this helper and marks the test as failed.
    void installFirst() {
        const Outcome installed = outcomeOf(
            [&] { return backend::installAddons(project, backend::AddonInstallOptions{}); });
        QVERIFY2(installed.status == 0, installed.err.constData());
    }

    // Reads the file again on each call, so it shows what the latest action wrote. It is empty
    // when readAddonLock gives back something other than a lock.
    std::optional<backend::AddonLock> lock() const {
        const auto read = backend::readAddonLock(readAll(lockFile()), lockFile());
        if (const auto* locked = std::get_if<backend::AddonLock>(&read)) return *locked;
        return std::nullopt;
    }

    // The project's window, opened as the Projects window opens it, on screen with its rows.
    QWidget* openWindow() {
        // Waits until the window is exposed, because the tests send keys to its native window
        // handle. Null means that it did not appear in time, and the callers check for that first.
        ui::openAddonsWindow(nullptr, project, QStringLiteral("Game"));
        QWidget* window = addonsWindow();
        if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
        return window;
    }

    // Add… pressed from the keyboard: Tab from the table to it, and Space.
    QDialog* openAddDialog(QWidget* window) {
        // The focus is put on the table so that exactly one Tab leads to the button. Should
        // another widget come between them, the check below returns null and the calling test
        // fails.
        named<QTableWidget>(window, QStringLiteral("Addons"))->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        if (QApplication::focusWidget() !=
            named<QPushButton>(window, QStringLiteral("Add an addon")))
            return nullptr;
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        // The dialog may appear some time after the key press, so it is waited for, up to ten
        // seconds, and then until it is exposed and can take keys.
        if (!QTest::qWaitFor([] { return addDialog() != nullptr; }, 10000)) return nullptr;
        QDialog* dialog = addDialog();
        return QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
    }

    // The addon's row selected, as Up and Down select it in the table.
    void selectRow(QWidget* window, const QString& name) {
        auto* table = named<QTableWidget>(window, QStringLiteral("Addons"));
        table->setFocus();
        // Ctrl+Home goes to the first row, so the walk down starts from the same place whatever
        // was selected before.
        QTest::keyClick(window->windowHandle(), Qt::Key_Home, Qt::ControlModifier);
        // The row count bounds the walk. With the rows "other" and "tool" and the name "tool", row
        // 0 does not match, one Down follows, and row 1 ends it. For a name that isn't listed it
        // stops on the last row; for an empty table the first condition fails before any item is
        // read.
        for (int i = 0;
             i < table->rowCount() && table->item(table->currentRow(), 0)->text() != name; ++i)
            QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    }

  private Q_SLOTS:
    // One data home serves all the tests of the class, unlike the home folder, which init() makes
    // anew.
    void initTestCase() { dataHome = std::make_unique<fixture::DataHome>(); }
    void cleanupTestCase() { dataHome.reset(); }

    // The order matters: the settings are written before startCore() is given the home folder, and
    // both fakes exist before their addresses are handed to the backend. If a check fails here, Qt
    // Test does not run the test itself.
    void init() {
        home = std::make_unique<QTemporaryDir>();
        const QString games = home->filePath(QStringLiteral("games"));
        QVERIFY(QDir().mkpath(games));
        QVERIFY(fixture::writeSettings(home->path(), games, QStringLiteral("ghp_addons_test")));
        fixture::startCore(home->path());
        server = std::make_unique<FakeGitHub>();
        library = std::make_unique<FakeAssetLibrary>();
        backend::testing::setApiBase(server->base());
        backend::testing::setAssetLibraryBase(library->base());
        // Kept short so that a test whose download fails does not spend its time pausing between
        // tries.
        backend::testing::setRetryPause(20ms);
        // Kept long so that the download held back in aDownloadTakesNoInputButCancel ends by its
        // Cancel and not by running into this limit.
        backend::testing::setNoDataLimit(60s);
        project = home->filePath(QStringLiteral("game"));
        QVERIFY(write(project + QStringLiteral("/project.godot"), projectGodot));
    }

    // Takes down the windows first, then the backend's test settings, then the servers those
    // settings point to. Hidden windows are collected as well, since a test may have left one
    // behind.
    void cleanup() {
        QList<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"addons") windows.append(widget);
        // Deleting one window may take another in the list with it. QPointer turns null in that
        // case, and deleting null does nothing.
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        // Objects given to deleteLater() would otherwise wait for an event loop and could outlive
        // this test, so they are deleted now, while the servers still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend::testing::reset();
        library.reset();
        server.reset();
    }

    // What an action would refuse is known before it runs, for exactly the addons it would
    // leave as they are: every changed one for an install, and those removed with their own
    // files named too.
    void refusalsAreKnownBeforehand_data() {
        QTest::addColumn<QStringList>("removing");
        QTest::addColumn<QStringList>("refused"); // NAME: changed files / untracked files
        QTest::addColumn<QString>("line");        // part of the first refusal's line

        // An empty list of removals stands for a plain install.
        QTest::newRow("an install") << QStringList() << QStringList{"tool: a.gd / notes.txt"}
                                    << "tool: 1 file differs from addons.lock.json (a.gd)";
        QTest::newRow("removing the changed one")
            << QStringList{"tool"} << QStringList{"tool: a.gd / notes.txt"} << "--force deletes";
        // "tool" isn't being removed here, yet its changed file still stands in the way, so its
        // line speaks of replacing. In the row above it is the one being removed, and the line
        // speaks of deleting.
        QTest::newRow("removing another")
            << QStringList{"other"} << QStringList{"tool: a.gd / notes.txt"} << "--force replaces";
    }

    void refusalsAreKnownBeforehand() {
        QFETCH(QStringList, removing);
        QFETCH(QStringList, refused);
        QFETCH(QString, line);
        // b.gd is never edited, so it must not turn up among the changed files; neither must
        // "other", not even in the row that removes it.
        serveZip(QStringLiteral("tool"), {{"tool/a.gd", "one"}, {"tool/b.gd", "b"}});
        serveZip(QStringLiteral("other"), {{"other/c.gd", "c"}});
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/tool.zip", "source": "zip"}, "other": {"url": "@BASE@/other.zip", "source": "zip"}}})"));
        installFirst();
        // Straight after an install nothing is refused, so what is found further down comes from
        // the two writes that follow.
        QVERIFY(backend::addonRefusals(project, removing).isEmpty());
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd"), "mine"));
        // notes.txt is not in the zip, so it has to be reported as untracked and not as changed.
        QVERIFY(write(addons() + QStringLiteral("/tool/notes.txt"), "my notes"));

        // Each refusal is flattened to one string for comparing: the name "tool", the changed
        // "a.gd" and the untracked "notes.txt" give "tool: a.gd / notes.txt".
        const QList<backend::AddonRefusal> found = backend::addonRefusals(project, removing);
        QStringList shown;
        for (const backend::AddonRefusal& one : found)
            shown.append(one.name + QStringLiteral(": ") + one.changed.join(u',') +
                         QStringLiteral(" / ") + one.untracked.join(u','));
        QCOMPARE(shown, refused);
        // constFirst() needs a list that isn't empty. The comparison above has already ended the
        // test if the single expected entry is missing.
        QVERIFY2(found.constFirst().line.contains(line), qPrintable(found.constFirst().line));
        // Asking changes nothing.
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("mine"));
    }

    // The window lists each addon as `orlund addons` does, and is worked from the keyboard.
    void listsEachAddonAndItsState() {
        // One archive stands behind all the addons of this test. The manifest's key, not the
        // "tool/" folder in the zip, names the folder each is installed to.
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}, {"tool/b.gd", "b"}});
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}, "gone": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
        installFirst();
        // From here each addon is brought into a state of its own: "gone" loses its folder, "tool"
        // has a file edited, and "new" is added to the manifest after the lock was written, so it
        // has no pinned version and shows "-".
        QVERIFY(QDir(addons() + QStringLiteral("/gone")).removeRecursively());
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd"), "changed"));
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}, "gone": {"url": "@BASE@/top.zip", "source": "zip"}, "new": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
        // The version column shows the first 12 characters of the archive's hash. It is the same
        // for "tool" and "gone", as both came from the same zip.
        const QString pinned =
            QStringLiteral("sha256:") +
            QString::fromLatin1(lock()->addons.value("tool").archiveSha256.left(12));

        QWidget* window = openWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Orlund — Addons of Game"));
        QCOMPARE(addonRowsShown(), (QStringList{"tool | zip | " + pinned + " | changed (1 file)",
                                                "gone | zip | " + pinned + " | missing",
                                                "new | zip | - | differs from the lock"}));
        // Tab goes from the table through the buttons as they are laid out.
        QCOMPARE(QApplication::focusWidget(),
                 named<QTableWidget>(window, QStringLiteral("Addons")));
        // Starts from the table, which has the focus as soon as the window opens; the check above
        // makes sure of that.
        for (const QString& next :
             {QStringLiteral("Add an addon"), QStringLiteral("Update"), QStringLiteral("Remove")}) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->accessibleName(), next);
        }
        // One window for a project: opened again, the same one, its rows read anew.
        QVERIFY(QFile::remove(manifestFile()));
        ui::openAddonsWindow(nullptr, project, QStringLiteral("Game"));
        QCOMPARE(addonsWindow(), window);
        QCOMPARE(addonRowsShown(), QStringList());
        QVERIFY(!named<QPushButton>(window, QStringLiteral("Remove"))->isEnabled());
    }

    // A manifest that cannot be read is said in the window, with the core's words.
    void anUnreadableManifestIsSaid() {
        // The value after "x" is missing on the second line of the text, which is why the message
        // has to point at "addons.json:2:".
        QVERIFY(write(manifestFile(), "{\"addons\": {\n  \"x\": }\n}"));
        QWidget* window = openWindow();
        QVERIFY(window);
        QVERIFY2(messagesOf(window).contains("addons.json:2:"), qPrintable(messagesOf(window)));
        QVERIFY(noMessageBox());
    }

    // The Asset Library searched as the user types, for the project's version only; Enter on a
    // result installs it exactly as `orlund addons add NUMBER` does. Its icon is fetched once.
    void searchesAndInstallsAnAsset() {
        FakeAssetLibrary::Asset asset;
        asset.id = QStringLiteral("1234");
        asset.title = QStringLiteral("Dialogue Tool");
        asset.author = QStringLiteral("Nathan");
        asset.version = QStringLiteral("2.1");
        // Shaped like a repository archive, with one folder around everything. The addon has to be
        // found under addons/dialogue, which gives its name and the manifest's subfolder, while
        // README.md must not reach the project.
        asset.zip = fixture::zipArchive({{"repo-main/addons/dialogue/plugin.cfg", pluginCfg},
                                         {"repo-main/addons/dialogue/d.gd", "d"},
                                         {"repo-main/README.md", "r"}});
        library->add(asset);
        // The two other assets each fail one condition: this one matches "dia" but is for Godot
        // 3.5, and "Inventory" is for the right version but doesn't match. If either condition
        // were dropped, a second row would show.
        FakeAssetLibrary::Asset old = asset;
        old.id = QStringLiteral("99");
        old.title = QStringLiteral("Dialogue Classic");
        old.godotVersion = QStringLiteral("3.5");
        library->add(old);
        FakeAssetLibrary::Asset other = asset;
        other.id = QStringLiteral("77");
        other.title = QStringLiteral("Inventory");
        library->add(other);
        const QString iconPath = QStringLiteral("/icons/1234.png");
        library->server().route(iconPath, {200, pngOf(Qt::red), {}});
        // Where the icon is kept follows from the asset's number and the icon's URL, so the test
        // can work out the path before anything has been fetched.
        const QString iconFile =
            ui::assetIconFile(QStringLiteral("1234"), library->server().url(iconPath).toString());
        const auto iconRequests = [&] { return library->server().requestsFor(iconPath).size(); };

        QWidget* window = openWindow();
        QVERIFY(window);
        QDialog* dialog = openAddDialog(window);
        QVERIFY(dialog);
        auto* results = named<QTableWidget>(dialog, QStringLiteral("Results"));
        QCOMPARE(QApplication::focusWidget(),
                 named<QLineEdit>(dialog, QStringLiteral("Search the Asset Library")));
        typeInto(dialog->windowHandle(), QStringLiteral("dia"));
        // The search runs while the text is still being typed, so results for "d" or "di" may show
        // first. Waiting for shownSearch to be "dia" makes sure that the rows compared next belong
        // to the whole text.
        QTRY_COMPARE(dialog->property("shownSearch").toString(), QStringLiteral("dia"));
        QCOMPARE(rowsOf(results), QStringList{"Dialogue Tool | Nathan | 2.1 | community | MIT"});
        const FakeGitHub::Request asked = library->searches().constLast();
        QCOMPARE(FakeAssetLibrary::formValue(asked.url, QStringLiteral("filter")).value_or(""),
                 QStringLiteral("dia"));
        QCOMPARE(
            FakeAssetLibrary::formValue(asked.url, QStringLiteral("godot_version")).value_or(""),
            QStringLiteral("4.3"));
        // The icon comes once the results show, and is kept.
        QTRY_VERIFY(QFileInfo::exists(iconFile));
        // Samples the middle of the icon scaled to 8 by 8. Until the icon is set there is no red
        // pixel to find, so the check goes on trying.
        QTRY_VERIFY(results->item(0, 0)->icon().pixmap(8, 8).toImage().pixelColor(4, 4) ==
                    QColor(Qt::red));
        QCOMPARE(iconRequests(), 1);

        // Down moves from the search field into the results, and Return there installs the row.
        // The checks that follow don't wait, so the install has to be over by the time the key
        // press returns.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), results);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        QVERIFY2(messagesOf(dialog).contains("Installed dialogue (2.1)"),
                 qPrintable(messagesOf(dialog)));
        // Compared byte for byte, layout included: the asset is recorded by its number and not by
        // a download address.
        QCOMPARE(readAll(manifestFile()),
                 QByteArray("{\n  \"addons\": {\n    \"dialogue\": {\n      \"url\": \"1234\",\n"
                            "      \"source\": \"assetlib\",\n      \"subfolder\": "
                            "\"addons/dialogue\"\n    }\n  }\n}\n"));
        QCOMPARE(lock()->addons.value(QStringLiteral("dialogue")).version, QStringLiteral("2.1"));
        QCOMPARE(treeOf(addons()),
                 (QStringList{"dialogue/", "dialogue/d.gd", "dialogue/plugin.cfg"}));
        QCOMPARE(addonRowsShown(), QStringList{"dialogue | assetlib | 2.1 | installed"});

        // Another time, the icon is read from where it was kept: nothing is fetched again.
        dialog->close();
        // Turns null once the window is really destroyed. Only then is the next window a new one,
        // which can't still hold the icon in memory.
        const QPointer<QWidget> closed(window);
        window->close();
        QTRY_VERIFY(!closed);
        window = openWindow();
        QVERIFY(window);
        dialog = openAddDialog(window);
        QVERIFY(dialog);
        // The dialog is a new one, so its table has to be looked up again; the old pointer went
        // with the old window.
        results = named<QTableWidget>(dialog, QStringLiteral("Results"));
        typeInto(dialog->windowHandle(), QStringLiteral("tool"));
        QTRY_COMPARE(rowsOf(results).size(), 1);
        QTRY_VERIFY(results->item(0, 0)->icon().pixmap(8, 8).toImage().pixelColor(4, 4) ==
                    QColor(Qt::red));
        QCOMPARE(iconRequests(), 1);
        // No result: said so.
        typeInto(dialog->windowHandle(), QStringLiteral("zzz"));
        // The keys are added to what the field already holds, "tool", so the search is for
        // "toolzzz".
        QTRY_VERIFY2(messagesOf(dialog).contains("no addon matching \"toolzzz\" for Godot 4.3"),
                     qPrintable(messagesOf(dialog)));
        QCOMPARE(results->rowCount(), 0);
    }

    // The second field takes any source `orlund addons add` takes; what goes wrong is said in
    // the dialog, and the project stays as it was.
    void addsFromAnyOtherSource_data() {
        QTest::addColumn<QString>("source"); // "@BASE@" the server, "@HOME@" the home folder
        QTest::addColumn<QString>("row");    // the addon's row after; empty: none
        QTest::addColumn<QString>("said");   // part of what the dialog says

        // Each cell is compared as a prefix, so "sha256:" stands for any hash and the test need
        // not know the archive's.
        QTest::newRow("a zip URL") << "@BASE@/jolt.zip"
                                   << "jolt | zip | sha256: | installed"
                                   << "Installed jolt";
        QTest::newRow("a folder") << "@HOME@/live"
                                  << "live | symlink | link | installed"
                                  << "Installed live";
        QTest::newRow("a zip that is not there") << "@BASE@/missing.zip"
                                                 << ""
                                                 << "could not be downloaded";
        QTest::newRow("nothing it knows") << "just words"
                                          << ""
                                          << "Cannot tell what just words is";
    }

    void addsFromAnyOtherSource() {
        QFETCH(QString, source);
        QFETCH(QString, row);
        QFETCH(QString, said);
        // The addon sits inside a demo project, so adding the zip must pick out addons/jolt and
        // leave the demo's project.godot behind.
        serveZip(QStringLiteral("jolt"), {{"demo/project.godot", "x"},
                                          {"demo/addons/jolt/plugin.cfg", pluginCfg},
                                          {"demo/addons/jolt/tool.gd", "t"}});
        server->route(QStringLiteral("/missing.zip"), {404, "no", {}});
        QVERIFY(write(home->filePath(QStringLiteral("live/plugin.cfg")), pluginCfg));
        // The sources add their own slash after "@BASE@", so the base goes in without one.
        source.replace(QStringLiteral("@BASE@"), server->base().toString(QUrl::StripTrailingSlash));
        source.replace(QStringLiteral("@HOME@"), home->path());

        QWidget* window = openWindow();
        QVERIFY(window);
        QDialog* dialog = openAddDialog(window);
        QVERIFY(dialog);
        // From the search field, past the empty results, to the second field.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(),
                 named<QLineEdit>(dialog, QStringLiteral("Git URL, zip URL or folder")));
        typeInto(dialog->windowHandle(), source);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);

        // Linking a folder needs a junction on Windows. Where the system refuses to make one the
        // row is skipped, and that has to be settled before the message is compared with the
        // expected one.
        if (messagesOf(dialog).contains(QStringLiteral("refused the junction (error 50)")))
            QSKIP("this Windows makes no junctions (Wine)");
        QVERIFY2(messagesOf(dialog).contains(said), qPrintable(messagesOf(dialog)));
        // The label carries a "failed" property besides its text. It must be true for exactly the
        // rows that expect no addon afterwards.
        QCOMPARE(named<QLabel>(dialog, QStringLiteral("Messages"))->property("failed").toBool(),
                 row.isEmpty());
        QVERIFY(noMessageBox());
        // The project started with neither a manifest nor an addons folder, so after a failure
        // neither may exist.
        if (row.isEmpty()) {
            QVERIFY(!QFileInfo::exists(manifestFile()));
            QVERIFY(!QFileInfo::exists(addons()));
            QCOMPARE(addonRowsShown(), QStringList());
            return;
        }
        const QStringList shown = addonRowsShown();
        QCOMPARE(shown.size(), 1);
        const QStringList cells = row.split(QStringLiteral(" | "));
        const QStringList got = shown.constFirst().split(QStringLiteral(" | "));
        // Equal counts come first: the loop below indexes both lists, and comparing prefixes alone
        // would not notice an extra column.
        QCOMPARE(got.size(), cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i)
            QVERIFY2(got[i].startsWith(cells[i]), qPrintable(shown.constFirst()));
        // For the linked folder this looks through the link, so it also shows that the link leads
        // to the real files.
        QVERIFY(QFileInfo::exists(addons() + u'/' + cells[0] + QStringLiteral("/plugin.cfg")));
        QVERIFY(readAll(manifestFile()).contains('"' + cells[0].toUtf8() + "\": {"));
        QVERIFY(lock()->addons.contains(cells[0]));
        // Done, the field is empty for the next one.
        QCOMPARE(named<QLineEdit>(dialog, QStringLiteral("Git URL, zip URL or folder"))->text(),
                 QString());
    }

    // Update and Remove act on the selected addon alone.
    void updatesAndRemovesTheSelected() {
        serveZip(QStringLiteral("tool"), {{"tool/a.gd", "one"}});
        serveZip(QStringLiteral("other"), {{"other/c.gd", "c"}});
        QVERIFY(writeManifest(
            R"({"addons": {"other": {"url": "@BASE@/other.zip", "source": "zip"}, "tool": {"url": "@BASE@/tool.zip", "source": "zip"}}})"));
        installFirst();
        // A copy of the whole lock entry, compared again after the update, so that a change to any
        // compared field of "other" is noticed.
        const backend::LockedAddon otherBefore = lock()->addons.value(QStringLiteral("other"));
        serveZip(QStringLiteral("tool"), {{"tool/a.gd", "two"}});
        // "other" has newer content waiting too. If Update took in more than the selected row,
        // c.gd would turn from "c" into "new".
        serveZip(QStringLiteral("other"), {{"other/c.gd", "new"}});

        QWidget* window = openWindow();
        QVERIFY(window);
        selectRow(window, QStringLiteral("tool"));
        fixture::clickThroughWindow(named<QPushButton>(window, QStringLiteral("Update")));
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("two"));
        QCOMPARE(readAll(addons() + QStringLiteral("/other/c.gd")), QByteArray("c"));
        QCOMPARE(lock()->addons.value(QStringLiteral("other")), otherBefore);
        QVERIFY2(messagesOf(window).contains("Installed tool"), qPrintable(messagesOf(window)));
        // The rows follow the manifest, where "tool" comes second, so the last row is the updated
        // one.
        QVERIFY(addonRowsShown().constLast().endsWith(u" | installed"));

        // Delete in the table is Remove.
        selectRow(window, QStringLiteral("tool"));
        QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
        QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/tool")));
        // A search for the bare word is enough here, since nothing in the entry of "other"
        // contains "tool".
        QVERIFY(!readAll(manifestFile()).contains("tool"));
        QVERIFY(!lock()->addons.contains(QStringLiteral("tool")));
        QCOMPARE(addonRowsShown().size(), 1);
        QVERIFY(addonRowsShown().constFirst().startsWith(u"other | "));
        // Removing "tool" must not bring in the newer archive of "other" that the server has
        // offered since the start.
        QCOMPARE(readAll(addons() + QStringLiteral("/other/c.gd")), QByteArray("c"));
    }

    // Before an action would refuse files changed by hand, the window names them and asks: No
    // keeps them and shows the refusal, Yes replaces them (deletes them, for a removal).
    void changedFilesAreAskedAbout_data() {
        QTest::addColumn<QString>("action"); // the button
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QByteArray>("after"); // tool/a.gd; empty: gone
        QTest::addColumn<bool>("listed");      // tool is in the manifest after

        QTest::newRow("update, no") << "Update" << false << QByteArray("mine") << true;
        QTest::newRow("update, yes") << "Update" << true << QByteArray("two") << true;
        QTest::newRow("remove, no") << "Remove" << false << QByteArray("mine") << true;
        // The empty value means that the file is gone, so this table has no way to expect a file
        // that exists but is empty.
        QTest::newRow("remove, yes") << "Remove" << true << QByteArray() << false;
        // Adding another addon installs every one, as the lock says.
        QTest::newRow("add, no") << "Add" << false << QByteArray("mine") << true;
        // "one" and not "two": adding another addon puts back the content the lock pins, even
        // though the URL serves "two" by then. Update, in contrast, moves on to "two".
        QTest::newRow("add, yes") << "Add" << true << QByteArray("one") << true;
    }

    void changedFilesAreAskedAbout() {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        QFETCH(QByteArray, after);
        QFETCH(bool, listed);
        serveZip(QStringLiteral("tool"), {{"tool/a.gd", "one"}});
        const QString more = serveZip(QStringLiteral("more"), {{"more/m.gd", "m"}});
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/tool.zip", "source": "zip"}}})"));
        installFirst();
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd"), "mine"));
        // Three contents tell the outcomes apart: "one" is what the lock pins, "mine" is the edit
        // made by hand, and "two" is what the server offers now.
        serveZip(QStringLiteral("tool"), {{"tool/a.gd", "two"}});

        QWidget* window = openWindow();
        QVERIFY(window);
        // The window that will show the outcome: the add dialog when adding, the addons window
        // otherwise.
        QWidget* actor = window;
        QString question;
        whenDialogOpens(QStringLiteral("changedFiles"), [&](QDialog* asked) {
            // Kept for the check after the action. If the question never appears the string stays
            // empty and that check fails.
            question = asked->findChild<QLabel*>()->text();
            if (yes)
                QTest::keyClick(asked->windowHandle(), Qt::Key_Y, Qt::AltModifier);
            else
                QTest::keyClick(asked->windowHandle(), Qt::Key_Return); // No, the default
        });
        if (action == u"Add") {
            QDialog* dialog = openAddDialog(window);
            QVERIFY(dialog);
            actor = dialog;
            auto* field = named<QLineEdit>(dialog, QStringLiteral("Git URL, zip URL or folder"));
            field->setFocus();
            typeInto(dialog->windowHandle(), more);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        } else {
            selectRow(window, QStringLiteral("tool"));
            fixture::clickThroughWindow(named<QPushButton>(window, action));
        }

        QVERIFY2(question.contains("tool: a.gd"), qPrintable(question));
        if (after.isEmpty())
            QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/tool")));
        else
            QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), after);
        // Searched with its quotes, so that the key is found and not the "tool" inside the address
        // ending in tool.zip.
        QCOMPARE(readAll(manifestFile()).contains("\"tool\""), listed);
        if (!yes)
            QVERIFY2(
                messagesOf(actor).contains("tool: 1 file differs from addons.lock.json (a.gd)"),
                qPrintable(messagesOf(actor)));
        else
            QVERIFY2(!messagesOf(actor).contains("differs"), qPrintable(messagesOf(actor)));
        // Holds for both answers: saying No keeps the edited file of "tool" but does not stop the
        // new addon from being installed.
        if (action == u"Add") QVERIFY(QFileInfo::exists(addons() + QStringLiteral("/more/m.gd")));
        QVERIFY(noMessageBox());
    }

    // Escape at the question does nothing at all.
    void escapeAtTheQuestionDoesNothing() {
        serveZip(QStringLiteral("tool"), {{"tool/a.gd", "one"}});
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/tool.zip", "source": "zip"}}})"));
        installFirst();
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd"), "mine"));
        // Both files are kept as raw bytes, so even a rewrite that changed nothing but the layout
        // would show.
        const QByteArray manifest = readAll(manifestFile());
        const QByteArray locked = readAll(lockFile());
        QWidget* window = openWindow();
        QVERIFY(window);
        bool asked = false;
        whenDialogOpens(QStringLiteral("changedFiles"), [&](QDialog* dialog) {
            asked = true;
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        });
        selectRow(window, QStringLiteral("tool"));
        QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
        // Without this the test could not tell an Escape that cancelled from a question that was
        // never asked.
        QVERIFY(asked);
        QCOMPARE(readAll(manifestFile()), manifest);
        QCOMPARE(readAll(lockFile()), locked);
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("mine"));
        // This is where Escape differs from No, which leaves the refusal on show in the window.
        QCOMPARE(messagesOf(window), QString());
    }

    // A download shows the progress window; meanwhile nothing but its Cancel takes input, and
    // Cancel ends the action with the project as it was.
    void aDownloadTakesNoInputButCancel() {
        FakeGitHub::Response held{
            200, fixture::zipArchive({{"tool/a.gd", QByteArray(200000, 'a')}}), {}};
        // The response stops partway, so the download stays unfinished and the progress window
        // stays up until Cancel is pressed.
        held.holdAt = 1000;
        server->route(QStringLiteral("/slow.zip"), held);
        QWidget* window = openWindow();
        QVERIFY(window);
        QDialog* dialog = openAddDialog(window);
        QVERIFY(dialog);
        auto* field = named<QLineEdit>(dialog, QStringLiteral("Git URL, zip URL or folder"));
        field->setFocus();
        const QString url = server->url(QStringLiteral("/slow.zip")).toString();
        typeInto(dialog->windowHandle(), url);

        // Another window of the program, which takes no input either meanwhile.
        QLineEdit elsewhere;
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        bool sawProgress = false;
        QString typedMeanwhile;
        auto* look = new QTimer(this);
        // The Return further down comes back only when the download is over, so all that happens
        // meanwhile is done from this timer. It looks for the progress window among the dialog's
        // children and tries again until it is visible.
        connect(look, &QTimer::timeout, this, [&] {
            QProgressDialog* progress = dialog->findChild<QProgressDialog*>();
            if (!progress || !progress->isVisible()) return;
            // Stopped first, as the keys and clicks below let events be processed and another tick
            // would go through them again.
            look->stop();
            look->deleteLater();
            sawProgress = true;
            // Keys for the dialog and clicks on its buttons are dropped.
            QTest::keyClick(dialog->windowHandle(), Qt::Key_X);
            fixture::clickThroughWindow(named<QPushButton>(dialog, QStringLiteral("Close")));
            QTest::keyClick(elsewhere.windowHandle(), Qt::Key_X);
            // Both fields are read before Cancel is clicked, while input is still blocked. If
            // nothing got through, this is the typed URL, a bar and nothing after it.
            typedMeanwhile = field->text() + u'|' + elsewhere.text();
            fixture::clickThroughWindow(progress->findChild<QPushButton*>());
        });
        look->start(20);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);

        QVERIFY(sawProgress);
        QCOMPARE(typedMeanwhile, url + u'|');
        // The dialog still being open shows that the click on its Close button was dropped.
        QVERIFY(dialog->isVisible());
        QVERIFY2(messagesOf(dialog).contains("Cancelled."), qPrintable(messagesOf(dialog)));
        QVERIFY(!QFileInfo::exists(manifestFile()));
        QVERIFY(!QFileInfo::exists(addons()));
        // Input is taken again.
        QTest::keyClick(elsewhere.windowHandle(), Qt::Key_X);
        QCOMPARE(elsewhere.text(), QStringLiteral("x"));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_X);
        // One "x" and not two: the key sent during the download was thrown away, not held back and
        // delivered afterwards.
        QCOMPARE(field->text(), url + u'x');
    }
};

// QTEST_MAIN sets up the QApplication that the widgets need and runs the private slots as tests.
// The include after it is needed because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(AddonsWindowTest)
#include "test_addonswindow.moc"
