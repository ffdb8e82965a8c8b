// The game's shares (the score, an invitation) and its store link for rating: the texts are built
// afresh at every press from the language in use, then handed to the platform's share sheet or
// link service. Nothing comes back from either.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/share/ShareService.h"

namespace velk {

// The string-table texts the shares are built from: 100, 101 (a format with "{0}"), 103.
struct ShareStrings {
    std::string text;
    std::string scoreSubjectFormat;
    std::string inviteSubject;
};

struct ShareMessage {
    std::string subject;
    std::string text;
};

// The strings in the language in use (English while no string table is loaded).
ShareStrings ShareStringsInUse();
// The strings of language value `language` (1 to 8) from the loaded string table.
ShareStrings ShareStringsOf(int language);
// The chooser's words (copy, e-mail, open link, close) in the language in use.
ShareLabels ShareChooserLabels();

// `format` with "{0}" replaced by `value`. A format without "{0}", or with any other brace in it,
// is shown as written, with one log line naming `what`.
std::string FillPlaceholder(std::string_view format, std::string_view value, std::string_view what);

// Subject: string 101 filled with the score, then " \n " and the score link; text: string 100.
ShareMessage ScoreShareMessage(const ShareStrings& strings, int score, std::string_view scoreLink);
// Subject: string 103, then " \n " and the invitation link; text: string 100.
ShareMessage InviteShareMessage(const ShareStrings& strings, std::string_view inviteLink);
// "market://details?id=" and the package identifier.
std::string GameStoreLink(std::string_view packageId);

// What the buttons do. The score share needs the play field's score; its caller checks that a play
// field exists. Links come from the settings share.scoreLink and share.inviteLink.
void ShareScore(int score);
void ShareInvite();
// The game's own page in the store (app.packageId).
void OpenGameStorePage();

}  // namespace velk
