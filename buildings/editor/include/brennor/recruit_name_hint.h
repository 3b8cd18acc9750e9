#pragma once

// The hint on recruit names: when the unit data file (export_descr_unit.txt) lies beside the opened
// building data file, the recruit lines whose unit it does not define are marked in the units selector and
// named in a warning before Save, since the game stops at start-up on such a name. The names are looked up
// by the cross-file checks' own rule.

#include "brennor/building_model.h"
#include "kit/name_lists.h"

#include <QString>
#include <optional>

class QComboBox;
class QWidget;

namespace kit {
class Prompts;
}

namespace brennor {

class RecruitNameHint {
public:
    // Looks for the unit data file in the folder of the building data file and reads its unit types; the
    // hint is off when there is none or it cannot be read.
    void setBuildingFile(const QString& buildingFile);
    bool active() const { return types_.has_value(); }
    QString unitFile() const { return unitFile_; }

    // The units selector lists the level's recruit and agent capabilities in order: the recruit items whose
    // unit is not defined are written in bold red and get a tool tip.
    void markUnits(QComboBox& units, const Level& level) const;

    // Before Save: reads the unit file again and, when recruit names of the model are not units of it, asks
    // whether to save anyway. True when saving may go on.
    bool confirmSave(QWidget* parent, kit::Prompts& prompts, const BuildingModel& model);

private:
    QString unitFile_;
    std::optional<kit::checks::NameSet> types_;
};

} // namespace brennor
