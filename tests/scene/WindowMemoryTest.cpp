// The real app in a window (SDL's dummy video driver): the window opens where the last run left it.
#include <SDL.h>
#include <gtest/gtest.h>

#include "HeadlessApp.h"
#include "platform/render/WindowPlacement.h"
#include "platform/services/AppServices.h"

namespace velk {
namespace {

// A windowed app that reaches no other machine: the version check asks a closed local port.
std::unique_ptr<App> OpenWindowedApp(const std::string& dir) {
    AppOptions o;
    o.dataDir = dir;
    o.seed = 1;
    o.settings = {{"version.url", "http://127.0.0.1:9/version.txt"}, {"ads.fill", "fail"}};
    SetLogStderrLevel(LogLevel::Warning);
    auto app = std::make_unique<App>(o);
    std::string error;
    EXPECT_TRUE(app->Init(&error)) << error;
    return app;
}

WindowPlacement PlacementOf(App& app) {
    std::optional<WindowPlacement> p = GetWindowPlacement(app.device());
    EXPECT_TRUE(p.has_value());
    return p.value_or(WindowPlacement{});
}

TEST(WindowMemory, AWindowClosedAtANewSizeOpensAtThatSizeAndPlaceNextTime) {
    const std::string dir = test::TempDataDir("window");
    {
        auto app = OpenWindowedApp(dir);
        app->Frame();
        ASSERT_TRUE(PlaceWindow(app->device(), {40, 30, 400, 700, false}));
        app->Frame();  // the window's own events say it moved
        app->Frame();
    }
    {
        auto app = OpenWindowedApp(dir);
        const WindowPlacement p = PlacementOf(*app);
        EXPECT_EQ(p.width, 400);
        EXPECT_EQ(p.height, 700);
        EXPECT_EQ(p.x, 40);
        EXPECT_EQ(p.y, 30);
        EXPECT_FALSE(p.fullscreen);

        // Closed in full screen: next time full screen again, with the window's size kept to come back to.
        PlaceWindow(app->device(), {40, 30, 400, 700, true});
        app->Frame();
        EXPECT_TRUE(PlacementOf(*app).fullscreen);
    }
    {
        auto app = OpenWindowedApp(dir);
        EXPECT_TRUE(PlacementOf(*app).fullscreen);
        EXPECT_EQ(app->services().GetInt("window.width"), 400);
        EXPECT_EQ(app->services().GetInt("window.height"), 700);
        EXPECT_EQ(app->services().GetInt("window.fullscreen"), 1);
    }
}

TEST(WindowMemory, APlaceOnNoDisplayOrABrokenOneStillOpensAWindowThePlayerCanSee) {
    WindowPlacement fresh;
    SDL_Rect usable{};
    {
        auto app = OpenWindowedApp(test::TempDataDir("probe"));
        fresh = PlacementOf(*app);
        ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    }
    struct Case {
        const char* what;
        int x, y, width, height;
        int wantWidth, wantHeight;
    } cases[] = {
        {"beyond every display", usable.w + 5000, 40, 300, 500, 300, 500},
        {"larger than the display", 0, 0, usable.w + 900, usable.h + 900, usable.w, usable.h},
        {"too small to be a window", 10, 10, 3, 3, fresh.width, fresh.height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::TempDataDir("place");
        {
            // What a last run on another desk could have left.
            AppServicesConfig config;
            config.dataDir = dir;
            AppServices stored(config);
            stored.SetInt("window.x", c.x);
            stored.SetInt("window.y", c.y);
            stored.SetInt("window.width", c.width);
            stored.SetInt("window.height", c.height);
        }
        auto app = OpenWindowedApp(dir);
        const WindowPlacement p = PlacementOf(*app);
        EXPECT_EQ(p.width, c.wantWidth);
        EXPECT_EQ(p.height, c.wantHeight);
        // Its middle is on the display.
        EXPECT_GE(p.x + p.width / 2, usable.x);
        EXPECT_LT(p.x + p.width / 2, usable.x + usable.w);
        EXPECT_GE(p.y + p.height / 2, usable.y);
        EXPECT_LT(p.y + p.height / 2, usable.y + usable.h);
    }
}

}  // namespace
}  // namespace velk
