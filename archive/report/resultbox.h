// A message box as a result is shown to the user: the window shows it
// modally (archive/widgets/qtprogress.h), korvo-cli prints its texts.
#pragma once

#include <QString>

enum class BoxIcon { Information, Warning };

struct ResultBox {
    BoxIcon icon = BoxIcon::Information;
    QString text;
    QString informativeText;
};
