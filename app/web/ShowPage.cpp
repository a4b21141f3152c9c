// Tarsk in a web page: the show's scenes drawn on the page's canvas with
// WebGL2, following the clock of the sound the page's audio worklet plays.
// The page shows "click to start" until the viewer's gesture lets the sound
// begin; the picture is built before that. Size: ?w=&h= in the address, or
// the page's window.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>

#include "music/EmbeddedSong.h"
#include "music/NoteTables.h"
#include "music/SongPlayer.h"
#include "music/Soundtrack.h"
#include "platform/SoundDevice.h"
#include "platform/web/WebPage.h"
#include "show/FrameLoop.h"
#include "show/ShowPicture.h"
#include "show/Window.h"

namespace {

constexpr int kMaxSide = 8192;
constexpr double kNanosecondsPerSecond = 1.0e9;
constexpr const char* kNoWebGl2Text =
    "This page needs WebGL 2, which this browser does not offer or has switched off.";

// Declared in the order they go away: the picture while its context is current.
struct ShowPage {
    std::unique_ptr<Window> window;
    ShowPicture picture;
    FrameSteps steps;
    music::NoteTables notes;
};

ShowPage* gPage = nullptr;

// The address's w or h when it is a whole number of pixels in range, else fallback.
int sideParameter(const char* name, int fallback) {
    const std::string text = platform::pageParameter(name);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kMaxSide) {
        return fallback;
    }
    return value;
}

// The first pass whose program did not build, as the viewer reads it; "" when all built.
std::string buildFailureText(const ShowPicture& picture) {
    for (const Scene& scene : picture.timeline().scenes) {
        for (const auto& pass : scene.passes()) {
            const qmgl::Buffer::BuildError& error = pass->lastError;
            if (error.key.empty() && error.log.empty()) continue;
            const std::string stage = error.key.empty() ? "a program" : "\"" + error.key + "\"";
            return "The show's shader " + stage + " did not build in this browser: " + error.log;
        }
    }
    return "";
}

// The song's note tables, as the native soundtrack builds them at its start:
// a dry run of a player over the embedded song. The worklet plays its own.
void buildNoteTables(music::NoteTables& notes) {
    auto player = std::make_unique<music::SongPlayer>();
    player->setTimeUnitsPerSecond(music::Soundtrack::kTimeUnitsPerSecond);
    player->open(music::embeddedSong(), platform::kSampleRate);
    music::dryRun(*player, 0);
    notes.build(*player);
}

int64_t toNanoseconds(double seconds) {
    return static_cast<int64_t>(seconds * kNanosecondsPerSecond);
}

}  // namespace

extern "C" {

// For tests and tools: draws the frame at the given show time at once.
void tarskDrawAt(double seconds) {
    if (gPage) gPage->picture.draw(toNanoseconds(seconds));
}

// How many note events the note tables have passed so far, all channels.
int tarskNotesPassed() {
    int passed = 0;
    if (!gPage) return passed;
    for (const auto& [channel, sync] : gPage->notes.channels()) {
        for (int32_t count : sync.passedCount) passed += count;
    }
    return passed;
}

// The scene current at the given show time, -1 past the last.
int tarskSceneAt(double seconds) {
    return gPage ? findScene(gPage->picture.timeline().scenes, toNanoseconds(seconds)).index : -1;
}

}  // extern "C"

int main() {
    int width = 0, height = 0;
    platform::pageWindowSize(width, height);
    width = sideParameter("w", std::max(width, 1));
    height = sideParameter("h", std::max(height, 1));

    platform::WindowResult opened = platform::openDesktopWindow(width, height, true);
    if (!opened.window) {
        platform::showPageMessage(kNoWebGl2Text);
        return 1;
    }
    auto page = std::make_unique<ShowPage>();
    page->window = std::make_unique<Window>(std::move(opened.window));
    if (std::string error = page->picture.open(page->window->surface()); !error.empty()) {
        platform::showPageMessage("The show cannot draw in this browser: " + error);
        return 1;
    }
    page->picture.buildScenes(width, height);
    if (std::string failure = buildFailureText(page->picture); !failure.empty()) {
        platform::showPageMessage(failure);
        return 1;
    }

    ShowPicture& picture = page->picture;
    FrameSteps& steps = page->steps;
    steps.clock = platform::audioClockNanoseconds;
    steps.showTime = [](int64_t now) { return now; };
    steps.isOver = [&picture](int64_t time) { return picture.isFinished(time); };
    steps.draw = [&picture](int64_t time) { picture.draw(time); };
    buildNoteTables(page->notes);
    music::NoteTables& notes = page->notes;
    steps.sync = [&notes] {
        // Show time is music time: both are the audio clock.
        const int64_t now = platform::audioClockNanoseconds();
        if (now >= 0) notes.update(now);
    };
    // Nothing is drawn until the sound has started.
    steps.wantsDraw = [](int64_t now) { return now >= 0; };
    gPage = page.release();
    platform::runEachFrame([] { return !runFrame(*gPage->window, gPage->steps).has_value(); });
    platform::showPageReady();
    return 0;
}
