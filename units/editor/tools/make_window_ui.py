#!/usr/bin/env python3
"""Writes src/uniteditorwindow.ui from the window's control table (units/rules/src/window_controls.inc) and the layout
below.

The table gives each control its dialog id, object name, label and kind; this script only places them. The
window is laid out in dialog units of its dialog font (MS Sans Serif 8): 660 x 396 units. One horizontal unit
is 1.5 px and one vertical unit 1.625 px at 96 dpi, which gives a 990 x 644 px window that fits a 1366 x 768
screen. Every control with a dialog id keeps it as the dynamic property `dialogId`.

Run it after changing the table or the layout and commit the .ui file:  python3 tools/make_window_ui.py
With --output PATH it writes PATH instead; with --check it writes nothing and fails when the committed file
differs from what it would write (a test runs it so).
"""
import argparse
import os
import re
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, '..', '..', 'rules', 'src', 'window_controls.inc')
UI = os.path.join(HERE, '..', 'src', 'uniteditorwindow.ui')

ROW_PATTERN = re.compile(r'^CONTROL\((\d+), (\w+), "([^"]*)", (\w+), ([^,]+), (\w+)\)$')
CLASSES = {'edit': 'QLineEdit', 'text': 'QLineEdit', 'combo': 'QComboBox', 'units': 'QComboBox',
           'check': 'QCheckBox', 'list': 'QListWidget', 'button': 'QPushButton', 'group': 'QGroupBox',
           'label': 'QLabel'}


def read_table(path):
    rows = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line.startswith('CONTROL('):
                continue
            match = ROW_PATTERN.match(line)
            if not match:
                raise SystemExit(f'{path}:{number}: not a control row: {line}')
            did, name, text, kind, field, check = match.groups()
            if kind not in CLASSES or name in rows:
                raise SystemExit(f'{path}:{number}: unknown kind or repeated name: {line}')
            rows[name] = {'id': int(did) or None, 'label': text, 'kind': kind, 'field': field, 'check': check}
    return rows


CONTROLS = read_table(TABLE)
placed = set()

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


def row(name, *kinds):
    if name not in CONTROLS:
        raise SystemExit(f'the control table has no row {name}')
    control = CONTROLS[name]
    if kinds and control['kind'] not in kinds:
        raise SystemExit(f'{name} is a {control["kind"]}, placed as {"/".join(kinds)}')
    if name in placed:
        raise SystemExit(f'{name} is placed twice')
    placed.add(name)
    return control


def widget(name, x, y, w, h, body='', cls=None, did=None):
    cls = cls or CLASSES[CONTROLS[name]['kind']]
    return (f'  <widget class="{cls}" name="{name}">\n' + geometry(x, y, w, h) + dialog_id(did) + body
            + '  </widget>\n')


def group(name, x, y, w, h):
    control = row(name, 'group')
    groups.append(widget(name, x, y, w, h, prop_string('title', control['label']), did=control['id']))


def static_label(name, text, x, y, w, h=H, align='Qt::AlignLeft|Qt::AlignVCenter', did=None):
    body = prop_string('text', text) + f'   <property name="alignment"><set>{align}</set></property>\n'
    out.append(widget(name, x, y, w, h, body, cls='QLabel', did=did))


def label(name, x, y, w, h=H, align='Qt::AlignLeft|Qt::AlignVCenter'):
    control = row(name, 'label')
    static_label(name, control['label'], x, y, w, h, align, control['id'])


def box_label(name, x, y, w, h=H):
    """The label standing beside (or above) a box: the box's label from the table, named after the box."""
    static_label(re.sub(r'(Edit|Combo|Check|List)$', '', name) + 'Label', CONTROLS[name]['label'], x, y, w, h)


def edit(name, x, y, w, h=H):
    control = row(name, 'edit', 'text')
    body = ''
    if control['check'] == 'readOnly':
        body = '   <property name="readOnly"><bool>true</bool></property>\n'
    out.append(widget(name, x, y, w, h, body, did=control['id']))


def combo(name, x, y, w, h=H, items=()):
    control = row(name, 'combo', 'units')
    body = ('   <property name="editable"><bool>true</bool></property>\n'
            '   <property name="insertPolicy"><enum>QComboBox::NoInsert</enum></property>\n'
            '   <property name="maxVisibleItems"><number>20</number></property>\n')
    for item in items:
        body += f'   <item><property name="text"><string>{escape(item)}</string></property></item>\n'
    out.append(widget(name, x, y, w, h, body, did=control['id']))


def button(name, x, y, w, h=14):
    control = row(name, 'button')
    out.append(widget(name, x, y, w, h, prop_string('text', control['label']), did=control['id']))


def check(name, x, y, w, h=H):
    control = row(name, 'check')
    out.append(widget(name, x, y, w, h, prop_string('text', control['label']), did=control['id']))


def listbox(name, x, y, w, h):
    control = row(name, 'list')
    out.append(widget(name, x, y, w, h, '', did=control['id']))


def labelled(name, lx, lw, bx, bw, y, **kw):
    box_label(name, lx, y, lw)
    (combo if CONTROLS[name]['kind'] in ('combo', 'units') else edit)(name, bx, y, bw, **kw)


# Items the template gives some combos before a file is loaded.
FIXED_ITEMS = {
    'secDefenceTypeCombo': ['Flesh', 'Leather', 'Metal'],
    'priWeaponTypeCombo': ['melee', 'thrown', 'missile', 'siege_missile'],
    'secWeaponTypeCombo': ['melee', 'thrown', 'missile', 'siege_missile'],
    'priTechTypeCombo': ['simple', 'other', 'blade', 'archery', 'siege'],
    'secTechTypeCombo': ['simple', 'other', 'blade', 'archery', 'siege'],
    'priDamageTypeCombo': ['piercing', 'blunt', 'slashing', 'fire'],
    'secDamageTypeCombo': ['piercing', 'blunt', 'slashing', 'fire'],
    'priSoundCombo': [''],
    'secSoundCombo': ['none', 'knife', 'mace', 'axe', 'sword', 'spear'],
}


def fixed(name):
    return {'items': FIXED_ITEMS[name]} if name in FIXED_ITEMS else {}


# ---- top of the window ---------------------------------------------------------------------------------
box_label('unitFileEdit', 7, 7, 58)
edit('unitFileEdit', 66, 7, 526)
button('browseButton', 597, 6, 56)
box_label('unitCombo', 7, 25, 84)
combo('unitCombo', 93, 25, 335)
box_label('unitSearchEdit', 434, 25, 20)
edit('unitSearchEdit', 455, 25, 198)

group('detailsGroup', 7, 39, 646, 333)

# ---- first column: the unit ----------------------------------------------------------------------------
y = 50
for name in ['categoryCombo', 'unitClassCombo', 'voiceTypeCombo', 'soldierModelCombo', 'soldierCountEdit',
             'soldierUnitCountEdit', 'soldierMassEdit']:
    labelled(name, 13, 38, 52, 88, y)
    y += ROW
label('abilitiesLabel', 13, 142, 70)
button('editAbilitiesButton', 86, 142, 54, H)
listbox('abilitiesList', 13, 156, 127, 33)

group('lifeGroup', 11, 191, 131, 40)
labelled('healthSoldierEdit', 15, 46, 62, 76, 202)
labelled('healthMountEdit', 15, 46, 62, 76, 202 + ROW)

group('soldierDefenceGroup', 11, 234, 131, 65)
y = 245
for name in ['priArmourEdit', 'priSkillEdit', 'priShieldEdit', 'priDefenceTypeCombo']:
    labelled(name, 15, 38, 56, 82, y)
    y += ROW

group('mentalGroup', 11, 301, 131, 68)
y = 312
for name in ['moraleEdit', 'disciplineCombo', 'trainingCombo', 'heatEdit']:
    labelled(name, 15, 38, 56, 82, y)
    y += ROW

# ---- second column: officers, mount, costs -------------------------------------------------------------
group('officersGroup', 147, 47, 125, 69)
for n in range(4):
    labelled(f'officer{n}Combo', 151, 20, 172, 96, 58 + n * ROW)

group('mountGroup', 147, 119, 125, 150)
labelled('mountCombo', 151, 22, 175, 93, 130)
group('mountEffectGroup', 151, 145, 117, 68)
label('mountEffectHeading', 157, 155, 105, 11)
for n in range(3):
    combo(f'mountEffect{n + 1}Combo', 155, 167 + n * ROW, 64)
    edit(f'mountEffect{n + 1}Edit', 222, 167 + n * ROW, 42)
group('mountDefenceGroup', 151, 215, 117, 50)
y = 225
for name in ['secArmourEdit', 'secSkillEdit', 'secDefenceTypeCombo']:
    labelled(name, 155, 36, 192, 72, y, **fixed(name))
    y += 12.5

group('costGroup', 147, 272, 125, 96)
y = 283
for name in ['trainingTimeEdit', 'campaignCostEdit', 'experienceUpgradeEdit', 'weaponUpgradeEdit',
             'armourUpgradeEdit', 'customBattleCostEdit']:
    labelled(name, 151, 37, 190, 78, y)
    y += ROW

# ---- third column: ship, engine, animal, formation, factions -------------------------------------------
group('shipGroup', 275, 47, 128, 30)
labelled('shipCombo', 279, 22, 303, 96, 58)
group('engineGroup', 275, 81, 128, 30)
labelled('engineCombo', 279, 22, 303, 96, 92)
group('animalGroup', 275, 114, 128, 30)
labelled('animalCombo', 279, 22, 303, 96, 125)

group('formationGroup', 275, 148, 128, 102)
for n, kind in enumerate(['tight', 'loose']):
    y = 159 + n * ROW
    static_label(kind + 'FormationLabel', CONTROLS[kind + 'WidthEdit']['label'], 279, y, 38)
    edit(kind + 'WidthEdit', 318, y, 35)
    label(kind + 'TimesLabel', 353, y, 8, align='Qt::AlignCenter')
    edit(kind + 'DepthEdit', 361, y, 36)
labelled('formationRanksEdit', 279, 38, 318, 35, 159 + 2 * ROW)
group('formationStylesGroup', 281, 204, 117, 41)
for n, name in enumerate(['squareCheck', 'hordeCheck', 'wedgeCheck', 'phalanxCheck', 'testudoCheck']):
    check(name, 285 + (n % 3) * 38, 214 + (n // 3) * 14, 37)

group('factionsGroup', 275, 252, 127, 105)
listbox('factionsList', 280, 263, 117, 76)
button('editFactionsButton', 280, 342, 60, 12.5)

# ---- fourth column: the two weapons, terrain -----------------------------------------------------------
WEAPON_ATTRS = ['Ap', 'Bp', 'Spear', 'LongPike', 'ShortPike', 'Prec', 'Thrown', 'Launching', 'Area']


def weapon(prefix, top, attr_top):
    left = ['Attack', 'Charge', 'Missile', 'Range', 'Ammo']
    right = ['WeaponType', 'TechType', 'DamageType', 'Sound', 'AttackDelay']
    for n in range(5):
        y = top + n * ROW
        for name, lx, bx, bw in [(left[n], 411, 449, 71), (right[n], 526, 564, 80)]:
            name = prefix + name + ('Combo' if prefix + name + 'Combo' in CONTROLS else 'Edit')
            labelled(name, lx, 37, bx, bw, y, **fixed(name))
    for n, name in enumerate(WEAPON_ATTRS):
        check(prefix + name + 'Check', 414 + (n % 3) * 64, attr_top + (n // 3) * 11.5, 62, CH)


group('priWeaponGroup', 405, 47, 243, 131)
group('priAttrGroup', 409, 129, 198, 47)
weapon('pri', 58, 139)

group('secWeaponGroup', 405, 180, 243, 139)
check('hasSecondaryCheck', 411, 190, 100)
group('secAttrGroup', 409, 270, 198, 47)
weapon('sec', 203, 280)

group('groundGroup', 407, 321, 187, 47)
for n, name in enumerate(['groundJungleEdit', 'groundDesertEdit', 'groundForestEdit', 'groundSnowEdit']):
    lx = 412 if n % 2 == 0 else 500
    labelled(name, lx, 20, lx + 21, 60 if n % 2 == 0 else 66, 333 + (n // 2) * 16)

box_label('fireDelayEdit', 598, 322, 50, 10)
edit('fireDelayEdit', 598, 332, 50)
box_label('chargeDistEdit', 598, 345, 50, 10)
edit('chargeDistEdit', 598, 355, 50)

# ---- bottom --------------------------------------------------------------------------------------------
button('storeButton', 7, 375, 131)
label('storeStatusLabel', 143, 375, 170, 14)
button('closeButton', 522, 375, 131)

missing = sorted(set(CONTROLS) - placed)
if missing:
    raise SystemExit('the layout does not place ' + ', '.join(missing))

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument('--output', default=UI, help='where to write the .ui file')
parser.add_argument('--check', action='store_true', help='compare with the committed file, write nothing')
args = parser.parse_args()

_, _, width, height = rect(0, 0, 660, 396)
xml = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<!-- Generated by tools/make_window_ui.py from the window\'s control table; edit the table or the script, not this file. -->\n'
       '<ui version="4.0">\n <class>UnitEditorWindow</class>\n'
       ' <widget class="QDialog" name="UnitEditorWindow">\n'
       f'  <property name="geometry"><rect><x>0</x><y>0</y><width>{width}</width><height>{height}</height></rect></property>\n'
       '  <property name="windowTitle"><string>兵种属性编辑器</string></property>\n'
       + ''.join(groups)
       + ''.join(out) + ' </widget>\n <resources/>\n <connections/>\n</ui>\n')
if args.check:
    with open(UI, encoding='utf-8', newline='') as f:
        committed = f.read()
    if committed != xml:
        raise SystemExit(f'{os.path.normpath(UI)} is not what the control table and layout make: '
                         'run tools/make_window_ui.py and commit the result')
    print(f'{os.path.normpath(UI)} matches the control table')
    raise SystemExit(0)
with open(args.output, 'w', encoding='utf-8', newline='') as f:
    f.write(xml)
print(f'wrote {os.path.normpath(args.output)}: {width} x {height} px, {len(out)} controls, {len(groups)} groups')
