// Layout, pointer routing and drawing of the UI.
#include "platform/ui/UISystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Input.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIWidget.h"

namespace velk {

ObjectRef UISystem::s_root;
ObjectRef UISystem::s_camera;
ObjectRef UISystem::s_pressedButton;
ObjectRef UISystem::s_overlayRoot;
size_t UISystem::s_firstOverlayButton = 0;
std::vector<ButtonRecord> UISystem::s_buttons;
std::vector<UIWidget*> UISystem::s_widgets;

void UISystem::SetRoot(Object* root, Camera* camera) {
    s_root = root ? root->ref() : ObjectRef{};
    s_camera = camera ? camera->gameObject()->ref() : ObjectRef{};
}

Camera* UISystem::camera() {
    Object* o = s_camera.Get();
    return o ? o->GetComponent<Camera>() : nullptr;
}

void UISystem::Reset() {
    s_root = s_camera = s_pressedButton = s_overlayRoot = {};
    s_firstOverlayButton = 0;
    s_buttons.clear();
    s_widgets.clear();
}

static Rect RectOf(const Camera& cam, const Object* o, Vector2 size) {
    Vector3 s = o->lossyScale();
    float ppu = cam.PixelsPerUnit();
    float w = size.x * std::fabs(s.x) * ppu, h = size.y * std::fabs(s.y) * ppu;
    Vector2 c = cam.WorldToPixel(o->position());
    return {c.x - w / 2, c.y - h / 2, w, h};
}

bool UISystem::OverlayShown() {
    Object* root = s_overlayRoot.Get();
    if (!root || !root->activeInHierarchy()) return false;
    for (Object* c : root->children()) {
        if (c->activeInHierarchy()) return true;
    }
    return false;
}

void UISystem::Layout(Object* o, bool visible, bool overlay) {
    if (!o->activeInHierarchy()) return;
    Camera* cam = camera();
    UIWidget* widget = o->GetComponent<UIWidget>();
    if (widget && widget->enabled()) {
        widget->m_screenRect = RectOf(*cam, o, widget->size);
        widget->m_visible = visible && widget->FinalAlpha() > 0.001f;
        s_widgets.push_back(widget);
    }
    if (auto* b = o->GetComponent<UIButton>(); b && b->enabled() && b->isEnabled) {
        Vector2 size = b->hitSize;
        if (size.x <= 0 || size.y <= 0) size = widget ? widget->size : Vector2{0, 0};
        bool shown = visible && (!widget || widget->visible());
        if (shown && size.x > 0 && size.y > 0) s_buttons.push_back({b, b->handler, b->arg, RectOf(*cam, o, size)});
    }
    for (size_t i = 0; i < o->children().size(); ++i) Layout(o->children()[i], visible, overlay);
}

void UISystem::BeginFrame() {
    s_buttons.clear();
    s_widgets.clear();
    Object* root = s_root.Get();
    if (!root || !camera()) return;
    Layout(root, true, false);
    // Later in the walk draws on top; depth orders siblings' subtrees.
    std::stable_sort(s_widgets.begin(), s_widgets.end(),
                     [](const UIWidget* a, const UIWidget* b) { return a->depth < b->depth; });
    bool overlayShown = OverlayShown();
    size_t firstOverlayWidget = s_widgets.size();
    s_firstOverlayButton = s_buttons.size();
    if (Object* overlay = s_overlayRoot.Get()) {
        Layout(overlay, true, true);
        std::stable_sort(s_widgets.begin() + static_cast<std::ptrdiff_t>(firstOverlayWidget), s_widgets.end(),
                         [](const UIWidget* a, const UIWidget* b) { return a->depth < b->depth; });
    }
    if (overlayShown) {
        // The game's own buttons are under the overlay: not visible to presses or to automation.
        s_buttons.erase(s_buttons.begin(), s_buttons.begin() + static_cast<std::ptrdiff_t>(s_firstOverlayButton));
        s_firstOverlayButton = 0;
    }

    Vector2 p = Input::PointerPosition();
    if (Input::PointerPressedThisFrame()) {
        // Topmost first: the last button drawn that contains the point.
        Object* hit = nullptr;
        UIButton* button = nullptr;
        for (auto it = s_buttons.rbegin(); it != s_buttons.rend(); ++it) {
            if (it->rect.Contains(p)) {
                button = it->button;
                hit = button->gameObject();
                break;
            }
        }
        if (!hit) {
            for (auto it = s_widgets.rbegin(); it != s_widgets.rend(); ++it) {
                UIWidget* w = *it;
                if (w->visible() && w->raycastTarget && w->screenRect().Contains(p)) {
                    hit = w->gameObject();
                    break;
                }
            }
        }
        // Under a shown overlay a press that hits nothing still belongs to the overlay, not to play.
        Input::SetSelectedObject(hit ? hit : (overlayShown ? s_overlayRoot.Get() : root));
        s_pressedButton = button ? button->gameObject()->ref() : ObjectRef{};
        if (button) button->m_pressed = true;
    }
    if (overlayShown && Input::BackPressedThisFrame()) {
        // The topmost shown overlay closes itself; the game never sees the key.
        Object* overlay = s_overlayRoot.Get();
        for (auto it = overlay->children().rbegin(); it != overlay->children().rend(); ++it) {
            if (!(*it)->activeInHierarchy()) continue;
            if (auto* handler = (*it)->GetComponentInChildren<UIBackHandler>()) {
                if (handler->onBack) handler->onBack();
            }
            break;
        }
        Input::ConsumeBack();
    }
    if (Input::PointerReleasedThisFrame()) {
        Object* pressedObject = s_pressedButton.Get();
        s_pressedButton = {};
        if (pressedObject) {
            UIButton* b = pressedObject->GetComponent<UIButton>();
            if (b) {
                b->m_pressed = false;
                bool over = false;
                for (auto& r : s_buttons) {
                    if (r.button == b && r.rect.Contains(p)) over = true;
                }
                if (over) b->Click();
            }
        }
    }
}

void UISystem::Draw(RenderDevice& device) {
    Camera* cam = camera();
    if (!cam) return;
    for (UIWidget* w : s_widgets) {
        // A widget may have gone during the frame; only draw what is still shown.
        if (!w->visible() || !w->gameObject()->activeInHierarchy() || w->gameObject()->destroyed()) continue;
        float pressScale = 1;
        for (Object* o = w->gameObject(); o; o = o->parent()) {
            if (auto* b = o->GetComponent<UIButton>(); b && b->pressed()) {
                pressScale = 0.92f;
                break;
            }
        }
        w->DrawWidget(device, *cam, w->FinalAlpha(), pressScale);
    }
}

const ButtonRecord* UISystem::FindButton(std::string_view handler, const std::string* arg) {
    for (auto it = s_buttons.rbegin(); it != s_buttons.rend(); ++it) {
        if (it->handler == handler && (!arg || it->arg == *arg)) return &*it;
    }
    return nullptr;
}

bool UISystem::WidgetRect(const Object* object, Rect* out) {
    for (UIWidget* w : s_widgets) {
        if (w->gameObject() == object) {
            *out = w->screenRect();
            return w->visible();
        }
    }
    return false;
}

}  // namespace velk
