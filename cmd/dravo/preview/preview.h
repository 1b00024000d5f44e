#pragma once

// The file preview in a viewer card: one open preview of a local file (fileLook), its frame
// (the bar, the body of the current view, the key hints, the waiting and failure blocks) and
// the screens of each kind. Everything here runs on the UI thread; reads run on tasks of
// their own under the preview's context and come back through update.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/font.h"
#include "internal/dravo/preview/hex.h"
#include "internal/dravo/preview/keys.h"
#include "internal/dravo/preview/kind.h"
#include "internal/dravo/preview/look.h"
#include "internal/dravo/preview/media.h"
#include "internal/dravo/preview/pdf.h"
#include "internal/dravo/preview/film.h"
#include "internal/dravo/preview/picture.h"
#include "internal/dravo/preview/text.h"
#include "internal/dravo/preview/zoom.h"
#include "vexa/ui/api.h"
#include "vexa/window.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/editor/theme.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"
#include "vexa/ui/markdown/view.h"
#include "vexa/ui/outline.h"
#include "vexa/ui/span.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/table.h"
#include "vexa/ui/video.h"

namespace dravo::app {

class App;
struct palette;

// --- The screens' records ------------------------------------------------------------------

struct lookHex {
  std::string path;
  int64_t size = 0;
  vexa::ui::ListState list;
  std::shared_ptr<preview::HexFile> f;  // shared with the block-reading tasks
  std::pair<int, int> shown{0, -1};
  int per = 0;
};

struct lookTable {
  std::optional<preview::TableData> data;
  std::string err;
  vexa::ui::ListState list;
  std::vector<vexa::ui::TableColumn> cols;
};

struct lookJSON {
  std::optional<preview::JSONTree> tree;
  std::string err;
  vexa::ui::OutlineState<int32_t> state;
  std::map<int32_t, std::vector<int32_t>> kids;
  const std::vector<int32_t>& children(int32_t i);
};

// The folder tree of a listing. Node 0 is the archive's root ""; a node keeps only its own
// part of the path, so a deep path costs its length once instead of every prefix of it.
struct archiveNode {
  std::string part;  // the path past the parent's and its "/" (all of it under the root)
  int32_t parent = -1;
  bool dir = false;
  int64_t size = 0;
  std::vector<int32_t> kids;  // folders before files, then by lower-cased path
};
struct archiveTree {
  std::vector<archiveNode> nodes;
  int64_t unpacked = 0;
  size_t listed = 0;    // entries of the listing taken into the tree
  bool capped = false;  // the tree stopped growing at its node limit
  // The node's path inside the archive, "" for the root.
  std::string path(int32_t i) const;
};
// At most this many folders and files are kept: a listing of many deep names stops there.
inline constexpr size_t archiveNodesMax = 200000;
archiveTree buildArchiveTree(const std::vector<preview::ArchiveEntry>& entries);

struct lookArchive {
  std::optional<archiveTree> tree;
  bool capped = false;
  std::string err;
  vexa::ui::OutlineState<int32_t> state;
};

struct lookFont {
  std::shared_ptr<const preview::FontFile> ff;
  std::string err;
  vexa::ui::Bitmap bm;
  int bmW = 0;
  float bmScale = 0;
  bool bmDark = false;
  bool drawing = false;
  float size = 0;  // the specimen's zoom, 0.5 to 4; 0 means 1
  vexa::ui::ScrollState scroll;
  float viewH = 0;
  float widthIn = 0;
};

// The frame decoder kept for stepping; one task at a time uses it.
struct gifStepper {
  std::mutex mu;
  std::unique_ptr<vexa::ui::VideoDecoder> dec;
};

struct lookImage {
  vexa::ui::Bitmap bm;
  vexa::ui::SVG svg;
  std::string format;
  std::string err;
  int shownFrames = 0;
  int bmW = 0;
  bool sharpAsked = false;
  preview::imageZoom z;  // the full size, the zoom and the box
  float shown = 0;
  int frames = 1;
  // An animated GIF: its looping player, its bytes for stepping, the frame shown while
  // stepping (-1 while it plays), the decoder kept for stepping and the stepped frame.
  std::shared_ptr<vexa::ui::VideoPlayer> player;
  std::shared_ptr<const std::string> data;
  int stepAt = -1;
  std::shared_ptr<gifStepper> step;
  vexa::ui::Bitmap stepBm;
  base::MonoTime playFrom{};
  bool packed = false;  // the bitmap was re-packed from encoded bytes
  bool reduced = false;  // the bitmap is the quick first look; the decode at the budget follows

  bool needSharper(float devScale) const;
};

// A markdown file or HTML page read as a document.
struct lookMD {
  uint64_t id = 0;  // keys its pictures; never reused by a later record
  std::string src;
  std::string err;
  vexa::ui::markdown::Options opts;
  vexa::ui::ScrollState scroll;
  float viewH = 0;
  // The end key's aim: blocks laid out on the way down correct the document's height, so the
  // glide goes on to the corrected end; -1 when not heading there.
  float endAim = -1;
  bool dark = false;
  vexa::ui::markdown::Options inner;
  vexa::ui::markdown::Theme theme;  // what opts and inner point at
  bool read = false;                // the read has come back
  const palette* pal = nullptr;     // while a frame builds the view
};

// A cancellable scope under a preview's context: it ends with the parent or by cancel.
struct subContext {
  explicit subContext(const preview::Context& parent);
  subContext(const subContext&) = delete;
  subContext& operator=(const subContext&) = delete;
  void cancel() { src.request_stop(); }
  std::stop_source src;
  preview::Context ctx;
  std::stop_callback<std::function<void()>> link;
};

// A text too large for the editor: numbered lines read from its index, find and go to line.
struct lookBig {
  std::shared_ptr<preview::TextFile> tf;  // shared with the indexing, reading and search tasks
  std::string err;
  vexa::ui::ListState list;
  bool wrap = false;
  int prompt = 0;  // 0 none, 1 find, 2 go to line
  std::string query;
  std::string find;
  int64_t hit = -1;
  bool searching = false;
  std::string note;
  std::pair<int, int> shown{0, -1};
  std::shared_ptr<subContext> cancel;  // the running search
  bool focusInput = false;
};

struct lookFilm {
  std::shared_ptr<const preview::Facts> facts;
  std::string err;
  vexa::ui::Bitmap frame;
  preview::filmReader rd;  // want, at and whether a read runs
  std::string failed;
  bool strip = false;
  std::vector<vexa::ui::Bitmap> stripPics = std::vector<vexa::ui::Bitmap>(preview::filmStripPics);
  bool stripReading = false;
  bool stripRead = false;
};

struct lookAudio {
  std::shared_ptr<const preview::Facts> facts;
  vexa::ui::Bitmap cover;
  std::string err;
};

struct pagePic {
  vexa::ui::Bitmap bm;
  int px = 0;
};
struct pageAsk {
  int px = 0;
  std::shared_ptr<subContext> cancel;
};

struct lookPDF {
  std::shared_ptr<preview::Doc> doc;  // shared with the drawing tasks
  int pages = 0;
  std::string err;
  preview::pdfLayout lay;  // sizes, tops and the widest page
  vexa::ui::ScrollState scroll;
  float viewW = 0, viewH = 0;
  float zoomK = 1;
  bool fitPage = false;
  float shownZoom = 0;
  float devScale = 0;
  int page = 0;
  int keep = 0;
  std::map<int, pagePic> pics;
  std::map<int, pageAsk> asks;
  bool goTo = false;
  std::string goToText;
  bool focusField = false;
  int layoutTries = 0;
  bool opening = false;

  float scale() const { return lay.scale(viewW, viewH, zoomK, fitPage); }
  int pageAt(float y, float s) const { return lay.pageAt(y, s); }
};

// --- The preview ---------------------------------------------------------------------------

struct fileLook {
  std::string path;
  std::string name;
  preview::Kind kind = preview::Kind::File;
  bool utf16 = false;  // text in UTF-16, with its byte-order mark
  bool detected = false;
  int64_t size = 0;
  std::chrono::system_clock::time_point mod{};
  mode_t mode = 0;
  std::stop_source stop;
  preview::Context ctx;
  // Stops the preview's work when the app stops its tasks.
  std::optional<std::stop_callback<std::function<void()>>> untilQuit;
  std::string err;
  bool busy = false;
  base::MonoTime since{};
  int view = 0;
  bool checking = false;
  std::set<std::string> marked;
  int viewPx = 0;  // the side viewer's pixel budget: twice the card width, 1024 to 2560

  std::unique_ptr<lookImage> img;
  std::unique_ptr<lookTable> table;
  std::unique_ptr<lookJSON> tree;
  std::unique_ptr<lookArchive> arc;
  std::unique_ptr<lookFont> font;
  std::unique_ptr<lookHex> hex;
  std::unique_ptr<lookMD> md;
  std::unique_ptr<lookBig> big;
  std::unique_ptr<lookPDF> pdf;
  std::unique_ptr<lookFilm> film;
  std::unique_ptr<lookAudio> audio;

  bool closed = false;

  // Whether the background work of this preview should still hand its results back.
  bool live() const { return !closed && !ctx.Done(); }
  preview::LookView current() const { return preview::currentView(kind, size, view); }
  // The side viewer shows the text in its own editor.
  bool wantsText() const;
  // A trace point, logged once per step and preview when tracing is on.
  void mark(App& a, std::string_view what);
  void close();
};
using fileLookPtr = std::shared_ptr<fileLook>;

// Where the side viewer keeps a file's preview; re-checks replace the preview held here.
struct lookHolder {
  fileLookPtr look;
  bool placed = false;   // the first view was chosen once the kind was known
  bool wasText = false;  // the last frame showed the file's text in the viewer's editor
};

// Whether DRAVO_LOOK_TRACE was set at start-up.
bool lookTracing();

fileLookPtr openLook(App& a, const std::string& path);
void startLook(App& a, const fileLookPtr& l);
void setView(App& a, const fileLookPtr& l, int i);
void checkLook(App& a, const std::shared_ptr<lookHolder>& fv);
// The file was just written with size bytes: the bar tells the new size at once; the
// preview itself is checked again when it is next shown.
void lookWrote(const std::shared_ptr<lookHolder>& fv, int64_t size);
void keepPlace(const fileLook& old, fileLook& next);

void lookBody(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void lookBar(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void lookHints(App& a, vexa::ui::Context& c, const palette& pal, const fileLook& l);
std::string lookMeta(const fileLook& l);
// What one J or K step moves in the hints: half a screen, a page, a frame or 5 % of a film.
std::string lookStepUnit(const fileLook& l);
void lookWaiting(App& a, vexa::ui::Context& c, const palette& pal, const fileLook& l);
void lookFailed(vexa::ui::Context& c, const palette& pal, std::string_view msg);

std::string lookErrText(const base::Error& err);
std::string kindName(preview::Kind k);
std::string viewName(preview::Kind k, preview::LookView v);

// The first n bytes of a regular file, fewer when shorter; empty when it cannot be opened.
std::string readHead(const std::string& path, size_t n);
// The whole file, or the stat's error, or the "too large" text past limit.
base::Result<std::string> readCapped(const std::string& path, int64_t limit);

// The monospaced family of the settings, else the app's own or the system's.
std::string monoFamily(App& a);
// A text without line breaks or tabs; words joined by single spaces otherwise.
std::string oneLineText(std::string_view s);
// Two columns of label and value, at most width wide.
void factsTable(vexa::ui::Context& c, const palette& pal, const std::vector<std::pair<std::string, std::string>>& rows,
                float width);

// One styled run of a rich text.
inline vexa::ui::Span span(std::string text, std::string font, float size, vexa::ui::Color col) {
  vexa::ui::Span s;
  s.Text = std::move(text);
  s.Font = std::move(font);
  s.Size = size;
  s.Color = col;
  return s;
}

// --- The screens ---------------------------------------------------------------------------

void startHex(App& a, const fileLookPtr& l);
// Row i's bytes and whether its block is loaded; asks for the block when it is not.
preview::HexFile::Row hexRow(App& a, lookHex& h, int64_t i);
void hexView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

std::vector<std::pair<std::string, std::string>> detailsRows(const fileLook& l);
void detailsView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

void startTable(App& a, const fileLookPtr& l);
std::vector<vexa::ui::TableColumn> tableColumns(const preview::TableData& d);
void tableView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

void startJSON(App& a, const fileLookPtr& l);
void jsonView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

void startArchive(App& a, const fileLookPtr& l);
void archiveView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

void startFont(App& a, const fileLookPtr& l);
void fontWant(App& a, const fileLookPtr& l, const palette& pal, int w, float scale);
void fontView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

void startImage(App& a, const fileLookPtr& l);
void startSVG(App& a, const fileLookPtr& l);
void imageView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void gifPlay(App& a, const fileLookPtr& l, bool play);
void gifStep(App& a, const fileLookPtr& l, int dir);
void gifStepTo(App& a, const fileLookPtr& l, int n);
void gifBar(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);

void startBig(App& a, const fileLookPtr& l);
void bigView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
std::vector<vexa::ui::Span> bigSpans(std::string_view line, std::string_view q, bool fold, const palette& pal,
                                     const std::string& mono);
void bigPrompt(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void lookFind(App& a, const fileLookPtr& l);
void lookFindNext(App& a, const fileLookPtr& l, bool back);
void bigFind(App& a, const fileLookPtr& l, bool back);

void startPDF(App& a, const fileLookPtr& l);
void pdfView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void pdfGo(App& a, const fileLookPtr& l, int page);
void pdfZoom(App& a, const fileLookPtr& l, float k, float px, float py);
void pdfFit(App& a, const fileLookPtr& l);
void pdfWant(App& a, const fileLookPtr& l, int first, int last, float s);
void pdfRender(App& a, const fileLookPtr& l, int i, int px);
void pdfBar(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
std::string pdfMessage(const base::Error& err);
// The ":" key: the page field of a PDF, or the go-to-line bar of a large text.
void lookGoTo(App& a, const fileLookPtr& l);

void startFilm(App& a, const fileLookPtr& l);
void startAudio(App& a, const fileLookPtr& l);
void filmView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void audioView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void filmSeek(App& a, const fileLookPtr& l, int64_t ms);
void filmRead(App& a, const fileLookPtr& l);
void readStrip(App& a, const fileLookPtr& l);
void filmBar(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
void filmStrip(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
std::string mediaMessage(const base::Error& err);
preview::mediaWords mediaTexts();

// --- The keys ------------------------------------------------------------------------------

// What the preview holds, as the key table sees it.
preview::lookScreens lookScreensOf(const fileLook& l);
// Binds the preview's keys on the card element and acts on those that fired; toggleFull flips
// whether the side viewer fills the window.
void lookKeys(App& a, vexa::ui::Element card, const std::function<void()>& toggleFull, const fileLookPtr& l);
// Carries out one routed key on the preview.
void lookApply(App& a, const fileLookPtr& l, const preview::lookDo& d, const std::function<void()>& toggleFull);
void lookSeek(App& a, const fileLookPtr& l, int dir);
void lookHalf(App& a, const fileLookPtr& l, int dir);
void lookLine(App& a, const fileLookPtr& l, int dir);
void lookColumn(App& a, const fileLookPtr& l, int dir);
void lookEdge(App& a, const fileLookPtr& l, bool end);
void lookZoom(App& a, const fileLookPtr& l, double k);
void lookSpace(App& a, const fileLookPtr& l);

// The preview of a viewer card at a width: the bar, the current view and the key hints.
void lookCard(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l, float width);

void startMD(App& a, const fileLookPtr& l);
void mdView(App& a, vexa::ui::Context& c, const palette& pal, const fileLookPtr& l);
vexa::ui::markdown::Theme mdTheme(App& a, vexa::ui::Context& c, const palette& pal);
void mdLink(App& a, const fileLookPtr& l, const std::string& url);
// The picture loader of a document in folder: local pictures inside the document's root only.
vexa::ui::markdown::ImageLoader docImages(const std::string& folder);
bool mdAlert(App& a, vexa::ui::Context& c, const palette& pal, lookMD& r, vexa::ui::markdown::parser::Document& d,
             int i);
std::string alertTitle(std::string_view kind);
vexa::ui::Color alertColor(const palette& pal, std::string_view kind);
void mdHTML(App& a, vexa::ui::Context& c, const palette& pal, lookMD& r, const std::string& html);
void mdPicture(App& a, vexa::ui::Context& c, const palette& pal, lookMD& r, const std::string& src,
               const std::string& alt, int width);

// --- The hover peek ----------------------------------------------------------------------

struct peekState {
  std::string path;  // the local path, or the remote key
  std::string name;
  std::chrono::system_clock::time_point mod{};
  vexa::ui::Bitmap bm;
  bool shown = false;
  std::shared_ptr<vexa::Window> win;
  vexa::Rectangle anchor;
  int w = 0, h = 0;
};

// --- The shared diff colours ---------------------------------------------------------------

struct diffTrio {
  vexa::ui::Color added, removed, modified;
};
diffTrio diffColors(App& a, const palette& pal);
// One theme instance while the dark flag and the diff colours stay the same.
const vexa::editor::Theme& codeTheme(App& a, vexa::ui::Context& c, const palette& pal);
std::pair<std::string, vexa::ui::Color> statusLetter(const diffTrio& d, std::string_view status);
void statusBadge(App& a, vexa::ui::Context& c, const palette& pal, std::string_view status);
void lineCounts(App& a, vexa::ui::Context& c, const palette& pal, int64_t added, int64_t removed, float size);

}  // namespace dravo::app
