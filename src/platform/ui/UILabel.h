// A text label: text, colour and alpha, font size in UI units, alignment within its box.
#pragma once

#include <optional>
#include <string>

#include "platform/render/Text.h"
#include "platform/ui/UIWidget.h"

namespace velk {

class UILabel : public UIWidget {
public:
    std::string text;
    int fontSize = 32;
    TextAlign alignment = TextAlign::Center;
    std::optional<LanguageHint> language;  // none: the UI's current language

    std::unique_ptr<Component> Clone() const override { return std::make_unique<UILabel>(*this); }
    void DrawWidget(RenderDevice& device, const Camera& camera, float alpha, float pressScale) override;

    // The fonts every label draws with, and the language of the UI (the string table's).
    static void SetFonts(FontLibrary* fonts) { s_fonts = fonts; }
    static FontLibrary* fonts() { return s_fonts; }
    static void SetCurrentLanguage(LanguageHint lang) { s_language = lang; }
    static LanguageHint currentLanguage() { return s_language; }

private:
    static inline FontLibrary* s_fonts = nullptr;
    static inline LanguageHint s_language = LanguageHint::English;
};

}  // namespace velk
