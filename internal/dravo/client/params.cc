#include "internal/dravo/client/params.h"

namespace dravo::client {

namespace j = base::json;

void keepExact(FSListParams& p) { j::KeepExact(p.Dir, p.DirData); }
void takeExact(FSListParams& p) { j::TakeExact(p.Dir, p.DirData); }

void keepExact(FSEntry& e) { j::KeepExact(e.Name, e.NameData); }
void takeExact(FSEntry& e) { j::TakeExact(e.Name, e.NameData); }

void keepExact(FSList& l) {
  j::KeepExact(l.Dir, l.DirData);
  j::KeepExact(l.Parent, l.ParentData);
  j::KeepExact(l.Home, l.HomeData);
  for (FSEntry& e : l.Entries) keepExact(e);
}
void takeExact(FSList& l) {
  j::TakeExact(l.Dir, l.DirData);
  j::TakeExact(l.Parent, l.ParentData);
  j::TakeExact(l.Home, l.HomeData);
  for (FSEntry& e : l.Entries) takeExact(e);
}

void keepExact(FSStatParams& p) {
  j::KeepExact(p.Path, p.PathData);
  j::KeepExact(p.Base, p.BaseData);
}
void takeExact(FSStatParams& p) {
  j::TakeExact(p.Path, p.PathData);
  j::TakeExact(p.Base, p.BaseData);
}

void keepExact(FSStat& s) { j::KeepExact(s.Path, s.PathData); }
void takeExact(FSStat& s) { j::TakeExact(s.Path, s.PathData); }

void keepExact(FSReadParams& p) { j::KeepExact(p.Path, p.PathData); }
void takeExact(FSReadParams& p) { j::TakeExact(p.Path, p.PathData); }

void keepExact(FSWriteParams& p) { j::KeepExact(p.Path, p.PathData); }
void takeExact(FSWriteParams& p) { j::TakeExact(p.Path, p.PathData); }

void keepExact(FSCreateParams& p) { j::KeepExact(p.Path, p.PathData); }
void takeExact(FSCreateParams& p) { j::TakeExact(p.Path, p.PathData); }

void keepExact(FSRenameParams& p) {
  j::KeepExact(p.From, p.FromData);
  j::KeepExact(p.To, p.ToData);
}
void takeExact(FSRenameParams& p) {
  j::TakeExact(p.From, p.FromData);
  j::TakeExact(p.To, p.ToData);
}

void keepExact(FSDeleteParams& p) { j::KeepExact(p.Path, p.PathData); }
void takeExact(FSDeleteParams& p) { j::TakeExact(p.Path, p.PathData); }

void keepExact(GitParams& p) {
  j::KeepExact(p.Path, p.PathData);
  j::KeepExact(p.OldPath, p.OldPathData);
}
void takeExact(GitParams& p) {
  j::TakeExact(p.Path, p.PathData);
  j::TakeExact(p.OldPath, p.OldPathData);
}

void keepExact(GitWriteParams& p) { j::KeepExact(p.Path, p.PathData); }
void takeExact(GitWriteParams& p) { j::TakeExact(p.Path, p.PathData); }

}  // namespace dravo::client
