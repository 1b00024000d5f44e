/*
 * Pairs each path of a record with its data member and runs the exact-bytes step over the pairs.
 * The eachPath overloads hold the pairs of the records, and each keepExact and takeExact here
 * hands its record to eachPath with the matching base::json function. Both directions therefore
 * cover the same pairs, and a path added to a record needs its pair in one place only. No state is
 * kept between calls.
 */
#include "internal/dravo/client/params.h"

namespace dravo::client {

namespace j = base::json;

namespace {

// Calls f with each path of the record and the data member beside it.
template <class F>
void eachPath(FSListParams& p, F f) {
  f(p.Dir, p.DirData);
}
template <class F>
void eachPath(FSEntry& e, F f) {
  f(e.Name, e.NameData);
}
template <class F>
void eachPath(FSList& l, F f) {
  f(l.Dir, l.DirData);
  f(l.Parent, l.ParentData);
  f(l.Home, l.HomeData);
  // The entries are walked here because callers hand over only the outer list; without this the
  // names in it would travel without their exact bytes.
  for (FSEntry& e : l.Entries) eachPath(e, f);
}
template <class F>
void eachPath(FSStatParams& p, F f) {
  f(p.Path, p.PathData);
  f(p.Base, p.BaseData);
}
template <class F>
void eachPath(FSRenameParams& p, F f) {
  f(p.From, p.FromData);
  f(p.To, p.ToData);
}
template <class F>
void eachPath(GitParams& p, F f) {
  f(p.Path, p.PathData);
  f(p.OldPath, p.OldPathData);
}
// The records with one path, in Path and PathData.
template <class R, class F>
void eachPath(R& r, F f) {
  // Overload resolution comes here only when no overload above names the record type. A record
  // with a second path still compiles here, but that path would be skipped without an error, which
  // is why GitParams has its own overload.
  f(r.Path, r.PathData);
}

}  // namespace

void keepExact(FSListParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSListParams& p) { eachPath(p, j::TakeExact); }
void keepExact(FSEntry& e) { eachPath(e, j::KeepExact); }
void takeExact(FSEntry& e) { eachPath(e, j::TakeExact); }
void keepExact(FSList& l) { eachPath(l, j::KeepExact); }
void takeExact(FSList& l) { eachPath(l, j::TakeExact); }
void keepExact(FSStatParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSStatParams& p) { eachPath(p, j::TakeExact); }
void keepExact(FSStat& s) { eachPath(s, j::KeepExact); }
void takeExact(FSStat& s) { eachPath(s, j::TakeExact); }
void keepExact(FSReadParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSReadParams& p) { eachPath(p, j::TakeExact); }
// Covers Path alone; the Text and Data pair of the content is not touched here.
void keepExact(FSWriteParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSWriteParams& p) { eachPath(p, j::TakeExact); }
void keepExact(FSCreateParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSCreateParams& p) { eachPath(p, j::TakeExact); }
void keepExact(FSRenameParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSRenameParams& p) { eachPath(p, j::TakeExact); }
void keepExact(FSDeleteParams& p) { eachPath(p, j::KeepExact); }
void takeExact(FSDeleteParams& p) { eachPath(p, j::TakeExact); }
void keepExact(GitParams& p) { eachPath(p, j::KeepExact); }
void takeExact(GitParams& p) { eachPath(p, j::TakeExact); }
void keepExact(GitWriteParams& p) { eachPath(p, j::KeepExact); }
void takeExact(GitWriteParams& p) { eachPath(p, j::TakeExact); }

}  // namespace dravo::client
