// SPDX-License-Identifier: MIT
#include "commandline.h"

namespace ui {

namespace {

// Ends with its own newline, as the version line does, so the caller can write either answer out
// unchanged.
const QString help = QStringLiteral(
    "Usage: orlund [--help] [--version]\n"
    "\n"
    "Keeps local copies of the Godot engine's editor: lists the released versions, downloads and\n"
    "unpacks the build for this machine (standard or mono), launches and removes them.\n"
    "\n"
    "Settings (the install folder and a GitHub token) live in ~/.orlund_data/settings.json,\n"
    "on Windows in %USERPROFILE%\\AppData\\Roaming\\Orlund\\settings.json.\n"
    "On Linux the network is reached through the proxy that https_proxy, HTTPS_PROXY or\n"
    "all_proxy names, except for the hosts in no_proxy; on Windows through the system's.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help and exit.\n"
    "  -v, --version  Show the version and exit.\n");

} // namespace

std::optional<QString> answerCommandLine(const QStringList& arguments) {
    // Leaves out the program's name; with an empty list or the name alone nothing remains, and the
    // answer is std::nullopt.
    const QStringList options = arguments.mid(1);
    // Help is looked for first, so `orlund -v --help` prints the help. Only whole words match, at
    // any position: `-hv` is neither option.
    if (options.contains(u"--help") || options.contains(u"-h")) return help;
    if (options.contains(u"--version") || options.contains(u"-v"))
        return QStringLiteral("orlund " ORLUND_VERSION "\n");
    return std::nullopt;
}

} // namespace ui
