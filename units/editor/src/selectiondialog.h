#pragma once

#include "ostrel/value_list.h"

#include <QDialog>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class SelectionDialog;
}

namespace ostrel {

// The ability and faction selection dialogs: the words of a value list that the unit lacks ("备选") and
// the unit's own words ("选定"), moved between them with ">" and "<". The dialog edits the unit's field
// directly, so there is nothing to cancel.
class SelectionDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind {
        Abilities, // "兵种属性": `attributes` and the attribute list
        Factions,  // "派系选择": `ownership` and the ownership list
    };

    SelectionDialog(Kind kind, std::vector<std::int32_t>& field, const ValueList& list,
                    QWidget* parent = nullptr);
    ~SelectionDialog() override;

private:
    void refill();
    void chooseSelected();
    void unchooseSelected();

    std::unique_ptr<Ui::SelectionDialog> ui_;
    std::vector<std::int32_t>& field_;
    const ValueList& list_;
};

} // namespace ostrel
