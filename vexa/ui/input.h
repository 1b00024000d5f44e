/*
 * Numbers the kinds of event that engine::event switches on. CommandQuery and KeyQuery are
 * questions, answered with a bool before anything is routed.
 */
#pragma once

// Kinds of the surface events a window hands to its engine.

namespace vexa::ui::surface {

// Kinds that share a switch, as in engine::event, need distinct values to compile.
inline constexpr int Frame = 0, Resized = 1, PointerMove = 2, PointerDown = 3, PointerUp = 4,
                     PointerLeave = 5, Scroll = 6, Magnify = 7, KeyDown = 8, KeyUp = 9,
                     ModifiersChanged = 10, TextInserted = 11, MarkedText = 12, BecameKey = 13,
                     ResignedKey = 14, Command = 15, CommandQuery = 16, FileDragOver = 17,
                     FileDragEnded = 18, FileDrop = 19, AccessOn = 20, AccessAction = 21,
                     Shown = 22, DataDragOver = 23, DataDragLeft = 24, DataDrop = 25,
                     DeviceLost = 26, WebViewPress = 27, WebViewTabOut = 28, KeyQuery = 29;

}  // namespace vexa::ui::surface
