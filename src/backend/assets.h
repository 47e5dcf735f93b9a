// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Which archive of a release fits a platform, flavour and processor: a pure rule on names.
namespace backend {

// `os` is "Linux" or "Windows" (nothing passes elsewhere), `mono` "no_mono" or "mono", and
// `processor` the machine's as Qt names it ("x86_64", "arm64", ...).
bool assetPasses(const QString& name, const QString& os, const QString& mono,
                 const QString& processor);

// Whether `name` is one of the builds a release has for `os` in flavour `mono`, for whatever
// processor (32-bit and ARM ones too, which no install here takes): what a mirror of `os` keeps.
bool isBuildFor(const QString& name, const QString& os, const QString& mono);

} // namespace backend
