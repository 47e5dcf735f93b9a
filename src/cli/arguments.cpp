// SPDX-License-Identifier: MIT
#include "arguments.h"

#include "addonmanifest.h"
#include "downloader.h"
#include "mirror.h"
#include "projects.h"
#include "versions.h"

namespace cli {

namespace {

// One row of the command table. parseArguments reads the flags and option lists to decide what a
// word means, and the help texts print the synopsis and purpose. The members with defaults stand
// last, so a row that needs none of them can stop after takesVersion.
struct CommandInfo {
    Command command;
    QString name;
    QString synopsis;
    QString purpose;
    // Flags without a value. Being listed here gets a flag past the test for unknown options, but
    // parseArguments also needs a line that stores it; without that line the flag is accepted and
    // has no effect.
    QStringList options; // besides --mono, --dir and --help
    // Whether the command requires a VERSION word. Where it is false, as for `new` and `upgrade`,
    // a version may still be taken, but by a branch of its own in parseArguments.
    bool takesVersion;
    bool takesPath = false;    // instead of VERSION
    bool pathOptional = false; // and may go without it
    // Options that take a value, the next word or after "=".
    QStringList valued = {};
};

// The table is built on the first call and lives until the program ends, which is why infoOf can
// hand out references into it. The order of the rows is the order in which commandSummary prints
// them.
const QList<CommandInfo>& commands() {
    // The rows are filled by position. After the options come takesVersion, takesPath and
    // pathOptional, so "false, true, true" in the rows of `which` and `shim` means no VERSION, and
    // a PATH that may be left out. A row with valued options has to spell out all three before
    // them.
    static const QList<CommandInfo> all{
        {Command::List,
         QStringLiteral("list"),
         QStringLiteral("list [--mono] [--pre-releases] [--installed [--long]] [--updates]"),
         QStringLiteral(
             "Prints the versions GitHub offers, newest first, one a line; with\n"
             "--installed, the installed ones, without asking the network. With --long, each\n"
             "installed version of both flavours (only mono with --mono) as VERSION, FLAVOUR,\n"
             "its size on disk, when it was last started (\"never\") and how many remembered\n"
             "projects ask for it, apart by tabs. With --updates, INSTALLED and NEWER for each\n"
             "installed line of which GitHub lists a newer release (and with --pre-releases,\n"
             "a newer pre-release of a line whose pre-release is installed)."),
         {QStringLiteral("--pre-releases"), QStringLiteral("--installed"), QStringLiteral("--long"),
          QStringLiteral("--updates")},
         false},
        {Command::Install,
         QStringLiteral("install"),
         QStringLiteral("install VERSION [--mono] [--templates] [--cache DIR] [--mirror URL]"),
         QStringLiteral("Downloads, verifies and unpacks VERSION, then prints the path of its\n"
                        "editor. A version already installed is not downloaded again. With\n"
                        "--templates, its export templates follow."),
         {QStringLiteral("--templates")},
         true,
         false,
         false,
         {QStringLiteral("--cache"), QStringLiteral("--mirror")}},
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
         QStringLiteral("templates VERSION [--mono] [--remove] [--cache DIR] [--mirror URL]"),
         QStringLiteral("Installs the export templates of an installed version where its editor\n"
                        "looks for them, and prints their folder; with --remove, removes them."),
         {QStringLiteral("--remove")},
         true,
         false,
         false,
         {QStringLiteral("--cache"), QStringLiteral("--mirror")}},
        {Command::Open,
         QStringLiteral("open"),
         QStringLiteral("open PATH"),
         QStringLiteral("Opens the Godot project at PATH (its folder or its project.godot) in the\n"
                        "editor it was made with: the version its .godot-version, its .csproj or\n"
                        "its project.godot names, standard or mono. 'orlund PATH' does the same."),
         {},
         false,
         true},
        {Command::Projects,
         QStringLiteral("projects"),
         QStringLiteral("projects [add PATH...|scan DIR|remove PATH...]"),
         QStringLiteral(
             "Prints the projects Orlund remembers, most recently opened first, one a line:\n"
             "NAME, VERSION and FOLDER, apart by tabs. VERSION is the version the project opens\n"
             "in, with \"(not installed)\" after it when that is missing, or \"?\" when the\n"
             "project names none (the reason goes to standard error).\n"
             "  add PATH...     remembers these projects (folders or project.godot files)\n"
             "  scan DIR        remembers every project below DIR, printing each new one; hidden\n"
             "                  folders, .godot and node_modules are left out, links are followed\n"
             "                  once, and at most 8 levels deep; Ctrl+C stops it, keeping what\n"
             "                  was found\n"
             "  remove PATH...  forgets these projects; their files stay"),
         {},
         false},
        {Command::Addons,
         QStringLiteral("addons"),
         QStringLiteral("addons [install|update|add|remove|search] [--path DIR] ..."),
         QStringLiteral(
             "Brings the project's addons to what its addons.json (or addons.jsonc) asks and\n"
             "its addons.lock.json pins. Without an action, prints each addon: NAME, SOURCE,\n"
             "what is pinned and its state (installed, missing, changed (N files), differs\n"
             "from the lock), apart by tabs.\n"
             "  install [--frozen] [--force]\n"
             "                  installs what the lock pins; entries that changed are resolved\n"
             "                  again and locked; --frozen changes no lock and installs nothing\n"
             "                  when it does not hold\n"
             "  update [NAME...] [--force]\n"
             "                  resolves branches and the newest versions again, prints\n"
             "                  NAME OLD → NEW\n"
             "  add SOURCE [--name NAME] [--checkout REF] [--subfolder DIR] [--source KIND]\n"
             "                  adds a git URL, a zip URL, a folder or an Asset Library asset's\n"
             "                  number, and installs it\n"
             "  remove NAME... [--force]\n"
             "                  takes addons out and deletes what Orlund installed of them\n"
             "  search TEXT     the Asset Library's addons for the project's engine version\n"
             "\n"
             "The project is the one in DIR, else in the current folder or the nearest parent\n"
             "holding a project.godot. Files changed since Orlund installed them are never\n"
             "overwritten or deleted without --force. KIND is remote, local, symlink, zip or\n"
             "assetlib."),
         {QStringLiteral("--frozen"), QStringLiteral("--force")},
         false,
         false,
         false,
         {QStringLiteral("--path"), QStringLiteral("--name"), QStringLiteral("--checkout"),
          QStringLiteral("--subfolder"), QStringLiteral("--source")}},
        {Command::Sync,
         QStringLiteral("sync"),
         QStringLiteral("sync [--path DIR] [--frozen] [--force]"),
         QStringLiteral(
             "Makes the project ready: installs the editor version it names (mono for a C#\n"
             "project) when it is missing, that version's export templates when the project\n"
             "has an export_presets.cfg, and its addons as 'orlund addons install' does. A\n"
             "second run with nothing to do changes nothing and fetches nothing."),
         {QStringLiteral("--frozen"), QStringLiteral("--force")},
         false,
         false,
         false,
         {QStringLiteral("--path"), QStringLiteral("--cache"), QStringLiteral("--mirror")}},
        {Command::New,
         QStringLiteral("new"),
         QStringLiteral("new NAME [--version VERSION] [--mono] [--renderer RENDERER] [--in PARENT] "
                        "[--open]"),
         QStringLiteral(
             "Makes a new Godot project in PARENT/NAME (PARENT is the current folder unless\n"
             "--in names one; an existing folder must be empty), holding what Godot writes for\n"
             "a new project of that version: project.godot, icon.svg and a .godot-version naming\n"
             "the version; with --mono also the .csproj and .sln of a C# project. Prints the\n"
             "folder and remembers the project; with --open, opens it.\n"
             "\n"
             "VERSION is a version text (4.5.1-stable, 4.6-rc1), a release's number (4.5.1) or a\n"
             "line (4.5), the newest stable release of it that is installed, else that GitHub\n"
             "lists; without it, the newest stable release installed. RENDERER is forward_plus\n"
             "(the default), mobile or gl_compatibility; Godot 3 has GLES3 (mobile, its default)\n"
             "and GLES2 (gl_compatibility)."),
         {QStringLiteral("--open")},
         false,
         false,
         false,
         {QStringLiteral("--version"), QStringLiteral("--renderer"), QStringLiteral("--in")}},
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
        {Command::Mirror,
         QStringLiteral("mirror"),
         QStringLiteral("mirror DIR VERSION... [--mono] [--templates] [--platform "
                        "linux|windows|all]"),
         QStringLiteral(
             "Fills DIR as a mirror serves it, DIR/<tag>/<file>, with each VERSION's builds for\n"
             "the platform (this one's unless --platform names another), and with --templates\n"
             "their export templates: fetched from GitHub, checked against the checksums its\n"
             "releases publish, and put in place whole. What is there and checks out is not\n"
             "fetched again; a transfer cut short is continued by the next run. Prints each\n"
             "file's path. Serve DIR with any web server and set ORLUND_MIRROR to its address."),
         {QStringLiteral("--templates")},
         false,
         false,
         false,
         {QStringLiteral("--platform")}},
        {Command::Cache,
         QStringLiteral("cache"),
         QStringLiteral("cache [clear] [--cache DIR]"),
         QStringLiteral(
             "Prints the archives in the archive cache (ORLUND_CACHE, unless --cache names\n"
             "it), most recently used first, one a line: SIZE, NAME and LAST USE, apart by\n"
             "tabs. With clear, deletes them."),
         {},
         false,
         false,
         false,
         {QStringLiteral("--cache")}},
        {Command::Upgrade,
         QStringLiteral("upgrade"),
         QStringLiteral(
             "upgrade [VERSION...] [--mono] [--remove-old] [--cache DIR] [--mirror URL]"),
         QStringLiteral(
             "Installs the newest release GitHub lists of each installed line (or of the lines\n"
             "VERSION names: 4.5, 4.5.1 or 4.5-stable all name 4.5) beside the older ones, and\n"
             "prints each editor's path. With --remove-old, then removes the older versions of\n"
             "those lines that no remembered project asks for, saying which it kept and why;\n"
             "their export templates stay."),
         {QStringLiteral("--remove-old")},
         false,
         false,
         false,
         {QStringLiteral("--cache"), QStringLiteral("--mirror")}},
        {Command::Prune,
         QStringLiteral("prune"),
         QStringLiteral("prune [--unused-for DAYS] [--mono] [--dry-run]"),
         QStringLiteral(
             "Removes the installed versions not started for DAYS days (90 unless given; a\n"
             "version never started counts from its install) that no remembered project asks\n"
             "for, and prints each with the space it freed, then the total. The only version\n"
             "installed is never removed. Their export templates stay. With --mono, only mono\n"
             "versions are looked at; with --dry-run, it prints the same and removes nothing."),
         {QStringLiteral("--dry-run")},
         false,
         false,
         false,
         {QStringLiteral("--unused-for")}},
    };
    return all;
}

const CommandInfo& infoOf(Command command) {
    for (const CommandInfo& info : commands())
        if (info.command == command) return info;
    // Reached just by a command that has no row. A reference has to be returned, so the first row
    // stands in, and such a command would be parsed and explained as `list`: give each new Command
    // its row.
    return commands().constFirst();
}

// What does not fit the addons action given; nothing when all does.
std::optional<QString> addonsMisuse(const Invocation& invocation) {
    // The tests run from top to bottom, and the first that fits gives the message. Update without
    // words passes them all, since its NAMEs are optional.
    const AddonsAction action = invocation.addonsAction;
    const QStringList& words = invocation.words;
    // A first word that is no action leaves the action at List and lands in `words`. So "addons
    // instal" arrives here as List with the word "instal", and the message can name the mistyped
    // word.
    if (action == AddonsAction::List && !words.isEmpty())
        return QStringLiteral("Unknown action '%1': install, update, add, remove or search.")
            .arg(words.constFirst());
    if (action == AddonsAction::Install && !words.isEmpty())
        return QStringLiteral("Unexpected '%1'.").arg(words.constFirst());
    if (action == AddonsAction::Add && words.isEmpty())
        return QStringLiteral("What is to be added? Give a git URL, a zip URL, a folder or an "
                              "asset's number.");
    // Add takes a single source. Search has no such limit: its words are joined with blanks later,
    // so a text of several words needs no quotes.
    if (action == AddonsAction::Add && words.size() > 1)
        return QStringLiteral("Unexpected '%1'.").arg(words[1]);
    if (action == AddonsAction::Remove && words.isEmpty())
        return QStringLiteral("Which addons? Give a NAME.");
    if (action == AddonsAction::Search && words.isEmpty())
        return QStringLiteral("What is to be searched for? Give a TEXT.");
    // parseArguments calls this function for `addons` alone, so `sync`, which has no actions,
    // keeps --frozen and --force without passing these two tests.
    if (invocation.frozen && action != AddonsAction::Install)
        return QStringLiteral("--frozen is for install.");
    if (invocation.force && action != AddonsAction::Install && action != AddonsAction::Update &&
        action != AddonsAction::Remove)
        return QStringLiteral("--force is for install, update and remove.");
    // A null string stands for an option that was not given, so one non-null string among the four
    // is enough to mark the call as meant for add.
    const bool adding = !invocation.addonName.isNull() || !invocation.checkout.isNull() ||
                        !invocation.subfolder.isNull() || !invocation.sourceKind.isNull();
    if (adding && action != AddonsAction::Add)
        return QStringLiteral("--name, --checkout, --subfolder and --source are for add.");
    // Comes after the test of the action, so "addons install --source foo" is told that --source
    // belongs to add, not that foo is unknown. The command later turns the name into a kind
    // without testing it again, and relies on this line.
    if (!invocation.sourceKind.isNull() && !backend::addonSourceNamed(invocation.sourceKind))
        return QStringLiteral("'%1' is no source: give remote, local, symlink, zip or assetlib.")
            .arg(invocation.sourceKind);
    return std::nullopt;
}

// Adds a second line that points to the command's own help, such as "Try 'orlund run --help'.".
// Both texts are filled in by one arg call, so a "%2" that the user typed and `what` repeats stays
// as it is; two chained calls would replace it.
UsageError usage(Command command, const QString& what) {
    return {QStringLiteral("%1\nTry 'orlund %2 --help'.").arg(what, nameOf(command))};
}

} // namespace

// The match is exact and minds upper and lower case: "List" names no command, and neither does an
// empty word. The caller decides what an unknown word means; parseArguments makes it an error.
std::optional<Command> commandNamed(const QString& word) {
    for (const CommandInfo& info : commands())
        if (info.name == word) return info.command;
    return std::nullopt;
}

QString nameOf(Command command) {
    return infoOf(command).name;
}

// Works in two stages. The loop places each word by the command's row and refuses what fits
// nowhere; the tests after it look at the whole, since options may come in any order and before or
// after the words they belong to. The first error found is returned, and an Invocation comes back
// just when no test objects or when help or the program's version was asked for.
std::variant<Invocation, UsageError> parseArguments(const QStringList& words) {
    Invocation invocation;
    // The list starts with the command, not with the program's name. value(0) gives an empty
    // string for an empty list, where words[0] would be out of range, so no words at all end as an
    // unknown command.
    const std::optional<Command> command = commandNamed(words.value(0));
    if (!command) return UsageError{QStringLiteral("Unknown command '%1'.").arg(words.value(0))};
    invocation.command = *command;
    const CommandInfo& info = infoOf(*command);
    // Collects a VERSION word or the value of `new --version`. Being optional, it also tells the
    // first VERSION from a second one, which is refused.
    std::optional<QString> version;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        // What follows the first "--" is kept for the editor unread, so "run 4.5 -- --help" hands
        // --help on instead of showing this program's help.
        if (word == u"--") {
            invocation.editorArguments = words.mid(i + 1);
            break;
        }
        // The part before the first "=", or the whole word when it has none. "--cache=/tmp/a=b"
        // gives "--cache" here and "/tmp/a=b" as the value below, because section from 1 on keeps
        // the later signs.
        const QString option = word.section(u'=', 0, 0);
        // Has to come before the flags. For `new`, --version takes a value and names the engine
        // version; for the commands that do not list it as valued, the same word falls through to
        // showVersion below.
        if (info.valued.contains(option)) {
            if (option == word && i + 1 >= words.size())
                return usage(*command, QStringLiteral("%1 needs a value.").arg(option));
            // The next word is taken whatever it looks like: "--name --force" makes "--force" the
            // name, and a "--" in that place is a value too, not the end of the options. Moving
            // `i` on keeps the loop from reading the value again as a word of its own.
            const QString value = option == word ? words[++i] : word.section(u'=', 1);
            // No chain of else is needed here: `option` equals at most one of these names. A new
            // valued option needs its line here besides its place in the row, or its value is read
            // and dropped.
            if (option == u"--version") version = value;
            if (option == u"--renderer") invocation.renderer = value;
            if (option == u"--in") invocation.parent = value;
            if (option == u"--cache") invocation.cache = value;
            if (option == u"--mirror") invocation.mirror = value;
            if (option == u"--platform") invocation.platform = value;
            if (option == u"--path") invocation.projectPath = value;
            if (option == u"--name") invocation.addonName = value;
            if (option == u"--checkout") invocation.checkout = value;
            if (option == u"--subfolder") invocation.subfolder = value;
            if (option == u"--source") invocation.sourceKind = value;
            if (option == u"--unused-for") {
                bool number = false;
                // toInt answers 0 for a text it cannot read or a number too large for an int, so
                // `number` has to tell that from a real 0, which is allowed. It would also accept
                // "-5" and "+5"; the two tests after it refuse both.
                invocation.unusedFor = value.toInt(&number);
                if (!number || invocation.unusedFor < 0 || value.startsWith(u'+'))
                    return usage(*command, QStringLiteral("'%1' is no number of days.").arg(value));
            }
        } else if (word == u"--help" || word == u"-h") {
            // Just noted here. The return that answers it comes after the loop but before the
            // tests for missing words, so "run --help" needs no VERSION.
            invocation.help = true;
        } else if (word == u"--version" || word == u"-v") {
            invocation.showVersion = true;
        } else if (word == u"--mono" && *command != Command::Projects &&
                   *command != Command::Cache && *command != Command::Addons &&
                   *command != Command::Sync) {
            // For the four commands left out above, --mono falls through to the test for unknown
            // options. `sync` is one of them because it takes the flavour from the project.
            // helpFor leaves out the --mono line for the same four, so the two lists have to
            // change together.
            invocation.mono = true;
        } else if (word == u"--dir" || word.startsWith(u"--dir=")) {
            // --dir is taken for every command, so it is handled here and stands in no row of the
            // table.
            if (word == u"--dir" && i + 1 >= words.size())
                return usage(*command, QStringLiteral("--dir needs a folder."));
            // The 6 is the length of "--dir=": "--dir=/opt/godot" gives "/opt/godot".
            invocation.dir = word == u"--dir" ? words[++i] : word.mid(6);
        } else if (info.options.contains(word)) {
            // Each line compares the one word at hand, so the "or" with the old value is what
            // keeps earlier flags. Without it, "list --installed --long" would set installed at
            // the first flag and clear it again at the second.
            invocation.preReleases = invocation.preReleases || word == u"--pre-releases";
            invocation.installed = invocation.installed || word == u"--installed";
            invocation.templates = invocation.templates || word == u"--templates";
            invocation.remove = invocation.remove || word == u"--remove";
            invocation.openAfter = invocation.openAfter || word == u"--open";
            invocation.longList = invocation.longList || word == u"--long";
            invocation.updates = invocation.updates || word == u"--updates";
            invocation.removeOld = invocation.removeOld || word == u"--remove-old";
            invocation.dryRun = invocation.dryRun || word == u"--dry-run";
            invocation.frozen = invocation.frozen || word == u"--frozen";
            invocation.force = invocation.force || word == u"--force";
        } else if (word.startsWith(u'-') && word.size() > 1) {
            // A flag of another command ends here as well, and so does one written with a value it
            // does not take, such as "--templates=yes", since the row is asked for the whole word.
            // A lone "-" is let through as a plain word.
            return usage(*command,
                         QStringLiteral("Unknown option '%1' for orlund %2.").arg(word, info.name));
        } else if (*command == Command::Projects) {
            // The order has to follow ProjectsAction after its List: the index plus 1 is cast
            // straight to the enum, so "scan", at index 1, becomes the action with the value 2.
            static const QStringList actions{QStringLiteral("add"), QStringLiteral("scan"),
                                             QStringLiteral("remove")};
            // Just the first plain word can be an action. Once an action is set or a path is
            // taken, each further word is a path, so "projects add remove" adds a folder named
            // "remove".
            if (invocation.projectsAction == ProjectsAction::List && invocation.paths.isEmpty() &&
                actions.contains(word))
                invocation.projectsAction = ProjectsAction(actions.indexOf(word) + 1);
            else
                invocation.paths.append(word);
        } else if (*command == Command::Addons) {
            // The same scheme as for `projects`: "install" at index 0 becomes the AddonsAction
            // with the value 1, "search" the one with the value 5. An action added in the middle
            // has to go to the same place in both.
            static const QStringList actions{QStringLiteral("install"), QStringLiteral("update"),
                                             QStringLiteral("add"), QStringLiteral("remove"),
                                             QStringLiteral("search")};
            // As above, a word after the action is not read as an action again: "addons remove
            // update" takes out an addon named "update".
            if (invocation.addonsAction == AddonsAction::List && invocation.words.isEmpty() &&
                actions.contains(word))
                invocation.addonsAction = AddonsAction(actions.indexOf(word) + 1);
            else
                invocation.words.append(word);
        } else if (*command == Command::Mirror || *command == Command::Cache) {
            // Gathered without a look at the meaning, which depends on the position: for `mirror`
            // the first word is DIR and the rest are versions, for `cache` a single "clear" is
            // allowed. The tests after the loop sort this out.
            invocation.paths.append(word);
        } else if (*command == Command::Upgrade) {
            // Tested word by word, since there may be several or none. Without a word the list
            // stays empty, which stands for every installed line and is no error.
            if (!backend::parseVersionRequest(word))
                return usage(*command, QStringLiteral("'%1' is no version: give one such as "
                                                      "4.5, 4.5.1 or 4.5-stable.")
                                           .arg(word));
            invocation.versions.append(word);
        } else if (*command == Command::New && invocation.name.isNull()) {
            // A second word no longer meets the condition and goes on to "Unexpected", since `new`
            // takes neither a PATH nor a VERSION word.
            invocation.name = word;
        } else if (info.takesPath && invocation.project.isEmpty()) {
            // Holds one path. A second one falls through to the next test and is refused there,
            // because no row that takes a PATH takes a VERSION too.
            invocation.project = word;
        } else if (!info.takesVersion || version) {
            // Either the command takes no VERSION or it has one already: "run 4.5 4.6" stops at
            // "4.6".
            return usage(*command, QStringLiteral("Unexpected '%1'.").arg(word));
        } else {
            version = word;
        }
    }
    // Asked for help or the version, nothing else counts.
    if (invocation.help || invocation.showVersion) return invocation;
    // The test is on the arguments, not on the "--" itself, so a "--" with nothing behind it is
    // accepted for the other commands too.
    if (!invocation.editorArguments.isEmpty() && *command != Command::Run)
        return usage(*command, QStringLiteral("orlund %1 passes nothing on.").arg(info.name));
    // Of the three commands that take a PATH, this asks it of `open`; `which` and `shim` set
    // pathOptional and go without.
    if (info.takesPath && !info.pathOptional && invocation.project.isEmpty())
        return usage(*command, QStringLiteral("Which project? Give its PATH."));
    if (*command == Command::Projects) {
        const ProjectsAction action = invocation.projectsAction;
        // List with a path left over means that the first word was no action: "projects ad game"
        // is told that "ad" is unknown, though "game" stands in the list as well.
        if (action == ProjectsAction::List && !invocation.paths.isEmpty())
            return usage(*command, QStringLiteral("Unknown action '%1': add, scan or remove.")
                                       .arg(invocation.paths.constFirst()));
        if (action != ProjectsAction::List && invocation.paths.isEmpty())
            return usage(*command, action == ProjectsAction::Scan
                                       ? QStringLiteral("Which folder? Give a DIR.")
                                       : QStringLiteral("Which projects? Give a PATH."));
        // add and remove take as many paths as are given; scan takes one folder, so the second
        // word is the one named as too much.
        if (action == ProjectsAction::Scan && invocation.paths.size() > 1)
            return usage(*command, QStringLiteral("Unexpected '%1'.").arg(invocation.paths[1]));
    }
    if (*command == Command::Addons) {
        if (const std::optional<QString> wrong = addonsMisuse(invocation))
            return usage(*command, *wrong);
    }
    // An empty value, as --path "$DIR" gives when DIR is not set, is an error here and never
    // reaches the search for the project.
    if (invocation.projectPath && invocation.projectPath->isEmpty())
        return usage(*command, QStringLiteral("--path needs a folder."));
    // Together with the next test this also rules out --long with --updates: --long needs
    // --installed, and --updates refuses it.
    if (invocation.longList && !invocation.installed)
        return usage(*command, QStringLiteral("--long lists the installed versions: add "
                                              "--installed."));
    if (invocation.updates && invocation.installed)
        return usage(*command, QStringLiteral("--updates compares with what GitHub lists: leave "
                                              "out --installed."));
    if (*command == Command::New) {
        // Catches a missing NAME and an empty one alike.
        if (invocation.name.isEmpty())
            return usage(*command, QStringLiteral("What is the project's name? Give a NAME."));
        // Tested before the command runs, so an unknown renderer ends it before a folder is made.
        // Without --renderer the optional stays empty, and the choice is left to the command.
        if (invocation.renderer && !backend::rendererNamed(*invocation.renderer))
            return usage(*command, QStringLiteral("'%1' is no renderer: give forward_plus, mobile "
                                                  "or gl_compatibility.")
                                       .arg(*invocation.renderer));
    }
    // An empty folder is an error, not a way to switch the cache off for one run.
    if (invocation.cache && invocation.cache->isEmpty())
        return usage(*command, QStringLiteral("--cache needs a folder."));
    // Not repeated: it may hold a password, and the line may end in a CI log.
    if (invocation.mirror && !backend::isWebAddress(*invocation.mirror))
        return usage(*command, QStringLiteral("--mirror needs a web address (http or https), "
                                              "such as https://mirror.example/godot."));
    // `cache` accepts no word or "clear" alone, and the message names the word that is too much:
    // "cache clear now" names "now", at index 1, while "cache all" names "all", at index 0.
    if (*command == Command::Cache && !invocation.paths.isEmpty() &&
        (invocation.paths.constFirst() != u"clear" || invocation.paths.size() > 1))
        return usage(*command, QStringLiteral("Unexpected '%1'.")
                                   .arg(invocation.paths.value(
                                       invocation.paths.constFirst() == u"clear" ? 1 : 0)));
    if (*command == Command::Mirror) {
        if (invocation.paths.isEmpty())
            return usage(*command, QStringLiteral("Which folder? Give a DIR."));
        // The first word counts as DIR even when it looks like a version, so "mirror 4.5.1" is
        // told that the versions are missing, not the folder.
        if (invocation.paths.size() < 2)
            return usage(*command, QStringLiteral("Which versions? Give a VERSION."));
        // mid(1) leaves out DIR, which needs to be no version. The first word that cannot be read
        // as one stops the whole command, so no part of the list is fetched before a typing error
        // is found.
        for (const QString& word : invocation.paths.mid(1))
            if (!backend::parseVersionRequest(word))
                return usage(*command,
                             QStringLiteral("'%1' is no version: give one such as 4.5.1-stable, "
                                            "4.6-rc1, 4.5.1 or 4.5.")
                                 .arg(word));
        // Without --platform the text is empty and passes.
        if (!invocation.platform.isEmpty() && !backend::mirrorPlatforms(invocation.platform))
            return usage(*command, QStringLiteral("'%1' is no platform: give linux, windows or "
                                                  "all.")
                                       .arg(invocation.platform));
    }
    // `new` does not set takesVersion, so its --version may be left out, and `upgrade` and
    // `mirror` keep their versions in lists of their own.
    if (info.takesVersion && !version)
        return usage(*command, QStringLiteral("Which version? Give a VERSION."));
    if (version) { // VERSION, or a --version option's value
        // Just the form is tested, and the parsed request is dropped: the invocation carries the
        // text as it was typed. Whether such a version exists or is installed does not matter
        // here, so "9.9" passes.
        if (!backend::parseVersionRequest(*version))
            return usage(*command,
                         QStringLiteral("'%1' is no version: give one such as 4.5.1-stable, "
                                        "4.6-rc1, 4.5.1 or 4.5.")
                             .arg(*version));
        invocation.version = *version;
    }
    return invocation;
}

// Puts the row's synopsis and purpose first and then the options. The option lines are written out
// here for each command, not taken from the row, so a new option needs its text here besides its
// place in the table.
QString helpFor(Command command) {
    const CommandInfo& info = infoOf(command);
    QString text = QStringLiteral("Usage: orlund %1\n\n%2\n").arg(info.synopsis, info.purpose);
    // Explains VERSION just for the commands whose row requires one; `new` and `upgrade` say in
    // their own purpose text what a version may be. The ending differs because `install` looks a
    // line such as 4.5 up among GitHub's releases.
    if (info.takesVersion)
        text +=
            QStringLiteral(
                "\nVERSION is a version text (4.5.1-stable, 4.6-rc1), a release's number (4.5.1)\n"
                "or a line (4.5): the newest stable release of it that %1.\n")
                .arg(command == Command::Install ? QStringLiteral("GitHub lists")
                                                 : QStringLiteral("is installed"));
    text += QStringLiteral("\nOptions:\n");
    if (command != Command::Projects && command != Command::Cache && command != Command::Addons &&
        command != Command::Sync)
        text += QStringLiteral("  --mono            the mono flavour\n");
    // Shared by both commands, since --path, --frozen and --force mean the same for each. The
    // options that describe a new addon follow for `addons` alone.
    if (command == Command::Addons || command == Command::Sync)
        text += QStringLiteral("  --path DIR        the project in DIR\n"
                               "  --frozen          install what the lock pins, or nothing\n"
                               "  --force           replace and delete files changed by hand\n");
    if (command == Command::Addons)
        text +=
            QStringLiteral("  --name NAME       add: the addon's folder below addons/\n"
                           "  --checkout REF    add: a branch, tag, commit or version\n"
                           "  --subfolder DIR   add: the folder of the source that is the "
                           "addon\n"
                           "  --source KIND     add: remote, local, symlink, zip or assetlib\n");
    if (command == Command::New)
        text += QStringLiteral("  --version VERSION the version it is made for\n"
                               "  --renderer NAME   forward_plus, mobile or gl_compatibility\n"
                               "  --in PARENT       where to make it\n"
                               "  --open            open it once it is made\n");
    if (command == Command::List)
        text += QStringLiteral("  --pre-releases    dev snapshots, alphas, betas and release "
                               "candidates too\n"
                               "  --installed       only what is installed\n"
                               "  --long            with --installed: flavour, size, last use and "
                               "projects\n"
                               "  --updates         the newer releases of installed lines\n");
    if (command == Command::Upgrade)
        text += QStringLiteral("  --remove-old      remove the older versions no project asks "
                               "for\n");
    if (command == Command::Prune)
        text += QStringLiteral("  --unused-for DAYS not started for DAYS days (90)\n"
                               "  --dry-run         say what would go, and remove nothing\n");
    if (command == Command::Install)
        text += QStringLiteral("  --templates       the export templates too\n");
    if (command == Command::Templates) text += QStringLiteral("  --remove          remove them\n");
    if (command == Command::Mirror)
        text += QStringLiteral("  --templates       the export templates too\n"
                               "  --platform NAME   linux, windows or all\n");
    // These four are the commands whose rows list both --cache and --mirror. `cache` lists --cache
    // alone, so it is added to the first of the two texts and left out of the second.
    const bool downloads = command == Command::Install || command == Command::Templates ||
                           command == Command::Upgrade || command == Command::Sync;
    if (downloads || command == Command::Cache)
        text += QStringLiteral("  --cache DIR       the archive cache (else ORLUND_CACHE; none: "
                               "nothing is kept)\n");
    if (downloads)
        text += QStringLiteral("  --mirror URL      the mirror asked before GitHub (else "
                               "ORLUND_MIRROR)\n");
    if (command != Command::Mirror && command != Command::Cache)
        text += QStringLiteral("  --dir DIR         the install folder (else ORLUND_DIR, else the "
                               "one in the settings)\n");
    // Added without a condition, so the "Options:" heading has at least one line below it for any
    // command.
    text += QStringLiteral("  -h, --help        show this help\n");
    return text;
}

// One line for each row, in the order of the table and with the synopsis alone; the purpose is
// left to helpFor. A command added to the table appears here without further work.
QString commandSummary() {
    QString text;
    for (const CommandInfo& info : commands())
        text += QStringLiteral("  orlund %1\n").arg(info.synopsis);
    return text;
}

} // namespace cli
