#pragma once

#include "brennor/description_list.h"
#include "brennor/edit_history.h"
#include "brennor/growing_form.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Prompts;
}

namespace Ui {
class DescriptionsPage;
}

namespace brennor {

// The descriptions tab of the editor form: placed inside the form's frame fraTab4, at its top-left corner,
// covering it. It owns the description list; the form only tells it which level is selected.
class DescriptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionsPage(kit::Prompts& prompts, QWidget* parent = nullptr);
    ~DescriptionsPage() override;

    // The name of the level selected on the form, as read from the building data file (8-bit text), or none
    // when no level is selected. Called on every level selection; refreshes the page's list.
    // The name is taken as Windows-1252 text, the game's code page, to compare it with the keys (UTF-8):
    // level names are ASCII in practice, where both agree byte for byte.
    void setSelectedLevel(std::optional<std::string> levelName);

    // The selected level's name changed, or another level became the current one, without a new selection
    // (Add Level, Remove Level, Save Changes on the form): the next refresh and Generate Names work on this
    // name. The list is not rebuilt now. Nothing happens while no level is selected.
    void setCurrentLevelName(const std::string& levelName);

    // The folder the Open and Save dialogs start in: the current folder when the page was made, which is the
    // folder the program was started from.
    void setStartFolder(const QString& folder) { startFolder_ = folder; }
    const QString& startFolder() const { return startFolder_; }

    const DescriptionList& descriptions() const { return list_; }
    bool descriptionsLoaded() const { return loaded_; }

    // The page's edits (Add, Edit, Remove, Generate Names) join this history, the form's, which also holds
    // the edits of the building data; `changed` is called after each. Without it the page keeps a history of
    // its own.
    void useHistory(EditHistory& history, std::function<void()> changed);
    // After an undo or a redo of the form: the list shows the descriptions as they are now.
    void historyChanged();
    // The description list holds edits that no Save Descr has written.
    bool hasUnsavedChanges() const { return !history_->isSaved(EditedFile::Descriptions); }
    // With unsaved descriptions: asks Save / Discard / Cancel. True when the caller may go on (saved or
    // discarded), false when the user cancelled or the save failed.
    bool settleUnsavedChanges();
    // The boxes (Name, Title, Description) hold text that no Add or Edit has put into the list: the labels of
    // those boxes. Nothing when they show an entry as it is, or are empty.
    QStringList typedButNotAdded() const;

protected:
    // The list takes the room the page gains, the boxes below it move down and grow in width, the buttons
    // keep to the right edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    void openDescriptions();
    // True when the file was written.
    bool saveDescriptions();
    // What an edit changes in the list, noted before it, so that it can be taken back and done again: the
    // entry at the current index (Edit, Remove), and the entries appended (Add, Generate Names).
    struct ListState {
        std::size_t size = 0;
        int currentIndex = 0;
        std::optional<DescriptionEntry> current;
        std::vector<DescriptionEntry> appended;
    };
    ListState stateBefore() const;
    void recordEdit(const char* what, ListState before);
    void refreshList();
    void showSelectedEntry();
    // What the boxes showed last of the list: an entry shown, added or edited.
    void noteBoxesShown();
    void addEntry();
    void editEntry();
    void removeEntry();
    void generateNames();
    void buildEnums();
    bool hasSelectedItem() const;
    void warn(const QString& text);

    std::unique_ptr<Ui::DescriptionsPage> ui_;
    kit::Prompts& prompts_;
    std::optional<std::string> levelName_; // UTF-8
    DescriptionList list_;
    bool loaded_ = false;
    QString startFolder_;
    QString openedPath_;     // the file opened or last saved
    QSet<QString> backedUp_; // files this run has kept a .bak of already
    EditHistory ownHistory_;
    EditHistory* history_ = &ownHistory_;
    std::function<void()> historyChanged_;
    GrowingForm growing_;
    QStringList boxesShown_{QString(), QString(), QString()};
};

} // namespace brennor
