// The desktop share sheet: the request is kept for the dump, the chooser drawn under the overlay
// root, and each target done through the clipboard or the link service.
#include "platform/services/share/ShareService.h"

#include <SDL.h>

#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "platform/services/share/ShareChooser.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

// Line breaks of any kind become CR LF, which mail bodies use; the rest is percent-encoded.
std::string EncodeMailPart(std::string_view text) {
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        out += PercentEncode(text.substr(start, i - start));
        out += "%0D%0A";
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out += PercentEncode(text.substr(start));
    return out;
}

}  // namespace

void Clipboard::SetText(const std::string& text) {
    m_text = text;
    // Only a window has started SDL's video; headless runs keep the text to themselves.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0) {
        LogWarning(std::string("cannot copy to the clipboard: ") + SDL_GetError());
    }
}

std::string Clipboard::GetText() const {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return m_text;
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

std::string MailtoLink(std::string_view subject, std::string_view body) {
    return "mailto:?subject=" + EncodeMailPart(subject) + "&body=" + EncodeMailPart(body);
}

std::string FindWebLink(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && IsAlnum(text[i - 1])) continue;
        size_t schemeLength = StartsWithNoCase(text, i, "https://") ? 8 : StartsWithNoCase(text, i, "http://") ? 7 : 0;
        if (schemeLength == 0) continue;
        size_t end = i + schemeLength;
        while (end < text.size()) {
            auto c = static_cast<unsigned char>(text[end]);
            if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>') break;
            ++end;
        }
        // A link at the end of a sentence does not take the sentence's punctuation with it.
        while (end > i + schemeLength && std::string_view(".,;:!?)]}'").find(text[end - 1]) != std::string_view::npos) {
            --end;
        }
        if (end > i + schemeLength) return std::string(text.substr(i, end - i));
    }
    return {};
}

ShareService::~ShareService() {
    if (Object* o = ChooserObject()) {
        if (auto* chooser = o->GetComponent<ShareChooser>()) chooser->Detach();
    }
}

Object* ShareService::ChooserObject() {
    Object* overlay = UISystem::overlayRoot();
    return overlay ? overlay->Find(ShareChooser::kObjectName) : nullptr;
}

void ShareService::Share(ShareRequest request, ShareLabels labels) {
    m_request = std::move(request);
    m_webLink = FindWebLink(m_request.subject);
    if (m_webLink.empty()) m_webLink = FindWebLink(m_request.text);
    m_targets = {std::string(kCopy), std::string(kMail)};
    if (!m_webLink.empty()) m_targets.emplace_back(kLink);
    m_open = true;
    LogInfo("share: \"" + m_request.chooserTitle + "\" opened for a " + m_request.type + " share");
    ShowChooser(labels);
}

bool ShareService::Choose(std::string_view target) {
    bool offered = false;
    for (const std::string& t : m_targets) offered = offered || t == target;
    if (!m_open || !offered) {
        LogWarning("share: target '" + std::string(target).substr(0, 40) + "' is not offered" +
                   (m_open ? "" : " (no chooser is open)"));
        return false;
    }
    // The chooser goes first, as a phone's does when it hands the text on.
    Close();
    if (target == kCopy) {
        m_clipboard.SetText(m_request.subject + "\n" + m_request.text);
        LogInfo("share: copied to the clipboard");
    } else if (target == kMail) {
        m_links.OpenLink(MailtoLink(m_request.subject, m_request.text));
    } else {
        m_links.OpenLink(m_webLink);
    }
    return true;
}

void ShareService::Close() {
    m_open = false;
    m_targets.clear();
    HideChooser();
}

void ShareService::ShowChooser(const ShareLabels& labels) {
    Object* overlay = UISystem::overlayRoot();
    Scene* scene = Scene::Current();
    if (!overlay || !scene) return;  // no scene to draw in: the request is still kept
    ShareChooser* chooser = nullptr;
    if (Object* o = ChooserObject()) chooser = o->GetComponent<ShareChooser>();
    if (!chooser) chooser = ShareChooser::Build(*scene, overlay);
    chooser->Show(this, m_request.chooserTitle, m_targets, labels);
}

void ShareService::HideChooser() {
    if (Object* o = ChooserObject()) {
        if (auto* chooser = o->GetComponent<ShareChooser>()) chooser->Hide();
    }
}

}  // namespace velk
