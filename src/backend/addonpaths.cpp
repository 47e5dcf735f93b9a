// SPDX-License-Identifier: MIT
#include "addonpaths.h"

#include "text.h"

#include <QHash>
#include <QStringList>

namespace backend {

namespace {

using Kind = ArchiveEntry::Kind;

QString quoted(const QString& text) {
    return u'"' + printable(text) + u'"';
}

// Whether a path could name a place other than below where it is unpacked: the reason, or
// nothing. Windows takes "\" and "/" alike, and a colon for a drive or a file's hidden stream.
std::optional<QString> pathFault(const QString& path) {
    // Callers turn "\" into "/" first, so a leading backslash or a network path is caught here
    // too.
    if (path.startsWith(u'/')) return QStringLiteral("is absolute");
    // Tested before the general colon check, so "C:x" is reported as a drive rather than as a mere
    // colon.
    if (path.size() >= 2 && path[0].isLetter() && path[1] == u':')
        return QStringLiteral("names a drive");
    if (path.contains(u':')) return QStringLiteral("holds a colon");
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("holds a control character");
    return std::nullopt;
}

// Empty and "." parts are dropped, so "./a//b/" gives a, b. A ".." is kept, because each caller
// has to refuse or resolve it itself.
QStringList partsOf(const QString& path) {
    QStringList parts;
    for (const QString& part : QString(path).replace(u'\\', u'/').split(u'/'))
        if (!part.isEmpty() && part != u".") parts.append(part);
    return parts;
}

// Whole parts are compared, so "addons/xy" is not below "addons/x". An empty prefix matches every
// path.
bool startsWith(const QStringList& parts, const QStringList& prefix) {
    return parts.size() >= prefix.size() && parts.mid(0, prefix.size()) == prefix;
}

} // namespace

std::variant<QList<PlacedEntry>, QString> placeAddonEntries(const QList<ArchiveEntry>& entries,
                                                            const QString& subfolder,
                                                            const QString& name) {
    const QString addon = printable(name) + QStringLiteral(": ");
    struct Split {
        // Points into the caller's `entries`, which stays unchanged for the whole call.
        const ArchiveEntry* entry;
        QStringList parts;
    };
    QList<Split> all;
    // Every entry is checked before `subfolder` narrows the choice, so one bad path refuses the
    // archive even when it lies outside the wanted folder.
    for (const ArchiveEntry& entry : entries) {
        const QString path = QString(entry.path).replace(u'\\', u'/');
        if (const std::optional<QString> reason = pathFault(path))
            return addon +
                   QStringLiteral("the archive's entry %1 %2").arg(quoted(entry.path), *reason);
        const QStringList parts = partsOf(path);
        if (parts.contains(QStringLiteral("..")))
            return addon +
                   QStringLiteral("the archive's entry %1 holds \"..\"").arg(quoted(entry.path));
        // An entry such as "./" has no parts and is dropped, which is what lets first() be called
        // below.
        if (!parts.isEmpty()) all.append({&entry, parts});
    }

    // One top folder that every entry sits below, as GitHub's archives have.
    bool oneTop = !all.isEmpty();
    for (const Split& split : std::as_const(all))
        if (split.parts.first() != all.first().parts.first() ||
            (split.parts.size() == 1 && split.entry->kind != Kind::Folder))
            oneTop = false;
    const QStringList wanted = subfolder == u"/" ? QStringList() : partsOf(subfolder);
    // Whether an entry is, or lies below, the wanted folder once `skip` leading parts are gone.
    // With nothing wanted it is true for any non-empty archive.
    const auto holdsWanted = [&](qsizetype skip) {
        for (const Split& split : std::as_const(all))
            if (startsWith(split.parts.mid(skip), wanted)) return true;
        return false;
    };
    // An archive made of the subfolder itself ("addons/x/...", subfolder "addons/x") keeps it.
    const qsizetype skip = oneTop && !(!holdsWanted(1) && holdsWanted(0)) ? 1 : 0;
    if (!wanted.isEmpty() && !holdsWanted(skip))
        return addon + QStringLiteral("the archive has no folder %1").arg(quoted(subfolder));

    QList<PlacedEntry> placed;
    QHash<QString, Kind> kinds;
    for (const Split& split : std::as_const(all)) {
        const QStringList rest = split.parts.mid(skip);
        const Kind kind = split.entry->kind;
        // Entries at or above the wanted folder have no place inside the addon. With "addons/x"
        // wanted, a folder "addons" is passed over, a file "addons" is refused because it blocks
        // the way, and a file "docs" is ignored.
        if (rest.size() <= wanted.size()) {
            if (kind != Kind::Folder && rest == wanted.mid(0, rest.size()))
                return addon + QStringLiteral("the archive holds a file %1 where a folder must go")
                                   .arg(quoted(split.entry->path));
            continue;
        }
        if (!startsWith(rest, wanted)) continue;
        const QString path = rest.mid(wanted.size()).join(u'/');
        const auto known = kinds.constFind(path);
        // A folder may be listed twice, but one path cannot be both a folder and something else.
        if (known != kinds.constEnd() && *known != kind &&
            (*known == Kind::Folder || kind == Kind::Folder))
            return addon + QStringLiteral("the archive holds a file %1 where a folder must go")
                               .arg(quoted(split.entry->path));
        kinds.insert(path, kind);
        placed.append({split.entry->path, path, kind, split.entry->linkTarget});
    }

    // Nothing is written through a link: what lies below one would land where it leads.
    for (const PlacedEntry& entry : std::as_const(placed)) {
        const QStringList parts = entry.path.split(u'/');
        for (qsizetype size = 1; size < parts.size(); ++size) {
            const QString above = parts.mid(0, size).join(u'/');
            // Archives need not list their folders, so a path missing from `kinds` counts as a
            // folder. For "a/b/c" the paths tried are "a" and "a/b".
            const Kind kind = kinds.value(above, Kind::Folder);
            if (kind == Kind::Link)
                return addon + QStringLiteral("the archive's entry %1 lies below the link %2")
                                   .arg(quoted(entry.archivePath), quoted(above));
            if (kind == Kind::File)
                return addon + QStringLiteral("the archive holds a file %1 where a folder must go")
                                   .arg(quoted(above));
        }
    }

    // A link leads where its target says from the link's folder, resolved on the paths alone;
    // a ".." right after a link would go up from where that link leads, so it is refused too.
    for (const PlacedEntry& entry : std::as_const(placed)) {
        if (entry.kind != Kind::Link) continue;
        const QString target = QString(entry.linkTarget).replace(u'\\', u'/');
        const QString out = addon + QStringLiteral("the link %1 leads out of its folder (to %2)")
                                        .arg(quoted(entry.archivePath), quoted(entry.linkTarget));
        if (target.isEmpty() || pathFault(target)) return out;
        // `at` starts as the link's own folder and follows the target part by part. For the link
        // "bin/lib", "../src" goes from bin to the addon's folder to src and passes, while
        // "../../src" finds `at` empty at its second ".." and is refused.
        QStringList at = entry.path.split(u'/');
        at.removeLast();
        for (const QString& part : target.split(u'/')) {
            if (part.isEmpty() || part == u".") continue;
            if (part != u"..") {
                at.append(part);
                continue;
            }
            // With "a" a link, the target "a/../d" is refused: on disk its ".." would start from
            // where "a" leads, not from the folder holding "a". Passing through a link without
            // going up is allowed, as that link's own target is checked by this same loop.
            if (at.isEmpty() || kinds.value(at.join(u'/'), Kind::Folder) == Kind::Link) return out;
            at.removeLast();
        }
    }
    return placed;
}

} // namespace backend
