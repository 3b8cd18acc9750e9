#!/usr/bin/env python3
"""Writes src/uniteditorwindow.ui from the window's control table.

The window is laid out in dialog units of its dialog font (MS Sans Serif 8): 660 x 396 units. One horizontal
unit is 1.5 px and one vertical unit 1.625 px at 96 dpi, which gives a 990 x 644 px window that fits a
1366 x 768 screen. Every control keeps its numeric dialog id as the dynamic property `dialogId`.

Run it after changing the table below and commit the .ui file:  python3 tools/make_window_ui.py
"""
import os
from xml.sax.saxutils import escape

SX, SY = 1.5, 1.625
ROW = 13    # row pitch inside the groups
H = 12      # height of an edit box, combo box or label
CH = 11.5   # height of a check box row in the attribute groups

out = []   # (xml) widgets in creation (= tab) order
groups = []


def px(x):
    return int(round(x * SX))


def py(y):
    return int(round(y * SY))


def rect(x, y, w, h):
    left, top = px(x), py(y)
    return left, top, px(x + w) - left, py(y + h) - top


def geometry(x, y, w, h):
    l, t, ww, hh = rect(x, y, w, h)
    return (f'   <property name="geometry"><rect><x>{l}</x><y>{t}</y><width>{ww}</width>'
            f'<height>{hh}</height></rect></property>\n')


def prop_string(name, text):
    return f'   <property name="{name}"><string>{escape(text)}</string></property>\n'


def dialog_id(i):
    if i is None:
        return ''
    return f'   <property name="dialogId" stdset="0"><number>{i}</number></property>\n'


def widget(cls, name, x, y, w, h, body='', did=None):
    return (f'  <widget class="{cls}" name="{name}">\n' + geometry(x, y, w, h) + dialog_id(did) + body
            + '  </widget>\n')


def group(name, title, x, y, w, h, did=None):
    groups.append(widget('QGroupBox', name, x, y, w, h, prop_string('title', title), did))


def label(name, text, x, y, w, h=H, align='Qt::AlignLeft|Qt::AlignVCenter', did=None):
    body = prop_string('text', text) + f'   <property name="alignment"><set>{align}</set></property>\n'
    out.append(widget('QLabel', name, x, y, w, h, body, did))


def edit(name, did, x, y, w, h=H, readonly=False):
    body = '   <property name="readOnly"><bool>true</bool></property>\n' if readonly else ''
    out.append(widget('QLineEdit', name, x, y, w, h, body, did))


def combo(name, did, x, y, w, h=H, items=()):
    body = ('   <property name="editable"><bool>true</bool></property>\n'
            '   <property name="insertPolicy"><enum>QComboBox::NoInsert</enum></property>\n'
            '   <property name="maxVisibleItems"><number>20</number></property>\n')
    for item in items:
        body += f'   <item><property name="text"><string>{escape(item)}</string></property></item>\n'
    out.append(widget('QComboBox', name, x, y, w, h, body, did))


def button(name, did, text, x, y, w, h=14, default=False):
    body = prop_string('text', text)
    if default:
        body += '   <property name="default"><bool>true</bool></property>\n'
    out.append(widget('QPushButton', name, x, y, w, h, body, did))


def check(name, did, text, x, y, w, h=H):
    out.append(widget('QCheckBox', name, x, y, w, h, prop_string('text', text), did))


def listbox(name, did, x, y, w, h):
    out.append(widget('QListWidget', name, x, y, w, h, '', did))


def labelled(kind, name, did, text, lx, lw, bx, bw, y, **kw):
    label(name + 'Label', text, lx, y, lw)
    (edit if kind == 'edit' else combo)(name + kind.capitalize(), did, bx, y, bw, **kw)


# ---- top of the window ---------------------------------------------------------------------------------
label('unitFileLabel', '载入兵种文件:', 7, 7, 58)
edit('unitFileEdit', 1002, 66, 7, 526, readonly=True)
button('browseButton', 1003, '浏览', 597, 6, 56)
label('unitLabel', '选择修改兵种:', 7, 25, 84)
combo('unitCombo', 1006, 93, 25, 335)

group('detailsGroup', '已选定兵种的详细信息', 7, 39, 646, 333, 1007)

# ---- first column: the unit ----------------------------------------------------------------------------
y = 50
for kind, name, did, text in [
        ('combo', 'category', 1010, '兵种种类:'),
        ('combo', 'unitClass', 1012, '兵种等级:'),
        ('combo', 'voiceType', 1014, '音效文件:'),
        ('combo', 'soldierModel', 1016, '兵种模型:'),
        ('edit', 'soldierCount', 1018, '军团人数:'),
        ('edit', 'soldierUnitCount', 1020, '单位人数:'),
        ('edit', 'soldierMass', 1021, '碰撞质量:')]:
    labelled(kind, name, did, text, 13, 38, 52, 88, y)
    y += ROW
label('abilitiesLabel', '兵种单位具有能力:', 13, 142, 70)
button('editAbilitiesButton', 1053, '编辑能力', 86, 142, 54, H)
listbox('abilitiesList', 1051, 13, 156, 127, 33)

group('lifeGroup', '生命力设定:', 11, 191, 131, 40)
labelled('edit', 'healthSoldier', 1070, '士兵生命力:', 15, 46, 62, 76, 202)
labelled('edit', 'healthMount', 1071, '坐骑生命力:', 15, 46, 62, 76, 202 + ROW)

group('soldierDefenceGroup', '士兵防御', 11, 234, 131, 65)
y = 245
for kind, name, did, text in [('edit', 'priArmour', 1098, '盔　　甲:'), ('edit', 'priSkill', 1100, '技　　巧:'),
                              ('edit', 'priShield', 1102, '盾　　牌:'),
                              ('combo', 'priDefenceType', 1104, '防御类型:')]:
    labelled(kind, name, did, text, 15, 38, 56, 82, y)
    y += ROW

group('mentalGroup', '精神面设定:', 11, 301, 131, 68)
y = 312
for kind, name, did, text in [('edit', 'morale', 1091, '士气:'), ('combo', 'discipline', 1093, '纪律:'),
                              ('combo', 'training', 1095, '训练:'), ('edit', 'heat', 1177, '体力损失:')]:
    labelled(kind, name, did, text, 15, 38, 56, 82, y)
    y += ROW

# ---- second column: officers, mount, costs -------------------------------------------------------------
group('officersGroup', '指挥官模型', 147, 47, 125, 69)
for row, did in enumerate([1024, 1028, 1029, 1030]):
    labelled('combo', f'officer{row}', did, f'行 {row}:', 151, 20, 172, 96, 58 + row * ROW)

group('mountGroup', '坐骑、效果加成:', 147, 119, 125, 150)
labelled('combo', 'mount', 1042, '坐骑:', 151, 22, 175, 93, 130)
group('mountEffectGroup', '效果加成:', 151, 145, 117, 68)
label('mountEffectHeading', '对手              效果', 157, 155, 105, 11)
for n, (mid, vid) in enumerate([(1045, 1046), (1047, 1048), (1049, 1050)]):
    combo(f'mountEffect{n + 1}Combo', mid, 155, 167 + n * ROW, 64)
    edit(f'mountEffect{n + 1}Edit', vid, 222, 167 + n * ROW, 42)
group('mountDefenceGroup', '坐骑防御:', 151, 215, 117, 50)
y = 225
for kind, name, did, text in [('edit', 'secArmour', 1106, '盔　　甲:'), ('edit', 'secSkill', 1108, '技　　巧:'),
                              ('combo', 'secDefenceType', 1110, '防御类型:')]:
    labelled(kind, name, did, text, 155, 36, 192, 72, y,
             **({'items': ['Flesh', 'Leather', 'Metal']} if kind == 'combo' else {}))
    y += 12.5

group('costGroup', '训练费用:', 147, 272, 125, 96)
y = 283
for name, did, text in [('trainingTime', 1173, '训练时间:'), ('campaignCost', 1074, '帝国战役:'),
                        ('experienceUpgrade', 1076, '经验升级:'), ('weaponUpgrade', 1079, '武器升级:'),
                        ('armourUpgrade', 1080, '盔甲升级:'), ('customBattleCost', 1082, '定义战役:')]:
    labelled('edit', name, did, text, 151, 37, 190, 78, y)
    y += ROW

# ---- third column: ship, engine, animal, formation, factions -------------------------------------------
group('shipGroup', '船舶造型:', 275, 47, 128, 30)
labelled('combo', 'ship', 1033, '模型:', 279, 22, 303, 96, 58)
group('engineGroup', '携带机械(蝎炮、发石...):', 275, 81, 128, 30)
labelled('combo', 'engine', 1036, '机械:', 279, 22, 303, 96, 92)
group('animalGroup', '携带动物 (猪、狗...........):', 275, 114, 128, 30)
labelled('combo', 'animal', 1039, '动物:', 279, 22, 303, 96, 125)

group('formationGroup', '队型 && 间隔 (宽 x 高):', 275, 148, 128, 102)
for row, (name, wid, did, text) in enumerate([('tight', 1055, 1056, '紧凑队型:'), ('loose', 1057, 1058, '松散队型:')]):
    y = 159 + row * ROW
    label(name + 'FormationLabel', text, 279, y, 38)
    edit(name + 'WidthEdit', wid, 318, y, 35)
    label(name + 'TimesLabel', 'x', 353, y, 8, align='Qt::AlignCenter')
    edit(name + 'DepthEdit', did, 361, y, 36)
labelled('edit', 'formationRanks', 1060, '默认行数:', 279, 38, 318, 35, 159 + 2 * ROW)
group('formationStylesGroup', '阵型设定(最多2个):', 281, 204, 117, 41)
for n, (name, did, text) in enumerate([('square', 1062, '矩形阵'), ('horde', 1063, '游牧阵'), ('wedge', 1064, '楔形阵'),
                                       ('phalanx', 1065, '枪方阵'), ('testudo', 1066, '龟甲阵')]):
    check(name + 'Check', did, text, 285 + (n % 3) * 38, 214 + (n // 3) * 14, 37)

group('factionsGroup', '可使用派别:', 275, 252, 127, 105)
listbox('factionsList', 1084, 280, 263, 117, 76)
button('editFactionsButton', 1086, '编辑派别', 280, 342, 60, 12.5)

# ---- fourth column: the two weapons, terrain -----------------------------------------------------------
WEAPON_ATTRS = [('Ap', '破甲'), ('Bp', '穿刺'), ('Spear', '矛'), ('LongPike', '超长矛'), ('ShortPike', '短矛'),
                ('Prec', '冲锋前投掷'), ('Thrown', '投掷'), ('Launching', '射击'), ('Area', '片攻击')]


def weapon(prefix, ids, top, attr_top, attr_ids, fixed):
    # ids: attack, charge, missile, range, ammo, weapon type, tech type, damage type, sound, attack delay
    left = [('edit', 'Attack', ids[0], '攻击力:'), ('edit', 'Charge', ids[1], '冲锋加成:'),
            ('combo', 'Missile', ids[2], '远程兵器:'), ('edit', 'Range', ids[3], '射程距离:'),
            ('edit', 'Ammo', ids[4], '弹　　药:')]
    right = [('combo', 'WeaponType', ids[5], '武器类型:'), ('combo', 'TechType', ids[6], '技术类型:'),
             ('combo', 'DamageType', ids[7], '伤害类型:'), ('combo', 'Sound', ids[8], '命中音效:'),
             ('edit', 'AttackDelay', ids[9], '攻击延迟:')]
    for row in range(5):
        y = top + row * ROW
        kind, name, did, text = left[row]
        labelled(kind, prefix + name, did, text, 411, 37, 449, 71, y)
        kind, name, did, text = right[row]
        labelled(kind, prefix + name, did, text, 526, 37, 564, 80, y, **({'items': fixed[did]} if did in fixed else {}))
    for n, ((name, text), did) in enumerate(zip(WEAPON_ATTRS, attr_ids)):
        check(prefix + name + 'Check', did, text, 414 + (n % 3) * 64, attr_top + (n // 3) * 11.5, 62, CH)


WEAPON_TYPES = ['melee', 'thrown', 'missile', 'siege_missile']
TECH_TYPES = ['simple', 'other', 'blade', 'archery', 'siege']
DAMAGE_TYPES = ['piercing', 'blunt', 'slashing', 'fire']

group('priWeaponGroup', '第一武器信息', 405, 47, 243, 131)
group('priAttrGroup', '第一武器属性', 409, 129, 198, 47)
weapon('pri', [1114, 1116, 1118, 1120, 1171, 1122, 1124, 1126, 1128, 1130], 58, 139, range(1133, 1142),
       {1122: WEAPON_TYPES, 1124: TECH_TYPES, 1126: DAMAGE_TYPES, 1128: ['']})

group('secWeaponGroup', '第二武器信息', 405, 180, 243, 139)
check('hasSecondaryCheck', 1187, '拥有第二武器', 411, 190, 100)
group('secAttrGroup', '第二武器属性', 409, 270, 198, 47)
weapon('sec', [1143, 1145, 1147, 1149, 1175, 1151, 1153, 1155, 1157, 1159], 203, 280, range(1161, 1170),
       {1151: WEAPON_TYPES, 1153: TECH_TYPES, 1155: DAMAGE_TYPES,
        1157: ['none', 'knife', 'mace', 'axe', 'sword', 'spear']})

group('groundGroup', '地形效果加成', 407, 321, 187, 47)
for n, (name, did, text) in enumerate([('groundJungle', 1183, '丛林:'), ('groundDesert', 1184, '沙漠:'),
                                       ('groundForest', 1185, '森林:'), ('groundSnow', 1186, '雪地:')]):
    lx = 412 if n % 2 == 0 else 500
    labelled('edit', name, did, text, lx, 20, lx + 21, 60 if n % 2 == 0 else 66, 333 + (n // 2) * 16)

label('fireDelayLabel', '未知项目:', 598, 322, 50, 10)
edit('fireDelayEdit', 1189, 598, 332, 50)
label('chargeDistLabel', '冲锋距离:', 598, 345, 50, 10)
edit('chargeDistEdit', 1190, 598, 355, 50)

# ---- bottom --------------------------------------------------------------------------------------------
button('storeButton', 1008, '存储修改', 7, 375, 131)
button('closeButton', 1, '关闭退出', 522, 375, 131, default=True)

_, _, width, height = rect(0, 0, 660, 396)
xml = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<!-- Generated by tools/make_window_ui.py from the window\'s control table; edit the script, not this file. -->\n'
       '<ui version="4.0">\n <class>UnitEditorWindow</class>\n'
       ' <widget class="QDialog" name="UnitEditorWindow">\n'
       f'  <property name="geometry"><rect><x>0</x><y>0</y><width>{width}</width><height>{height}</height></rect></property>\n'
       '  <property name="windowTitle"><string>兵种属性编辑器</string></property>\n'
       + ''.join(groups)
       + ''.join(out) + ' </widget>\n <resources/>\n <connections/>\n</ui>\n')
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'uniteditorwindow.ui')
with open(path, 'w', encoding='utf-8') as f:
    f.write(xml)
print(f'wrote {os.path.normpath(path)}: {width} x {height} px, {len(out)} controls, {len(groups)} groups')
