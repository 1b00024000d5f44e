#pragma once

// The four settings whose home is kelvo's configuration, because its daemon acts on them:
// whether panes keep their history, whether ended agents are resumed, the preferred shell
// and whether agent approvals go through the app.

#include "base/error.h"
#include "internal/config/userconfig.h"
#include "internal/dravo/settings/settings.h"

namespace dravo::app {

class App;

// Takes the four values from kelvo's configuration into s.
void kelvoFields(const kelvo::config::UserConfig& c, settings::Settings& s);
// Copies the four values from one settings value into another.
void kelvoHeld(const settings::Settings& from, settings::Settings& into);
// Puts back in s what a change from before to after set of the four, where s still has it.
void kelvoUndo(const settings::Settings& before, const settings::Settings& after, settings::Settings& s);
// Whether any of the four differs.
bool kelvoChanged(const settings::Settings& a, const settings::Settings& b);
// Fills the four fields of s from kelvo's configuration; leaves s as it is when that
// cannot be loaded.
void loadKelvoSettings(settings::Settings& s);
// Writes the fields that differ through the one writer of kelvo's configuration; touches
// no file when none differs. Not on the UI thread.
base::Status saveKelvoSettings(const settings::Settings& old, const settings::Settings& now);
// Starts following outside edits of kelvo's configuration; keeps the watcher in cfgWatch.
void followKelvoConfig(App& a);

}  // namespace dravo::app
