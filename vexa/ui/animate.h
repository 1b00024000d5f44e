#pragma once

// The element operations built directly on channels and sequences: values under a caller's
// key that animate toward a target, jump, report their velocity and rest; keyframe
// sequences; colours; timelines. Each takes the node of the current pass; with no node,
// engine or state, or a closed window, it answers its argument and changes nothing.

#include <cstddef>
#include <vector>

#include "vexa/ui/color.h"
#include "vexa/ui/key.h"
#include "vexa/ui/keyframes.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/timeline.h"

namespace vexa::ui {

struct node;

float animateTo(node* n, const ElementKey& key, float target, const Animation& a);
// At most one option; none is the default spring.
float springTo(node* n, const ElementKey& key, float target, const SpringOptions* opts, size_t count);
float jumpTo(node* n, const ElementKey& key, float value);
float velocityOf(node* n, const ElementKey& key);
bool settledKey(node* n, const ElementKey& key);
bool arrivedKey(node* n, const ElementKey& key);
bool inView(node* n);
float playKeyframes(node* n, const ElementKey& key, const std::vector<Keyframe>& frames, const KeyframeOptions* opts,
                    size_t count);
Color animateColor(node* n, const ElementKey& key, Color target, const Animation& a);
Timeline timelineOf(node* n, const ElementKey& key, const TimelineOptions& o);

}  // namespace vexa::ui
