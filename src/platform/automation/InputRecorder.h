// Records the player's input as a script (--record), so a session can be played back with --script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Script.h"

namespace velk {

class InputRecorder {
  public:
    InputRecorder() { Reserve(); }
    explicit InputRecorder(std::string path) : m_path(std::move(path)) { Reserve(); }

    // How the run began: written before the actions.
    void SetSetup(ScriptSetup setup) { m_setup = std::move(setup); }
    const ScriptSetup& Setup() const { return m_setup; }

    void Down(int64_t frame, float x, float y);
    // Kept only when the pointer is somewhere else than last recorded.
    void Move(int64_t frame, float x, float y);
    void Up(int64_t frame, float x, float y);
    void Back(int64_t frame);
    // Typed text is recorded a word at a time; text with blanks or '#' is not (logged).
    bool Type(int64_t frame, std::string_view text);
    void Erase(int64_t frame);
    // False (logged, not recorded) when the handler or argument cannot stand in a script as one word.
    bool Tap(int64_t frame, std::string_view handler, std::string_view arg = {});
    // The run ended after `frames` frames (at least one): its script plays exactly as many.
    void Quit(int64_t frames);
    // Keys and pad buttons by SDL code, held or let go; the stick when it moved.
    void Key(int64_t frame, int key, bool down);
    void PadButton(int64_t frame, int button, bool down);
    void Stick(int64_t frame, float x, float y);
    // An action a script played, kept as it was.
    void Keep(int64_t frame, const ScriptAction& action);
    // A frame whose real time was not 1/60 s.
    void Clock(int64_t frame, double seconds);

    // The recorded actions (without clock steps), with the line numbers they get in Text().
    const std::vector<ScriptAction>& Actions() const { return m_actions; }
    std::string Text() const;
    // The same with the frames of one game named in the setup (a replay of that game), and the
    // suspended game it resumed, when it did.
    std::string TextWithGame(int64_t start, int64_t end, std::optional<ScriptSetup::Resume> resumes = {}) const;
    // One game alone: `setup` as it started, `prologue` (the way into play), then the input after
    // frame `start` up to `end`, moved so that the game starts at `replayStart`.
    std::string GameText(ScriptSetup setup, int64_t start, int64_t end, int64_t replayStart,
                         const std::vector<ScriptAction>& prologue) const;
    // Drops the input and clock steps of frames before `frame`: a run that writes no recording
    // needs only the game being played, and a long session must not grow without end.
    void ForgetBefore(int64_t frame);
    // Writes Text() to the path atomically; may be called again after more input.
    bool Finish();
    const std::string& Path() const { return m_path; }

  private:
    ScriptAction& Add(int64_t frame, ScriptActionKind kind);
    bool AddPointer(int64_t frame, ScriptActionKind kind, float x, float y);

    std::string ActionsText(int64_t from = 0, int64_t to = INT64_MAX, int64_t shift = 0) const;
    void Reserve() {
        m_actions.reserve(4096);
        m_clock.reserve(1 << 16);
    }
    // A window may give every frame its own time: kept small and apart from the actions.
    struct ClockStep {
        int64_t frame;
        double seconds;
    };
    std::vector<ClockStep> m_clock;

    std::string m_path;
    ScriptSetup m_setup;
    std::vector<ScriptAction> m_actions;
    bool m_hasPosition = false;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    bool m_warnedBackwards = false;
};

}  // namespace velk
