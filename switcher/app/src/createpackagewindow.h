#pragma once
// "Create a RMOD": the mod author drops the mod's data folder onto the window (or browses for it), types the
// mod name and version, optionally lists game files to remove and programs to run around install and
// uninstall, and chooses "Make RMOD"; the package builder does the work. Making a package does not close the
// window, so several packages can be made in one visit.

#include "dialog_units.h"
#include "switcher_dialog.h"

#include "lantrix/builder.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class CreatePackageWindow;
}
namespace kit {
class Prompts;
}

namespace lantrix {

class CreatePackageWindow : public SwitcherDialog {
    Q_OBJECT
public:
    // `dialogFolder`: where the Save dialog starts; it is moved to the folder of the package saved.
    CreatePackageWindow(kit::Prompts& prompts, QString& dialogFolder, QWidget* parent = nullptr);
    ~CreatePackageWindow() override;

    // Set once any package was made while the window was open.
    bool created() const { return created_; }
    // The package file chosen in the last attempt (empty when it was cancelled).
    const QString& savedPath() const { return savedPath_; }

    QString dataFolder() const;
    // Takes the dropped items as the desktop gives them: the first data folder among them is taken.
    void dropPaths(const QStringList& paths);
    void findDataFolder();
    void makePackage();
    void showAbout();
    void showUsage();

    static QString dataFolderHint();
    // The progress bar's place, client pixels for the standard dialog font: a strip of its own below the
    // fields, so the fields stay readable while a package is written.
    static QRect progressBarRect();
    // The package file name the Save dialog proposes: "<name> <version>.rmd", with the name as the package
    // stores it and the version as typed.
    QString proposedFileName() const;
    // The first field holding characters a package cannot store (beyond the 8-bit set), as the message
    // that names the field and those characters; empty when every field can be stored.
    QString unstorableTextMessage() const;
    // The fields as typed (texts in UTF-8, the folder as a file system path), for the builder.
    BuildOptions typedOptions() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::unique_ptr<Ui::CreatePackageWindow> ui_;
    kit::Prompts& prompts_;
    QString& dialogFolder_;
    BaseUnits units_;
    bool created_ = false;
    QString savedPath_;
};

} // namespace lantrix
