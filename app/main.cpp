// Start-up: a bare window until the application shell is built.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvo Archive Manager"));
    window.show();
    return app.exec();
}
