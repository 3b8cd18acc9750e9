#pragma once

// The building editor's one window: the complex and level selectors, the four tab pages (Complex, Building,
// Capabilities, Descriptions/Enums) and the Open / Save / Exit controls. The form holds the building model;
// list edits change only the form until Save Changes commits them, the unit commands change the model at
// once, and Save writes the whole model to a file.

#include "brennor/building_model.h"
#include "brennor/recruit_name_hint.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kit {
class Prompts;
}

namespace Ui {
class Form1;
}

namespace brennor {

class DescriptionsPage;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // startFolder: where the file dialogs start (the folder the program was started from).
    Form1(kit::Prompts& prompts, QString startFolder, QWidget* parent = nullptr);
    ~Form1() override;

    const BuildingModel& model() const { return model_; }

private:
    // Suppresses the selectors' change handlers while the form itself refills them (clearing a list and
    // filling it again is no selection by the user).
    class Quiet;

    void setUpListFamily(QListWidget* list, QLineEdit* edit, QPushButton* add, QPushButton* change,
                         QPushButton* remove);
    void setUpListFamily(QListWidget* list, QComboBox* edit, QPushButton* add, QPushButton* change,
                         QPushButton* remove);
    void setUpListFamily(QListWidget* list, std::function<QString()> text,
                         std::function<void(const QString&)> show, QPushButton* add, QPushButton* change,
                         QPushButton* remove);
    void showPage(int tab);
    void setLevelSelected(bool selected);
    // Tells the descriptions page the name of the Level at the current level index, after a command that
    // may have changed that index or that name without selecting a level.
    void currentLevelChanged();

    // Building data file.
    void open();
    void save();
    void fillComplexSelector();

    // Navigation.
    void selectComplex();
    void selectComplexByName();
    void fillLevelSelector(); // the current complex's non-empty level names
    void selectLevel();
    void showCurrentLevel();

    // Complex and level commands.
    void addLevel();
    void removeLevel();
    void addNewComplex();
    void removeComplex();
    void saveChanges();

    // Unit panel.
    std::optional<UnitValues> unitFromPanel();
    void clearUnitPanel();
    void showUnit();
    void addUnit();
    void editUnit();
    void removeUnit();
    void cascadeUnit();
    void loadUnitNames();

    void showMessage(const QString& text);

    kit::Prompts& prompts_;
    QString startFolder_;
    std::unique_ptr<Ui::Form1> ui_;
    DescriptionsPage* descriptionsPage_ = nullptr;
    BuildingModel model_;
    QString openedFileName_; // proposed by the Save dialog
    RecruitNameHint recruitHint_;
    int quiet_ = 0;
};

} // namespace brennor
