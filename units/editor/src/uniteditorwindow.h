#pragma once

#include "ostrel/unit_data.h"
#include "unit_fields.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace kit {
class Prompts;
}

namespace Ui {
class UnitEditorWindow;
}

namespace ostrel {

class RecruitingBuildingsList;

// The unit editor window: loads the unit data file once, shows one unit at a time and stores every change
// of a box into that unit at once; "存储修改" writes the whole collection beside the file that was read.
//
// Each box has a value buffer. Reading the boxes copies (and checks) every check box and edit box into its
// buffer, stopping at the first box that fails with the framework's validation message; showing the
// buffers writes them all back into the boxes. Changes the window makes itself are not acted on.
class UnitEditorWindow : public QDialog {
    Q_OBJECT

public:
    // `startFolder`: where the file dialog starts, the folder the program was started from.
    explicit UnitEditorWindow(kit::Prompts& prompts, QString startFolder, QWidget* parent = nullptr);
    ~UnitEditorWindow() override;

    // The control with this dialog id, or nullptr.
    QWidget* control(int dialogId) const;
    template <typename T> T* control(int dialogId) const { return qobject_cast<T*>(control(dialogId)); }

    const UnitData& unitData() const { return data_; }
    // The unit the boxes show, or nullptr before one was picked.
    const UnitRecord* currentUnit() const;
    QString filePath() const { return filePath_; }

    // "关于此编辑器...": the About box, modal. Linux window managers offer no system menu to extend, so
    // the item stands in the window's context menu (right click on the window's background) and on F1.
    void showAbout();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EditBox {
        const EditField* field = nullptr;
        QLineEdit* edit = nullptr;
        std::int32_t whole = 0; // buffer of whole and unsigned boxes
        float decimal = 0;      // buffer of float boxes
    };
    struct CheckBox {
        QCheckBox* box = nullptr;
        bool on = false; // buffer
    };
    struct ComboBox {
        const ComboField* field = nullptr;
        QComboBox* combo = nullptr;
    };

    void findControls();
    void alignMountEffectHeading();
    void connectControls();
    void browse();
    void loadFile(const QString& path);
    void fillDropDowns();
    void showUnitAt(int position);
    void storeCombo(const ComboBox& combo);
    void editChanged(std::size_t box);
    bool readBoxes();
    void showBuffers();
    void formationClicked(std::size_t box);
    void weaponAttributeClicked(std::array<CheckBox, 9>& boxes, bool secondary, std::size_t box);
    void editAbilities();
    void editFactions();
    void showAbilities(const UnitRecord& unit);
    void showFactions(const UnitRecord& unit);
    void store();
    void closeAfterReading();
    UnitRecord* unit();

    std::unique_ptr<Ui::UnitEditorWindow> ui_;
    kit::Prompts& prompts_;
    QString startFolder_;
    QString filePath_;
    UnitData data_;
    bool unitSelected_ = false;
    bool loadFailed_ = false; // the chosen file could not be read: the collection holds none of its units
    std::int32_t current_ = -1;
    bool showing_ = false; // the window is writing buffers into boxes: change notifications are not acted on

    RecruitingBuildingsList* recruitingBuildings_ = nullptr; // shown when a building file lies beside
    QHash<int, QWidget*> controls_;
    std::vector<EditBox> edits_;
    std::vector<ComboBox> combos_;
    std::array<CheckBox, 5> formationBoxes_;
    std::array<CheckBox, 9> priAttrBoxes_;
    std::array<CheckBox, 9> secAttrBoxes_;
    CheckBox hasSecondaryBox_;
};

} // namespace ostrel
