/*
 * Warns about recruit lines whose unit name is not in the unit data file that belongs to the open
 * building file. Opening a building file loads the unit types found from its folder; marking and
 * the save question both work from that set and stay silent while there is none. Marking colours
 * entries of the unit selector, while the save question first reads the unit file again and then
 * lets the user go on or stop.
 */
#include "brennor/recruit_name_hint.h"

#include "kit/checks.h"
#include "kit/prompts.h"
#include "kit/recruit_references.h"
#include "kit/text.h"

#include <QBrush>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>

namespace brennor {

namespace {

// A warning names at most this many units; the rest are counted.
constexpr std::size_t kNamesListed = 20;

} // namespace

// Drops the earlier file's types first, so a folder without a readable unit file leaves no set
// behind.
void RecruitNameHint::setBuildingFile(const QString& buildingFile) {
    types_.reset();
    unitFile_.clear();
    const std::filesystem::path folder = kit::toPath(QFileInfo(buildingFile).absolutePath());
    const std::filesystem::path unitFile = kit::checks::findDataFile(folder, kit::checks::kUnitDataFile);
    if (unitFile.empty())
        return;
    kit::checks::UnitTypesRead read = kit::checks::readUnitTypes(unitFile);
    if (!read.read)
        return;
    unitFile_ = kit::fromPath(unitFile);
    types_ = std::move(read.types);
}

void RecruitNameHint::markUnits(QComboBox& units, const Level& level) const {
    if (!types_)
        return;
    // item advances on units alone, so the selector must list the level's units in capability
    // order: for recruit, bonus, agent the agent is item 1.
    int item = 0;
    for (const Capability& capability : level.capabilities) {
        if (!isUnit(capability))
            continue;
        if (item >= units.count())
            return;
        if (capability.kind == kRecruit && !kit::checks::recruitNameIsDefined(capability.name, *types_)) {
            QFont bold = units.font();
            bold.setBold(true);
            units.setItemData(item, QBrush(Qt::red), Qt::ForegroundRole);
            units.setItemData(item, bold, Qt::FontRole);
            units.setItemData(item, QStringLiteral("No unit of %1 has this name.").arg(unitFile_),
                              Qt::ToolTipRole);
        }
        ++item;
    }
}

bool RecruitNameHint::confirmSave(QWidget* parent, kit::Prompts& prompts, const BuildingModel& model) {
    // Without types there is nothing to compare, so the save goes on unasked.
    if (!types_)
        return true;
    // The unit file may have changed since Open.
    if (kit::checks::UnitTypesRead read = kit::checks::readUnitTypes(kit::toPath(unitFile_)); read.read)
        types_ = std::move(read.types);
    const std::vector<std::string> unknown = kit::checks::unknownRecruitNames(model, *types_);
    if (unknown.empty())
        return true;
    QString text = QStringLiteral("%1 recruit name(s) of this file are not units of %2:\n")
                       .arg(unknown.size())
                       .arg(unitFile_);
    for (std::size_t i = 0; i < unknown.size() && i < kNamesListed; ++i)
        text += QStringLiteral("\n\"%1\"").arg(kit::fromBytes(unknown[i]));
    // With 23 unknown names, 20 are listed and the last line counts 3 more.
    if (unknown.size() > kNamesListed)
        text += QStringLiteral("\n... and %1 more").arg(unknown.size() - kNamesListed);
    text += QStringLiteral("\n\nThe game stops at start-up on a recruit line whose unit it does not know. "
                           "Save anyway?");
    return prompts.message(parent, text, QStringLiteral("Brennor"), kit::MessageIcon::Warning,
                           kit::MessageButtons::OkCancel) == kit::MessageAnswer::Ok;
}

} // namespace brennor
