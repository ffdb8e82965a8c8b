// Widgets built in code.
#include "platform/ui/UIBuilder.h"

#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {

Object* UIBuilder::Group(std::string name, Object* parent, Vector3 pos, bool active) const {
    Object* o = m_scene.CreateObject(std::move(name), parent);
    o->SetLayer(kLayerUI);
    o->SetLocalPosition(pos);
    if (!active) o->SetActive(false);
    return o;
}

Object* UIBuilder::Template(std::string name) const {
    Object* o = m_scene.CreateTemplate(std::move(name));
    o->SetLayer(kLayerUI);
    return o;
}

UISprite* UIBuilder::Sprite(std::string name, Object* parent, Vector3 pos, std::string sprite, Vector2 size,
                            const SpriteStyle& style) const {
    return AddSprite(Group(std::move(name), parent, pos), std::move(sprite), size, style);
}

UILabel* UIBuilder::Label(std::string name, Object* parent, Vector3 pos, std::string text, int fontSize,
                          Vector2 size, const LabelStyle& style) const {
    return AddLabel(Group(std::move(name), parent, pos), std::move(text), fontSize, size, style);
}

UIButton* UIBuilder::Button(std::string name, Object* parent, Vector3 pos, std::string sprite, Vector2 size,
                            const SpriteStyle& style, std::string handler, std::string arg,
                            ObjectRef target) const {
    UISprite* s = Sprite(std::move(name), parent, pos, std::move(sprite), size, style);
    return AddButton(s->gameObject(), std::move(handler), std::move(arg), target);
}

UISprite* UIBuilder::AddSprite(Object* o, std::string sprite, Vector2 size, const SpriteStyle& style) {
    auto* s = o->AddComponent<UISprite>();
    s->spriteName = std::move(sprite);
    s->size = size;
    s->color = style.color;
    s->depth = style.depth;
    s->sliceBorder = style.sliceBorder;
    s->raycastTarget = style.raycastTarget;
    return s;
}

UILabel* UIBuilder::AddLabel(Object* o, std::string text, int fontSize, Vector2 size,
                             const LabelStyle& style) {
    auto* l = o->AddComponent<UILabel>();
    l->text = std::move(text);
    l->fontSize = fontSize;
    l->size = size;
    l->color = style.color;
    l->depth = style.depth;
    l->alignment = style.alignment;
    l->wrap = style.wrap;
    l->shrinkToFit = style.shrinkToFit;
    return l;
}

UIButton* UIBuilder::AddButton(Object* o, std::string handler, std::string arg, ObjectRef target) {
    auto* b = o->AddComponent<UIButton>();
    b->target = target;
    b->handler = std::move(handler);
    b->arg = std::move(arg);
    return b;
}

}  // namespace velk
