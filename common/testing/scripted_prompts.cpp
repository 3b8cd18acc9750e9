#include "kit/scripted_prompts.h"

namespace kit {

namespace {
// Removes the answer it returns, so each scripted answer serves one prompt. An empty queue gives
// `otherwise` and isn't an error.
template <typename T> T take(std::deque<T>& queue, T otherwise) {
    if (queue.empty())
        return otherwise;
    T value = queue.front();
    queue.pop_front();
    return value;
}
// Fills the fields the kinds share; icon, buttons, choices, request and folder keep their defaults
// until the caller sets them.
ScriptedPrompts::Shown shownOf(ScriptedPrompts::Kind kind, const QString& text, const QString& caption) {
    ScriptedPrompts::Shown shown;
    shown.kind = kind;
    shown.text = text;
    shown.caption = caption;
    return shown;
}
} // namespace

QList<ScriptedPrompts::Shown> ScriptedPrompts::messages() const {
    QList<Shown> result;
    for (const Shown& s : shown_)
        if (s.kind == Kind::Message)
            result.append(s);
    return result;
}

QList<ScriptedPrompts::Shown> ScriptedPrompts::questions() const {
    QList<Shown> result;
    for (const Shown& s : shown_)
        if (s.kind == Kind::Choice)
            result.append(s);
    return result;
}

// Questions and file dialogs shown later don't count. With no message recorded, the result has
// empty texts, so a test can compare it without checking first.
ScriptedPrompts::Shown ScriptedPrompts::lastMessage() const {
    const QList<Shown> all = messages();
    return all.isEmpty() ? shownOf(Kind::Message, {}, {}) : all.constLast();
}

void ScriptedPrompts::clear() {
    messageAnswers_.clear();
    choiceAnswers_.clear();
    openAnswers_.clear();
    saveAnswers_.clear();
    folderAnswers_.clear();
    textAnswers_.clear();
    shown_.clear();
}

MessageAnswer ScriptedPrompts::message(QWidget*, const QString& text, const QString& caption,
                                       MessageIcon icon, MessageButtons buttons) {
    Shown s = shownOf(Kind::Message, text, caption);
    s.icon = icon;
    s.buttons = buttons;
    shown_.append(s);
    MessageAnswer otherwise = MessageAnswer::Ok;
    // Yes/No/Cancel falls into the second branch and answers No, not Cancel. A scripted answer is
    // returned as given, without checking that the buttons offer it.
    if (buttons == MessageButtons::OkCancel || buttons == MessageButtons::SaveDiscardCancel)
        otherwise = MessageAnswer::Cancel;
    else if (buttons != MessageButtons::Ok)
        otherwise = MessageAnswer::No;
    return take(messageAnswers_, otherwise);
}

int ScriptedPrompts::choose(QWidget*, const QString& text, const QString& caption, MessageIcon icon,
                            const QStringList& buttons, int escapeButton) {
    Shown s = shownOf(Kind::Choice, text, caption);
    s.icon = icon;
    s.choices = buttons;
    shown_.append(s);
    // The scripted index isn't checked against the number of buttons.
    return take(choiceAnswers_, escapeButton);
}

// The title is recorded as the text and the whole request is kept, so a test can check the filter,
// the folder or the proposed name.
QString ScriptedPrompts::openFile(QWidget*, const FileDialogRequest& request) {
    Shown s = shownOf(Kind::OpenFile, request.title, {});
    s.request = request;
    shown_.append(s);
    return take(openAnswers_, QString());
}

QString ScriptedPrompts::saveFile(QWidget*, const FileDialogRequest& request) {
    Shown s = shownOf(Kind::SaveFile, request.title, {});
    s.request = request;
    shown_.append(s);
    return take(saveAnswers_, QString());
}

QString ScriptedPrompts::browseFolder(QWidget*, const QString& title, const QString& folder) {
    Shown s = shownOf(Kind::BrowseFolder, title, {});
    s.folder = folder;
    shown_.append(s);
    return take(folderAnswers_, QString());
}

std::optional<QString> ScriptedPrompts::askText(QWidget*, const QString& title, const QString& label,
                                                const QString&) {
    shown_.append(shownOf(Kind::Text, title, label));
    if (textAnswers_.empty())
        return std::nullopt;
    return take(textAnswers_, QString());
}

} // namespace kit
