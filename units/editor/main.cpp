// Ostrel, the unit editor: one window; the program ends when it closes.
#include "uniteditorwindow.h"
#include "window_texts.h"

#include "kit/prompts.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    // The window is Chinese: so are the buttons of its message boxes and its file dialogs.
    ostrel::installChineseQtTexts(app);
    kit::DialogPrompts prompts;
    ostrel::UnitEditorWindow window(prompts, QDir::currentPath());
    window.exec();
    return 0;
}
