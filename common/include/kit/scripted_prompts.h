#pragma once

#include "kit/prompts.h"

#include <QList>
#include <QString>
#include <deque>

namespace kit {

// Test double for Prompts: answers from queues filled by the test and records every prompt shown.
// A prompt with no scripted answer is answered as a cancel (Cancel/No for messages that offer it, Ok
// otherwise; an empty path for dialogs), and is still recorded.
class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Message, Choice, OpenFile, SaveFile, BrowseFolder, Text };

    struct Shown {
        Kind kind = Kind::Message;
        QString text;    // message or question text, or dialog title
        QString caption; // message caption
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = MessageButtons::Ok;
        QStringList choices{};       // the buttons of a question
        FileDialogRequest request{}; // file dialogs
        QString folder{};            // folder browser
    };

    void answerMessage(MessageAnswer answer) { messageAnswers_.push_back(answer); }
    // The index of the button a question's answer is; an unscripted question answers its escape button.
    void answerChoice(int button) { choiceAnswers_.push_back(button); }
    void answerOpenFile(const QString& path) { openAnswers_.push_back(path); }
    void answerSaveFile(const QString& path) { saveAnswers_.push_back(path); }
    void answerBrowseFolder(const QString& path) { folderAnswers_.push_back(path); }
    // The text typed into the next askText; an unscripted one is cancelled.
    void answerText(const QString& text) { textAnswers_.push_back(text); }

    const QList<Shown>& shown() const { return shown_; }
    QList<Shown> messages() const;
    QList<Shown> questions() const;
    // The last message shown, or an empty record when none was.
    Shown lastMessage() const;
    void clear();

    MessageAnswer message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                          MessageButtons buttons) override;
    int choose(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
               const QStringList& buttons, int escapeButton) override;
    QString openFile(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFile(QWidget* parent, const FileDialogRequest& request) override;
    QString browseFolder(QWidget* parent, const QString& title, const QString& folder) override;
    // Recorded with the title as `text` and the label as `caption`.
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text) override;

private:
    std::deque<QString> textAnswers_;
    std::deque<int> choiceAnswers_;
    std::deque<MessageAnswer> messageAnswers_;
    std::deque<QString> openAnswers_;
    std::deque<QString> saveAnswers_;
    std::deque<QString> folderAnswers_;
    QList<Shown> shown_;
};

} // namespace kit
