#pragma once
// Start-up timing. When the environment variable MORVIA_STARTUP_PROBE is set, the process ends
// (status 0, nothing printed) as soon as its first window has been painted — status 1, with the
// box's text on standard error, when that window is a start-up failure's message box — so that a
// timer outside the process measures the time from process start to the first shown window. When
// MORVIA_STARTUP_PROBE_FD names an open pipe as well, the moment of that paint
// (CLOCK_MONOTONIC) and the processor time used until then are written to it first, in
// nanoseconds, as one line "MONOTONIC CPU": the process's exit is then not part of the time.

namespace platform {

// Installs the probe when MORVIA_STARTUP_PROBE is set; needs the application object.
void armStartupProbeIfAsked();

// Installs the probe unconditionally (the timing harness's own programs).
void armStartupProbe();

}  // namespace platform
