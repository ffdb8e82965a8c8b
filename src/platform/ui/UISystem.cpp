// Layout, pointer routing and drawing of the UI.
#include "platform/ui/UISystem.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/Input.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIClipRect.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWidget.h"

namespace velk {

// Each frame BeginFrame walks the object tree under the root, then the overlay's tree, and
// flattens them into a list of widgets in draw order and lists of buttons with pixel rectangles.
// Hover, press, release and Draw all read those shared lists instead of walking the tree again, so
// BeginFrame has to run before Draw. The lists hold raw pointers and are rebuilt by each layout,
// with Forget removing entries in between. What must outlast a frame, such as the pressed button,
// is held as an ObjectRef and looked up again when used.
ObjectRef UISystem::s_root;
ObjectRef UISystem::s_camera;
ObjectRef UISystem::s_pressedButton;
ObjectRef UISystem::s_hoveredButton;
ObjectRef UISystem::s_overlayRoot;
size_t UISystem::s_firstOverlayButton = 0;
bool UISystem::s_layoutOnDemand = false;
bool UISystem::s_layoutRequested = false;
bool UISystem::s_inputButtonsDrawn = true;
std::vector<ButtonRecord> UISystem::s_buttons;
std::vector<ButtonRecord> UISystem::s_apartButtons;
std::vector<UIWidget*> UISystem::s_widgets;

void UISystem::SetRoot(Object* root, Camera* camera) {
    s_root = root ? root->ref() : ObjectRef{};
    s_camera = camera ? camera->gameObject()->ref() : ObjectRef{};
}

Camera* UISystem::camera() {
    Object* o = s_camera.Get();
    return o ? o->GetComponent<Camera>() : nullptr;
}

// The modes go back to their defaults too, so a caller that wants layout on demand or undrawn
// buttons must ask for them again after this.
void UISystem::Reset() {
    s_root = s_camera = s_pressedButton = s_hoveredButton = s_overlayRoot = {};
    s_firstOverlayButton = 0;
    s_buttons.clear();
    s_apartButtons.clear();
    s_widgets.clear();
    UIFocus::Reset();
    UIScrollView::ForgetAll();
    s_layoutOnDemand = s_layoutRequested = false;
    s_inputButtonsDrawn = true;
}

namespace {
// The UI's camera for the length of one layout walk, found once instead of at every object.
Camera* g_layoutCamera = nullptr;
}  // namespace

// The position is the box's centre, so half the size is taken off each way: a 100 x 50 box at
// scale 1 and 2 pixels per unit, centred on pixel (400, 300), gives {300, 250, 200, 100}. The
// scale's sign is dropped so that a mirrored object still has a positive width and height.
static Rect RectOf(const Camera& cam, const Object* o, Vector2 size) {
    Vector3 s = o->lossyScale();
    float ppu = cam.PixelsPerUnit();
    float w = size.x * std::fabs(s.x) * ppu, h = size.y * std::fabs(s.y) * ppu;
    Vector2 c = cam.WorldToPixel(o->position());
    return {c.x - w / 2, c.y - h / 2, w, h};
}

// An active overlay root is not enough: one of its direct children must be active as well, so an
// empty root can stay in place without blocking the game.
bool UISystem::OverlayShown() {
    Object* root = s_overlayRoot.Get();
    if (!root || !root->activeInHierarchy()) return false;
    for (Object* c : root->children()) {
        if (c->activeInHierarchy()) return true;
    }
    return false;
}

// Visits a parent before its children, so parents are listed first and draw beneath them when
// depths are equal. An inactive object ends the walk for its whole subtree. `clip` and `undrawn`
// are handed down to the children.
void UISystem::Layout(Object* o, bool visible, bool overlay, const Rect* clip, bool undrawn) {
    if (!o->activeInHierarchy()) return;
    Camera* cam = g_layoutCamera;
    UIWidget* widget = o->GetComponent<UIWidget>();
    UIButton* button = o->GetComponent<UIButton>();
    // Marks the button's whole subtree as not drawn, yet its widgets and its record are still
    // listed, so it can be pressed as before.
    if (!s_inputButtonsDrawn && button && !button->apartFromInput) undrawn = true;
    if (widget && widget->enabled()) {
        widget->m_undrawn = undrawn;
        widget->m_screenRect = RectOf(*cam, o, widget->size);
        widget->m_clipped = clip != nullptr;
        if (clip) widget->m_clipRect = *clip;
        widget->m_visible = visible && widget->FinalAlpha() > 0.001f &&
                            (!clip || !IntersectRects(widget->m_screenRect, *clip).Empty());
        s_widgets.push_back(widget);
    } else {
        // From here on a disabled widget counts as none: it gives the button no size, and the
        // button's record carries no widget.
        widget = nullptr;
    }
    if (auto* b = button; b && b->enabled() && b->isEnabled) {
        Vector2 size = b->hitSize;
        // A hit size with either side at zero or below falls back to the widget's size. With no
        // widget either, the size stays zero and the button gets no record.
        if (size.x <= 0 || size.y <= 0) size = widget ? widget->size : Vector2{0, 0};
        bool shown = visible && (!widget || widget->visible());
        if (shown && size.x > 0 && size.y > 0) {
            Rect r = RectOf(*cam, o, size);
            if (clip) r = IntersectRects(r, *clip);
            // A button clipped away entirely gets no record, so it cannot be pressed through the
            // part of a list that is scrolled out of view.
            if (!r.Empty()) (b->apartFromInput ? s_apartButtons : s_buttons).push_back({b, b->handler, b->arg, r, widget});
        }
    }
    // Declared outside the block because `clip` may point at it while the children below are laid
    // out. The clip is narrowed only after this object's own widget and button are done, so a
    // clipping rectangle cuts the children and not the object that carries it. Nested ones
    // intersect.
    Rect inner;
    if (auto* c = o->GetComponent<UIClipRect>(); c && c->enabled()) {
        inner = RectOf(*cam, o, c->size);
        if (clip) inner = IntersectRects(inner, *clip);
        clip = &inner;
    }
    for (size_t i = 0; i < o->children().size(); ++i) Layout(o->children()[i], visible, overlay, clip, undrawn);
}

static bool IsWithin(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

size_t UISystem::DrawRank(const ButtonRecord& record) {
    // A button without a widget of its own keeps its old place: over everything.
    return record.widget ? record.widget->m_drawIndex : s_widgets.size();
}

// Needs the draw indices of the current layout. The search starts just above the button's own
// widget; a button without a widget ranks past the end of the list, so nothing can cover it.
void UISystem::DropCoveredButtons() {
    // A press-taking widget drawn over a button's centre (a dialog's backdrop) hides it from presses
    // and from automation alike; widgets inside the button's own tree do not.
    std::erase_if(s_buttons, [](const ButtonRecord& rec) {
        const Vector2 c = rec.rect.Center();
        for (size_t j = DrawRank(rec) + 1; j < s_widgets.size(); ++j) {
            const UIWidget* w = s_widgets[j];
            if (w->visible() && w->raycastTarget && w->hitRect().Contains(c) &&
                !IsWithin(w->gameObject(), rec.button->gameObject())) {
                return true;
            }
        }
        return false;
    });
}

// A stable insertion sort by depth: the walk's order is nearly sorted already, and unlike
// std::stable_sort it needs no buffer, so a frame allocates nothing.
void UISystem::SortByDepth(size_t from) {
    auto& w = s_widgets;
    for (size_t i = from + 1; i < w.size(); ++i) {
        UIWidget* x = w[i];
        size_t j = i;
        while (j > from && w[j - 1]->depth > x->depth) {
            w[j] = w[j - 1];
            --j;
        }
        w[j] = x;
    }
}

UIButton* UISystem::TopmostAt(Vector2 p, Object** hitOut) {
    // Topmost first: the button or press-taking widget drawn last at the point.
    Object* hit = nullptr;
    UIButton* button = nullptr;
    size_t buttonRank = 0;
    for (auto it = s_buttons.rbegin(); it != s_buttons.rend(); ++it) {
        // The list is read backwards and a later match must rank strictly higher, so of two
        // buttons with equal rank the one laid out last wins.
        if (it->rect.Contains(p) && (!button || DrawRank(*it) > buttonRank)) {
            button = it->button;
            buttonRank = DrawRank(*it);
        }
    }
    for (size_t j = s_widgets.size(); j-- > 0;) {
        UIWidget* w = s_widgets[j];
        // Widgets at or below the button's rank cannot cover it, so the scan ends there.
        if (button && j <= buttonRank) break;
        if (w->visible() && w->raycastTarget && w->hitRect().Contains(p)) {
            // A widget inside the button's own tree, such as its caption, counts as part of the
            // button, and the press stays with it.
            if (button && IsWithin(w->gameObject(), button->gameObject())) break;
            hit = w->gameObject();
            button = nullptr;
            break;
        }
    }
    if (button) hit = button->gameObject();
    if (hitOut) *hitOut = hit;
    return button;
}

void UISystem::BeginFrame() {
    s_buttons.clear();
    s_apartButtons.clear();
    s_widgets.clear();
    // The lists are already cleared, so a frame skipped here leaves them empty. A request serves
    // one frame only.
    const bool wanted = !s_layoutOnDemand || s_layoutRequested || Input::PointerPressedThisFrame() ||
                        Input::PointerReleasedThisFrame() || Input::BackPressedThisFrame();
    s_layoutRequested = false;
    // Without a press, a release or the back key the rest of this is the layout alone.
    if (!wanted) return;
    Object* root = s_root.Get();
    g_layoutCamera = camera();
    if (!root || !g_layoutCamera) return;
    Layout(root, true, false, nullptr);
    // Later in the walk draws on top; depth orders siblings' subtrees.
    SortByDepth(0);
    bool overlayShown = OverlayShown();
    // The overlay's widgets are appended and sorted separately from this index on, so no depth in
    // the game's UI can lift a widget above them.
    size_t firstOverlayWidget = s_widgets.size();
    s_firstOverlayButton = s_buttons.size();
    if (Object* overlay = s_overlayRoot.Get()) {
        Layout(overlay, true, true, nullptr);
        SortByDepth(firstOverlayWidget);
    }
    // The indices must be set after both sorts and before buttons are dropped or hit-tested, since
    // both compare draw ranks.
    for (size_t i = 0; i < s_widgets.size(); ++i) s_widgets[i]->m_drawIndex = i;
    if (overlayShown) {
        // The game's own buttons are under the overlay: not visible to presses or to automation.
        s_buttons.erase(s_buttons.begin(), s_buttons.begin() + static_cast<std::ptrdiff_t>(s_firstOverlayButton));
        s_firstOverlayButton = 0;
    }
    DropCoveredButtons();

    Vector2 p = Input::PointerPosition();
    // A mouse over the window shows which button it would press.
    UIButton* hovered = Input::Hovering() ? TopmostAt(p, nullptr) : nullptr;
    s_hoveredButton = hovered ? hovered->gameObject()->ref() : ObjectRef{};
    // The press is handled before the release, so a tap that begins and ends within one frame
    // still clicks.
    if (Input::PointerPressedThisFrame()) {
        const PressHit press = PressTarget(p);
        Input::SetSelectedObject(press.hit);
        s_pressedButton = press.button ? press.button->gameObject()->ref() : ObjectRef{};
        if (press.button) press.button->m_pressed = true;
    }
    if (overlayShown && Input::BackPressedThisFrame()) {
        // The topmost shown overlay closes itself; the game never sees the key.
        Object* overlay = s_overlayRoot.Get();
        // Only the last active child is asked, whether or not it has a handler, and the key is
        // consumed either way.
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
        // The press is over before the click runs, so a click handler that asks for the pressed
        // button finds none.
        s_pressedButton = {};
        if (pressedObject) {
            UIButton* b = pressedObject->GetComponent<UIButton>();
            if (b) {
                b->m_pressed = false;
                bool over = false;
                // The click waits until this loop ends, because a handler that removes a button
                // changes the list through Forget. A button that has since been covered or hidden
                // has no record here and is not clicked.
                for (auto& r : s_buttons) {
                    if (r.button == b && r.rect.Contains(p)) over = true;
                }
                if (over) b->Click();
            }
        }
    }
    UIFocus::Step();
}

UISystem::PressHit UISystem::PressTarget(Vector2 p) {
    Object* hit = nullptr;
    UIButton* button = TopmostAt(p, &hit);
    // Under a shown overlay a press that hits nothing still belongs to the overlay, not to play.
    if (!hit) hit = OverlayShown() ? s_overlayRoot.Get() : s_root.Get();
    return {hit, button};
}

static bool SameClip(const std::optional<ClipRect>& a, const std::optional<ClipRect>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height);
}

// Draws from the lists of the last BeginFrame. The device's clip is changed only when the next
// widget needs a different one.
void UISystem::Draw(RenderDevice& device) {
    Camera* cam = camera();
    if (!cam) return;
    std::optional<ClipRect> clip;
    for (UIWidget* w : s_widgets) {
        // A widget may have gone during the frame; only draw what is still shown.
        if (!w->visible() || w->m_undrawn || !w->gameObject()->activeInHierarchy() || w->gameObject()->destroyed()) continue;
        std::optional<ClipRect> want;
        if (w->clipped()) {
            Rect r = w->clipRect();
            int x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
            // Rounded outwards to whole pixels so that no partly covered edge is lost: x 10.4 with
            // width 20.3 ends at 30.7, giving x 10 and width 21.
            want = ClipRect{x0, y0, int(std::ceil(r.x + r.width)) - x0, int(std::ceil(r.y + r.height)) - y0};
        }
        if (!SameClip(want, clip)) {
            device.SetClip(want);
            clip = want;
        }
        float pressScale = 1;
        const Object* hoveredObject = s_hoveredButton.Get();
        // The nearest pressed or hovered ancestor sets the scale, so a button's caption and icon
        // change size with it. On one object, pressed is tested before hovered.
        for (Object* o = w->gameObject(); o; o = o->parent()) {
            if (auto* b = o->GetComponent<UIButton>(); b && b->pressed()) {
                pressScale = 0.92f;
                break;
            }
            if (o == hoveredObject) {
                pressScale = 1.05f;  // hovered: a touch larger, as a pointer's target
                break;
            }
        }
        w->DrawWidget(device, *cam, w->FinalAlpha(), pressScale);
    }
    // The clip is lifted before the focus ring is drawn, or the last widget's clip would cut it.
    if (clip) device.SetClip(std::nullopt);
    if (s_inputButtonsDrawn) UIFocus::Draw(device);
}

// A null `arg` matches any argument. The result points into the button list, so it holds only
// until that list next changes.
const ButtonRecord* UISystem::FindButton(std::string_view handler, const std::string* arg) {
    for (auto it = s_buttons.rbegin(); it != s_buttons.rend(); ++it) {
        if (it->handler == handler && (!arg || it->arg == *arg)) return &*it;
    }
    return nullptr;
}

void UISystem::Forget(const UIButton* button) {
    std::erase_if(s_buttons, [button](const ButtonRecord& r) { return r.button == button; });
    std::erase_if(s_apartButtons, [button](const ButtonRecord& r) { return r.button == button; });
}

void UISystem::Forget(const UIWidget* widget) {
    // A record's widget is always in the draw list as well, so when it is not found there no
    // record can name it.
    if (std::erase(s_widgets, widget) == 0) return;
    // The draw ranks left only order the rest of this frame; the next layout renumbers them.
    for (auto* list : {&s_buttons, &s_apartButtons}) {
        for (ButtonRecord& r : *list) {
            if (r.widget == widget) r.widget = nullptr;
        }
    }
}

// Computed from the object's present place, so it needs no layout, unlike WidgetRect, which
// returns what the last layout stored.
Rect UISystem::ScreenRect(const Object* object, Vector2 size) {
    Camera* cam = camera();
    return cam && object ? RectOf(*cam, object, size) : Rect{};
}

UIButton* UISystem::hoveredButton() {
    Object* o = s_hoveredButton.Get();
    return o ? o->GetComponent<UIButton>() : nullptr;
}

UIButton* UISystem::pressedButton() {
    Object* o = s_pressedButton.Get();
    return o ? o->GetComponent<UIButton>() : nullptr;
}

// With the reference cleared, the coming release finds no pressed button and clicks nothing.
void UISystem::CancelPress() {
    if (UIButton* b = pressedButton()) b->m_pressed = false;
    s_pressedButton = {};
}

// `out` is filled even for a widget that is laid out but not visible, though the result is then
// false; it is left untouched when the object has no widget in the list.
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
