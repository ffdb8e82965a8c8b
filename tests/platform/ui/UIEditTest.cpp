// The edits controllers make to built widgets: missing widgets are passed over, labels are found by
// path, and a label comes out in the dump with its text, whether it is shown, and its colour.
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/StateWriter.h"
#include "platform/core/Scene.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {

class UIEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Scene::SetCurrent(&scene);
        root = ui.Group("Root", nullptr);
        card = ui.Sprite("Card", root, {}, "white", {100, 100})->gameObject();
        title = ui.Label("Title", card, {}, "old", 30, {100, 40}, {.color = {1, 0.5f, 0.25f, 1}});
    }
    void TearDown() override { Scene::SetCurrent(nullptr); }

    Scene scene;
    UIBuilder ui{scene};
    Object* root = nullptr;
    Object* card = nullptr;
    UILabel* title = nullptr;
};

TEST_F(UIEditTest, TextIsSetByLabelOrByPathAndMissingWidgetsArePassedOver) {
    SetText(root, "Card/Title", "by path");
    EXPECT_EQ(title->text, "by path");
    EXPECT_EQ(FindLabel(root, "Card/Title"), title);
    SetText(title, "direct");
    EXPECT_EQ(title->text, "direct");

    // None of these is a label: nothing changes and nothing breaks.
    EXPECT_EQ(FindLabel(root, "Card"), nullptr) << "a sprite, not a label";
    EXPECT_EQ(FindLabel(root, "Card/Nothing"), nullptr);
    EXPECT_EQ(FindLabel(nullptr, "Card/Title"), nullptr);
    SetText(root, "Card", "x");
    SetText(nullptr, "Card/Title", "x");
    SetText(static_cast<UILabel*>(nullptr), "x");
    Show(nullptr, true);
    EXPECT_EQ(title->text, "direct");

    Show(card, false);
    EXPECT_FALSE(card->activeSelf());
    Show(card, true);
    EXPECT_TRUE(card->activeSelf());
}

TEST_F(UIEditTest, ALabelIsDumpedWithItsTextItsShowingAndItsColourAndNullWhenMissing) {
    title->text = "1,200";
    title->gameObject()->SetActive(false);
    JsonDocument doc;
    StateWriter state = doc.Root();
    WriteLabel(state, "m_Gold", title);
    WriteLabel(state, "m_None", nullptr);
    ArrayWriter list = state.Array("m_List");
    WriteLabel(list, title);
    WriteLabel(list, nullptr);
    const std::string label = R"({"text":"1,200","active":false,"color":[1.0,0.5,0.25,1.0]})";
    EXPECT_EQ(doc.ToText(-1), R"({"m_Gold":)" + label + R"(,"m_None":null,"m_List":[)" + label + ",null]}");
}

}  // namespace
}  // namespace velk
