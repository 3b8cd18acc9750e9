// Shows the descriptions page with a file opened and a level selected, for looking at it on a real display:
//   brennor_descriptions_page_preview FILE LEVEL [SECONDS [generate]]
// With "generate", Generate Names is clicked once the page shows, and its message box appears.
#include "brennor/descriptions_page.h"
#include "kit/scripted_prompts.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <string>

namespace {

// File dialogs answered by the script, messages shown as the program shows them.
class PreviewPrompts : public kit::ScriptedPrompts {
public:
    kit::MessageAnswer message(QWidget* parent, const QString& text, const QString& caption,
                               kit::MessageIcon icon, kit::MessageButtons buttons) override {
        return dialogs_.message(parent, text, caption, icon, buttons);
    }

private:
    kit::DialogPrompts dialogs_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    PreviewPrompts prompts;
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
    if (argc > 4 && std::string(argv[4]) == "generate")
        QTimer::singleShot(
            300, &page, [&page] { page.findChild<QPushButton*>(QStringLiteral("cmbDescrFill"))->click(); });
    QTimer::singleShot(argc > 3 ? std::atoi(argv[3]) * 1000 : 5000, &app, &QApplication::quit);
    return app.exec();
}
