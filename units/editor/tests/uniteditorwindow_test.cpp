/*
 * Drives the whole editor window through its controls and checks the records, messages and files
 * that result. Controls are found by number, and the scripted prompts stand in for file dialogs,
 * messages and questions, so an answer has to be queued before the click or key that asks for it.
 * Most tests follow one path: load a file, pick a unit, type or pick a value, then look at the
 * record, the prompts or the output file, whose name is that of the file read plus ".OSTREL". The
 * record changes as soon as a valid value is entered, while the output file changes only on a
 * store. The window tracks the difference between the two as unstored changes.
 */
#include "window_fixture.h"

#include "aboutdialog.h"
#include "ostrel_style.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <cmath>

namespace ostrel::testing {
namespace {

using kit::MessageIcon;

// In the order of the records: pickUnit(0) shows roman_hastati, pickUnit(1) greek_hoplite and
// pickUnit(2) barb_chariot.
const QStringList kDictionaries = {"roman_hastati", "greek_hoplite", "barb_chariot"};

TEST_F(EditorWindowTest, StartsWithZeroBoxesAndTheTemplatesFixedItems) {
    EXPECT_TRUE(text(1002).isEmpty());
    EXPECT_TRUE(at<QLineEdit>(1002)->isReadOnly());
    EXPECT_TRUE(at<QWidget>(1003)->isEnabled());
    EXPECT_EQ(at<QComboBox>(1006)->count(), 0);
    const struct {
        int id;
        QStringList items;
    } fixed[] = {
        {1110, {"Flesh", "Leather", "Metal"}},
        {1122, {"melee", "thrown", "missile", "siege_missile"}},
        {1151, {"melee", "thrown", "missile", "siege_missile"}},
        {1124, {"simple", "other", "blade", "archery", "siege"}},
        {1153, {"simple", "other", "blade", "archery", "siege"}},
        {1126, {"piercing", "blunt", "slashing", "fire"}},
        {1155, {"piercing", "blunt", "slashing", "fire"}},
        {1128, {""}},
        {1157, {"none", "knife", "mace", "axe", "sword", "spear"}},
        {1010, {}},
        {1042, {}},
    };
    for (const auto& combo : fixed) {
        EXPECT_EQ(itemsOf(at<QComboBox>(combo.id)), combo.items) << combo.id;
    }
    // Having items does not mean having a selection: until a unit is picked, no field's combo may
    // suggest a value.
    for (const ComboField& field : comboFields()) {
        EXPECT_EQ(at<QComboBox>(field.id)->currentIndex(), -1) << field.id;
    }
    for (const EditField& field : editFields()) {
        EXPECT_EQ(text(field.id), "0") << field.id;
    }
    for (int id : {1062, 1063, 1064, 1065, 1066, 1133, 1141, 1161, 1169, 1187}) {
        EXPECT_FALSE(isOn(id)) << id;
    }
    EXPECT_EQ(window->currentUnit(), nullptr);
}

TEST_F(EditorWindowTest, TheWindowIsAFixedDialogThatFitsASmallScreen) {
    EXPECT_EQ(window->size(), QSize(990, 644));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_LE(window->width(), 1366);
    EXPECT_LE(window->height() + 40, 768); // room for a title bar
    EXPECT_TRUE(window->windowTitle().contains("Ostrel " + programVersion()));
    // Every control lies inside the window.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // A child's geometry is relative to its parent, so only direct children can be compared
        // with the window's own rectangle.
        if (child->parentWidget() == window.get()) {
            EXPECT_TRUE(window->rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    }
    EXPECT_EQ(at<QWidget>(1007)->objectName(), "detailsGroup");
    EXPECT_EQ(at<QAbstractButton>(1008)->text(), "存储修改");
    EXPECT_EQ(at<QAbstractButton>(1)->text(), "关闭退出");
    EXPECT_EQ(at<QAbstractButton>(1063)->text(), "游牧阵");
    EXPECT_EQ(at<QAbstractButton>(1138)->text(), "冲锋前投掷");
    EXPECT_EQ(window->findChild<QLabel*>("priArmourLabel")->text(), "盔\u3000\u3000甲:");
    EXPECT_EQ(window->findChild<QLabel*>("mountEffectHeading")->text(), "对手              效果");
}

// The label that names a box: a button's or check box's own text, else the nearest label that ends left of
// the box on its row, or for the boxes whose labels stand above them, the nearest label above the box.
QString labelOf(const QWidget* box, bool above) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(box)) {
        return button->text();
    }
    const QLabel* best = nullptr;
    // Only labels with the same parent are looked at, since their rectangles then share the box's
    // coordinates and can be compared directly.
    for (const QLabel* label : box->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect r = label->geometry();
        const QRect b = box->geometry();
        // Up to 3 px of misalignment and 2 px of overlap are let through, because positions
        // converted from dialog units are rounded.
        const bool placed = above
                                ? std::abs(r.left() - b.left()) <= 3 && r.bottom() <= b.top() + 2
                                : std::abs(r.center().y() - b.center().y()) <= 3 && r.right() <= b.left() + 2;
        // Of the labels that qualify, the nearest has the largest right edge, or the largest
        // bottom edge when labels stand above. Labels ending at 40 and 90 left of a box that
        // starts at 95 give the one at 90.
        if (placed && (!best || (above ? r.bottom() > best->geometry().bottom()
                                       : r.right() > best->geometry().right()))) {
            best = label;
        }
    }
    return best ? best->text() : QString();
}

// Whether a rectangle in pixels stands at a rectangle in dialog units of the window's font (1.5 px across,
// 1.625 px down), give or take the pixel that rounding a half may go either way.
bool atDialogUnits(const QRect& px, const QRect& units) {
    auto near = [](int pixels, double expected) { return std::abs(pixels - expected) <= 1.0; };
    // All four edges are compared, not the width and height, so rounding errors do not add up. The
    // units {7, 39, 646, 333} give left 10.5, top 63.375, right 653 * 1.5 = 979.5 and bottom 372 *
    // 1.625 = 604.5. Adding x and width avoids QRect::right(), which is one pixel less.
    return near(px.x(), units.x() * 1.5) && near(px.y(), units.y() * 1.625) &&
           near(px.x() + px.width(), (units.x() + units.width()) * 1.5) &&
           near(px.y() + px.height(), (units.y() + units.height()) * 1.625);
}

TEST_F(EditorWindowTest, EveryBoxCarriesItsChineseLabelAndEveryGroupItsRectangle) {
    using namespace Qt::StringLiterals;
    const struct {
        int id;
        QString label;
        bool above; // the label stands above the box
    } labels[] = {
        {1002, u"载入兵种文件:"_s, false},
        {1003, u"浏览"_s, false},
        {1006, u"选择修改兵种:"_s, false},
        {1008, u"存储修改"_s, false},
        {1, u"关闭退出"_s, false},
        {1010, u"兵种种类:"_s, false},
        {1012, u"兵种等级:"_s, false},
        {1014, u"音效文件:"_s, false},
        {1016, u"兵种模型:"_s, false},
        {1018, u"军团人数:"_s, false},
        {1020, u"单位人数:"_s, false},
        {1021, u"碰撞质量:"_s, false},
        {1051, u"兵种单位具有能力:"_s, true},
        {1053, u"编辑能力"_s, false},
        {1070, u"士兵生命力:"_s, false},
        {1071, u"坐骑生命力:"_s, false},
        {1098, u"盔\u3000\u3000甲:"_s, false},
        {1100, u"技\u3000\u3000巧:"_s, false},
        {1102, u"盾\u3000\u3000牌:"_s, false},
        {1104, u"防御类型:"_s, false},
        {1091, u"士气:"_s, false},
        {1093, u"纪律:"_s, false},
        {1095, u"训练:"_s, false},
        {1177, u"体力损失:"_s, false},
        {1024, u"行 0:"_s, false},
        {1028, u"行 1:"_s, false},
        {1029, u"行 2:"_s, false},
        {1030, u"行 3:"_s, false},
        {1042, u"坐骑:"_s, false},
        {1106, u"盔\u3000\u3000甲:"_s, false},
        {1108, u"技\u3000\u3000巧:"_s, false},
        {1110, u"防御类型:"_s, false},
        {1173, u"训练时间:"_s, false},
        {1074, u"帝国战役:"_s, false},
        {1076, u"经验升级:"_s, false},
        {1079, u"武器升级:"_s, false},
        {1080, u"盔甲升级:"_s, false},
        {1082, u"定义战役:"_s, false},
        {1033, u"模型:"_s, false},
        {1036, u"机械:"_s, false},
        {1039, u"动物:"_s, false},
        {1055, u"紧凑队型:"_s, false},
        {1057, u"松散队型:"_s, false},
        {1060, u"默认行数:"_s, false},
        {1086, u"编辑派别"_s, false},
        {1114, u"攻击力:"_s, false},
        {1116, u"冲锋加成:"_s, false},
        {1118, u"远程兵器:"_s, false},
        {1120, u"射程距离:"_s, false},
        {1171, u"弹\u3000\u3000药:"_s, false},
        {1122, u"武器类型:"_s, false},
        {1124, u"技术类型:"_s, false},
        {1126, u"伤害类型:"_s, false},
        {1128, u"命中音效:"_s, false},
        {1130, u"攻击延迟:"_s, false},
        {1187, u"拥有第二武器"_s, false},
        {1143, u"攻击力:"_s, false},
        {1145, u"冲锋加成:"_s, false},
        {1147, u"远程兵器:"_s, false},
        {1149, u"射程距离:"_s, false},
        {1175, u"弹\u3000\u3000药:"_s, false},
        {1151, u"武器类型:"_s, false},
        {1153, u"技术类型:"_s, false},
        {1155, u"伤害类型:"_s, false},
        {1157, u"命中音效:"_s, false},
        {1159, u"攻击延迟:"_s, false},
        {1183, u"丛林:"_s, false},
        {1184, u"沙漠:"_s, false},
        {1185, u"森林:"_s, false},
        {1186, u"雪地:"_s, false},
        {1189, u"未知项目:"_s, true},
        {1190, u"冲锋距离:"_s, true},
    };
    for (const auto& row : labels) {
        const QWidget* box = at<QWidget>(row.id);
        // labelOf reads the box's parent and geometry, so a missing control has to end the test
        // here.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(labelOf(box, row.above), row.label) << row.id;
    }
    // The rectangles share one origin, even where one group lies inside another: {151, 145, 117,
    // 68} is placed in the same coordinates as the {147, 119, 125, 150} around it.
    const struct {
        QString title;
        QRect rect; // left, top, width, height in dialog units
    } groups[] = {
        {u"已选定兵种的详细信息"_s, {7, 39, 646, 333}},
        {u"指挥官模型"_s, {147, 47, 125, 69}},
        {u"船舶造型:"_s, {275, 47, 128, 30}},
        {u"携带机械(蝎炮、发石...):"_s, {275, 81, 128, 30}},
        {u"携带动物 (猪、狗...........):"_s, {275, 114, 128, 30}},
        {u"坐骑、效果加成:"_s, {147, 119, 125, 150}},
        {u"效果加成:"_s, {151, 145, 117, 68}},
        {u"坐骑防御:"_s, {151, 215, 117, 50}},
        {u"队型 && 间隔 (宽 x 高):"_s, {275, 148, 128, 102}},
        {u"阵型设定(最多2个):"_s, {281, 204, 117, 41}},
        {u"生命力设定:"_s, {11, 191, 131, 40}},
        {u"士兵防御"_s, {11, 234, 131, 65}},
        {u"精神面设定:"_s, {11, 301, 131, 68}},
        {u"训练费用:"_s, {147, 272, 125, 96}},
        {u"可使用派别:"_s, {275, 252, 127, 105}},
        {u"第一武器信息"_s, {405, 47, 243, 131}},
        {u"第一武器属性"_s, {409, 129, 198, 47}},
        {u"第二武器信息"_s, {405, 180, 243, 139}},
        {u"第二武器属性"_s, {409, 270, 198, 47}},
        {u"地形效果加成"_s, {407, 321, 187, 47}},
    };
    for (const auto& group : groups) {
        const QGroupBox* found = nullptr;
        // Groups are found by their exact title, so a wrong title fails as a missing group and not
        // as a wrong rectangle.
        for (const QGroupBox* box : window->findChildren<QGroupBox*>()) {
            if (box->title() == group.title) {
                found = box;
            }
        }
        ASSERT_NE(found, nullptr) << group.title.toStdString();
        EXPECT_TRUE(atDialogUnits(found->geometry(), group.rect)) << group.title.toStdString();
    }
}

TEST_F(EditorWindowTest, BrowseAsksForTheUnitFileInTheStartFolderAndFillsTheLists) {
    const QString path = load();
    // The request is read from entry 0 below, so the test must stop if no dialog was shown.
    ASSERT_EQ(prompts.shown().size(), 1);
    const kit::FileDialogRequest& request = prompts.shown()[0].request;
    EXPECT_EQ(prompts.shown()[0].kind, kit::ScriptedPrompts::Kind::OpenFile);
    EXPECT_EQ(request.title, "打开兵种描述文件");
    EXPECT_EQ(request.filter, "兵种描述文件 (export_descr_unit.txt)");
    EXPECT_EQ(request.defaultSuffix, "txt");
    EXPECT_EQ(request.folder, dir.path());
    EXPECT_TRUE(request.fileName.isEmpty());

    EXPECT_EQ(text(1002), path);
    // A window loads one file: once a path has been chosen, the browse button is off.
    EXPECT_FALSE(at<QWidget>(1003)->isEnabled());
    EXPECT_EQ(unitTags(at<QComboBox>(1006)), kDictionaries);
    // Items are compared in order and with repeats, so both "None" items of 1039 count. The order
    // matters because a record stores positions, not words.
    const struct {
        int id;
        QStringList items;
    } filled[] = {
        {1010, {"infantry", "cavalry", "siege", "handler", "ship", "non_combatant"}}, // the game's words too
        {1014, {"Heavy_1", "Medium_1", "Light_1"}},
        {1118, {"pilum", "no", "javelin"}}, // refilled without the extra item
        {1147, {"pilum", "no", "javelin"}},
        {1122, {"thrown", "melee", "None"}},
        {1124, {"blade", "simple", "None"}},
        {1039, {"None", "None"}},
        {1104, {"metal", "flesh", "leather"}},
        {1110, {"metal", "flesh", "leather"}},
        {1024, {"None", "roman_centurion", "roman_standard", "barb_chieftain"}},
        {1042, {"None", "pony", "elephant", "camel"}},
        {1049, {"None", "pony", "elephant", "camel"}},
        {1128, {"spear", "sword", "None"}},
        // The second weapon's boxes and both damage type boxes list the words their positions name.
        {1151, {"thrown", "melee", "None"}},
        {1153, {"blade", "simple", "None"}},
        {1157, {"spear", "sword", "None"}},
        {1126, {"piercing", "slashing"}},
        {1155, {"piercing", "slashing"}},
    };
    for (const auto& combo : filled) {
        EXPECT_EQ(itemsOf(at<QComboBox>(combo.id)), combo.items) << combo.id;
    }
    // Refilling a combo must not select its first item, which would look like a value of a unit
    // nobody has picked.
    for (const ComboField& field : comboFields()) {
        EXPECT_EQ(at<QComboBox>(field.id)->currentIndex(), -1) << field.id;
    }
    EXPECT_EQ(at<QComboBox>(1006)->currentIndex(), -1);
    EXPECT_EQ(window->currentUnit(), nullptr);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(EditorWindowTest, ACancelledBrowseCanBeRepeated) {
    click(1003); // no answer scripted: cancelled
    // Cancelling leaves the button usable, unlike a chosen file that cannot be read.
    EXPECT_TRUE(at<QWidget>(1003)->isEnabled());
    EXPECT_TRUE(text(1002).isEmpty());
    load();
    EXPECT_EQ(at<QComboBox>(1006)->count(), 3);
}

TEST_F(EditorWindowTest, AFileThatCannotBeReadIsReported) {
    const QString missing = dir.filePath("gone/export_descr_unit.txt");
    prompts.answerOpenFile(missing);
    click(1003);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Ostrel");
    EXPECT_TRUE(prompts.lastMessage().text.contains(missing));
    // The choice counts as made although reading failed: the button goes off just as after a good
    // load, and the unit selector stays empty.
    EXPECT_FALSE(at<QWidget>(1003)->isEnabled());
    EXPECT_EQ(at<QComboBox>(1006)->count(), 0);
}

TEST_F(EditorWindowTest, LinesNotKeptAsReadAreListedAfterLoading) {
    load("later_keys.txt");
    ASSERT_EQ(prompts.messages().size(), 1);
    const auto message = prompts.lastMessage();
    EXPECT_EQ(message.caption, "Ostrel");
    // Keys the record does not hold are kept; a repeated line is replaced by the later one.
    EXPECT_FALSE(message.text.contains("voice_indexes")) << message.text.toStdString();
    // The message gives the key, how many of its lines were not kept (1) and the line where they
    // start (7).
    EXPECT_TRUE(message.text.contains("stat_health（1 行，自第 7 行起）")) << message.text.toStdString();
    // The report is a notice, not a refusal: the unit is loaded all the same.
    EXPECT_EQ(unitTags(at<QComboBox>(1006)), QStringList{"lone_unit"});
}

TEST_F(EditorWindowTest, PickingAUnitShowsItsRecord) {
    load();
    pickUnit(2);
    // Addresses are compared, so the current unit has to be the record in the window's data and
    // not a copy. Edits made through the window then show up in unit().
    ASSERT_EQ(window->currentUnit(), &unit(2));
    EXPECT_TRUE(shown(1006).startsWith("barb_chariot  —  barb chariot")) << shown(1006).toStdString();
    const struct {
        int id;
        const char* shown;
    } combos[] = {{1010, "cavalry"},        {1012, "missile"},   {1014, "Light_1"},   {1016, "barb_chariot"},
                  {1024, "barb_chieftain"}, {1028, "None"},      {1042, "pony"},      {1045, "elephant"},
                  {1047, "camel"},          {1049, "None"},      {1118, "javelin"},   {1122, "thrown"},
                  {1124, "simple"},         {1126, "piercing"},  {1128, "spear"},     {1147, "no"},
                  {1151, "melee"},          {1155, "slashing"},  {1157, "sword"},     {1104, "flesh"},
                  {1110, "metal"},          {1093, "impetuous"}, {1095, "untrained"}, {1033, "None"}};
    for (const auto& combo : combos) {
        EXPECT_EQ(shown(combo.id), combo.shown) << combo.id;
    }
    // 1074 and 1082 both show 380 here, so this unit alone cannot tell the two apart. The mass has
    // no exact binary form for 1.8, yet the box must show it without a tail of digits.
    const struct {
        int id;
        const char* text;
    } edits[] = {{1018, "27"},  {1020, "2"},  {1021, "1.8"}, {1046, "4"},  {1048, "-2"}, {1050, "0"},
                 {1055, "3"},   {1058, "12"}, {1060, "2"},   {1114, "5"},  {1120, "50"}, {1171, "6"},
                 {1143, "8"},   {1145, "4"},  {1184, "-1"},  {1186, "-2"}, {1173, "1"},  {1074, "380"},
                 {1082, "380"}, {1190, "40"}, {1091, "5"},   {1177, "2"},  {1070, "1"},  {1071, "1"}};
    for (const auto& edit : edits) {
        EXPECT_EQ(text(edit.id), edit.text) << edit.id;
    }
    EXPECT_EQ(itemsOf(at<QListWidget>(1051)), QStringList{});
    EXPECT_EQ(itemsOf(at<QListWidget>(1084)), QStringList{"britons"});
    // The five formation boxes run from 1062 to 1066. Looping over all of them also catches a box
    // that is on by mistake.
    for (int id = 1062; id <= 1066; ++id) {
        EXPECT_EQ(isOn(id), id == 1062) << id;
    }
    for (int id = 1133; id <= 1141; ++id) {
        EXPECT_EQ(isOn(id), id == 1138 || id == 1139) << id; // prec, thrown; launching_foo has no box
    }
    // The second weapon has its own nine boxes, and only the last is on here. None of the first
    // weapon's ticks may appear in them.
    for (int id = 1161; id <= 1169; ++id) {
        EXPECT_EQ(isOn(id), id == 1169) << id;
    }
    EXPECT_TRUE(isOn(1187));

    // Abilities sorted, a word held twice listed twice; factions in record order.
    pickUnit(1);
    EXPECT_EQ(itemsOf(at<QListWidget>(1051)),
              (QStringList{"frighten_foot", "hide_improved_forest", "hide_improved_forest"}));
    EXPECT_EQ(itemsOf(at<QListWidget>(1084)), (QStringList{"greek_cities", "macedon"}));
    EXPECT_FALSE(isOn(1187));
    for (int id = 1062; id <= 1066; ++id) {
        EXPECT_EQ(isOn(id), id == 1062 || id == 1065) << id;
    }
    pickUnit(0);
    EXPECT_EQ(itemsOf(at<QListWidget>(1051)), (QStringList{"can_sap", "hide_forest", "sea_faring"}));
    EXPECT_EQ(itemsOf(at<QListWidget>(1084)),
              (QStringList{"romans_julii", "romans_brutii", "romans_scipii"}));
    EXPECT_TRUE(isOn(1063));
    EXPECT_TRUE(isOn(1064));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(EditorWindowTest, AStoredIndexBeyondTheItemsShowsAnEmptyCombo) {
    load("no_voice_type.txt"); // no unit names a voice type: the list is empty, the index stays 0
    pickUnit(0);
    EXPECT_EQ(at<QComboBox>(1014)->count(), 0);
    // Index 0 names no item in an empty list, so the combo has no current item, and the other
    // combos still show theirs.
    EXPECT_EQ(at<QComboBox>(1014)->currentIndex(), -1);
    EXPECT_TRUE(shown(1014).isEmpty());
    EXPECT_EQ(shown(1010), "infantry");
}

TEST_F(EditorWindowTest, TypingBeforeAUnitIsPickedChangesNoRecord) {
    load();
    // Copies by value: a reference into the window's data would change along with it and the
    // comparison would prove nothing.
    const std::vector<UnitRecord> before(window->unitData().units.begin(), window->unitData().units.end());
    type(1114, "77");
    type(1021, "3.5");
    pick(1010, 1);
    // An edit box for whole numbers, one for a fraction, a combo and a tick box are all tried, as
    // each kind could write to a record in its own way.
    tick(1133);
    const std::vector<UnitRecord> after(window->unitData().units.begin(), window->unitData().units.end());
    EXPECT_EQ(after, before);
}

TEST_F(EditorWindowTest, EveryValidKeystrokeIsStoredAtOnce) {
    load();
    pickUnit(0);
    at<QLineEdit>(1120)->setFocus();
    // The first key has to replace the old 35. Without the selection, the 4 would be added to it.
    at<QLineEdit>(1120)->selectAll();
    QTest::keyClick(at<QLineEdit>(1120), Qt::Key_4);
    // Checked between the two keys: 4 and then 42 shows that storing does not wait until the box
    // is left.
    EXPECT_EQ(unit(0).priRange, 4);
    QTest::keyClick(at<QLineEdit>(1120), Qt::Key_2);
    EXPECT_EQ(unit(0).priRange, 42);
    type(1021, "2.25");
    EXPECT_FLOAT_EQ(unit(0).soldierMass, 2.25f);
    type(1074, "999");
    EXPECT_EQ(unit(0).cost[1], 999);
    type(1186, "5");
    EXPECT_EQ(unit(0).ground[3], 5);
    // The neighbour is checked too: 1186 belongs to ground[3], and being one off would put the 5
    // here.
    EXPECT_EQ(unit(0).ground[2], 0);
    // A lone sign is no number yet: the box is marked, nothing pops up, and the rest of the number follows.
    type(1184, "-3");
    // The text passes through "-", which is no number, before it becomes -3. The invalid step may
    // neither block the next key nor leave its mark behind.
    EXPECT_EQ(unit(0).ground[1], -3);
    EXPECT_EQ(text(1184), "-3");
    EXPECT_TRUE(at<QLineEdit>(1184)->toolTip().isEmpty());
    EXPECT_TRUE(prompts.messages().isEmpty());
    // Only the typed fields changed.
    EXPECT_EQ(unit(0).priAttack, 9);
    EXPECT_EQ(unit(1).priRange, 0);
    EXPECT_TRUE(window->hasUnstoredChanges());
}

// Texts met while retyping a number mark the box without a message and store nothing; leaving the box still
// invalid brings the message, naming the box.
TEST_F(EditorWindowTest, TransientTextsMarkTheBoxAndStoreNothing) {
    load();
    pickUnit(0);
    const struct {
        int id;
        const char* text;
        const char* reason;
    } cases[] = {
        {1114, "", "请输入整数（可带正负号）。"},          {1114, "-", "请输入整数（可带正负号）。"},
        {1021, "1e", "请输入数字（例如 1.5）。"},          {1021, "-", "请输入数字（例如 1.5）。"},
        {1018, "40000", "请输入 0 到 32000 之间的整数。"}, {1020, "-", "请输入 0 到 32000 之间的整数。"},
    };
    for (const auto& c : cases) {
        const QString old = text(c.id);
        QLineEdit* box = at<QLineEdit>(c.id);
        // A valid beginning ("4000" of "40000") is stored as it is typed; the last key makes it invalid.
        const QString typed = QString::fromLatin1(c.text);
        // An empty text cannot be reached by typing, so a valid 1 is typed first and then deleted
        // with Backspace. Otherwise all but the last key is typed here, such as "1" of "1e".
        if (typed.isEmpty()) {
            type(c.id, "1");
        } else {
            type(c.id, typed.chopped(1));
        }
        // Drops whatever the setup brought up, so that the count below covers only the last key.
        prompts.clear();
        // Taken after the valid beginning was stored. For "40000" the record already holds 4000,
        // and the last 0 must leave it at that.
        const UnitRecord before = unit(0);
        if (typed.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box, typed.right(1));
        }
        EXPECT_EQ(unit(0), before) << c.id << " " << c.text;
        EXPECT_TRUE(prompts.messages().isEmpty()) << c.id << " " << c.text;
        EXPECT_TRUE(box->toolTip().contains(QString::fromUtf8(c.reason))) << box->toolTip().toStdString();
        EXPECT_TRUE(box->styleSheet().contains("border")) << c.id;
        // Leaving the box: the message names it.
        at<QWidget>(1190)->setFocus();
        ASSERT_EQ(prompts.messages().size(), 1) << c.id << " " << c.text;
        EXPECT_TRUE(prompts.lastMessage().text.contains(QString::fromUtf8(c.reason)));
        EXPECT_EQ(prompts.lastMessage().caption, "Ostrel");
        EXPECT_EQ(prompts.lastMessage().icon, MessageIcon::Warning);
        // Cleared so that the last check of the round sees only what restoring and leaving the box
        // brings up, which must be nothing.
        prompts.clear();
        type(c.id, old); // valid again: the mark goes
        EXPECT_TRUE(box->toolTip().isEmpty()) << c.id;
        EXPECT_TRUE(box->styleSheet().isEmpty()) << c.id;
        at<QWidget>(1190)->setFocus();
        EXPECT_TRUE(prompts.messages().isEmpty());
    }
    EXPECT_TRUE(at<QLineEdit>(1018)->toolTip().isEmpty());
    type(1018, "40000");
    EXPECT_TRUE(at<QLineEdit>(1018)->toolTip().startsWith("军团人数：")) << text(1018).toStdString();
    type(1098, "x");
    // 1098 and 1106 carry the same label, so the title of their group goes in front to tell them
    // apart. 1018 needs only its own label.
    EXPECT_TRUE(at<QLineEdit>(1098)->toolTip().startsWith("士兵防御 / 盔\u3000\u3000甲："));
    type(1106, "x");
    EXPECT_TRUE(at<QLineEdit>(1106)->toolTip().startsWith("坐骑防御 / 盔\u3000\u3000甲："));
}

TEST_F(EditorWindowTest, EnterInAnInvalidBoxShowsTheMessageAndKeepsTheWindowOpen) {
    load();
    pickUnit(0);
    clear(1114);
    // Enter in an invalid box acts like leaving it: the message comes, and the dialog stays open.
    QTest::keyClick(at<QWidget>(1114), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("攻击力"));
    QTest::keyClicks(at<QLineEdit>(1114), "12");
    EXPECT_EQ(unit(0).priAttack, 12);
    QTest::keyClick(at<QWidget>(1114), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    // The count is still 1: Enter in a box that has become valid adds no second message.
    EXPECT_EQ(prompts.messages().size(), 1);
}

// A box holding no valid number holds up nothing but itself: every other box stores as before.
TEST_F(EditorWindowTest, OtherBoxesKeepWorkingWhileOneIsInvalid) {
    load();
    pickUnit(0);
    type(1018, "40000"); // "4000" was stored on the way; the fifth digit is not
    // The record keeps the last valid value on the way to 40000. The limit is 32000, so 4000 is in
    // range and the fifth digit is not.
    EXPECT_EQ(unit(0).soldierCount, 4000);
    type(1114, "13");
    EXPECT_EQ(unit(0).priAttack, 13);
    type(1021, "1.5");
    EXPECT_FLOAT_EQ(unit(0).soldierMass, 1.5f);
    // Combos store their choice too while the number box stays invalid.
    pick(1010, 1);
    EXPECT_EQ(unit(0).category, 1);
    EXPECT_EQ(prompts.messages().size(), 1); // leaving 1018 said so once
    prompts.clear();
    type(1018, "30");
    EXPECT_EQ(unit(0).soldierCount, 30);
    EXPECT_EQ(unit(0).priAttack, 13);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Store refuses while a box is invalid, naming it; once mended, the file holds what every box shows.
TEST_F(EditorWindowTest, StoreRefusesWhileABoxIsInvalid) {
    const QString path = load();
    pickUnit(0);
    type(1018, "40000");
    type(1114, "13");
    // Typing in 1114 meant leaving 1018 while it was invalid, which brought a message. It is
    // cleared so that only the one from Store is counted.
    prompts.clear();
    click(1008);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("军团人数")) << prompts.lastMessage().text.toStdString();
    EXPECT_TRUE(prompts.lastMessage().text.contains("40000"));
    EXPECT_TRUE(prompts.lastMessage().text.contains("未存储任何内容。"));
    // The refusal comes before any writing: not even the valid 13 in 1114 reaches the disk.
    EXPECT_FALSE(QFile::exists(path + ".OSTREL"));
    // The focus returns to the box that has to be corrected.
    EXPECT_EQ(window->focusWidget(), at<QWidget>(1018));
    // Picking another unit is refused too (after the message for leaving the box), and the selector keeps
    // naming this one.
    prompts.clear();
    pickUnit(1);
    EXPECT_EQ(window->currentUnit(), &unit(0));
    EXPECT_TRUE(shown(1006).startsWith("roman_hastati"));
    EXPECT_EQ(text(1018), "40000");
    // The first message comes from leaving the box, the second refuses the switch. Showing the
    // other unit would have overwritten the text the user still has to correct.
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(prompts.lastMessage().text.contains("军团人数"));
    EXPECT_TRUE(prompts.lastMessage().text.contains("才能显示其他兵种"));

    // The top of the range is itself valid.
    type(1018, "32000");
    prompts.clear();
    click(1008);
    EXPECT_TRUE(prompts.messages().isEmpty());
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains("soldier          roman_hastati, 32000, 0, 1.2\n"));
    // The 13 was typed while 1018 was invalid. It had been stored in the record then, so it is in
    // the file now.
    EXPECT_TRUE(written.contains("stat_pri         13, 4, pilum, 35, 2,"));
    EXPECT_FALSE(window->hasUnstoredChanges());
}

TEST_F(EditorWindowTest, CombosStoreThePositionOfThePickedItem) {
    load();
    pickUnit(0);
    pick(1010, 1);
    EXPECT_EQ(unit(0).category, 1);
    // The list starts with "None" at position 0, which makes 3 the last item, barb_chieftain.
    pick(1024, 3);
    EXPECT_EQ(unit(0).officers[0], 3);
    pick(1122, 2); // the extra "None" after the weapon type list
    // The list holds two words, so the extra item is stored as 2, one past the last word. Code
    // that reads this field has to expect that position.
    EXPECT_EQ(unit(0).priWeaponType, lists().weaponType.size());
    pick(1049, 1);
    EXPECT_EQ(unit(0).mountEffectMount[2], 1);
    pick(1157, 0);
    EXPECT_EQ(unit(0).secSound, 0);
    // Typing a word of the list and leaving the field picks that word's item.
    QComboBox* grade = at<QComboBox>(1012);
    grade->setFocus();
    grade->lineEdit()->selectAll();
    QTest::keyClicks(grade, "spearmen");
    EXPECT_EQ(unit(0).unit_class, 0); // nothing is taken while typing
    // Leaving the field commits the typed word. Until then the record keeps its old value, since a
    // half-typed word could match another item.
    at<QWidget>(1114)->setFocus();
    EXPECT_EQ(grade->currentIndex(), 1);
    EXPECT_EQ(unit(0).unit_class, 1);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(EditorWindowTest, SwitchingUnitsKeepsWhatWasTyped) {
    load();
    pickUnit(0);
    type(1114, "15");
    pick(1095, 2);
    pickUnit(1);
    // Shows the other unit's own value. If the 15 were still here, the boxes would not have been
    // refilled.
    EXPECT_EQ(text(1114), "6");
    EXPECT_EQ(shown(1095), "highly_trained");
    pickUnit(0);
    // The 15 comes back from the record, as the boxes were overwritten by the other unit in
    // between.
    EXPECT_EQ(text(1114), "15");
    EXPECT_EQ(shown(1095), "untrained");
}

TEST_F(EditorWindowTest, TheSecondWeaponBoxIsDisplayOnly) {
    load();
    pickUnit(1);
    EXPECT_FALSE(at<QWidget>(1187)->isEnabled());
    // Tried with the box off here and on below, so that a click may neither set nor clear it. The
    // record's flag must stay as it was as well.
    tick(1187);
    EXPECT_FALSE(isOn(1187));
    EXPECT_FALSE(unit(1).hasSecondary);
    pickUnit(0);
    EXPECT_TRUE(isOn(1187));
    tick(1187);
    EXPECT_TRUE(isOn(1187));
    EXPECT_TRUE(unit(0).hasSecondary);
}

TEST_F(EditorWindowTest, EnterClosesNothing) {
    load();
    pickUnit(0);
    type(1114, "11");
    QTest::keyClick(at<QWidget>(1114), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    // Enter is also tried in the unit selector and on the window itself, since a QDialog can
    // answer it by pressing a default button.
    QComboBox* units = at<QComboBox>(1006);
    units->setFocus();
    QTest::keyClicks(units, "greek");
    QTest::keyClick(units, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Enter);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(unit(0).priAttack, 11);
    // The typed 11 is unstored, so any attempt to close would have asked. No question means that
    // no attempt was made.
    EXPECT_TRUE(prompts.questions().isEmpty());
}

TEST_F(EditorWindowTest, CloseKeepsTheWindowOpenWhileABoxIsInvalid) {
    load();
    pickUnit(0);
    clear(1130);
    // The invalid box is dealt with before any question about storing: the window stays, and the
    // message names the box.
    click(1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("攻击延迟"));
    type(1130, "25");
    prompts.answerChoice(1); // "2" was stored on the way: discard
    click(1);
    EXPECT_FALSE(window->isVisible());
    // The close button ends the dialog as accepted, while Esc ends it as rejected.
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

// Esc, the title bar's close button and "关闭退出" close at once when nothing is unstored; with changes they
// ask in Chinese whether to store them first.
TEST_F(EditorWindowTest, ClosingWithUnstoredChangesAsksFirst) {
    // The values match the order of the question's choices (0 store, 1 discard, 2 cancel), so an
    // Answer can be queued as it is.
    enum Answer { StoreFirst, Discard, Cancel };
    enum Way { Escape, TitleBar, CloseButton };
    const struct {
        Way way;
        Answer answer;
        bool closes;
        bool stored;
    } cases[] = {
        {Escape, Cancel, false, false},      {Escape, Discard, true, false},
        {Escape, StoreFirst, true, true},    {TitleBar, Cancel, false, false},
        {TitleBar, Discard, true, false},    {TitleBar, StoreFirst, true, true},
        {CloseButton, Cancel, false, false}, {CloseButton, StoreFirst, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "way " << c.way << " answer " << c.answer);
        // A case may have closed its window, and each window loads only one file, so every case
        // gets a new one.
        window = std::make_unique<UnitEditorWindow>(prompts, dir.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // What the case before stored is no earlier work of this case.
        QFile::remove(dir.filePath("export_descr_unit.txt.OSTREL"));
        const QString path = load();
        pickUnit(0);
        prompts.clear();
        // Nothing changed yet: Esc closes at once.
        if (c.way == Escape) {
            type(1114, "77");
        } else {
            pick(1010, 1);
        }
        // Queued first, because the question is asked and answered within the key press, close or
        // click below.
        prompts.answerChoice(c.answer);
        if (c.way == Escape) {
            QTest::keyClick(at<QWidget>(1114), Qt::Key_Escape);
        } else if (c.way == TitleBar) {
            window->close();
        } else {
            click(1);
        }
        ASSERT_EQ(prompts.questions().size(), 1);
        EXPECT_EQ(prompts.questions()[0].choices, (QStringList{"存储", "放弃", "取消"}));
        EXPECT_TRUE(prompts.questions()[0].text.contains("尚未存储"));
        EXPECT_EQ(window->isVisible(), !c.closes);
        // Only StoreFirst writes the file. Cancel and Discard must both leave none behind.
        EXPECT_EQ(QFile::exists(path + ".OSTREL"), c.stored);
    }
}

TEST_F(EditorWindowTest, ClosingWithNothingUnstoredAsksNothing) {
    load();
    pickUnit(0);
    // Entering the same value again counts as no change, for the edit box and for the combo alike.
    type(1114, "9"); // the value it held
    pick(1010, 0);
    EXPECT_FALSE(window->hasUnstoredChanges());
    QTest::keyClick(at<QWidget>(1114), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_TRUE(prompts.shown().size() == 1); // the file dialog alone
}

TEST_F(EditorWindowTest, AStoreThatFailsKeepsTheWindowOpen) {
    load();
    pickUnit(0);
    type(1114, "77");
    ASSERT_TRUE(QDir(dir.path()).mkdir("export_descr_unit.txt.OSTREL")); // a folder stands in the way
    // Answer 0 is the choice to store first. It fails because of the folder, so closing has to be
    // called off.
    prompts.answerChoice(0);
    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("修改无法存储到"));
    // The changes still count as unstored after the failure, so the next attempt to close asks
    // again.
    EXPECT_TRUE(window->hasUnstoredChanges());
}

TEST_F(EditorWindowTest, StoreFailureIsReportedWithItsReason) {
    const QString path = load();
    ASSERT_TRUE(QDir(dir.path()).mkdir("export_descr_unit.txt.OSTREL")); // a folder stands in the way
    // No unit has been picked: Store writes the loaded file as a whole and does not need a current
    // unit.
    click(1008);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Ostrel");
    EXPECT_TRUE(prompts.lastMessage().text.contains(path + ".OSTREL"))
        << prompts.lastMessage().text.toStdString();
    // A failed store must leave the file that was read identical to the test data, byte for byte.
    EXPECT_EQ(fileBytes(path), fileBytes(KIT_TEST_DATA_DIR "/units.txt"));
}

TEST_F(EditorWindowTest, AFileThatCouldNotBeReadLeavesTheEarlierOutputAlone) {
    // A folder of the file's name reads as a failure; beside it lies what an earlier run stored.
    const QString path = dir.filePath("export_descr_unit.txt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("export_descr_unit.txt"));
    // Opened below without text mode, so the bytes stay as written here on every platform and can
    // be compared exactly.
    const QByteArray earlier = "type             kept unit\r\n";
    {
        // The inner block closes the file, and so flushes it, before the window comes to use it.
        QFile output(path + ".OSTREL");
        ASSERT_TRUE(output.open(QIODevice::WriteOnly));
        output.write(earlier);
    }
    prompts.answerOpenFile(path);
    click(1003);
    ASSERT_EQ(prompts.messages().size(), 1);
    // After a failed read there is nothing worth storing. Store has to refuse with a second
    // message and not replace the earlier output with an empty file.
    click(1008);
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_EQ(prompts.lastMessage().caption, "Ostrel");
    EXPECT_TRUE(prompts.lastMessage().text.contains(path + ".OSTREL"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(fileBytes(path + ".OSTREL"), earlier);
    // Lists files only, so the folder does not appear. The earlier output must be the sole entry,
    // with no leftover from the store that was refused.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"export_descr_unit.txt.OSTREL"});
}

TEST_F(EditorWindowTest, StoreReplacesTheOutputEachTimeAndNeverTouchesTheFileRead) {
    const QString path = load();
    pickUnit(0);
    click(1008);
    const QByteArray first = fileBytes(path + ".OSTREL");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.contains("stat_pri         9, 4, pilum, 35, 2,"));
    type(1114, "10");
    click(1008);
    const QByteArray second = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(second.contains("stat_pri         10, 4, pilum, 35, 2,"));
    // 9 became 10, one character more. Any other difference in length would mean that storing
    // again had altered something else.
    EXPECT_EQ(second.size(), first.size() + 1);
    EXPECT_EQ(fileBytes(path), fileBytes(KIT_TEST_DATA_DIR "/units.txt"));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(EditorWindowTest, TheAboutBoxNamesTheProgramAndItsVersion) {
    // Without this flag the test would pass even if the dialog never opened, since the checks
    // inside the callback would not run.
    bool seen = false;
    // Set up before showAbout, as the callback has to run during that call; the click on okButton
    // then ends the dialog.
    whenModalOpens<AboutDialog>([&](AboutDialog& about) {
        seen = true;
        EXPECT_TRUE(about.windowTitle().contains(programVersion()));
        EXPECT_TRUE(about.windowTitle().contains("中文版"));
        EXPECT_EQ(about.size(), QSize(352, 89));
        QTest::mouseClick(about.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    window->showAbout();
    EXPECT_TRUE(seen);
}

TEST_F(EditorWindowTest, TheContextMenuOffersTheAboutBox) {
    bool offered = false;
    bool shown = false;
    // The menu runs its own event loop while sendEvent below is still waiting, so the timer is
    // what gets control once the menu is open.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed ASSERT inside a lambda leaves only the lambda. The flags checked at the end
        // make sure that the whole path was taken.
        ASSERT_NE(menu, nullptr);
        QAction* about = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "关于此编辑器...") {
                about = action;
            }
        }
        ASSERT_NE(about, nullptr);
        offered = true;
        // Has to be in place before Return triggers the entry, because the About box opens while
        // that key is still being handled.
        whenModalOpens<AboutDialog>([&](AboutDialog& box) {
            shown = true;
            box.accept();
        });
        menu->setActiveAction(about);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QWidget* background = at<QWidget>(1007);
    // Sent to the group box, which is what a right click on the background would hit. Qt passes a
    // context menu event that is not accepted on to the parent.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), background->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(background, &event);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace ostrel::testing
