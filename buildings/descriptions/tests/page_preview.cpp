// Shows the descriptions page with a file opened and a level selected, for looking at it on a real display:
//   brennor_descriptions_page_preview FILE LEVEL [SECONDS]
#include "brennor/descriptions_page.h"
#include "kit/scripted_prompts.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    kit::ScriptedPrompts prompts;
    brennor::DescriptionsPage page(prompts);
    page.setWindowTitle(QStringLiteral("[Descriptions/Enums]"));
    prompts.answerOpenFile(QString::fromLocal8Bit(argv[1]));
    page.findChild<QPushButton*>(QStringLiteral("btnOpenText"))->click();
    page.setSelectedLevel(std::string(argv[2]));
    auto* list = page.findChild<QListWidget*>(QStringLiteral("lstDescrs"));
    if (list->count() > 1)
        list->setCurrentRow(1);
    page.move(0, 0);
    page.show();
    QTimer::singleShot(argc > 3 ? std::atoi(argv[3]) * 1000 : 5000, &app, &QApplication::quit);
    return app.exec();
}
