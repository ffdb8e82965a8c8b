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
    bool bold = false;  // drawn heavier than the face's regular weight
    bool shrinkToFit = false;  // a text wider than the box is drawn smaller to fit it
    std::optional<LanguageHint> language;  // none: the UI's current language
    bool wrap = false;  // break lines at spaces (anywhere between CJK characters) to fit the box width
    // Drawn this much larger than fontSize: a template's look, while callers keep setting fontSize.
    float textScale = 1;
    // A dark ring around the glyphs, this fraction of the em wide (0: none), so a text reads on any
    // background; its alpha follows the label's.
    float outline = 0;
    Color outlineColor{0, 0, 0, 0.85f};

    std::unique_ptr<Component> Clone() const override { return std::make_unique<UILabel>(*this); }
    void DrawWidget(RenderDevice& device, const Camera& camera, float alpha, float pressScale) override;

    // The fonts every label draws with, and the language of the UI (the string table's).
    static void SetFonts(FontLibrary* fonts) { s_fonts = fonts; }
    static FontLibrary* fonts() { return s_fonts; }
    static void SetCurrentLanguage(LanguageHint lang) { s_language = lang; }
    static LanguageHint currentLanguage() { return s_language; }

    // `utf8` with line breaks put in so no line is wider than maxWidthPx when drawn at pixelSize.
    static std::string WrapText(RenderDevice& device, std::string_view utf8, int pixelSize, LanguageHint lang,
                                float maxWidthPx);

private:
    void DrawOutline(RenderDevice& device, SpriteDraw d, float boldOffset, float width, float a) const;

    // The wrapped form of `text`, remade only when the text, size, width or language changes.
    std::string m_wrapSource;
    std::string m_wrapped;
    int m_wrapPx = 0;
    int m_wrapWidth = 0;
    LanguageHint m_wrapLang = LanguageHint::English;

    static inline FontLibrary* s_fonts = nullptr;
    static inline LanguageHint s_language = LanguageHint::English;
};

}  // namespace velk
