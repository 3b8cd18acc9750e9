// Brennor, the building editor: one form on the building data file of the folder it is started from.
#include "brennor/form1.h"
#include "kit/prompts.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kit::DialogPrompts prompts;
    brennor::Form1 form(prompts, QDir::currentPath());
    form.show();
    return QApplication::exec();
}
