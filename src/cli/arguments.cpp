// SPDX-License-Identifier: MIT
#include "arguments.h"

#include "versions.h"

namespace cli {

namespace {

struct CommandInfo {
    Command command;
    QString name;
    QString synopsis;
    QString purpose;
    QStringList options; // besides --mono, --dir and --help
    bool takesVersion;
    bool takesPath = false;    // instead of VERSION
    bool pathOptional = false; // and may go without it
};

const QList<CommandInfo>& commands() {
    static const QList<CommandInfo> all{
        {Command::List,
         QStringLiteral("list"),
         QStringLiteral("list [--mono] [--pre-releases] [--installed]"),
         QStringLiteral("Prints the versions GitHub offers, newest first, one a line; with\n"
                        "--installed, the installed ones, without asking the network."),
         {QStringLiteral("--pre-releases"), QStringLiteral("--installed")},
         false},
        {Command::Install,
         QStringLiteral("install"),
         QStringLiteral("install VERSION [--mono] [--templates]"),
         QStringLiteral("Downloads, verifies and unpacks VERSION, then prints the path of its\n"
                        "editor. A version already installed is not downloaded again. With\n"
                        "--templates, its export templates follow."),
         {QStringLiteral("--templates")},
         true},
        {Command::Path,
         QStringLiteral("path"),
         QStringLiteral("path VERSION [--mono]"),
         QStringLiteral("Prints the path of an installed version's editor."),
         {},
         true},
        {Command::Run,
         QStringLiteral("run"),
         QStringLiteral("run VERSION [--mono] [-- ARGS...]"),
         QStringLiteral("Starts an installed version's editor with ARGS in the foreground and\n"
                        "ends with its exit status."),
         {},
         true},
        {Command::Remove,
         QStringLiteral("remove"),
         QStringLiteral("remove VERSION [--mono]"),
         QStringLiteral("Removes an installed version; its export templates stay."),
         {},
         true},
        {Command::Templates,
         QStringLiteral("templates"),
         QStringLiteral("templates VERSION [--mono] [--remove]"),
         QStringLiteral("Installs the export templates of an installed version where its editor\n"
                        "looks for them, and prints their folder; with --remove, removes them."),
         {QStringLiteral("--remove")},
         true},
        {Command::Open,
         QStringLiteral("open"),
         QStringLiteral("open PATH"),
         QStringLiteral("Opens the Godot project at PATH (its folder or its project.godot) in the\n"
                        "editor it was made with: the version its .godot-version, its .csproj or\n"
                        "its project.godot names, standard or mono. 'orlund PATH' does the same."),
         {},
         false,
         true},
        {Command::Use,
         QStringLiteral("use"),
         QStringLiteral("use VERSION"),
         QStringLiteral("Pins the project found from the current folder (else the current folder)\n"
                        "to VERSION: writes the exact version it stands for (4.4 -> 4.4.1-stable)\n"
                        "into its .godot-version, and prints it."),
         {},
         true},
        {Command::Which,
         QStringLiteral("which"),
         QStringLiteral("which [PATH]"),
         QStringLiteral("Prints the editor that 'godot' runs in PATH (else the current folder),\n"
                        "and on standard error why: which version, and what asked for it."),
         {},
         false,
         true,
         true},
        {Command::Env,
         QStringLiteral("env"),
         QStringLiteral("env VERSION [--mono]"),
         QStringLiteral("Prints GODOT=<the installed editor's path>, for a CI job's environment\n"
                        "file (>> \"$GITHUB_ENV\")."),
         {},
         true},
        {Command::Shim,
         QStringLiteral("shim"),
         QStringLiteral("shim [FOLDER]"),
         QStringLiteral(
             "Puts the command 'godot' in FOLDER (else ~/.local/bin): Orlund under that\n"
             "name runs the editor of the project at hand, with the arguments given.\n"
             "On Windows, godot.exe beside orlund.exe (and godot.cmd in FOLDER, when\n"
             "given). Says whether FOLDER is on PATH; replaces no file of another's."),
         {},
         false,
         true,
         true},
    };
    return all;
}

const CommandInfo& infoOf(Command command) {
    for (const CommandInfo& info : commands())
        if (info.command == command) return info;
    return commands().constFirst();
}

UsageError usage(Command command, const QString& what) {
    return {QStringLiteral("%1\nTry 'orlund %2 --help'.").arg(what, nameOf(command))};
}

} // namespace

std::optional<Command> commandNamed(const QString& word) {
    for (const CommandInfo& info : commands())
        if (info.name == word) return info.command;
    return std::nullopt;
}

QString nameOf(Command command) {
    return infoOf(command).name;
}

std::variant<Invocation, UsageError> parseArguments(const QStringList& words) {
    Invocation invocation;
    const std::optional<Command> command = commandNamed(words.value(0));
    if (!command) return UsageError{QStringLiteral("Unknown command '%1'.").arg(words.value(0))};
    invocation.command = *command;
    const CommandInfo& info = infoOf(*command);
    std::optional<QString> version;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == u"--") {
            invocation.editorArguments = words.mid(i + 1);
            break;
        }
        if (word == u"--help" || word == u"-h") {
            invocation.help = true;
        } else if (word == u"--version" || word == u"-v") {
            invocation.showVersion = true;
        } else if (word == u"--mono") {
            invocation.mono = true;
        } else if (word == u"--dir" || word.startsWith(u"--dir=")) {
            if (word == u"--dir" && i + 1 >= words.size())
                return usage(*command, QStringLiteral("--dir needs a folder."));
            invocation.dir = word == u"--dir" ? words[++i] : word.mid(6);
        } else if (info.options.contains(word)) {
            invocation.preReleases = invocation.preReleases || word == u"--pre-releases";
            invocation.installed = invocation.installed || word == u"--installed";
            invocation.templates = invocation.templates || word == u"--templates";
            invocation.remove = invocation.remove || word == u"--remove";
        } else if (word.startsWith(u'-') && word.size() > 1) {
            return usage(*command,
                         QStringLiteral("Unknown option '%1' for orlund %2.").arg(word, info.name));
        } else if (info.takesPath && invocation.project.isEmpty()) {
            invocation.project = word;
        } else if (!info.takesVersion || version) {
            return usage(*command, QStringLiteral("Unexpected '%1'.").arg(word));
        } else {
            version = word;
        }
    }
    // Asked for help or the version, nothing else counts.
    if (invocation.help || invocation.showVersion) return invocation;
    if (!invocation.editorArguments.isEmpty() && *command != Command::Run)
        return usage(*command, QStringLiteral("orlund %1 passes nothing on.").arg(info.name));
    if (info.takesPath && !info.pathOptional && invocation.project.isEmpty())
        return usage(*command, QStringLiteral("Which project? Give its PATH."));
    if (info.takesVersion) {
        if (!version) return usage(*command, QStringLiteral("Which version? Give a VERSION."));
        if (!backend::parseVersionRequest(*version))
            return usage(*command,
                         QStringLiteral("'%1' is no version: give one such as 4.5.1-stable, "
                                        "4.6-rc1, 4.5.1 or 4.5.")
                             .arg(*version));
        invocation.version = *version;
    }
    return invocation;
}

QString helpFor(Command command) {
    const CommandInfo& info = infoOf(command);
    QString text = QStringLiteral("Usage: orlund %1\n\n%2\n").arg(info.synopsis, info.purpose);
    if (info.takesVersion)
        text +=
            QStringLiteral(
                "\nVERSION is a version text (4.5.1-stable, 4.6-rc1), a release's number (4.5.1)\n"
                "or a line (4.5): the newest stable release of it that %1.\n")
                .arg(command == Command::Install ? QStringLiteral("GitHub lists")
                                                 : QStringLiteral("is installed"));
    text += QStringLiteral("\nOptions:\n  --mono            the mono flavour\n");
    if (command == Command::List)
        text += QStringLiteral("  --pre-releases    dev snapshots, alphas, betas and release "
                               "candidates too\n"
                               "  --installed       only what is installed\n");
    if (command == Command::Install)
        text += QStringLiteral("  --templates       the export templates too\n");
    if (command == Command::Templates) text += QStringLiteral("  --remove          remove them\n");
    text += QStringLiteral(
        "  --dir DIR         the install folder (else ORLUND_DIR, else the one in the settings)\n"
        "  -h, --help        show this help\n");
    return text;
}

QString commandSummary() {
    QString text;
    for (const CommandInfo& info : commands())
        text += QStringLiteral("  orlund %1\n").arg(info.synopsis);
    return text;
}

} // namespace cli
