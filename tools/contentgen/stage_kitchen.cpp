#include "stagekit.h"
namespace contentgen::stagekit {
StageData BuildKitchen() {
    StageData out;
    out.name = "kitchen";
    SceneDoc s;
    BeginStage(s, "kitchen");
    out.doc = std::move(s.doc);
    return out;
}
}  // namespace contentgen::stagekit
