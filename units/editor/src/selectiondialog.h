#pragma once

#include "ostrel/value_list.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

namespace kit {
class Prompts;
}

namespace Ui {
class SelectionDialog;
}

namespace ostrel {

// The ability and faction selection dialogs: the words of a value list that the unit lacks ("备选") and
// the unit's own words ("选定"), moved between them with ">" and "<". A word the list lacks is typed into the
// box below the candidates and taken with Enter or "添加": it joins the list and the unit. The dialog edits
// the unit's field directly, so there is nothing to cancel.
class SelectionDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind {
        Abilities, // "兵种属性": `attributes` and the attribute list
        Factions,  // "派系选择": `ownership` and the ownership list
    };

    // Why a typed word cannot join the list, or an empty text when it can.
    using WordCheck = std::function<QString(const QString& word)>;

    SelectionDialog(Kind kind, std::vector<std::int32_t>& field, ValueList& list, kit::Prompts& prompts,
                    WordCheck check, QWidget* parent = nullptr);
    ~SelectionDialog() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    void chooseSelected();
    void unchooseSelected();
    void addTypedWord();

    std::unique_ptr<Ui::SelectionDialog> ui_;
    std::vector<std::int32_t>& field_;
    ValueList& list_;
    kit::Prompts& prompts_;
    WordCheck check_;
    QLineEdit* newWord_ = nullptr;
    QPushButton* addWord_ = nullptr;
};

} // namespace ostrel
