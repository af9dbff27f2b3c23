/*
 * Grab adds a reference and returns this material; Clone fills a new ivekMaterial through CopyTo.
 */
#include "ivekmater.h"

ivekMaterial::~ivekMaterial() { ReportLiveReferences("ivekmater", 81); }

vekMaterial* ivekMaterial::Grab()
{
    AddRef(1);
    return this;
}

vekMaterial* ivekMaterial::Clone(bool withTextures)
{
    auto* copy = new ivekMaterial;
    CopyTo(copy, withTextures);
    return copy;
}
