// SPDX-License-Identifier: MIT
#pragma once

// What the window uses of the core: start-up, the settings in memory (APP_PATH, TOKEN), and the
// operations verOptions, getFile, checkSettings, suddenSet, downloadGodot, launch and
// removeGodot; the console; the download progress and the waits around it; the projects and the
// editors they ask for; the versions' entries in the application menu; and the updates said on
// the console.
#include "addons.h"
#include "archivecache.h"
#include "assetlibrary.h"
#include "catalogue.h"
#include "console.h"
#include "downloader.h"
#include "flavour.h"
#include "installed.h"
#include "instance.h"
#include "menuentries.h"
#include "mirror.h"
#include "project.h"
#include "projects.h"
#include "scanner.h"
#include "settings.h"
#include "templates.h"
#include "upkeep.h"
#include "waiting.h"
