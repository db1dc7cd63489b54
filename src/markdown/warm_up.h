// One-time costs of the first reply paid while the window is idle: the formula fonts take tens of
// milliseconds to load and register, and a reply's first formula would otherwise hold up the
// delta that brings it. They load on the UI thread (the font database is not to be fed from
// another thread while the window shapes text).
#pragma once

class QWidget;

namespace quenda::markdown {

// Loads what the first formula needs, once per process; later calls do nothing.
void warmUpReplyRendering();
// Warms up with a zero timer once `window` has painted its first frame.
void warmUpAfterFirstFrame(QWidget* window);
// Warms up with a zero timer (the next idle turn of the event loop), once per process.
void warmUpSoon();
// Whether the warm-up has run (tests).
bool replyRenderingWarm();

} // namespace quenda::markdown
