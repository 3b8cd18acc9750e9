#include "dialog_units.h"

#include <gtest/gtest.h>

namespace lantrix {
namespace {

TEST(DialogUnits, DesignUnitsKeepTheFormsRectangles) {
    const QRect rect(105, 130, 75, 21);
    EXPECT_EQ(scaledRect(rect, kDesignBaseUnits), rect);
}

TEST(DialogUnits, WiderFontScalesEdges) {
    // 7 x 14 base units: x by 7/6, y by 14/13, the right and bottom edges scaled as edges.
    const QRect scaled = scaledRect(QRect(6, 13, 12, 26), BaseUnits{7, 14});
    EXPECT_EQ(scaled, QRect(7, 14, 14, 28));
}

} // namespace
} // namespace lantrix

#include "aboutbox.h"
#include "progress_feedback.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace lantrix {
namespace {

TEST(AboutBox, NamesTheProgramAndClosesWithOk) {
    AboutBox about;
    EXPECT_EQ(about.windowTitle(), "About Lantrix");
    EXPECT_TRUE(about.findChild<QLabel*>("versionText")->text().startsWith("Lantrix Version 1.0 \n"));
    EXPECT_EQ(about.findChild<QLabel*>("versionText")->text().count('\n'), 2) << "three lines";
    EXPECT_FALSE(about.findChild<QLabel*>("iconLabel")->pixmap().isNull());
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(ProgressFeedback, DrivesABarThatLivesForOneOperation) {
    QWidget window;
    window.resize(400, 200);
    window.show();
    {
        ProgressFeedback progress(&window, QRect(7, 60, 348, 40));
        QProgressBar* bar = window.findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->property("dialogId").toInt(), 22);
        EXPECT_EQ(bar->geometry(), QRect(7, 60, 348, 40));
        EXPECT_TRUE(bar->isVisible());
        progress.setRange(0, 4);
        progress.setPosition(3);
        EXPECT_EQ(bar->maximum(), 4);
        EXPECT_EQ(bar->value(), 3);
        // A package of no records gives an empty range: the bar stays an empty bar, not Qt's endless
        // busy indicator (a bar whose minimum and maximum are equal).
        progress.setRange(0, 0);
        EXPECT_LT(bar->minimum(), bar->maximum());
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_EQ(window.findChild<QProgressBar*>(), nullptr);
}

} // namespace
} // namespace lantrix
