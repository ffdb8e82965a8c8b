// The numbers on the blocks, read off the drawn frame: in every state a block can be in (plain,
// dimmed for the colour phase, blinking as the next tier, flashing from a hit), with the colour aid
// on and off, a number's strokes stand out from the body behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PlayfieldSceneHelpers.h"
#include "gamecore/FN.h"
#include "platform/core/Time.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Luminance(Color c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }
float Contrast(Color a, Color b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The frame's pixels inside a rectangle.
std::vector<Color> Pixels(App& app, const Rect& r) {
    std::vector<Color> out;
    for (int y = int(r.y); y < int(r.y + r.height); ++y) {
        for (int x = int(r.x); x < int(r.x + r.width); ++x) {
            Color c{0, 0, 0, 1};
            app.device().ReadPixel(x, y, &c);
            out.push_back(c);
        }
    }
    return out;
}

float Distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

// The contrast of a block's number with its body as drawn now: the frame drawn three times, as it
// is, without the number, and with the number but no outline. Where the bare number differs most
// from the body are its strokes' cores; their colour as drawn is set against the body there.
float DrawnContrast(App& app, BlockBox* box) {
    UILabel* label = box->Label();
    EXPECT_NE(label, nullptr);
    if (!label) return 0;
    const Rect r = label->screenRect();
    app.DrawNow();
    const std::vector<Color> drawn = Pixels(app, r);
    const Color color = label->color;
    const float outline = label->outline;
    label->color.a = 0;
    label->outline = 0;
    app.DrawNow();
    const std::vector<Color> body = Pixels(app, r);
    label->color = color;
    app.DrawNow();
    const std::vector<Color> bare = Pixels(app, r);
    label->outline = outline;
    float most = 0;
    for (size_t i = 0; i < body.size(); ++i) most = std::max(most, Distance(bare[i], body[i]));
    EXPECT_GT(most, 0.02f) << "no number drawn";
    Color digits{0, 0, 0, 1}, behind{0, 0, 0, 1};
    int n = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (Distance(bare[i], body[i]) < 0.8f * most) continue;
        digits = {digits.r + drawn[i].r, digits.g + drawn[i].g, digits.b + drawn[i].b, 1};
        behind = {behind.r + body[i].r, behind.g + body[i].g, behind.b + body[i].b, 1};
        ++n;
    }
    if (n == 0) return 0;
    const float k = 1.0f / float(n);
    return Contrast({digits.r * k, digits.g * k, digits.b * k, 1}, {behind.r * k, behind.g * k, behind.b * k, 1});
}

enum class State { Plain, Dimmed, Blinking, Flashing };

TEST(BlockNumbers, ReadOnTheirBodyInEveryStateWithAndWithoutTheColourAid) {
    struct Case {
        int width, height;
    } sizes[] = {{720, 1280}, {1080, 2400}};
    const char* names[] = {"plain", "dimmed", "blinking", "flashing"};
    for (const Case& size : sizes) {
        test::PlayfieldRun run("numbers", 7, {}, size.width, size.height);
        ASSERT_TRUE(run.StartGame());
        GameManager& gm = *run.gm();
        gm.RemoveAllItem();
        run.Frames(5);
        for (bool aid : {false, true}) {
            GameManager::m_OptionColourAid = aid;
            for (State state : {State::Plain, State::Dimmed, State::Blinking, State::Flashing}) {
                for (int tier = 0; tier < 4; ++tier) {
                    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " aid " +
                                 std::to_string(aid) + " " + names[int(state)] + " tier " + std::to_string(tier));
                    const Vector3 at{GameManager::ColumnX(2), GameManager::RowY(6), 0};
                    Object* o = FN::CreateGameObject(gm.gameObject(), gm.m_BlockObject[tier], at, {0, 0, 0},
                                                     {1, 1, 1}, false);
                    o->SetName("Block");
                    o->SetActive(true);
                    BlockBox* box = o->GetComponent<BlockBox>();
                    box->InitBlock(88);
                    box->SetPos(at);
                    box->UpdateUI();  // the label goes where a slide would have put it
                    gm.AddBoardObject(o);
                    UnitCollision::m_BallType = state == State::Dimmed     ? tier
                                                : state == State::Blinking ? (tier + 3) % 4
                                                                           : (tier + 2) % 4;
                    box->ChangeBlock();
                    run.Frames(40);  // grown in
                    if (state == State::Flashing) {
                        box->m_HP = 1000;
                        box->CrushBlock();
                    }
                    // The worst moment of a blink (a second) or of a flash (0.35 s).
                    float worst = 100;
                    const float until = Time::time() + (state == State::Blinking ? 1.0f : 0.4f);
                    while (Time::time() < until) {
                        worst = std::min(worst, DrawnContrast(run.app(), box));
                        run.Frames(2);
                    }
                    const float need = state == State::Dimmed ? 3.0f : 4.5f;
                    EXPECT_GE(worst, need);
                    gm.RemoveAllItem();
                    run.Frames(2);
                }
            }
        }
        GameManager::m_OptionColourAid = false;
    }
}

}  // namespace
}  // namespace velk
