// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What a command line asks for, read from its words alone: a pure rule, so that a table of
// argument lists tests it whole.
namespace cli {

enum class Command {
    List,
    Install,
    Path,
    Run,
    Remove,
    Templates,
    Open,
    Projects,
    New,
    Use,
    Which,
    Env,
    Shim,
    Mirror,
    Cache,
    Upgrade,
    Prune,
    Addons,
    Sync
};

// What `projects` does with its PATHs: lists (none), adds, scans or forgets.
enum class ProjectsAction { List, Add, Scan, Remove };
// What `addons` does: lists (no action), installs, updates, adds, removes or searches.
enum class AddonsAction { List, Install, Update, Add, Remove, Search };

struct Invocation {
    Command command = Command::List;
    bool help = false;        // --help: show the command's help
    bool showVersion = false; // --version: show the program's version
    bool mono = false;
    bool preReleases = false;
    bool installed = false;
    bool templates = false; // install: the export templates too
    bool remove = false;    // templates: remove them
    std::optional<QString> dir;
    QString version;             // VERSION as given
    QString project;             // open and which: PATH as given; shim: FOLDER
    QStringList editorArguments; // what follows "--", for the editor
    ProjectsAction projectsAction = ProjectsAction::List;
    QStringList paths; // projects add/scan/remove: PATH...; mirror: DIR VERSION...; cache: clear
    QString name;      // new: NAME
    std::optional<QString> parent;   // new: --in PARENT
    std::optional<QString> renderer; // new: --renderer, as given
    bool openAfter = false;          // new: --open
    std::optional<QString> cache;    // --cache DIR: the archive cache, instead of ORLUND_CACHE
    std::optional<QString> mirror;   // --mirror URL: the mirror, instead of ORLUND_MIRROR
    QString platform;                // mirror: --platform, as given; empty: this one's
    bool longList = false;           // list --installed: --long
    bool updates = false;            // list: --updates
    QStringList versions;            // upgrade: VERSION... as given
    bool removeOld = false;          // upgrade: --remove-old
    int unusedFor = 90;              // prune: --unused-for DAYS
    bool dryRun = false;             // prune: --dry-run
    AddonsAction addonsAction = AddonsAction::List;
    std::optional<QString> projectPath; // addons, sync: --path DIR
    bool frozen = false;                // addons install, sync: --frozen
    bool force = false;                 // addons install/update/remove, sync: --force
    QString addonName;                  // addons add: --name
    QString checkout;                   // addons add: --checkout
    QString subfolder;                  // addons add: --subfolder
    QString sourceKind;                 // addons add: --source, as given
    QStringList words; // addons: NAME... for update and remove, SOURCE for add, TEXT for search
};

// A command line that cannot be carried out, and why.
struct UsageError {
    QString message;
};

std::optional<Command> commandNamed(const QString& word);
QString nameOf(Command command);

// Reads the words after the program's name, the command first. Options may stand before or
// after VERSION; "--" ends Orlund's options.
std::variant<Invocation, UsageError> parseArguments(const QStringList& words);

QString helpFor(Command command);
// The commands in a line each, for the program's own --help.
QString commandSummary();

} // namespace cli
