// SPDX-License-Identifier: MIT
#include "assets.h"

#include "flavour.h"
#include "text.h"

namespace backend {

namespace {

const QString monoMark = QStringLiteral("mono");

bool passesOnLinux(const QString& name, bool mono) {
    if (name.contains(u"server") || name.contains(u"headless")) return false;
    if (!mono && name.contains(monoMark)) return false;
    QStringList hits = hitsOf(name, {u"linux", u"x11"}) + hitsOf(name, {u"x86_64", u"64"});
    if (mono) hits += hitsOf(name, {monoMark});
    // A "linux" build must be x86_64 (linux.arm64 gives "linux", "64"); an "x11" build any 64.
    QStringList linux{QStringLiteral("linux"), QStringLiteral("x86_64")};
    QStringList x11{QStringLiteral("x11"), QStringLiteral("64")};
    if (mono) {
        linux.append(monoMark);
        x11.append(monoMark);
    }
    return hits == linux || hits == x11;
}

bool passesOnWindows(const QString& name, bool mono, const QString& processor) {
    QStringList arm{QStringLiteral("win"), QStringLiteral("arm64")};
    QStringList x64{QStringLiteral("win64")};
    if (mono) {
        arm.append(monoMark);
        x64.append(monoMark);
    }
    const QStringList monoHits = hitsOf(name, {monoMark});
    // An arm64 build cannot run on an x86_64 machine; an arm64 machine runs either build.
    const bool armFits = processor != u"x86_64" &&
                         hitsOf(name, {u"win"}) + hitsOf(name, {u"arm64"}) + monoHits == arm;
    return armFits || hitsOf(name, {u"win64"}) + monoHits == x64;
}

} // namespace

bool assetPasses(const QString& name, const QString& os, const QString& mono,
                 const QString& processor) {
    if (!flavourNamed(mono)) return false;
    if (os == u"Linux") return passesOnLinux(name, isMono(mono));
    if (os == u"Windows") return passesOnWindows(name, isMono(mono), processor);
    return false;
}

bool isBuildFor(const QString& name, const QString& os, const QString& mono) {
    // Every build is a zip; the other systems' names hold neither "linux", "x11" nor "win".
    if (!flavourNamed(mono) || !name.endsWith(u".zip") ||
        countHits(name, {monoMark}) != (isMono(mono) ? 1 : 0))
        return false;
    if (os == u"Linux") return countHits(name, {u"linux", u"x11"}) == 1;
    if (os == u"Windows") return countHits(name, {u"win"}) == 1;
    return false;
}

} // namespace backend
