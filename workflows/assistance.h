// Create-archive assistance: the settings proposed for the loaded files
// applied to the window when the user lets it assist, and the status-bar
// line that explains them.
#pragma once

#include "windowparts.h"
#include "write/archivesettings.h"

void runAssistance(WindowParts &w, const ArchiveSettingsChoice &choice);
