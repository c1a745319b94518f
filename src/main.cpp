#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "core/utils/app_log.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TORVELA"));
    QApplication::setOrganizationName(QStringLiteral("TORVELA"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QStringLiteral("TORVELA"));
    auto *label = new QLabel(QStringLiteral("TORVELA"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1366, 768);
    window.show();
    TLOG << "TORVELA started";
    return app.exec();
}
