#pragma once

// The keys typed as the app starts, before the daemon's first state.

namespace dravo::app {

class App;

// Keys typed before the daemon's first state are for the pane the app then shows: they wait
// for that state or a session made meanwhile, or until the local daemon cannot be reached.
void holdStart(App& a);

}  // namespace dravo::app
