#include "brennor/model_snapshot.h"

namespace brennor {

void ModelSnapshot::keep(const BuildingModel& model, std::size_t complex) {
    if (complex < model.complexes.size())
        complexes_.emplace_back(complex, model.complexes[complex]);
}

ModelSnapshot ModelSnapshot::before(const BuildingModel& model) {
    ModelSnapshot snapshot;
    snapshot.complexCount_ = model.complexes.size();
    if (model.currentComplexIndex >= 0)
        snapshot.keep(model, static_cast<std::size_t>(model.currentComplexIndex));
    snapshot.hiddenResources_ = model.hiddenResources;
    snapshot.kept_ = model.kept;
    snapshot.currentComplexIndex_ = model.currentComplexIndex;
    snapshot.currentLevelIndex_ = model.currentLevelIndex;
    snapshot.levelSelected_ = model.levelSelected;
    return snapshot;
}

ModelSnapshot ModelSnapshot::after(const BuildingModel& model, const ModelSnapshot& before) {
    ModelSnapshot snapshot;
    snapshot.complexCount_ = model.complexes.size();
    for (const auto& [index, complex] : before.complexes_)
        snapshot.keep(model, index);
    for (std::size_t added = before.complexCount_; added < model.complexes.size(); ++added)
        snapshot.keep(model, added);
    snapshot.hiddenResources_ = model.hiddenResources;
    snapshot.kept_ = model.kept;
    snapshot.currentComplexIndex_ = model.currentComplexIndex;
    snapshot.currentLevelIndex_ = model.currentLevelIndex;
    snapshot.levelSelected_ = model.levelSelected;
    return snapshot;
}

void ModelSnapshot::restore(BuildingModel& model) const {
    model.complexes.resize(complexCount_);
    for (const auto& [index, complex] : complexes_)
        if (index < model.complexes.size())
            model.complexes[index] = complex;
    model.hiddenResources = hiddenResources_;
    model.kept = kept_;
    model.currentComplexIndex = currentComplexIndex_;
    model.currentLevelIndex = currentLevelIndex_;
    model.levelSelected = levelSelected_;
}

} // namespace brennor
