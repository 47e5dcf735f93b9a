// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Filling a folder as a mirror serves it, <folder>/<tag>/<asset name>, for a team to fill once and
// serve with any web server: each file fetched from GitHub, checked against the checksum its
// release publishes, and put in place whole; a file that is there and checks out is not fetched
// again.
namespace backend {

// The platforms `--platform` names ("linux", "windows" or "all"), as the asset rules name them;
// nothing for another word.
std::optional<QStringList> mirrorPlatforms(const QString& word);

// Whether a mirror of release `version` for `platforms` holds the asset `name`: every build the
// release has for them, for every processor, in flavour `mono`; with `templates`, the export
// templates too.
bool mirrorWants(const QString& name, const QString& version, const QStringList& platforms,
                 const QString& mono, bool templates);

// Fills `folder` with what a mirror of release `version` holds; the path of each file in place is
// printed. 0 when all of it is there and checks out, 1 otherwise (the reason said). A transfer
// cut short is kept, to be continued by the next run.
int mirrorRelease(const QString& folder, const QString& version, const QStringList& platforms,
                  const QString& mono, bool templates);

} // namespace backend
