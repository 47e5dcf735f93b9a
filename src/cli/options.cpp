// SPDX-License-Identifier: MIT
#include "options.h"

#include "arguments.h"
#include "project.h"

namespace cli {

namespace {

// Built while the program's static objects are set up, before main. commandSummary() is called
// then, so it must not rely on static objects of other source files: their order of construction
// is not fixed.
const QString help =
    QStringLiteral(
        "Usage: orlund [--help] [--version]\n"
        "       orlund COMMAND [OPTIONS] [VERSION] [-- ARGS...]\n"
        "\n"
        "Keeps local copies of the Godot engine's editor: lists the released versions, downloads "
        "and\n"
        "unpacks the build for this machine (standard or mono), launches and removes them.\n"
        "Without a command it opens its window; with one it works in the terminal, no display "
        "needed:\n"
        "\n") +
    cli::commandSummary() +
    QStringLiteral(
        "\n"
        "'orlund COMMAND --help' says more. A command takes the install folder from --dir, else\n"
        "ORLUND_DIR, else the settings; the GitHub token from the settings, else GITHUB_TOKEN, "
        "else\n"
        "GH_TOKEN. It ends with 0 when done, 1 when the action failed, 2 for a usage error and "
        "130\n"
        "when interrupted.\n"
        "\n"
        "Started as 'godot' (see 'orlund shim'), it runs the editor the project at hand asks "
        "for\n"
        "(ORLUND_GODOT, else .godot-version, .tool-versions, global.json, a .csproj or\n"
        "project.godot), with the arguments as given; ORLUND_INSTALL=1 installs it first.\n"
        "\n"
        "Settings (the install folder and a GitHub token) live in ~/.orlund_data/settings.json,\n"
        "on Windows in %USERPROFILE%\\AppData\\Roaming\\Orlund\\settings.json.\n"
        "ORLUND_CACHE (or --cache DIR) keeps every verified archive in a folder that installs,\n"
        "users and machines may share, ORLUND_CACHE_MAX (500M, 5G) bounding it; ORLUND_MIRROR\n"
        "(or --mirror URL) names a web server asked first for URL/<tag>/<file>, as 'orlund\n"
        "mirror' fills a folder. Checksums always come from GitHub.\n"
        "On Linux the network is reached through the proxy that https_proxy, HTTPS_PROXY or\n"
        "all_proxy names, except for the hosts in no_proxy; on Windows through the system's.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  -v, --version  Show the version and exit.\n");

} // namespace

std::optional<QString> answerCommandLine(const QStringList& arguments) {
    // Whatever follows "--" is not Orlund's to answer.
    const qsizetype end = arguments.indexOf(u"--");
    // Word 0 is the program's name, hence the start at 1 and the length end - 1. For {"orlund",
    // "run", "--", "-h"} end is 2, so only "run" is looked at and -h is left alone. Without "--"
    // the length is -1, which takes the rest.
    const QStringList options = arguments.mid(1, end < 0 ? -1 : end - 1);
    // Asked first, so help wins when both options are given, in whichever order.
    if (options.contains(u"--help") || options.contains(u"-h")) return help;
    if (options.contains(u"--version") || options.contains(u"-v"))
        return QStringLiteral("orlund " ORLUND_VERSION "\n");
    return std::nullopt;
}

bool namesProject(const QStringList& arguments) {
    // value(1) gives an empty string when there is no first word, where at(1) would be out of
    // range.
    const QString first = arguments.value(1);
    // The cheap tests come first: projectFolderOf is asked only about a word that is there and is
    // not an option.
    return !first.isEmpty() && !first.startsWith(u'-') && backend::projectFolderOf(first);
}

bool hasDisplay(const QString& os, const QProcessEnvironment& environment) {
    if (os == u"Windows") return true;
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // With no platform chosen, a server of either kind is enough.
    if (platforms.isEmpty()) return x11 || wayland;
    // Qt tries each platform named in turn; xcb and wayland need their server, the others
    // (offscreen, vnc, eglfs…) draw without one.
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        // What follows a colon is the platform's own options: "offscreen:size=800x600" is judged
        // as "offscreen".
        const QString platform = entry.section(u':', 0, 0);
        // One usable entry is enough. With neither server, "xcb;offscreen" passes over xcb and is
        // true for offscreen. The prefix test takes in names such as "wayland-egl".
        if (platform == u"xcb" ? x11 : platform.startsWith(u"wayland") ? wayland : true)
            return true;
    }
    // Reached when each platform named lacks its server: "xcb" with only WAYLAND_DISPLAY set is
    // false, although a Wayland server is there.
    return false;
}

std::optional<QString> misusedCommandLine(const QStringList& arguments) {
    // Qt's own options take values ("-style fusion"): only a first word can be told apart.
    const QString first = arguments.value(1);
    // No word, or an option first, is left for Qt and the window. Any other first word is taken as
    // a misspelt command, so commands and project paths must be recognised before this is asked.
    if (first.isEmpty() || first.startsWith(u'-')) return std::nullopt;
    return QStringLiteral("orlund: Unknown command '%1'.\nTry 'orlund --help'.").arg(first);
}

} // namespace cli
