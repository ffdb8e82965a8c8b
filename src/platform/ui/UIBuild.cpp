// Widget builders.
#include "platform/ui/UIBuild.h"

#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {

Object* CreateUIObject(Scene& scene, std::string name, Object* parent, Vector3 pos) {
    Object* o = scene.CreateObject(std::move(name), parent);
    o->SetLayer(kLayerUI);
    o->SetLocalPosition(pos);
    return o;
}

UISprite* AddUISprite(Object* o, std::string sprite, Color color, Vector2 size, int depth, float slice) {
    auto* s = o->AddComponent<UISprite>();
    s->spriteName = std::move(sprite);
    s->color = color;
    s->size = size;
    s->depth = depth;
    s->sliceBorder = slice;
    return s;
}

UILabel* AddUILabel(Object* o, int fontSize, Color color, Vector2 size, int depth, TextAlign align) {
    auto* l = o->AddComponent<UILabel>();
    l->fontSize = fontSize;
    l->color = color;
    l->size = size;
    l->depth = depth;
    l->alignment = align;
    return l;
}

UILabel* FindUILabel(Object* root, std::string_view path) {
    Object* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<UILabel>() : nullptr;
}

void SetUILabelText(Object* root, std::string_view path, const std::string& text) {
    if (UILabel* l = FindUILabel(root, path)) l->text = text;
}

}  // namespace velk
