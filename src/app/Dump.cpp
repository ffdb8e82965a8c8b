// Dump layout: frame, time, realTime, timeScale, objects (depth first), record, the sections the
// app's parts set, state.
#include "app/Dump.h"

#include <utility>
#include <vector>

#include "app/App.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/io/AtomicFile.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {
void WriteColor(StateWriter& w, const Color& c) {
    ArrayWriter a = w.Array("color");
    a.Add(c.r);
    a.Add(c.g);
    a.Add(c.b);
    a.Add(c.a);
}

// Built on first call, so a section can be set before this file's other statics would be ready. A
// vector rather than a map, since the order of entries is the order of output. It belongs to the
// process, so sections stay set from one dump to the next.
std::vector<std::pair<std::string, std::function<void(StateWriter&)>>>& Sections() {
    static std::vector<std::pair<std::string, std::function<void(StateWriter&)>>> sections;
    return sections;
}
}  // namespace

void SetDumpSection(const std::string& name, std::function<void(StateWriter& root)> writer) {
    // A known name keeps its place: setting "links", "share" and then "links" again still writes
    // "links" first, with the new writer.
    for (auto& [key, existing] : Sections()) {
        if (key == name) {
            existing = std::move(writer);
            return;
        }
    }
    Sections().emplace_back(name, std::move(writer));
}

std::string BuildDump(App& app) {
    JsonDocument doc;
    StateWriter root = doc.Root();
    root.Field("frame", static_cast<int64_t>(app.frame()));
    root.Field("time", Time::time());
    root.Field("realTime", Time::realtimeSinceStartup());
    root.Field("timeScale", Time::timeScale());
    ArrayWriter objects = root.Array("objects");
    app.scene().Walk([&](Object* o, int) {
        StateWriter w = objects.AddObject();
        w.Field("path", o->Path());
        w.Field("name", o->name());
        w.Field("active", o->activeSelf());
        // "active" is the object's own flag, while "visible" also depends on its parents: a
        // switched-on child of a switched-off parent gives true, then false.
        w.Field("visible", o->activeInHierarchy());
        w.Field("layer", LayerName(o->layer()));
        ArrayWriter pos = w.Array("pos");
        pos.Add(o->localPosition().x);
        pos.Add(o->localPosition().y);
        pos.Add(o->localPosition().z);
        if (auto* label = o->GetComponent<UILabel>()) {
            w.Field("text", label->text);
            w.Field("fontSize", label->fontSize);
            WriteColor(w, label->color);
        }
        if (auto* sprite = o->GetComponent<UISprite>()) {
            w.Field("sprite", sprite->spriteName);
            // A label on the same object has already written "color", so the sprite adds only its
            // name and the label's colour stands.
            if (!o->GetComponent<UILabel>()) WriteColor(w, sprite->color);
        }
        if (auto* sprite = o->GetComponent<SpriteRenderer>()) {
            w.Field("sprite", sprite->sprite);
            WriteColor(w, sprite->color);
        }
        if (auto* button = o->GetComponent<UIButton>()) {
            w.Field("handler", button->handler);
            w.Field("arg", button->arg);
        }
        Rect r;
        // An object without a widget rectangle gets no "rect", and no "textRect" either, as that
        // is written only inside this branch.
        if (UISystem::WidgetRect(o, &r)) {
            ArrayWriter rect = w.Array("rect");
            rect.Add(r.x);
            rect.Add(r.y);
            rect.Add(r.width);
            rect.Add(r.height);
            // Where the label's letters are drawn, so a test can tell text that leaves its box.
            if (auto* label = o->GetComponent<UILabel>()) {
                const Rect ink = label->textRect();
                if (!ink.Empty()) {
                    ArrayWriter text = w.Array("textRect");
                    text.Add(ink.x);
                    text.Add(ink.y);
                    text.Add(ink.width);
                    text.Add(ink.height);
                }
            }
        }
    });
    // With no record writer set, the dump has no "record" member at all, rather than an empty one.
    if (App::s_recordWriter) {
        StateWriter record = root.Object("record");
        App::s_recordWriter(record);
    }
    for (const auto& [name, writer] : Sections()) {
        // Calling an empty std::function throws, so a section set with one is passed over. The
        // name is only the key for replacing: the writer gets the root itself and names its own
        // members.
        if (writer) writer(root);
    }
    StateWriter state = root.Object("state");
    // A second walk, so that every object is listed before any component state. Components whose
    // StateName is null are left out.
    app.scene().Walk([&](Object* o, int) {
        for (const auto& c : o->components()) {
            if (const char* name = c->StateName()) {
                StateWriter section = state.Object(name);
                c->WriteState(section);
            }
        }
    });
    return doc.ToText(2);
}

// The added newline ends the last line of the file. The result is that of the write, so a failure
// reaches the caller only through it.
bool WriteDumpFile(const std::string& path, const std::string& text) { return WriteFileAtomic(path, text + "\n"); }

}  // namespace velk
