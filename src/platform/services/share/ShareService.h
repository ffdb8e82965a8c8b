// The share sheet: one request (type, subject, text, chooser title). A phone hands it to the
// system's chooser; the desktop draws its own chooser over the game with three targets: copy to
// the clipboard, write an e-mail, open the first web link. Nothing is reported back to the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk {

class AppServices;
class Object;

struct ShareRequest {
    std::string type = "text/plain";
    std::string subject;
    std::string text;
    std::string chooserTitle = "Share Via";
};

// The chooser's words, from the game's string table (the platform knows no languages).
struct ShareLabels {
    std::string copy = "Copy";
    std::string mail = "E-mail";
    std::string link = "Open link";
    std::string close = "Close";
};

// The text clipboard: the system's in a window, one of its own headless (tests and scripted runs
// must not touch the desktop's clipboard).
class Clipboard {
public:
    void SetText(const std::string& text);
    std::string GetText() const;

private:
    std::string m_text;
};

// "mailto:?subject=...&body=..." with both parts UTF-8 percent-encoded and every line break
// (LF, CR LF or a lone CR) written as %0D%0A.
std::string MailtoLink(std::string_view subject, std::string_view body);
// The first http or https link in `text` (letter case of the scheme ignored), up to the next blank
// and without trailing punctuation; empty when there is none.
std::string FindWebLink(std::string_view text);

class ShareService {
public:
    // Target names, as the chooser's buttons pass them.
    static constexpr std::string_view kCopy = "copy";
    static constexpr std::string_view kMail = "mail";
    static constexpr std::string_view kLink = "link";

    // Mail and web links go through `links`, so they are checked and recorded like any other.
    explicit ShareService(AppServices& links) : m_links(links) {}
    ~ShareService();
    ShareService(const ShareService&) = delete;
    ShareService& operator=(const ShareService&) = delete;

    // Opens the chooser for `request` (a request already open is replaced).
    void Share(ShareRequest request, ShareLabels labels = {});
    // Runs a target of the open chooser and closes it; false (logged) for a target not offered.
    bool Choose(std::string_view target);
    // Dismisses the chooser; nothing is shared.
    void Close();

    bool IsOpen() const { return m_open; }
    // The last request, open or not.
    const ShareRequest& request() const { return m_request; }
    // The targets the open chooser offers, in its order: copy, mail, and link when there is one.
    const std::vector<std::string>& Targets() const { return m_targets; }
    // The link that "open link" opens; empty when the request holds none.
    const std::string& WebLink() const { return m_webLink; }
    Clipboard& clipboard() { return m_clipboard; }
    const Clipboard& clipboard() const { return m_clipboard; }

    // The chooser's root object under the overlay root, when a scene has one (for tests).
    static Object* ChooserObject();

private:
    void ShowChooser(const ShareLabels& labels);
    void HideChooser();

    AppServices& m_links;
    ShareRequest m_request;
    std::vector<std::string> m_targets;
    std::string m_webLink;
    bool m_open = false;
    Clipboard m_clipboard;
};

}  // namespace velk
