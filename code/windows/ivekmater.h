// The Direct3D 9 material: the kind of material the scene readers and the engine create.
#pragma once

#include "vekmater.h"

class ivekMaterial : public vekMaterial
{
public:
    ivekMaterial() = default;
    ~ivekMaterial() override;

    vekMaterial* Grab() override;
    // A new material with this one's colours and technique; with textures also its slot names
    // and textures, loaded again from their own names.
    vekMaterial* Clone(bool withTextures) override;
};
