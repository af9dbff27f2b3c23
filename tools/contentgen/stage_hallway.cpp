#include "stagekit.h"
namespace contentgen::stagekit {
StageData BuildHallway() {
    StageData out;
    out.name = "hallway";
    SceneDoc s;
    BeginStage(s, "hallway");
    out.doc = std::move(s.doc);
    return out;
}
}  // namespace contentgen::stagekit
