#pragma once

// What the window uses of the core: start-up, the settings in memory (APP_PATH, TOKEN),
// checkSettings, suddenSet and getFile.
#include "scanner.h"
#include "settings.h"
