// Small builders for widgets made in code (the platform's own panels and the scene's pages).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/render/Color.h"
#include "platform/render/Text.h"

namespace velk {

class Object;
class Scene;
class UILabel;
class UISprite;

// An object on the UI layer under `parent`, at `pos`.
Object* CreateUIObject(Scene& scene, std::string name, Object* parent, Vector3 pos = {0, 0, 0});
UISprite* AddUISprite(Object* o, std::string sprite, Color color, Vector2 size, int depth, float slice = 0);
UILabel* AddUILabel(Object* o, int fontSize, Color color, Vector2 size, int depth,
                    TextAlign align = TextAlign::Center);
// The label at `path` under `root` (nothing when either is missing).
UILabel* FindUILabel(Object* root, std::string_view path);
void SetUILabelText(Object* root, std::string_view path, const std::string& text);

}  // namespace velk
