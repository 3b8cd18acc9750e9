/*
 * Checks the scripted prompts that answer in place of a user. Answers are queued first, prompts
 * are then put to the same object, and the test reads back what was recorded. A prompt with
 * nothing queued gets the answer that stands for backing out.
 */
#include "kit/scripted_prompts.h"

#include <gtest/gtest.h>

using kit::MessageAnswer;
using kit::MessageButtons;
using kit::ScriptedPrompts;

TEST(ScriptedPrompts, AnswersInOrderAndRecordsEveryPrompt) {
    ScriptedPrompts prompts;
    prompts.answerMessage(MessageAnswer::Ok);
    prompts.answerOpenFile("/tmp/a.txt");

    EXPECT_EQ(
        prompts.message(nullptr, "first", "Error", kit::MessageIcon::Critical, MessageButtons::OkCancel),
        MessageAnswer::Ok);
    kit::FileDialogRequest request;
    request.title = "Open";
    request.filter = "*.txt";
    EXPECT_EQ(prompts.openFile(nullptr, request), "/tmp/a.txt");
    // The assertion ends the test on a wrong count, so the indexing below cannot run past the
    // list.
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown()[0].kind, ScriptedPrompts::Kind::Message);
    EXPECT_EQ(prompts.lastMessage().text, "first");
    EXPECT_EQ(prompts.lastMessage().caption, "Error");
    EXPECT_EQ(prompts.shown()[1].request.title, "Open");
}

TEST(ScriptedPrompts, UnscriptedPromptIsCancelled) {
    struct Case {
        MessageButtons buttons;
        MessageAnswer expected;
    };
    // A box with a lone Ok button can give nothing but Ok, and YesNoCancel is expected to give No,
    // not Cancel.
    const Case cases[] = {
        {MessageButtons::Ok, MessageAnswer::Ok},
        {MessageButtons::OkCancel, MessageAnswer::Cancel},
        {MessageButtons::YesNo, MessageAnswer::No},
        {MessageButtons::YesNoCancel, MessageAnswer::No},
        {MessageButtons::YesNoDefaultNo, MessageAnswer::No},
        {MessageButtons::SaveDiscardCancel, MessageAnswer::Cancel},
    };
    ScriptedPrompts prompts;
    for (const Case& c : cases)
        EXPECT_EQ(prompts.message(nullptr, "t", "c", kit::MessageIcon::None, c.buttons), c.expected);
    EXPECT_TRUE(prompts.saveFile(nullptr, {}).isEmpty());
    EXPECT_TRUE(prompts.browseFolder(nullptr, "Find", "/").isEmpty());
    // Six message boxes, one save dialog and one folder browser: 6 + 1 + 1 = 8, so unanswered
    // prompts are recorded too.
    EXPECT_EQ(prompts.shown().size(), 8);
}

TEST(ScriptedPrompts, QuestionsAnswerTheScriptedButtonOrTheEscapeButton) {
    ScriptedPrompts prompts;
    const QStringList buttons = {"存储", "放弃", "取消"};
    prompts.answerChoice(1);
    EXPECT_EQ(prompts.choose(nullptr, "q", "Ostrel", kit::MessageIcon::Question, buttons, 2), 1);
    // The single queued answer was used up above, so this gets 2, the index passed as the escape
    // button.
    EXPECT_EQ(prompts.choose(nullptr, "q again", "Ostrel", kit::MessageIcon::Question, buttons, 2), 2);
    ASSERT_EQ(prompts.questions().size(), 2);
    EXPECT_EQ(prompts.questions()[0].choices, buttons);
    EXPECT_EQ(prompts.questions()[1].text, "q again");
    EXPECT_TRUE(prompts.messages().isEmpty());
}
