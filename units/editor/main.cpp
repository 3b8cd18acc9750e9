// Ostrel, the unit editor: one window; the program ends when it closes.
#include "uniteditorwindow.h"

#include "kit/prompts.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    kit::DialogPrompts prompts;
    ostrel::UnitEditorWindow window(prompts, QDir::currentPath());
    window.exec();
    return 0;
}
