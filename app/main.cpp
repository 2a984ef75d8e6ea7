// Start-up: the application object, the default font, the window.
#include "mainwindow.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icon/korvo.png")));

    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPixelSize(15);
    QApplication::setFont(font);

    MainWindow window;
    // Must come before init(), which loads a path when argc is at least 2. The window is declared
    // after app, so it is destroyed first.
    window.setArg(argc, argv);
    window.init();
    window.show();
    return app.exec();
}
