// What the video project tells the screen on show: its region animations follow the stage's
// playback, a scene change reaches its cameras, and a long load shows the busy cursor. The
// application installs one in the project; without one the project tells nobody.
#pragma once

class vekScene;

class ProjectListener
{
public:
    virtual ~ProjectListener() = default;
    // The scene whose cameras show the stage (the screen on show); null when there is none.
    virtual vekScene* ShownScene() = 0;
    // Another stage set became current (its camera edits are on the shown scene).
    virtual void SceneSelected() = 0;
    virtual void AnimationsResumed() = 0;
    virtual void AnimationsPaused() = 0;
    virtual void AnimationsRewound() = 0;
    // The stage's animation is at this frame time.
    virtual void AnimationTimeSet(float frameTime) = 0;
    virtual void Busy(bool busy) = 0;
};
