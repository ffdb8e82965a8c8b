// Every text of every screen and dialog stays where it belongs, at every screen shape and in every
// language: each shown label's letters lie inside its own box and on the screen, and no two labels
// that the player can see overlap, nor does a label run under a button it is not part of.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "ScreensSceneHelpers.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/services/LocalHttpServer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

struct Shape {
    int w, h;
};

// The language goes into the player record before launch; the code names the data folder and the
// test.
struct TextFitCase {
    Shape size;
    int language;
    const char* code;
};

// Coordinates are cut to whole pixels, so 10.9 prints as 10 and a rectangle that just fails a
// check can look as if it fits.
std::string Describe(const Rect& r) {
    return "(" + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " +
           std::to_string(int(r.width)) + "x" + std::to_string(int(r.height)) + ")";
}

// Within `box`, give or take a pixel of rounding.
bool Inside(const Rect& r, const Rect& box) {
    // For a box from x 0 to 100, letters from -1 to 101 pass and letters starting at -1.5 fail.
    constexpr float kSlack = 1.0f;
    return r.x >= box.x - kSlack && r.y >= box.y - kSlack && r.x + r.width <= box.x + box.width + kSlack &&
           r.y + r.height <= box.y + box.height + kSlack;
}

// Walks up the parents starting with the object itself, so an object is within itself. A null
// object gives false.
bool Within(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

// Clashes whose cure is a new layout of their screen, being made apart from this test: a label that
// runs under a button, at one screen shape.
struct KnownClash {
    // Both names are full scene paths as Path() returns them, compared letter for letter.
    const char* label;
    const char* button;
    Shape size;
};
const KnownClash kLayoutsBeingRedone[] = {
};

// Paths, width and height must all match, so an entry for 720x1280 excuses nothing at 768x1024.
bool Known(const std::string& label, const std::string& button, Shape size) {
    for (const KnownClash& k : kLayoutsBeingRedone) {
        if (label == k.label && button == k.button && size.w == k.size.w && size.h == k.size.h) return true;
    }
    return false;
}

struct Shown {
    UILabel* label;
    // The rectangle of the letters themselves, which can be much smaller than the label's box.
    Rect ink;
    bool covered;  // under a press-taking layer (a dialog's backdrop or card) drawn over it
};

// The labels shown now, with letters.
std::vector<Shown> ShownLabels() {
    const std::vector<UIWidget*>& order = UISystem::DrawOrder();
    std::vector<Shown> seen;
    for (size_t i = 0; i < order.size(); ++i) {
        auto* label = dynamic_cast<UILabel*>(order[i]);
        if (!label || !label->visible() || label->text.empty()) continue;
        const Rect ink = label->textRect();
        // A label can have text and still give an empty rectangle; there is nothing to measure
        // then.
        if (ink.Empty()) continue;
        bool covered = false;
        // Later widgets are drawn over earlier ones, so the search for a cover starts just after
        // the label and stops at the first one found.
        for (size_t j = i + 1; j < order.size() && !covered; ++j) {
            const UIWidget* w = order[j];
            // A widget that holds the label, such as its own button, is no cover. The letters must
            // lie wholly inside the hit area: letters from x 100 to 300 under a layer ending at
            // 250 stay uncovered and are still checked for clashes.
            covered = w->visible() && w->raycastTarget && !Within(label->gameObject(), w->gameObject()) &&
                      Inside(ink, w->hitRect());
        }
        seen.push_back({label, ink, covered});
    }
    return seen;
}

void ExpectTextsFit(const std::string& state, Shape size) {
    SCOPED_TRACE(state);
    const Rect screen{0, 0, float(size.w), float(size.h)};
    const std::vector<Shown> shown = ShownLabels();
    // Covered labels are measured here too: being under a dialog excuses a label from the clash
    // checks below, not from fitting its box.
    for (const Shown& s : shown) {
        const std::string name =
            s.label->gameObject()->Path() + " \"" + s.label->text + "\" " + Describe(s.ink);
        const Rect box = s.label->screenRect();
        EXPECT_TRUE(Inside(s.ink, box)) << name << " leaves its box " << Describe(box);
        // A list's rows pass under its edges: there the view's clip, not the screen, bounds them.
        if (!s.label->clipped()) {
            EXPECT_TRUE(Inside(s.ink, screen)) << name << " leaves the screen";
        }
    }
    // What lies under a dialog is dimmed and out of reach: only the top layer is looked at for clashes.
    std::vector<Shown> seen;
    for (const Shown& s : shown) {
        if (!s.covered) seen.push_back(s);
    }
    // Without this, a state that shows no text would pass, since the loops below would have
    // nothing to check.
    EXPECT_FALSE(seen.empty());
    for (const Shown& s : seen) {
        for (const ButtonRecord& b : UISystem::VisibleButtons()) {
            if (Within(s.label->gameObject(), b.button->gameObject())) continue;  // its own caption
            if (Known(s.label->gameObject()->Path(), b.button->gameObject()->Path(), size)) continue;
            const Rect both = IntersectRects(s.ink, b.rect);
            // Overlap is measured as area, so touching edges don't fail: 1 by 1.5 pixels passes, 1
            // by 3 fails.
            EXPECT_LT(both.width * both.height, 2.0f)
                << s.label->gameObject()->Path() << " \"" << s.label->text << "\" runs under the button "
                << b.button->gameObject()->Path();
        }
    }
    // Buttons side by side in one row set their captions at one size.
    const std::vector<ButtonRecord>& buttons = UISystem::VisibleButtons();
    // Gives null for a button with no "Label" object, or with a hidden or empty one; such buttons
    // are left out of the size comparison.
    auto caption = [](const ButtonRecord& b) -> UILabel* {
        Object* o = b.button->gameObject()->Find("Label");
        UILabel* l = o ? o->GetComponent<UILabel>() : nullptr;
        return l && l->visible() && !l->text.empty() ? l : nullptr;
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            const ButtonRecord &a = buttons[i], &b = buttons[j];
            if (a.button->gameObject()->parent() != b.button->gameObject()->parent()) continue;
            // Two buttons form a row when they share a parent and their centres differ by at most
            // 2 pixels in height: 600 and 601 are a row, 600 and 640 are not.
            if (std::fabs(a.rect.Center().y - b.rect.Center().y) > 2) continue;
            UILabel* la = caption(a);
            UILabel* lb = caption(b);
            if (!la || !lb) continue;
            // Compares the size after fitting, so one long caption that shrinks alone is caught:
            // 30 beside 31 passes, 30 beside 32 fails.
            EXPECT_NEAR(la->FittedPixelSize(), lb->FittedPixelSize(), 1.0f)
                << "one row, two sizes: " << a.button->gameObject()->Path() << " \"" << la->text << "\" and "
                << b.button->gameObject()->Path() << " \"" << lb->text << "\"";
        }
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t j = i + 1; j < seen.size(); ++j) {
            Rect both = IntersectRects(seen[i].ink, seen[j].ink);
            // Only the part left by each label's clip can be seen. If two texts meet at y 900 to
            // 930 but the list's view ends at 880, nothing visible overlaps.
            if (seen[i].label->clipped()) both = IntersectRects(both, seen[i].label->clipRect());
            if (seen[j].label->clipped()) both = IntersectRects(both, seen[j].label->clipRect());
            EXPECT_LT(both.width * both.height, 2.0f)
                << seen[i].label->gameObject()->Path() << " \"" << seen[i].label->text << "\" overlaps "
                << seen[j].label->gameObject()->Path() << " \"" << seen[j].label->text << "\"";
        }
    }
}

// GoogleTest finds this by argument type, so it must stay in the namespace of TextFitCase; it
// makes the parameter readable in test output.
void PrintTo(const TextFitCase& c, std::ostream* out) {
    *out << c.code << " " << c.size.w << "x" << c.size.h;
}

class TextFitTest : public ::testing::TestWithParam<TextFitCase> {
  protected:
    // A fatal failure here keeps the test body from running without a server.
    void SetUp() override { ASSERT_TRUE(server.ok()); }
    test::LocalHttpServer server;
};

// One long walk through the game: each tap starts from the screen the previous step left open, so
// steps can't be reordered or dropped without checking what follows.
TEST_P(TextFitTest, EveryTextStaysInItsBoxOnEveryScreenAndDialog) {
    const TextFitCase c = GetParam();
    const Shape size = c.size;
    const std::string name =
        std::string(c.code) + "-" + std::to_string(size.w) + "x" + std::to_string(size.h);
    const std::string dir = test::TempDataDir(name);
    UnitData record = UnitData::NewRecord(WallClock::kVirtualStart, c.language);
    // Long numbers make wide texts: a short score could fit where a seven-digit one doesn't.
    record.m_Gold = 123456;
    record.m_MaxStage = 257;
    record.m_MaxScore = 9876543;
    record.m_GameGuild = true;
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", record.ToBytes()));
    // The answer "2" raises the new-version notice at launch, which the first step of the walk
    // expects to find and close.
    server.Route("/version", {200, "2"});
    AppOptions o = test::HeadlessApp::Options(dir, 3);
    o.width = size.w;
    o.height = size.h;
    o.settings.push_back({"version.url", server.Url("/version")});
    o.settings.push_back({"ads.fill", "ok"});
    o.settings.push_back({"service.player", "Ana"});
    // The service's database lies in this case's own folder, so a cloud save made by another shape
    // or language isn't found here.
    o.settings.push_back({"service.db", dir + "/service.sqlite"});
    test::HeadlessApp a(o);
    // If the record's language were not taken up, the whole walk would measure the wrong texts, so
    // it stops here.
    ASSERT_EQ(LanguageManager::Instance()->m_SelectLanguage, c.language);

    // Runs the settle frames first, then measures; a state that needs longer to arrive, or that
    // must be caught early, passes its own number.
    auto check = [&](const std::string& state, int settle = 30) {
        a.Frames(settle);
        ExpectTextsFit(state, size);
    };
    auto tap = [&](const char* handler, const char* arg = nullptr) {
        const std::string argument = arg ? arg : "";
        std::string there;
        // The handlers on screen are listed before the tap, because a tap may change them and the
        // message should tell what could be pressed.
        for (const ButtonRecord& b : UISystem::VisibleButtons()) there += " " + std::string(b.handler);
        // A failed ASSERT returns from this lambda, not from the test: the walk goes on, so the
        // first failure reported is the one to look at.
        ASSERT_TRUE(test::Tap(a, handler, arg ? &argument : nullptr)) << handler << " is not among" << there;
        a.Frames(2);  // the next screen is laid out
    };

    check("new-version dialog", 90);
    tap("CloseNewVersion");
    check("lobby");
    tap("LobyMenuShow");
    check("lobby menu");
    tap("GoogleOptionShow");
    check("online-services page");
    tap("GoogleSaveShow");
    check("cloud save confirmation");
    tap("GoogleSave");
    // Measured after 4 frames instead of 30, to look at the message soon after the save is asked
    // for.
    check("cloud save message", 4);
    a.Frames(120);
    // The message may or may not still be up after 120 frames, so this calls test::Tap directly: a
    // missing button is no failure here, unlike in tap(). The next line opens the services page
    // again if its load button is gone.
    if (test::Tap(a, "GoogleSaveOK", nullptr)) a.Frames(10);
    if (UISystem::FindButton("GoogleLoadShow", nullptr) == nullptr) tap("GoogleOptionShow");
    tap("GoogleLoadShow");
    check("cloud load confirmation");
    tap("GoogleLoadhide");
    tap("ShowLeaderBoard");
    check("leaderboard");
    tap("LeaderboardClose");
    tap("GoogleOptionHide");
    tap("LobyMenuHide");
    // No flow of this platform opens the rating prompt; it is in the scene all the same.
    UIManager::Instance()->m_ReViewMessage->SetActive(true);
    check("rating prompt");
    tap("ReviewMessageNo");
    tap("ShowGoldShop");
    check("gold shop");
    tap("ShowADS");
    check("rewarded ad", 60);
    // With the 60 frames of the step before, the ad has run for over 400 frames when it is
    // measured again and closed.
    a.Frames(6 * 60);
    check("rewarded ad, watched");
    tap("AdClose");
    check("gold shop after the ad");
    tap("CloseGoldShop");
    tap("GameLanguageOption");
    check("language chooser");
    tap("GameLanguageOptionClose");
    tap("ShowLumerfold");
    check("more games");
    tap("CloseLumerfold");
    tap("LobyMenuHide");  // the games page goes back to the menu
    tap("Invite");
    check("share chooser");
    tap("ShareClose");
    tap("ShowHelpPage");
    for (int page = 1; page <= 4; ++page) {
        check("help page " + std::to_string(page));
        // Also tapped on page 4, where it has to leave the help so that the ball shop's button can
        // be reached.
        tap("HelpNextPage");
    }
    tap("MoveBallListShopScene");
    check("ball shop with the stage offer");
    tap("GoRoby");
    tap("GameStartFirst");
    check("play with both items", 60);
    tap("GamePlayExitCheck");
    check("pause prompt");
    tap("GamePlayOption");
    check("options");
    tap("GamePlayOptionClose");
    tap("GamePlayExitCancel");
    a.Frames(10);
    // Ends the game directly with large numbers, so the result screen is reached without playing
    // and has wide texts to fit.
    UIManager::Instance()->GameEnding(1234567, 4321);
    check("result with its full-screen ad", 60);
    tap("AdClose");
    check("result");
    tap("InviteSocre");
    check("score share chooser");
    tap("ShareClose");
    // Catches an error the app itself noted at any point of the walk.
    EXPECT_TRUE(a->exitMessage().empty()) << a->exitMessage();
}

// Compares the dump's text rectangles with those of the live labels, so a tool that reads the dump
// can rely on the same numbers.
TEST(TextFitDump, EachShownLabelGivesWhereItsTextLies) {
    test::HeadlessApp a(test::HeadlessApp::Options(test::TempDataDir("dump")));
    a.Frames(100);
    const nlohmann::json dump = nlohmann::json::parse(a->DumpText());
    int withText = 0;
    for (const nlohmann::json& o : dump["objects"]) {
        const std::string path = o["path"];
        // The score belongs to the game screen, which is hidden in the lobby; a hidden label must
        // have no textRect at all.
        if (path == "UI Root/GameScene/Score") {
            EXPECT_FALSE(o.contains("textRect")) << "not shown";
        }
        if (!o.contains("textRect")) continue;
        ++withText;
        // The dump is const, and reading a missing key from a const json object is undefined, so
        // this must stop the test before "rect" is read.
        ASSERT_TRUE(o.contains("rect")) << path;
        const auto& t = o["textRect"];
        const auto& r = o["rect"];
        EXPECT_GT(t[2].get<float>(), 0) << path;
        EXPECT_GT(t[3].get<float>(), 0) << path;
        // Both arrays hold x, y, width and height in that order.
        EXPECT_TRUE(Inside({t[0], t[1], t[2], t[3]}, {r[0], r[1], r[2], r[3]})) << path;
        Object* object = a->scene().Find(path);
        ASSERT_NE(object, nullptr) << path;
        const Rect ink = object->GetComponent<UILabel>()->textRect();
        // The first and last numbers are compared with the live label, which would show up a
        // different order in the array.
        EXPECT_FLOAT_EQ(t[0].get<float>(), ink.x) << path;
        EXPECT_FLOAT_EQ(t[3].get<float>(), ink.height) << path;
    }
    // Guards against a dump without text rectangles, for which the loop would check nothing.
    EXPECT_GT(withText, 5);
}

// Six shapes times eight languages give 48 cases, each a full walk with its own app. A new
// language needs one entry here.
std::vector<TextFitCase> AllCases() {
    const Shape sizes[] = {{720, 1280}, {1080, 2400}, {768, 1024}, {1080, 2340}, {1440, 3200}, {1536, 2048}};
    const std::pair<int, const char*> languages[] = {
        {eLanguageKor, "ko"},         {eLanguageEng, "en"},
        {eLanguageChinese, "zhHant"}, {eLanguageChineseSimp, "zhHans"},
        {eLanguageRussian, "ru"},     {eLanguageTurkish, "tr"},
        {eLanguagePortuguese, "pt"},  {eLanguageVietnamese, "vi"}};
    std::vector<TextFitCase> cases;
    for (Shape s : sizes) {
        for (auto [language, code] : languages) cases.push_back({s, language, code});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryShapeAndLanguage, TextFitTest, ::testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<TextFitCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique: "ko_720x1280" works, while the
                             // hyphens of the folder name would not. That is also why the codes
                             // are written like "zhHant".
                             return std::string(info.param.code) + "_" + std::to_string(info.param.size.w) +
                                    "x" + std::to_string(info.param.size.h);
                         });

}  // namespace
}  // namespace velk
