#pragma once

// What the window uses of the core: start-up, the settings in memory (APP_PATH, TOKEN),
// checkSettings, suddenSet, getFile and verOptions; and the console.
#include "catalogue.h"
#include "console.h"
#include "scanner.h"
#include "settings.h"
