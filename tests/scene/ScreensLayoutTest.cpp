// The screens hold at every screen shape: on each screen and dialog, every button a player can
// reach lies wholly on the screen, is at least 88 UI units each way, and overlaps no other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreensSceneHelpers.h"
#include "frontend/UIManager.h"
#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

using test::RecordSetup;
using test::ScreensRun;
using test::Steps;

// A screen's width and height in pixels.
struct Size {
    int w, h;
};

// Works on whatever is visible at the moment of the call, so the caller must have run the app to
// the state it names. Rectangles are in pixels, and sizes are turned into UI units before they are
// compared.
void ExpectReachableButtonsFit(const char* state, UIManager& ui, Size size) {
    SCOPED_TRACE(state);
    // The UI is 1280 units high on every screen: 1280 pixels give 1 pixel per unit, 2400 give
    // 1.875 and 1024 give 0.8.
    const float ppu = float(size.h) / 1280.0f;  // pixels per UI unit
    std::vector<const ButtonRecord*> ours;
    for (const ButtonRecord& r : UISystem::VisibleButtons()) {
        // Pointers are kept, not copies, so the records must stay in place until the pair check
        // below is done. No frame may run in between.
        if (r.button->target.Get() == ui.gameObject()) ours.push_back(&r);
    }
    // A screen with no button to press would pass the loops below unchecked, and it would also
    // leave the player stuck.
    EXPECT_FALSE(ours.empty());
    for (const ButtonRecord* r : ours) {
        const std::string name = r->button->gameObject()->Path();
        // Half a unit under the 88 allows for rounding: at 0.8 pixels per unit the bound is 70
        // pixels, where 88 units would be 70.4.
        EXPECT_GE(r->rect.width / ppu, 87.5f) << name;
        EXPECT_GE(r->rect.height / ppu, 87.5f) << name;
        // One pixel of slack on each edge, again for rounding.
        EXPECT_GE(r->rect.x, -1.0f) << name;
        EXPECT_GE(r->rect.y, -1.0f) << name;
        EXPECT_LE(r->rect.x + r->rect.width, float(size.w) + 1) << name;
        EXPECT_LE(r->rect.y + r->rect.height, float(size.h) + 1) << name;
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        // Starting at i + 1 compares each pair once and no button with itself.
        for (size_t j = i + 1; j < ours.size(); ++j) {
            Rect both = IntersectRects(ours[i]->rect, ours[j]->rect);
            // An overlap of less than 4 square pixels passes, so neighbours may share an edge.
            EXPECT_LT(both.width * both.height, 4.0f) << ours[i]->button->gameObject()->Path() << " overlaps "
                                                      << ours[j]->button->gameObject()->Path();
        }
    }
}

// One script walks through the screens, and the list of checks notes the frame at which each of
// them stands open. The whole walk is repeated for every shape, as the size is fixed when the app
// starts.
TEST(ScreensLayout, EveryScreenAndDialogFitsAtEveryScreenShape) {
    const Size sizes[] = {{720, 1280}, {1080, 1920}, {1080, 2400}, {768, 1024}};
    for (Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        Steps steps;
        steps.next = 50;
        struct Check {
            long at;
            const char* state;
        };
        // The lobby is checked at frame 45, before the first tap at 50.
        std::vector<Check> checks{{45, "lobby"}};
        // Notes the frame after the latest tap. The first tap runs at 50 and moves next to 56, so
        // its check comes six frames later, with the following tap not yet made. It must be called
        // right after the tap that opens the screen.
        auto then = [&](const char* state) { checks.push_back({steps.next, state}); };
        steps.Tap("LobyMenuShow");
        then("lobby menu");
        steps.Tap("GoogleOptionShow");
        then("game service page");
        steps.Tap("GoogleSaveShow");
        then("cloud save confirmation");
        // Each dialog is closed before the next is opened, innermost first, so that the next tap
        // finds its button.
        steps.Tap("GoogleSavehide").Tap("GoogleOptionHide").Tap("LobyMenuHide").Tap("ShowGoldShop");
        then("gold shop");
        steps.Tap("CloseGoldShop").Tap("GameLanguageOption");
        then("language chooser");
        steps.Tap("GameLanguageOptionClose").Tap("ShowHelpPage");
        then("help");
        steps.Tap("HelpNextPage").Tap("HelpNextPage").Tap("HelpNextPage").Tap("HelpNextPage");
        steps.Tap("MoveBallListShopScene");
        then("ball shop with the stage offer");
        // The wait gives the first turn time to open. The record's 1234 gold covers both items, so
        // both are there to be measured.
        steps.Tap("GoRoby").Tap("GameStartFirst").Wait(40);
        then("play with both items");
        steps.Tap("GamePlayExitCheck");
        then("pause prompt");
        steps.Tap("GamePlayOption");
        then("options");
        steps.Tap("GamePlayOptionClose").Tap("GamePlayExitCancel");
        const long endAt = steps.next;
        ScreensRun run("layout-" + std::to_string(size.w) + "x" + std::to_string(size.h),
                       RecordSetup{.gold = 1234, .maxStage = 257, .maxScore = 98765}, steps, size.w, size.h);
        for (const Check& c : checks) {
            run.To(c.at);
            ExpectReachableButtonsFit(c.state, run.ui(), size);
        }
        run.To(endAt);
        // The script has no tap that ends a game, so the result is opened by a direct call and
        // given three frames to settle.
        run.ui().GameEnding(1234567, 4321);
        run.Frames(3);
        ExpectReachableButtonsFit("result", run.ui(), size);
        // A tap that missed its button would have left a different screen open under the name
        // being checked.
        run.ExpectScriptOk();
    }
}

TEST(ScreensLayout, LobbyDecorationsStandClearOfEveryButtonAndTheLogo) {
    const Size sizes[] = {{720, 1280}, {1080, 2400}, {768, 1024}, {1080, 1920}};
    for (Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        Steps steps;
        ScreensRun run("deco-" + std::to_string(size.w) + "x" + std::to_string(size.h), RecordSetup{}, steps,
                       size.w, size.h);
        run.To(60);
        Object* lobby = run.ui().m_LobyScene;
        std::vector<Rect> solid;
        // Here every visible button counts, whatever object it reports to, since a decoration must
        // stay clear of them all.
        for (const ButtonRecord& r : UISystem::VisibleButtons()) solid.push_back(r.rect);
        Rect logo;
        ASSERT_TRUE(UISystem::WidgetRect(lobby->Find("Logo"), &logo));
        solid.push_back(logo);
        // At least five buttons besides the logo, so the comparison has something to compare with.
        ASSERT_GT(solid.size(), 5u);
        int decorations = 0;
        for (Object* child : lobby->children()) {
            // True unless the name begins with "Deco": rfind with position 0 can match only at the
            // start.
            if (child->name().rfind("Deco", 0) != 0) continue;
            ++decorations;
            Rect deco;
            ASSERT_TRUE(UISystem::WidgetRect(child, &deco)) << child->name();
            for (const Rect& r : solid) {
                Rect both = IntersectRects(deco, r);
                // The rectangles are apart when their common part has no width or no height.
                // Sharing an edge is allowed.
                EXPECT_TRUE(both.width <= 0 || both.height <= 0) << child->name() << " touches a widget";
            }
        }
        EXPECT_GE(decorations, 2);
    }
}

TEST(ScreensLayout, PlayHudHugsTheBoardAndTheBallCountTravelsWithTheLaunchPoint) {
    const Size sizes[] = {{720, 1280}, {1080, 2400}, {768, 1024}};
    for (Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        Steps steps;
        steps.next = 50;
        steps.Tap("GameStartFirst").Wait(60);
        const long at = steps.next;
        // The gold keeps the damage item on offer, and its rectangle is needed below.
        ScreensRun run("hud-" + std::to_string(size.w) + "x" + std::to_string(size.h),
                       RecordSetup{.gold = 1234}, steps, size.w, size.h);
        run.To(at);
        GameManager* gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        const float ppu = float(size.h) / 1280.0f;
        const Camera& cam = *gm->m_MainCamera;
        // Screen pixels from the top, as the widgets' rectangles are.
        auto screenY = [&](float y) {
            // The camera counts pixels from the bottom and the widgets from the top, hence the
            // subtraction. The height is in the board's own space, so it goes through the board's
            // transform first.
            return float(size.h) - cam.WorldToScreenPoint(gm->gameObject()->TransformPoint({0, y, 0})).y;
        };
        const float boardTop = screenY(33);    // the ceiling's face
        const float boardBottom = screenY(0);  // the floor
        const float boardLeft = cam.WorldToScreenPoint({-GameManager::RIGHT_WALL_POSX, 0, 0}).x;

        UIManager& ui = run.ui();
        // The best score is the HUD's lowest line at the top.
        const Rect best = ui.m_GameBestPoint->screenRect();
        // Screen y grows downwards, so this difference is how far the score sits above the
        // ceiling. It must lie between 10 and 60 units, which is 18.75 to 112.5 pixels on the 2400
        // screen.
        EXPECT_LT(boardTop - best.Center().y, 60 * ppu) << "the score floats far over the board";
        EXPECT_GT(boardTop - best.Center().y, 10 * ppu) << "the score stands on the board";
        Rect pause;
        ASSERT_TRUE(UISystem::WidgetRect(
            UISystem::FindButton("GamePlayExitCheck", nullptr)->button->gameObject(), &pause));
        EXPECT_GE(pause.x, boardLeft - 1) << "the HUD spans the board, not the screen";
        Rect item;
        ASSERT_TRUE(UISystem::WidgetRect(ui.m_BallDamageUp, &item));
        EXPECT_LT(item.y - boardBottom, 150 * ppu) << "the play items float far under the board";

        // The count stands under the launch point, and moves with it.
        Object* launcher = gm->m_ShortDirectionObject;
        ASSERT_TRUE(ui.m_BallCountLabel->gameObject()->activeInHierarchy());
        // One place on either side of the centre. A label that stayed put could not match both.
        for (float x : {-6.0f, 8.5f}) {
            Vector3 p = launcher->localPosition();
            p.x = x;
            launcher->SetLocalPosition(p);
            // The label follows the launcher during the frames, so it is read after two of them
            // have passed.
            run.Frames(2);
            const Rect count = ui.m_BallCountLabel->screenRect();
            EXPECT_NEAR(count.Center().x, cam.WorldToScreenPoint(launcher->position()).x, 2) << x;
            EXPECT_GT(count.Center().y - boardBottom, 15 * ppu) << x;
            EXPECT_LT(count.Center().y - boardBottom, 60 * ppu) << x;
        }
    }
}

}  // namespace
}  // namespace velk
