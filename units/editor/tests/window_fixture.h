#pragma once

#include "uniteditorwindow.h"

#include "ostrel/value_list.h"

#include "kit/scripted_prompts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::testing {

using Words = std::vector<std::string>;

// The words a list field names, in its order ("" for a position the list does not name).
inline Words wordsOf(const std::vector<std::int32_t>& field, const ValueList& list) {
    Words out;
    for (std::int32_t entry : field) {
        out.push_back(list.wordOrEmpty(entry));
    }
    return out;
}

inline QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

inline QStringList itemsOf(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->item(i)->text();
    }
    return items;
}

// The dictionary tags of the unit selector's items, which show each unit's tag, type and English name.
inline QStringList unitTags(const QComboBox* combo) {
    QStringList tags;
    for (int i = 0; i < combo->count(); ++i) {
        tags << combo->itemText(i).section(QStringLiteral("  —  "), 0, 0);
    }
    return tags;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Picks a row of a combo's drop-down list with the mouse, as the user does.
inline void pickRow(QComboBox* combo, int row) {
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QModelIndex index = view->model()->index(row, combo->modelColumn());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Clicks a list item with the mouse.
inline void clickItem(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    ASSERT_NE(item, nullptr) << "row " << row;
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Runs `drive` on the modal dialog of type T once it is open (the call that opens it blocks until it closes).
template <typename T> void whenModalOpens(std::function<void(T&)> drive) {
    QTimer::singleShot(0, [drive] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog of the expected kind is open";
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
            return;
        }
        drive(*dialog);
    });
}

// The unit editor window over a copy of a fixture file in a temporary folder.
class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<UnitEditorWindow>(prompts, dir.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QString copyFixture(const QString& fixture) {
        const QString path = dir.filePath(QStringLiteral("export_descr_unit.txt"));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KIT_TEST_DATA_DIR "/") + fixture, path))
            << fixture.toStdString();
        return path;
    }

    // Browse and choose the copied fixture.
    QString load(const QString& fixture = QStringLiteral("units.txt")) {
        const QString path = copyFixture(fixture);
        prompts.answerOpenFile(path);
        click(1003);
        return path;
    }

    template <typename T = QWidget> T* at(int id) const {
        T* widget = window->control<T>(id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }

    void click(int id) { QTest::mouseClick(at<QAbstractButton>(id), Qt::LeftButton); }
    // Clicks a check box on its indicator.
    void tick(int id) {
        QCheckBox* box = at<QCheckBox>(id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
    }
    bool isOn(int id) const { return at<QCheckBox>(id)->isChecked(); }
    void pick(int comboId, int row) { pickRow(at<QComboBox>(comboId), row); }
    void pickUnit(int row) { pick(1006, row); }
    // Replaces a box's text by typing, key by key.
    void type(int editId, const QString& text) {
        QLineEdit* edit = at<QLineEdit>(editId);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void clear(int editId) {
        QLineEdit* edit = at<QLineEdit>(editId);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    // Types a word into a combo's edit field and presses Enter.
    void typeWord(int comboId, const QString& word) {
        QComboBox* combo = at<QComboBox>(comboId);
        combo->setFocus();
        combo->lineEdit()->selectAll();
        bool ascii = true;
        for (QChar c : word) {
            ascii = ascii && c.unicode() < 0x80;
        }
        if (ascii) {
            QTest::keyClicks(combo, word);
        } else {
            combo->lineEdit()->insert(word); // as pasted: the test library types ASCII keys only
        }
        QTest::keyClick(combo, Qt::Key_Return);
    }
    QString text(int editId) const { return at<QLineEdit>(editId)->text(); }
    QString shown(int comboId) const { return at<QComboBox>(comboId)->currentText(); }

    const UnitRecord& unit(int position) const { return window->unitData().units.at(position); }
    const ValueLists& lists() const { return window->unitData().lists; }

    kit::ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<UnitEditorWindow> window;
};

} // namespace ostrel::testing
