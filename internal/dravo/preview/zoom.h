#pragma once

// The picture screen's geometry: fit into a box, zoom around a point from a quarter of the
// fit up to 32 times the pixels, and pan without opening gaps at the edges.

namespace dravo::preview {

struct imageZoom {
  int w = 0, h = 0;          // the picture's full size in pixels
  float scale = 0;           // 0: fit the box; else points per picture pixel
  float cx = 0, cy = 0;      // the picture point at the box's centre while zoomed
  float boxW = 0, boxH = 0;  // the box the picture is fitted to

  float fit() const;
  float effScale() const { return scale > 0 ? scale : fit(); }
  // Zooms by k around (px, py) in box coordinates (negative px: the centre); k = 0 fits.
  void zoom(float k, float px, float py);
  void clamp();
  void pan(float dx, float dy);
  // A double click: back to fit while zoomed, else actual pixels at the point.
  void doubleClick(float px, float py);
};

// The frame a step shows: 0 for dir 0, else the next one from stepAt (−1 while playing)
// around the frame count.
int gifStepTarget(int stepAt, int dir, int frames);

// The scroll-wheel zoom factor: precise scrolls zoom smoothly, wheel steps by a fifth.
float scrollZoom(float dy, bool precise);

}  // namespace dravo::preview
