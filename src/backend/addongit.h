// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// An addon from a git repository: its checkout resolved to a commit, the commit fetched into a
// cache repository of its own (bare, one for each URL), and its files written from there. Git
// runs as a program (subprocess.h), never asks at a terminal (it fails instead), and takes no
// transport the user did not allow but for a folder on disk. What fails is one line on standard
// error that starts with the addon's name, after what git itself said; git missing is the one
// line runToCompletion says of it.
namespace backend {

// The folder below `cacheFolder` that keeps the repository at `url`: a bare repository named
// after the SHA-256 of the URL as given (so two spellings are two entries):
// <cacheFolder>/git/<hex>.git
QString gitCacheRepository(const QString& cacheFolder, const QString& url);

// The full commit id that `checkout` names in the repository at `url` (a URL such as https://…,
// git://…, file://…, or a folder on disk, best given whole): a branch, a tag (an annotated tag
// answers the commit it points to), a full ref ("refs/…"), or a commit id, full or abbreviated to 7
// or more hex digits, taken as a commit when no branch or tag has that name. A branch comes before
// a tag of the same name, as `git clone --branch` takes it. Empty or "HEAD": the repository's
// default branch. Asks the repository each time, so it sees where a branch is now: a cache
// repository that holds nothing yet is filled by one shallow clone of the name, which answers the
// commit too; else git ls-remote. A full commit id is taken as it is written (fetchGitCommit finds
// whether it is there), an abbreviated one is looked for in the cache, which fetches the
// repository's branches and tags when it is not there yet. Nothing, said, when git is missing, the
// repository cannot be read, or the checkout names nothing there.
std::optional<QString> resolveGitCheckout(const QString& name, const QString& url,
                                          const QString& checkout, const QString& cacheFolder);

// Makes sure the cache repository for `url` holds `commit` (a full id): nothing to do, and no
// network at all, when it already does; else fetches only that commit, shallow, or where the
// server will not hand out a commit by its id (older servers, "dumb" HTTP), its branches and
// tags. A ref (refs/orlund/<commit>) keeps it there. Another Orlund fetching into the same
// cache repository is waited for (said). False, said, when it fails.
bool fetchGitCommit(const QString& name, const QString& url, const QString& commit,
                    const QString& cacheFolder);

// Writes the files of `commit` (fetched into the cache) into `folder`, an empty folder that
// exists, as the repository holds them: their bytes as committed (no line-end conversion, no
// filter such as Git LFS's), links as links with their targets as stored (on Windows, where Git
// for Windows makes links: its core.symlinks), executable bits kept, no .git, submodules as
// empty folders. Git itself never writes outside `folder`, nor through a link. Uses the cache
// alone (no network), and an index of its own, so that exports from one cache repository at
// once never meet. False, said, when it fails.
bool exportGitCommit(const QString& name, const QString& url, const QString& commit,
                     const QString& folder, const QString& cacheFolder);

} // namespace backend
