#pragma once

// What one edit of the window can change in the building model, kept so that the edit can be taken back and
// done again: the complexes it touched (the current one, and those it added), the number of complexes, the
// hidden resources and the editor state (current complex and level, level selected). Every command of the
// window edits the current complex only, or appends a complex, so this is all an edit can change; keeping
// one complex, not the whole model, keeps an edit of a file of many megabytes cheap.

#include "brennor/building_model.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace brennor {

class ModelSnapshot {
public:
    // Before an edit: the current complex and the rest of the editor state.
    static ModelSnapshot before(const BuildingModel& model);
    // After the edit: the complex noted before and every complex the edit added.
    static ModelSnapshot after(const BuildingModel& model, const ModelSnapshot& before);

    // Puts the model back as it was when the snapshot was taken. Complexes added after it are dropped.
    void restore(BuildingModel& model) const;

private:
    void keep(const BuildingModel& model, std::size_t complex);

    std::size_t complexCount_ = 0;
    std::vector<std::pair<std::size_t, Complex>> complexes_;
    Text hiddenResources_;
    std::vector<KeptLine> kept_;
    Index currentComplexIndex_ = 0;
    Index currentLevelIndex_ = 0;
    bool levelSelected_ = false;
};

} // namespace brennor
