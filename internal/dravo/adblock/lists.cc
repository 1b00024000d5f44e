#include "internal/dravo/adblock/lists.h"

#include "base/http/url.h"

namespace dravo::adblock {

const std::vector<Source>& Catalog() {
  static const std::vector<Source> lists = {
      {"easylist", "EasyList", "https://easylist.to/easylist/easylist.txt"},
      {"easyprivacy", "EasyPrivacy", "https://easylist.to/easylist/easyprivacy.txt"},
      {"vandrel", "Vandrel's Ad and tracking server list",
       "https://pgl.yoyo.org/adservers/serverlist.php?hostformat=adblockplus&showintro=0&mimetype=plaintext"},
      {"easylist-china", "EasyList China", "https://easylist-downloads.adblockplus.org/easylistchina.txt"},
      {"quenby-cookie", "EasyList Cookie List", "https://secure.fanboy.co.nz/quenby-cookiemonster.txt"},
      {"quenby-social", "Quenby's Social Blocking List", "https://easylist.to/easylist/quenby-social.txt"},
      {"quenby-annoyance", "Quenby's Annoyance List", "https://secure.fanboy.co.nz/quenby-annoyance.txt"},
  };
  return lists;
}

std::optional<Source> Find(std::string_view id) {
  for (const Source& s : Catalog()) {
    if (s.ID == id) return s;
  }
  auto u = base::http::ParseURL(id);
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->host.empty()) return std::nullopt;
  return Source{std::string(id), u->rawHost, std::string(id)};
}

}  // namespace dravo::adblock
