// Low-level drawing: the few render-state switches, transforms and draw calls through which the
// engine talks to the Direct3D 9 device. Draws go through the vertex object's flexible vertex
// format, or through the current effect's vertex declaration with the effect's parameters and
// its Begin and End around the draw.
#pragma once

#include <cstdint>

#include "d3d9/d3d9.h"
#include "vekmath.h"

class vekVertexArray;
class vekIndexBuffer;

// The vertex object last bound as stream 0 and the index object last set as the device's
// indices; a draw of the same object skips the binding. Cleared by ForgetDrawCaches.
extern const vekVertexArray* g_vekStreamCache;
extern const vekIndexBuffer* g_vekIndexCache;
void ForgetDrawCaches();

// Render state AMBIENT.
void SetAmbient(d3d9::D3DCOLOR colour);
// The device's software vertex processing (the stand-in always processes in software); both
// caches are forgotten.
void SetSoftwareVertexProcessing(bool on);
void SetIndexedVertexBlend(bool on);
// VERTEXBLEND: 0 and 1 disable blending, 2 and 3 give one and two weights, anything else three.
void SetVertexBlend(int weights);
// World matrix `index` (null: the identity): the device transform, or the current effect's
// world element while an effect is current.
void SetWorldMatrix(int index, const vekMatrix* matrix);
void SetWireframe(bool on);
void SetPointMode(bool on);

// An indexed draw of a range. count is an index count for strips and a triangle count for
// lists; the index values address the whole vertex object. Device failures are reported and
// give false.
bool DrawIndexed(vekVertexArray* vertices, int firstVertex, int vertexCount, vekIndexBuffer* indices,
                 int firstPrimitive, int count, bool strip);
// A draw of the whole object, indexed when an index object is given.
bool DrawArray(vekVertexArray* vertices, vekIndexBuffer* indices, bool strip);
// Transforms the object's source vertices first to first + count - 1 by world matrix 0, the view,
// the projection and the viewport into the same vertices of its device buffer, which must hold
// pre-transformed positions.
bool ProcessVertices(vekVertexArray* vertices, int first, int count);

// One line in back-buffer pixels and one in world space; colour components 0 to 1.
bool DrawLine2D(int x1, int y1, int x2, int y2, float r, float g, float b, float a);
bool DrawLine3D(const vekVec3& from, const vekVec3& to, float r, float g, float b, float a);

// The device's view and projection, and the engine's view, inverse view, projection and
// view-projection matrices that effects read.
void SetViewProjection(const vekMatrix& view, const vekMatrix& projection);
