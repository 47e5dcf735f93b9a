// SPDX-License-Identifier: MIT
#include "templates.h"

#include "console.h"
#include "downloader.h"
#include "flavour.h"
#include "installed.h"
#include "settings.h"
#include "tree.h"
#include "versions.h"
#include "waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace backend {

namespace {

// Works out where a version's export templates belong, and checks, fills or deletes that folder.
// The root depends on the installed editor (rootFor), and templatesFolder adds the name built from
// the version text. addTemplates unpacks under the same root, but there keepOnlyTemplates takes
// the name from the archive itself.
const QString templatesEntry = QStringLiteral("templates");

// Readies the unpacked archive: its templates folder, renamed after its version.txt, is all that
// goes into place.
bool keepOnlyTemplates(const QString& staging, const QString& archiveName) {
    QFile versionTxt(staging + u'/' + templatesEntry + QStringLiteral("/version.txt"));
    // Reads at most 4096 bytes, however large the file is. A file that cannot be opened and one
    // whose text has the wrong form both end as no version.
    const std::optional<QString> version = versionTxt.open(QIODevice::ReadOnly)
                                               ? templatesVersionOf(versionTxt.read(4096))
                                               : std::nullopt;
    if (!version) {
        printError(QStringLiteral("%1 holds no templates/version.txt naming a version; nothing "
                                  "was installed.")
                       .arg(archiveName));
        return false;
    }
    // Hidden and system entries are listed too, so that they do not stay beside the templates.
    // Names that start with a dot are kept, which spares the staging folder's own ".replaced".
    for (const QFileInfo& entry : QDir(staging).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot))
        if (entry.fileName() != templatesEntry && !entry.fileName().startsWith(u'.'))
            removeItem(entry.absoluteFilePath());
    // The version holds only letters, digits and single dots between them, so it cannot contain a
    // separator or be "..", and the rename stays inside the staging folder.
    return QDir(staging).rename(templatesEntry, *version);
}

std::optional<QString> editorFor(const QString& versionText, const QString& mono) {
    return editorOf(versionText, mono, OS, false);
}

// Where `editor` looks for templates, or an editor would when none is installed (empty).
QString rootFor(const QString& editor) {
    // Without an editor there is no folder to search for the marker files, so isSelfContained is
    // not asked and the user's own root is the answer.
    return exportTemplatesRoot(OS, QProcessEnvironment::systemEnvironment(), homeFolder(), editor,
                               !editor.isEmpty() && isSelfContained(editor));
}

} // namespace

std::optional<QString> templatesVersionOf(const QByteArray& versionTxt) {
    // One part and at least two more, each after a dot: "4.5.stable" passes, while "4.5" is a part
    // short and "4.5-stable" fails on its dash.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Za-z]+(\\.[0-9A-Za-z]+){2,}$"));
    const QString text = QString::fromUtf8(versionTxt).trimmed();
    if (!form.match(text).hasMatch()) return std::nullopt;
    return text;
}

// "4.5.1-stable" becomes "4.5.1.stable", or "4.5.1.stable.mono" for a mono editor.
QString templatesFolderName(const QString& versionText, const QString& mono) {
    QString name = versionText;
    name.replace(u'-', u'.');
    return isMono(mono) ? name + QStringLiteral(".mono") : name;
}

// Unlike the folder name, this keeps the dash: mono "4.5-stable" gives
// "Godot_v4.5-stable_mono_export_templates.tpz".
QString templatesAssetName(const QString& versionText, const QString& mono) {
    return QStringLiteral("Godot_v%1_%2export_templates.tpz")
        .arg(versionText, isMono(mono) ? QStringLiteral("mono_") : QString());
}

QString exportTemplatesRoot(const QString& os, const QProcessEnvironment& environment,
                            const QString& home, const QString& editor, bool selfContained) {
    // Self-contained mode comes before the platform's rules and needs a real `editor` path, which
    // rootFor ensures.
    if (selfContained)
        return QFileInfo(editor).path() + QStringLiteral("/editor_data/export_templates");
    if (os == u"Windows")
        return environment.value(QStringLiteral("APPDATA")) +
               QStringLiteral("\\Godot\\export_templates");
    return userDataFolder(environment, home) + QStringLiteral("/godot/export_templates");
}

QStringList templatesRoots(const QString& installFolder) {
    // The user's root is listed first, whether or not it exists. With an empty install folder the
    // list ends there, since paths built from it would start at the file system's root.
    QStringList roots{rootFor({})};
    if (installFolder.isEmpty()) return roots;
    // A standard editor sits in the install folder itself, a mono one in a folder of its own.
    QStringList editorFolders{installFolder};
    for (const QString& name : QDir(installFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        editorFolders.append(installFolder + u'/' + name);
    for (const QString& folder : std::as_const(editorFolders)) {
        const QString root = folder + QStringLiteral("/editor_data/export_templates");
        if (QFileInfo(root).isDir()) roots.append(root);
    }
    return roots;
}

bool isSelfContained(const QString& editor) {
    const QString folder = QFileInfo(editor).path();
    return QFileInfo::exists(folder + QStringLiteral("/._sc_")) ||
           QFileInfo::exists(folder + QStringLiteral("/_sc_"));
}

QString templatesFolder(const QString& versionText, const QString& mono) {
    return rootFor(editorFor(versionText, mono).value_or(QString())) + u'/' +
           templatesFolderName(versionText, mono);
}

bool templatesInPlace(const QString& versionText, const QString& mono) {
    if (!parseVersionRequest(versionText)) return false; // "No options available", "Loading…"
    // Only the folder's existence counts; its contents are not looked at.
    return QFileInfo(templatesFolder(versionText, mono)).isDir();
}

int addTemplates(const QString& versionText, const QString& mono) {
    // runTogether starts nothing while the action counts as cancelled, so a cancel left from an
    // earlier action must not reach this one.
    clearCancel();
    const std::optional<QString> editor = editorFor(versionText, mono);
    if (!editor) {
        printError(
            QStringLiteral("Godot %1 is not installed: its templates need it.").arg(versionText));
        return 1;
    }
    const QString root = rootFor(*editor);
    // The root must exist before the unpack, because the staging folder is made inside it. mkpath
    // also succeeds when the folder is already there.
    if (!QDir().mkpath(root)) {
        printError(QStringLiteral("Cannot make the folder %1.").arg(root));
        return 1;
    }
    const QString assetName = templatesAssetName(versionText, mono);
    const std::optional<FetchPlan> plan =
        planFor(versionText, [&](const QString& name) { return name == assetName; });
    if (!plan) {
        // An empty plan can mean a cancel as well as a release without the asset, so the cancel is
        // asked about first to give the right reason.
        if (actionCancelled())
            printError(QStringLiteral("The download was cancelled."));
        else
            printError(QStringLiteral("The release of Godot %1 offers no %2 to check and install.")
                           .arg(versionText, assetName));
        return 1;
    }
    // The two callbacks must agree on a name: for "4.5.1-stable", version.txt has to say
    // "4.5.1.stable", or templatesInPlace looks for another folder than the one keepOnlyTemplates
    // made.
    return fetchAndUnpack(
        *plan, QFileInfo(root).absoluteFilePath(),
        [&](const QString& staging) { return keepOnlyTemplates(staging, plan->name); },
        [&] { return templatesInPlace(versionText, mono); });
}

int removeTemplates(const QString& versionText, const QString& mono) {
    const QString folder = templatesFolder(versionText, mono);
    if (!QFileInfo(folder).isDir()) return 1;
    // After a failure part of the folder may remain, and templatesInPlace still answers true while
    // the folder itself exists.
    if (!removeItem(folder)) {
        printError(QStringLiteral("Could not remove all of %1.").arg(folder));
        return 1;
    }
    return 0;
}

} // namespace backend
