// The one way code builds widgets: a group, a sprite, a label or a button, each a new object on the
// UI layer by name, parent and position, with the few looks a scene sets in a small style.
//
//   UIBuilder ui(scene);
//   Object* card = ui.Sprite("Card", root, {0, -20, 0}, "rounded", {600, 400}, {.depth = 2})->gameObject();
//   ui.Label("Title", card, {0, 150, 0}, "Hello", 44, {560, 70});
//   ui.Button("Close", card, {250, 150, 0}, "circle", {72, 72}, {.depth = 3}, "Close");
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Color.h"
#include "platform/render/Text.h"

namespace velk {

class Scene;
class UIButton;
class UILabel;
class UISprite;

struct SpriteStyle {
    Color color{1, 1, 1, 1};
    int depth = 0;
    float sliceBorder = 0;       // texture pixels kept unstretched at each edge; 0 stretches it all
    bool raycastTarget = false;  // takes the presses that land on it (a dialog's backdrop)
};

struct LabelStyle {
    Color color{1, 1, 1, 1};
    int depth = 0;
    TextAlign alignment = TextAlign::Center;
    bool wrap = false;
    bool shrinkToFit = false;
};

class UIBuilder {
  public:
    explicit UIBuilder(Scene& scene) : m_scene(scene) {}

    Scene& scene() const { return m_scene; }

    // An empty object: the parent of other widgets, shown or hidden as one.
    Object* Group(std::string name, Object* parent, Vector3 pos = {}, bool active = true) const;
    // A template on the UI layer, copied later by the code that fills it.
    Object* Template(std::string name) const;

    UISprite* Sprite(std::string name, Object* parent, Vector3 pos, std::string sprite, Vector2 size,
                     const SpriteStyle& style = {}) const;
    UILabel* Label(std::string name, Object* parent, Vector3 pos, std::string text, int fontSize,
                   Vector2 size, const LabelStyle& style = {}) const;
    // A sprite that, when pressed, calls `handler` (with `arg`) on the components of `target`, or
    // when there is none on its own object's and its parents'; captions and icons go under it.
    UIButton* Button(std::string name, Object* parent, Vector3 pos, std::string sprite, Vector2 size,
                     const SpriteStyle& style, std::string handler, std::string arg = {},
                     ObjectRef target = {}) const;

    // The same widgets put on an object that exists already (a template's root).
    static UISprite* AddSprite(Object* o, std::string sprite, Vector2 size, const SpriteStyle& style = {});
    static UILabel* AddLabel(Object* o, std::string text, int fontSize, Vector2 size,
                             const LabelStyle& style = {});
    static UIButton* AddButton(Object* o, std::string handler, std::string arg = {}, ObjectRef target = {});

  private:
    Scene& m_scene;
};

}  // namespace velk
