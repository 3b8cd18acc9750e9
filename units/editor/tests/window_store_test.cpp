// What the window shows is what the store writes: combos that take typed words, the formation and weapon
// attribute boxes, the unit selector and its search box, and the messages after loading and storing.
#include "window_fixture.h"

#include "ostrel/unit_reader.h"
#include "ostrel/unit_rules.h"

#include "kit/text.h"

#include <QCompleter>
#include <QWheelEvent>

namespace ostrel::testing {
namespace {

// Edits every box and combo of one unit through the window, stores, reads the written file back and
// compares every field of the unit read back with what its box shows.
TEST_F(EditorWindowTest, TheWrittenFileSaysWhatEveryBoxShows) {
    const QString path = load();
    pickUnit(1); // no second weapon: its boxes take no edits
    for (int id : {1143, 1147, 1159, 1161, 1169}) {
        EXPECT_FALSE(at<QWidget>(id)->isEnabled()) << id;
    }
    pickUnit(0);
    for (int id : {1143, 1147, 1159, 1161, 1169}) {
        EXPECT_TRUE(at<QWidget>(id)->isEnabled()) << id;
    }
    int n = 0;
    for (const EditField& field : editFields()) {
        ++n;
        type(field.id,
             field.kind == NumberKind::Decimal ? QStringLiteral("%1.5").arg(n) : QString::number(n + 3));
    }
    type(1114, "40000"); // refused: not stored, so typed over with a valid number below
    type(1114, "44");
    for (const ComboField& field : comboFields()) {
        QComboBox* combo = at<QComboBox>(field.id);
        ASSERT_GT(combo->count(), 0) << field.id;
        pick(field.id, combo->count() - 1);
    }
    typeWord(1016, "new_model");
    tick(1062); // square next to horde and wedge: refused
    tick(1063); // horde off
    tick(1062); // square
    tick(1133); // one of the two "ap" goes
    tick(1161); // "ap" instead of "no"
    prompts.clear();
    click(1008);
    ASSERT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();

    UnitData back;
    ASSERT_TRUE(readUnitFile(kit::toPath(path + ".OSTREL").string(), back).ok);
    ASSERT_EQ(back.units.size(), 3);
    UnitRecord read = back.units.at(0);
    for (const EditField& field : editFields()) {
        const QString expected = QString::fromStdString(field.decimal ? decimalBoxText(*field.decimal(read))
                                                                      : wholeBoxText(*field.whole(read)));
        EXPECT_EQ(text(field.id), expected) << field.id;
    }
    for (const ComboField& field : comboFields()) {
        const ValueList& list = back.lists.list(field.list);
        const std::int32_t position = *field.field(read);
        // The extra "None" names no word: the unit reads back with a position that names none either.
        const QString word =
            list.namesEntry(position) ? kit::fromBytes(*list.wordAt(position)) : QString("None");
        EXPECT_EQ(shown(field.id), word) << field.id;
    }
    for (const CheckField& box : checkFields(CheckGroup::FormationStyles)) {
        const auto on = formationBoxes(read, back.lists.formation);
        EXPECT_EQ(isOn(box.id), on[static_cast<std::size_t>(box.id - 1062)]) << box.id;
    }
    const auto attrs = weaponAttributeBoxes(read.priAttr, back.lists.weaponAttribute);
    for (const CheckField& box : checkFields(CheckGroup::PriAttr)) {
        EXPECT_EQ(isOn(box.id), attrs[static_cast<std::size_t>(box.id - 1133)]) << box.id;
    }
    EXPECT_EQ(wordsOf(read.priAttr, back.lists.weaponAttribute), (Words{"ap", "prec", "thrown"}));
    EXPECT_EQ(wordsOf(read.secAttr, back.lists.weaponAttribute), (Words{"ap"}));
    EXPECT_EQ(wordsOf({read.formationStyles.begin(), read.formationStyles.end()}, back.lists.formation),
              (Words{"wedge", "square"}));
    EXPECT_EQ(text(1114), "44");
    EXPECT_TRUE(window->storeStatus().contains(path + ".OSTREL")) << window->storeStatus().toStdString();
    EXPECT_TRUE(window->storeStatus().contains("3 个兵种"));
    // The other units are as they were read.
    UnitData original;
    readUnitFile(kit::toPath(path).string(), original);
    EXPECT_EQ(back.units.at(1).soldierCount, original.units.at(1).soldierCount);
    EXPECT_EQ(back.units.at(2).priAttack, original.units.at(2).priAttack);
}

// The store writes a `soldier` line only for a unit that has one: for a unit whose men a `soldiers` block
// names, the line's boxes show the record and take no edits; for the next unit they take edits again, and
// what they show is what is read back.
TEST_F(EditorWindowTest, TheSoldierLineBoxesTakeEditsOnlyForAUnitWithASoldierLine) {
    const QString path = load(QStringLiteral("soldiers_block.txt"));
    const int soldierLine[] = {1016, 1018, 1020, 1021};
    ASSERT_FALSE(unit(0).hasSoldier);
    ASSERT_TRUE(unit(1).hasSoldier);
    pickUnit(0);
    for (int id : soldierLine) {
        EXPECT_FALSE(at<QWidget>(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(at<QWidget>(1070)->isEnabled()); // the unit's other boxes take edits
    EXPECT_EQ(shown(1016), "");                  // no model is written for it
    const UnitRecord before = unit(0);
    type(1018, "77");
    typeWord(1016, "some_model");
    EXPECT_EQ(unit(0), before);
    pickUnit(1);
    for (int id : soldierLine) {
        EXPECT_TRUE(at<QWidget>(id)->isEnabled()) << id;
    }
    EXPECT_EQ(shown(1016), "roman_hastati");
    type(1018, "55");
    type(1020, "2");
    type(1021, "1.5");
    typeWord(1016, "hastati_new");
    pickUnit(0);
    for (int id : soldierLine) {
        EXPECT_FALSE(at<QWidget>(id)->isEnabled()) << id;
    }
    prompts.clear();
    click(1008);
    ASSERT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();

    UnitData back;
    ASSERT_TRUE(readUnitFile(kit::toPath(path + ".OSTREL").string(), back).ok);
    ASSERT_EQ(back.units.size(), 2);
    EXPECT_FALSE(back.units.at(0).hasSoldier);
    EXPECT_EQ(back.units.at(0), unit(0));
    const UnitRecord& read = back.units.at(1);
    EXPECT_TRUE(read.hasSoldier);
    EXPECT_EQ(read.soldierCount, 55);
    EXPECT_EQ(read.soldierUnitCount, 2);
    EXPECT_EQ(read.soldierMass, 1.5f);
    EXPECT_EQ(back.lists.soldierModel.wordOrEmpty(read.soldierModel), "hastati_new");
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_EQ(written.count("\nsoldier "), 1) << written.toStdString(); // the lines, not the header
    EXPECT_TRUE(written.contains("soldiers         40, 0, 0.93")) << written.toStdString();
}

TEST_F(EditorWindowTest, AWordTypedIntoAComboJoinsItsListInEveryComboThatListsIt) {
    const QString path = load();
    pickUnit(0);
    typeWord(1045, "war elephant"); // the mount list: 1042, 1045, 1047 and 1049
    EXPECT_EQ(shown(1045), "war elephant");
    EXPECT_EQ(lists().mount.indexOf("war elephant"), 4);
    EXPECT_EQ(unit(0).mountEffectMount[0], 4);
    for (int id : {1042, 1047, 1049}) {
        EXPECT_EQ(at<QComboBox>(id)->itemText(4), "war elephant") << id;
    }
    // Behind a list with the extra "None", the new word takes the place of "None", which moves one on; a unit
    // that picked "None" keeps it.
    pickUnit(1);
    pick(1122, 2); // "None" after thrown, melee
    EXPECT_EQ(unit(1).priWeaponType, 2);
    pickUnit(0);
    typeWord(1151, "siege_missile");
    EXPECT_EQ(itemsOf(at<QComboBox>(1151)), (QStringList{"thrown", "melee", "siege_missile", "None"}));
    EXPECT_EQ(itemsOf(at<QComboBox>(1122)), (QStringList{"thrown", "melee", "siege_missile", "None"}));
    EXPECT_EQ(unit(0).secWeaponType, 2);
    EXPECT_EQ(unit(1).priWeaponType, 3);
    pickUnit(1);
    EXPECT_EQ(shown(1122), "None");
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Words the file could not hold as one word are refused, and the combo shows its item again.
    pickUnit(0);
    const struct {
        int id;
        const char* word;
    } refused[] = {{1016, "two words"}, {1010, "a,b"}, {1042, "semi;colon"}, {1014, "名字"}, {1033, "a  b"}};
    for (const auto& c : refused) {
        const UnitRecord before = unit(0);
        const QString was = shown(c.id);
        typeWord(c.id, QString::fromUtf8(c.word));
        EXPECT_EQ(unit(0), before) << c.word;
        EXPECT_EQ(at<QComboBox>(c.id)->lineEdit()->text(), was) << c.word;
        ASSERT_EQ(prompts.messages().size(), 1) << c.word;
        EXPECT_TRUE(prompts.lastMessage().text.contains(QString::fromUtf8(c.word)));
        prompts.clear();
    }
    typeWord(1012, QString::fromLatin1("\xe9lite")); // Latin-1 words are the file's own bytes
    EXPECT_EQ(lists().unit_class.indexOf("\xe9lite"), 3);
    EXPECT_TRUE(prompts.messages().isEmpty());
    click(1008);
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains("class            \xe9lite\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("mount_effect     war elephant 0")) << written.toStdString();
    EXPECT_TRUE(written.contains(", siege_missile, ")) << written.toStdString();
}

// The store writes a mount bonus only with its opponent: without one, the value box takes no edits.
TEST_F(EditorWindowTest, AMountBonusValueNeedsItsOpponent) {
    const QString path = load();
    pickUnit(2); // elephant 4, camel -2, no third
    EXPECT_TRUE(at<QWidget>(1046)->isEnabled());
    EXPECT_FALSE(at<QWidget>(1050)->isEnabled());
    pick(1049, 1); // pony
    EXPECT_TRUE(at<QWidget>(1050)->isEnabled());
    type(1050, "3");
    pick(1045, 0); // None: the first bonus goes, with its value
    EXPECT_FALSE(at<QWidget>(1046)->isEnabled());
    EXPECT_EQ(text(1046), "0");
    EXPECT_EQ(unit(2).mountEffectValue[0], 0);
    click(1008);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("mount_effect     camel -2, pony 3\n"))
        << fileBytes(path + ".OSTREL").toStdString();
}

TEST_F(EditorWindowTest, TheWheelTurnsOnlyAComboThatHasTheFocus) {
    load();
    pickUnit(0);
    at<QWidget>(1114)->setFocus();
    QComboBox* category = at<QComboBox>(1010);
    ASSERT_FALSE(category->hasFocus());
    const QPointF at(category->width() / 2.0, category->height() / 2.0);
    QWheelEvent wheel(at, category->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(category, &wheel);
    EXPECT_EQ(category->currentIndex(), 0);
    EXPECT_EQ(unit(0).category, 0);
}

TEST_F(EditorWindowTest, FormationBoxesWriteTheFormationSlots) {
    const QString path = load();
    pickUnit(2); // square alone
    tick(1064);  // wedge
    EXPECT_EQ(wordsOf({unit(2).formationStyles.begin(), unit(2).formationStyles.end()}, lists().formation),
              (Words{"square", "wedge"}));
    tick(1066); // a third is refused
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.startsWith("抱歉，最多只能有两个特殊阵型。"));
    EXPECT_FALSE(isOn(1066));
    tick(1062); // square off: wedge moves into the first slot
    EXPECT_EQ(lists().formation.wordOrEmpty(unit(2).formationStyles[0]), "wedge");
    EXPECT_EQ(unit(2).formationStyles[1], -1);
    tick(1066);
    pickUnit(0);
    pickUnit(2);
    for (int id = 1062; id <= 1066; ++id) {
        EXPECT_EQ(isOn(id), id == 1064 || id == 1066) << id;
    }
    click(1008);
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains(", wedge, testudo\n")) << written.toStdString();
}

TEST_F(EditorWindowTest, NoStandsForNoWeaponAttribute) {
    const QString path = load();
    pickUnit(0); // stat_sec_attr no
    ASSERT_EQ(wordsOf(unit(0).secAttr, lists().weaponAttribute), Words{"no"});
    tick(1161); // ap
    EXPECT_EQ(wordsOf(unit(0).secAttr, lists().weaponAttribute), Words{"ap"});
    tick(1161);
    EXPECT_EQ(wordsOf(unit(0).secAttr, lists().weaponAttribute), Words{"no"});
    pickUnit(1); // spear, long_pike, bp
    for (int id : {1135, 1136, 1134}) {
        tick(id);
    }
    EXPECT_EQ(wordsOf(unit(1).priAttr, lists().weaponAttribute), Words{"no"});
    click(1008);
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains("stat_sec_attr    no\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("stat_pri_attr    no\n")) << written.toStdString();
    EXPECT_FALSE(written.contains("no, ap"));
}

TEST_F(EditorWindowTest, TheSearchBoxFiltersTheUnitSelector) {
    load();
    QComboBox* units = at<QComboBox>(1006);
    QLineEdit* search = window->unitSearch();
    search->setFocus();
    QTest::keyClicks(search, "HOPL"); // any part of the tag, type or name, in any case
    EXPECT_EQ(unitTags(units), QStringList{"greek_hoplite"});
    QTest::keyClick(search, Qt::Key_Return); // one unit left: it is shown
    EXPECT_EQ(window->currentUnit(), &unit(1));
    search->clear();
    QTest::keyClicks(search, "barb chariot"); // the type
    EXPECT_EQ(unitTags(units), QStringList{"barb_chariot"});
    EXPECT_TRUE(units->currentText().startsWith("greek_hoplite")); // still names the unit being edited
    pickUnit(0);
    EXPECT_EQ(window->currentUnit(), &unit(2));
    search->clear();
    EXPECT_EQ(unitTags(units), (QStringList{"roman_hastati", "greek_hoplite", "barb_chariot"}));
    EXPECT_EQ(units->currentIndex(), 2);
    search->setText("nothing like it");
    EXPECT_EQ(units->count(), 0);
    EXPECT_EQ(window->currentUnit(), &unit(2));
}

TEST_F(EditorWindowTest, TypingInTheUnitSelectorOffersTheUnitsThatHoldTheText) {
    load();
    QComboBox* units = at<QComboBox>(1006);
    units->setFocus();
    units->lineEdit()->selectAll();
    QTest::keyClicks(units, "chari");
    QAbstractItemView* offered = units->completer()->popup();
    ASSERT_TRUE(offered->isVisible());
    ASSERT_EQ(offered->model()->rowCount(), 1);
    QTest::keyClick(offered, Qt::Key_Down);
    QTest::keyClick(offered, Qt::Key_Return);
    EXPECT_EQ(window->currentUnit(), &unit(2));
    EXPECT_TRUE(window->isVisible());
    // A name typed and left unpicked changes nothing; the selector names the unit shown again.
    units->lineEdit()->selectAll();
    QTest::keyClicks(units, "zzz");
    at<QWidget>(1114)->setFocus();
    EXPECT_EQ(window->currentUnit(), &unit(2));
    EXPECT_TRUE(units->currentText().startsWith("barb_chariot"));
}

TEST_F(EditorWindowTest, AFileWithoutUnitsSaysSo) {
    const QString path = dir.filePath("export_descr_unit.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("; only a comment\r\n\r\n");
    }
    prompts.answerOpenFile(path);
    click(1003);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("中没有兵种"));
    EXPECT_TRUE(prompts.lastMessage().text.contains(path));
}

TEST_F(EditorWindowTest, TheMessageAfterLoadingListsTheFirstLinesNotKeptAndCountsAll) {
    const QString path = dir.filePath("export_descr_unit.txt");
    const QByteArrayList keys = {
        "category",         "class",          "voice_type",  "soldier",   "ship",        "engine",
        "animal",           "mount",          "stat_health", "stat_heat", "stat_ground", "stat_mental",
        "stat_charge_dist", "stat_fire_delay"};
    {
        QByteArray text = "type             many keys\r\ndictionary       many_keys\r\n";
        for (const QByteArray& key : keys) {
            text += key + " 1\r\n" + key + " 2\r\n"; // the second line replaces the first
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    prompts.answerOpenFile(path);
    click(1003);
    ASSERT_EQ(prompts.messages().size(), 1);
    const QString message = prompts.lastMessage().text;
    EXPECT_TRUE(message.contains("category（1 行，自第 3 行起）")) << message.toStdString();
    EXPECT_TRUE(message.contains("stat_heat（1 行")) << message.toStdString(); // the tenth
    EXPECT_FALSE(message.contains("stat_ground（")) << message.toStdString();  // the eleventh key
    // The lines the unit lacks and the lines short of values follow: written as read, nothing made up.
    EXPECT_TRUE(message.contains("缺少的行或数值，存储时按原样写出，不会补上")) << message.toStdString();
    EXPECT_TRUE(message.contains("many keys：stat_ground 只有 1 个数值，应有 4 个（第 "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("many keys：没有 stat_pri 行（兵种在第 1 行）")) << message.toStdString();
    EXPECT_TRUE(message.contains("共 14 个键")) << message.toStdString();
    EXPECT_TRUE(message.contains("另有 4 项")) << message.toStdString();
}

} // namespace
} // namespace ostrel::testing
