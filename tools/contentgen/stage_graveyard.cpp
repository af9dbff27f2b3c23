#include "stagekit.h"
namespace contentgen::stagekit {
StageData BuildGraveyard() {
    StageData out;
    out.name = "graveyard";
    SceneDoc s;
    BeginStage(s, "graveyard");
    out.doc = std::move(s.doc);
    return out;
}
}  // namespace contentgen::stagekit
