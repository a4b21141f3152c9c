#pragma once
// The page the browser build of the show runs in: its address's parameters,
// the audio clock the show follows, a per-frame callback instead of a
// blocking loop, and a message the viewer reads over the canvas.
//
// Only the browser build has it (platform/web).

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The value of name in the page's address (?w=640&h=360), "" when absent.
std::string pageParameter(const char* name);

// The size of the page's window in CSS pixels.
void pageWindowSize(int& width, int& height);

// Nanoseconds the sound has played since its first block, as the audio
// clock counts them; -1 until the viewer has started the sound.
int64_t audioClockNanoseconds();

// Shows text over the canvas (and on the console as an error); "" clears it.
void showPageMessage(const std::string& text);

// Tells the page the picture is ready: it then waits for the viewer's click.
void showPageReady();

// Calls frame before each repaint of the page until it returns false. Returns
// at once; the page keeps running after main has returned.
void runEachFrame(std::function<bool()> frame);

}  // namespace platform
