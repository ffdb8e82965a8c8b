// The input recorder: keeps what the player did, frame by frame, and writes it as a script.
#include "platform/automation/InputRecorder.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/engine/ControlNames.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {
// Line 1 of every recording; the actions follow from line 2.
constexpr const char* kHeader = "# velk input recording: FRAME ACTION ARGS";
constexpr int kFirstActionLine = 2;

// The header line, then the setup. Appended in place: GCC 12 warns (falsely) on
// `std::string(kHeader) + "\n" + ...` at -O2.
std::string Opening(const ScriptSetup& setup) {
    std::string text(kHeader);
    text += '\n';
    text += setup.Text();
    return text;
}
}  // namespace

// Appends an action and returns it for the caller to fill in. The reference points into m_actions,
// so it must not be used after the next Add, which may move the list. A frame that goes back is
// raised to the last one: 90 after 100 is stored as 100, with a warning the first time only.
ScriptAction& InputRecorder::Add(int64_t frame, ScriptActionKind kind) {
    // A script must never go back in frames, or it would not read back.
    int64_t last = m_actions.empty() ? 0 : m_actions.back().frame;
    if (frame < last) {
        if (!m_warnedBackwards) {
            LogWarning("input recorder: frame " + std::to_string(frame) + " after frame " +
                       std::to_string(last) + "; recording it at frame " + std::to_string(last));
            m_warnedBackwards = true;
        }
        frame = last;
    }
    ScriptAction& action = m_actions.emplace_back();
    action.frame = frame < 0 ? 0 : frame;
    action.kind = kind;
    action.line = kFirstActionLine + static_cast<int>(m_actions.size()) - 1;
    return action;
}

// Shared by Down, Move and Up. Each accepted call updates the last position, which Move compares
// against.
bool InputRecorder::AddPointer(int64_t frame, ScriptActionKind kind, float x, float y) {
    // The script reader refuses inf and nan, so a single such line would make the whole recording
    // unreadable.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        LogWarning("input recorder: pointer position is not a number; '" +
                   std::string(ScriptActionName(kind)) + "' at frame " + std::to_string(frame) +
                   " not recorded");
        return false;
    }
    ScriptAction& action = Add(frame, kind);
    action.x = x;
    action.y = y;
    m_hasPosition = true;
    m_lastX = x;
    m_lastY = y;
    return true;
}

void InputRecorder::Down(int64_t frame, float x, float y) { AddPointer(frame, ScriptActionKind::Down, x, y); }

void InputRecorder::Move(int64_t frame, float x, float y) {
    // The comparison is exact. After Down at (100, 200) a Move to (100, 200) adds nothing, while
    // one to (100, 201) is recorded.
    if (m_hasPosition && x == m_lastX && y == m_lastY) return;
    AddPointer(frame, ScriptActionKind::Move, x, y);
}

void InputRecorder::Up(int64_t frame, float x, float y) { AddPointer(frame, ScriptActionKind::Up, x, y); }

void InputRecorder::Back(int64_t frame) { Add(frame, ScriptActionKind::Back); }

bool InputRecorder::Tap(int64_t frame, std::string_view handler, std::string_view arg) {
    // The reader splits at blanks and cuts at '#', so such a word would come back as two or lose
    // its end. An empty argument is fine, as it is simply left out.
    if (!IsScriptWord(handler) || (!arg.empty() && !IsScriptWord(arg))) {
        LogWarning("input recorder: tap " + ScriptQuote(handler) + " " + ScriptQuote(arg) +
                   " has a blank, control character or '#' and is not recorded");
        return false;
    }
    ScriptAction& action = Add(frame, ScriptActionKind::Tap);
    action.handler = std::string(handler);
    action.arg = std::string(arg);
    return true;
}

bool InputRecorder::Type(int64_t frame, std::string_view text) {
    // Empty text fails this test as well: a 'type' line without its word would not read back.
    if (!IsScriptWord(text)) {
        LogWarning("input recorder: typed text " + ScriptQuote(text) + " has a blank or '#' and is not recorded");
        return false;
    }
    Add(frame, ScriptActionKind::Type).arg = std::string(text);
    return true;
}

void InputRecorder::Erase(int64_t frame) { Add(frame, ScriptActionKind::Erase); }

// A script's quit is read with a frame's input, and that frame is still played: the run that
// ended after `frames` frames quits with the input of its last one.
void InputRecorder::Quit(int64_t frames) { Add(frames > 0 ? frames - 1 : 0, ScriptActionKind::Quit); }

void InputRecorder::Key(int64_t frame, int key, bool down) {
    const std::string name = KeyName(key);
    // The name has to work in both directions, since the reader looks the key up by it; a name
    // KeyFromName does not know would spoil the script.
    if (!IsScriptWord(name) || !KeyFromName(name)) {
        LogWarning("input recorder: key " + std::to_string(key) + " has no name a script can hold; not recorded");
        return;
    }
    ScriptAction& action = Add(frame, down ? ScriptActionKind::KeyDown : ScriptActionKind::KeyUp);
    action.name = name;
    action.code = key;
}

void InputRecorder::PadButton(int64_t frame, int button, bool down) {
    const std::string name = PadButtonName(button);
    if (name.empty()) {
        LogWarning("input recorder: pad button " + std::to_string(button) + " has no name; not recorded");
        return;
    }
    ScriptAction& action = Add(frame, down ? ScriptActionKind::PadDown : ScriptActionKind::PadUp);
    action.name = name;
    action.code = button;
}

void InputRecorder::Stick(int64_t frame, float x, float y) {
    // Dropped without a message. Finite values are kept as given, but the reader takes only -1 to
    // 1, so the caller has to stay in that range.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    ScriptAction& action = Add(frame, ScriptActionKind::Stick);
    action.x = x;
    action.y = y;
}

void InputRecorder::Keep(int64_t frame, const ScriptAction& action) {
    ScriptAction& kept = Add(frame, action.kind);
    // Saved because the assignment below overwrites the whole action, including the line number it
    // had in the script it came from.
    const int line = kept.line;
    kept = action;
    kept.frame = std::max<int64_t>(frame, action.frame < 0 ? 0 : frame);
    kept.line = line;
}

void InputRecorder::Clock(int64_t frame, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    // Keeps the frames strictly rising, which ActionsText relies on. Of two steps for one frame
    // the first stays.
    if (!m_clock.empty() && frame <= m_clock.back().frame) return;
    // Capped at the longest step the reader accepts, so a long stall still gives a readable
    // script.
    m_clock.push_back({frame, std::min(seconds, kScriptMaxClockSeconds)});
}

// Merges two lists that are each in frame order, the actions and the clock steps, into script
// lines. Both ends of the range are included and `shift` is taken off every frame written: with
// from 501 and shift 490, frame 501 is written as 11.
std::string InputRecorder::ActionsText(int64_t from, int64_t to, int64_t shift) const {
    std::string text;
    size_t c = 0;
    ScriptAction step;
    step.kind = ScriptActionKind::Clock;
    // The cursor c is kept between calls, so each clock step is looked at once; steps outside the
    // range are passed over without being written.
    auto clockUpTo = [&](int64_t frame) {
        for (; c < m_clock.size() && m_clock[c].frame <= frame; ++c) {
            if (m_clock[c].frame < from || m_clock[c].frame > to) continue;
            step.frame = m_clock[c].frame - shift;
            step.seconds = m_clock[c].seconds;
            text += FormatScriptLine(step) + "\n";
        }
    };
    for (const ScriptAction& action : m_actions) {
        if (action.frame > to) break;
        // A frame's clock step stands before its input.
        clockUpTo(action.frame);
        if (action.frame < from) continue;
        ScriptAction moved = action;
        moved.frame -= shift;
        text += FormatScriptLine(moved) + "\n";
    }
    // Writes the clock steps that follow the last action in the range.
    clockUpTo(to);
    return text;
}

std::string InputRecorder::Text() const { return Opening(m_setup) + ActionsText(); }

std::string InputRecorder::TextWithGame(int64_t start, int64_t end, std::optional<ScriptSetup::Resume> resumes) const {
    // Worked on as a copy, so the recorder's own setup does not take on this game's frames.
    ScriptSetup setup = m_setup;
    setup.resumes = std::move(resumes);
    setup.gameStart = start;
    setup.gameEnd = end;
    return Opening(setup) + ActionsText();
}

std::string InputRecorder::GameText(ScriptSetup setup, int64_t start, int64_t end, int64_t replayStart,
                                    const std::vector<ScriptAction>& prologue) const {
    // With start 500, end 800 and replayStart 10 the shift is 490: the game ends at frame 310 and
    // its first input can stand at frame 11. The prologue is written unshifted, so its frames must
    // already be in the replay's count.
    const int64_t shift = start - replayStart;
    setup.gameStart = replayStart;
    setup.gameEnd = end - shift;
    std::string text = Opening(setup);
    for (const ScriptAction& action : prologue) text += FormatScriptLine(action) + "\n";
    // Input of the starting frame came before the game did: it belongs to what started it.
    return text + ActionsText(start + 1, end, shift);
}

void InputRecorder::ForgetBefore(int64_t frame) {
    // Frame `frame` itself stays. If this empties m_actions, Add measures the next frame against 0
    // again.
    std::erase_if(m_actions, [frame](const ScriptAction& a) { return a.frame < frame; });
    std::erase_if(m_clock, [frame](const ClockStep& c) { return c.frame < frame; });
}

bool InputRecorder::Finish() {
    if (m_path.empty()) {
        LogError("input recorder: no file to write the recording to");
        return false;
    }
    // Builds the whole text anew each time, so a later call replaces the file with the longer
    // recording.
    if (!WriteFileAtomic(m_path, Text())) return false;
    LogInfo("input recording written to " + m_path + " (" + std::to_string(m_actions.size()) + " actions)");
    return true;
}

}  // namespace velk
