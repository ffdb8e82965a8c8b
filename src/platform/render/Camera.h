// An orthographic camera: the play field's (half-height settable) and the UI's (1280 units high).
// Screen points are pixels with the origin bottom-left; viewport points run 0..1.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Color.h"

namespace velk {

class Camera : public Behaviour<Camera> {
public:
    float orthographicSize = 5;       // half the height of the view, world units
    unsigned cullingMask = ~0u;       // layers this camera draws
    int depth = 0;                    // cameras draw in increasing depth
    bool clearsScreen = false;        // the lowest camera clears to its background
    Color backgroundColor{0, 0, 0, 1};

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    float aspect() const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // World point to output pixels, origin top-left (what the drawing device takes).
    Vector2 WorldToPixel(Vector3 world) const;
    // Output pixels per world unit.
    float PixelsPerUnit() const;

    // The camera tagged as the play field's.
    static Camera* main();
    static void SetMain(Camera* camera);
    // Every enabled camera, in the order they draw.
    static int CameraCount();
    static Camera* GetCamera(int index);
};

}  // namespace velk
