/*
 * Tests the link between the building file and the unit file: which recruited units have no
 * definition, and which building levels recruit a given unit. The tests read the building file
 * into a brennor::BuildingModel, then look for unknown names or build an index from it. Each
 * reader that opens a file itself is also given a missing path, which it must report through its
 * result.
 */
#include "kit/recruit_references.h"

#include "brennor/building_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kit::checks::RecruitingLevel;

const fs::path kData = KIT_TEST_DATA_DIR;

// The faults lie in the names, not in the form, so the file must still read to its end. EXPECT is
// used because ASSERT needs a function that returns void. Each call reads the file anew, so a test
// may change its model.
brennor::BuildingModel faultsModel() {
    brennor::BuildingModel model;
    EXPECT_TRUE(
        brennor::readBuildingDataFile(kData / "faults" / "export_descr_buildings.txt", model).complete());
    return model;
}

TEST(UnitTypes, ReadWithTheUnitEngine) {
    const kit::checks::UnitTypesRead read =
        kit::checks::readUnitTypes(kData / "faults" / "export_descr_unit.txt");
    ASSERT_TRUE(read.read) << read.error;
    EXPECT_EQ(read.types.size(), 4u); // "roman hastati" is defined twice
    EXPECT_TRUE(read.types.contains("roman princeps"));
    const kit::checks::UnitTypesRead missing = kit::checks::readUnitTypes(kData / "none.txt");
    EXPECT_FALSE(missing.read);
    // A failed read must say why, not just leave the set of types empty.
    EXPECT_FALSE(missing.error.empty());
}

TEST(UnknownRecruits, EachOnceInFileOrderAndNotFromRemovedEntries) {
    // Only two types are known here, so "roman princeps" and "roman cavalry" count as unknown
    // although the unit file may define them; "roman hastatii" is the misspelled one.
    kit::checks::NameSet types;
    types.add("roman hastati");
    types.add("barb infantry");
    brennor::BuildingModel model = faultsModel();
    EXPECT_EQ(kit::checks::unknownRecruitNames(model, types),
              (std::vector<std::string>{"roman hastatii", "roman princeps", "roman cavalry"}));
    // A removed complex (blank name) is not written, so its recruits are no fault.
    model.complexes.back().name.clear();
    // Only "roman cavalry" drops out, so it is recruited in the last complex and in no other.
    EXPECT_EQ(kit::checks::unknownRecruitNames(model, types),
              (std::vector<std::string>{"roman hastatii", "roman princeps"}));
}

TEST(RecruitIndex, LevelsThatRecruitAUnitEachOnce) {
    // The model is a temporary that is gone after this statement, so the index must not point into
    // it.
    const kit::checks::RecruitIndex index = kit::checks::recruitIndex(faultsModel());
    // "barb infantry" stands twice in one level.
    EXPECT_EQ(index.levelsRecruiting("barb infantry"),
              (std::vector<RecruitingLevel>{{"barracks", "militia_barracks"}}));
    EXPECT_EQ(index.levelsRecruiting("roman cavalry"),
              (std::vector<RecruitingLevel>{{"barracks", "stables"}}));
    EXPECT_TRUE(index.levelsRecruiting("roman velites").empty());
    // Names are matched exactly, capital letters included, and a name without recruiting levels
    // gives an empty list.
    EXPECT_TRUE(index.levelsRecruiting("roman Hastati").empty());
}

TEST(RecruitIndex, ReadFromAFile) {
    const kit::checks::RecruitIndexRead read =
        kit::checks::readRecruitIndex(kData / "clean" / "export_descr_buildings.txt");
    ASSERT_TRUE(read.read) << read.error;
    // Each pair is a building and one of its levels; the levels come in a fixed order that the
    // comparison checks.
    EXPECT_EQ(
        read.index.levelsRecruiting("roman hastati"),
        (std::vector<RecruitingLevel>{{"barracks", "militia_barracks"}, {"barracks", "city_barracks"}}));
    EXPECT_FALSE(kit::checks::readRecruitIndex(kData / "none.txt").read);
}

} // namespace
