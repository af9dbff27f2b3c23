#include "stagekit.h"
namespace contentgen::stagekit {
StageData BuildJail() {
    StageData out;
    out.name = "jail";
    SceneDoc s;
    BeginStage(s, "jail");
    out.doc = std::move(s.doc);
    return out;
}
}  // namespace contentgen::stagekit
