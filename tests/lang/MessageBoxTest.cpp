// The question box itself, offscreen: No is the default and the escape button, so Enter or Esc
// never says Yes; only the Yes button does. A timer answers the modal box as a user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "lang/qt/MessageBox.h"
#include "QtApplicationTest.h"

namespace {

class QuestionBoxTest : public QtApplicationTest {
protected:
    // Runs answer on the question box once it is shown, and returns what AskQuestion gave.
    static bool AskAndAnswer(const std::function<void(QMessageBox&)>& answer) {
        QString shownText;
        // Polls until the modal box is up; the timer dies with this call, so nothing fires later.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            shownText = box->text();
            answer(*box);
        });
        poll.start();
        const bool yes = AskQuestion("Write these fuse values to the chip?");
        poll.stop();
        EXPECT_EQ(shownText, "Write these fuse values to the chip?");
        return yes;
    }
};

TEST_F(QuestionBoxTest, EnterAndEscSayNoAndOnlyYesSaysYes) {
    // What Enter and Esc press; the box is closed with Esc's button.
    EXPECT_FALSE(AskAndAnswer([](QMessageBox& box) {
        EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::No));
        EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::No));
        box.escapeButton()->click();
    }));
    EXPECT_FALSE(AskAndAnswer([](QMessageBox& box) { box.button(QMessageBox::No)->click(); }));
    EXPECT_TRUE(AskAndAnswer([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }));
}

class AnsweringSink final : public MessageBoxSink {
public:
    void Show(const std::string&) override {}
    bool Ask(const std::string& text) override {
        Asked = text;
        return true;
    }
    std::string Asked;
};

class ShowOnlySink final : public MessageBoxSink {
public:
    void Show(const std::string&) override {}
};

TEST_F(QuestionBoxTest, AnInstalledSinkAnswersAndOneThatCannotSaysNo) {
    AnsweringSink answering;
    SetMessageBoxSink(&answering);
    EXPECT_TRUE(AskQuestion("Write?"));
    EXPECT_EQ(answering.Asked, "Write?");
    ShowOnlySink showOnly;
    SetMessageBoxSink(&showOnly);
    EXPECT_FALSE(AskQuestion("Write?"));
    SetMessageBoxSink(nullptr);
}

}  // namespace
