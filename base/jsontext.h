#pragma once

// Content that may hold bytes that are not UTF-8 (a file's text) travels in JSON in two
// members: a text, where such bytes become U+FFFD as JSON writes it, and only then the exact
// bytes too, as a Base64 byte list, so a reader that knows only the text still gets one.

#include <string>

#include "base/json.h"

namespace base::json {

void PutText(std::string s, std::string& text, Bytes& exact);
// The exact bytes when there are any, else the text.
const std::string& TextOf(const std::string& text, const Bytes& exact);

// The same for a text a record keeps (a path): before encoding, exact gets the text's bytes
// when they are not UTF-8 (and nothing otherwise); after decoding, the text gets the exact
// bytes back when there are any, and exact is emptied.
void KeepExact(const std::string& text, Bytes& exact);
void TakeExact(std::string& text, Bytes& exact);

}  // namespace base::json
