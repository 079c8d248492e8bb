#include <QApplication>

#include "app/MyWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    QApplication::setOrganizationName(QStringLiteral("Corvinel"));
    corvinel::MyWindow window;
    window.show();
    return app.exec();
}
