// The warning for loose files named from a folder that the game does not
// want at the start of their names: a folder called Data (any case), or
// one that holds a plugin (.esp, .esm, .esl), which is the folder a mod's
// files are installed into. Every name then begins with that folder's
// name, where the game looks for meshes/, textures/... The naming stays as
// it is; the window says so.
#pragma once

#include <QString>

// The status-line warning for a loaded folder, or "" when its files are
// named as the game expects.
QString gameNamingWarning(const QString &folder);
