// The engine's test card: what the drawing, text and UI layers can do, on one screen.
#include <cmath>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

// Pulses the glow of its sprite's material and scrolls its line's dashes.
class TestCardMotion : public Behaviour<TestCardMotion> {
public:
    // The same behaviour sits on two kinds of object, the glowing block and the dashed line, so
    // each branch looks for its own renderer and does nothing when it is absent. Only the spin at
    // the end applies to both.
    void Update() override {
        float t = Time::time();
        if (auto* s = gameObject()->GetComponent<SpriteRenderer>()) {
            // Swings between 1.0 and 2.0, one pulse about every 2.1 seconds (2π / 3).
            s->material()->SetFloat("_EffectAmount", 1.5f + 0.5f * std::sin(t * 3));
        }
        if (auto* l = gameObject()->GetComponent<LineRenderer>()) {
            // The offset is never wrapped, so it depends on the "dash" texture repeating;
            // MakeShapes registers that sprite as a repeating one.
            l->material()->mainTextureOffset.x = -t * 2;
        }
        // The angle is worked out from the clock rather than added up per frame, so the frame rate
        // cannot change the speed: 20 degrees a second, a full turn in 18 seconds.
        gameObject()->SetLocalEulerAngles({0, 0, t * 20});
    }
};

Object* Sprite(Scene& s, const char* name, Object* parent, Vector3 pos, const char* sprite, Color c, Vector2 size) {
    Object* o = s.CreateObject(name, parent);
    o->SetLocalPosition(pos);
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->color = c;
    r->size = size;
    return o;
}

Object* Label(Scene& s, const char* name, Object* parent, Vector3 pos, const std::string& text, int size,
              LanguageHint lang) {
    Object* o = s.CreateObject(name, parent);
    // The UI camera draws this layer alone and the main camera leaves it out, so a label left off
    // it would not show in the UI.
    o->SetLayer(kLayerUI);
    o->SetLocalPosition(pos);
    auto* l = o->AddComponent<UILabel>();
    l->text = text;
    l->fontSize = size;
    // Han characters share code points between languages, so the text by itself does not say which
    // regional letter forms are wanted; the hint carries that.
    l->language = lang;
    l->size = {640, static_cast<float>(size) * 1.4f};
    return o;
}

}  // namespace

void BuildTestCard(Scene& s, App&) {
    Object* camObj = s.CreateObject("Main Camera");
    camObj->SetLocalPosition({0, 15, -10});
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 26.75f;
    // Together with the UI camera's mask this splits the layers in two: an object is drawn by one
    // camera or the other, not by both.
    cam->cullingMask = ~LayerBit(kLayerUI);
    cam->clearsScreen = true;
    cam->backgroundColor = {0.05f, 0.06f, 0.12f, 1};
    Camera::SetMain(cam);

    Object* world = s.CreateObject("TestCard");
    Sprite(s, "Circle", world, {-8, 30, 0}, "circle", {1, 0.4f, 0.3f, 1}, {4, 4});
    Sprite(s, "Block", world, {0, 30, 0}, "block", {0.3f, 0.8f, 1, 1}, {4.5f, 4.5f});
    Object* glow = Sprite(s, "Glow", world, {8, 30, 0}, "block", {0.5f, 1, 0.4f, 1}, {4.5f, 4.5f});
    // The glow gets a material of its own before the motion is added, because TestCardMotion
    // writes _EffectAmount into whatever material the sprite holds.
    glow->GetComponent<SpriteRenderer>()->SetMaterial(std::make_shared<Material>());
    glow->AddComponent<TestCardMotion>();
    Object* line = s.CreateObject("DashedLine", world);
    auto* lr = line->AddComponent<LineRenderer>();
    lr->SetPositionCount(3);
    lr->SetPosition(0, {-12, 22, 0});
    lr->SetPosition(1, {0, 25, 0});
    lr->SetPosition(2, {12, 22, 0});
    lr->width = 0.5f;
    auto mat = std::make_shared<Material>();
    mat->mainTexture = "dash";
    lr->SetMaterial(mat);
    line->AddComponent<TestCardMotion>();

    Object* uiCamObj = s.CreateObject("UI Camera");
    uiCamObj->SetLayer(kLayerUI);
    auto* uiCam = uiCamObj->AddComponent<Camera>();
    uiCam->orthographicSize = 640;
    uiCam->cullingMask = LayerBit(kLayerUI);
    uiCam->depth = 1;
    Object* root = s.CreateObject("UI Root");
    root->SetLayer(kLayerUI);
    UISystem::SetRoot(root, uiCam);
    root->AddComponent<UIPanel>();

    struct Line {
        const char* name;
        const char* text;
        LanguageHint lang;
    };
    // The loop below counts to a literal 8, so a language added or removed here has to be matched
    // there.
    const Line lines[] = {
        {"Korean", "게임 시작 · 최고 점수", LanguageHint::Korean},
        {"English", "Start game · Best score", LanguageHint::English},
        {"ChineseTraditional", "開始遊戲 · 最高分數", LanguageHint::ChineseTraditional},
        {"ChineseSimplified", "开始游戏 · 最高分数", LanguageHint::ChineseSimplified},
        {"Russian", "Начать игру · Лучший счёт", LanguageHint::Russian},
        {"Turkish", "Oyuna başla · En yüksek skor", LanguageHint::Turkish},
        {"Portuguese", "Começar o jogo · Melhor pontuação", LanguageHint::Portuguese},
        {"Vietnamese", "Bắt đầu trò chơi · Điểm cao nhất", LanguageHint::Vietnamese},
    };
    Object* panel = s.CreateObject("Languages", root);
    panel->SetLayer(kLayerUI);
    panel->SetLocalPosition({0, -200, 0});
    auto* bg = panel->AddComponent<UISprite>();
    bg->spriteName = "rounded";
    // Matches the 12-unit corner radius that MakeShapes gives "rounded", so the corners keep their
    // shape while the middle stretches to 660 by 640.
    bg->sliceBorder = 12;
    bg->color = {1, 1, 1, 0.12f};
    bg->size = {660, 640};
    for (int i = 0; i < 8; ++i) {
        // Rows go down from y 270 to 270 - 7 * 76 = -262. A label of size 40 is 56 high, which
        // leaves 20 between rows.
        Label(s, lines[i].name, panel, {0, 270.0f - i * 76.0f, 0}, lines[i].text, 40, lines[i].lang);
    }
    Label(s, "Title", root, {0, 560, 0}, "Velk engine test card", 48, LanguageHint::English);
}

}  // namespace velk
