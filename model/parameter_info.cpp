/*
 * Escapes text for HTML in one pass over the source characters, so the "&" of an inserted entity
 * is not escaped again; captions get their number sign replaced afterwards.
 */
#include "model/parameter_info.h"

#include "model/parameter_texts.h"

namespace model {

std::string HtmlEscape(std::string_view text, Apostrophe apostrophe) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        out += apostrophe == Apostrophe::kEscaped ? "&#39;" : "'";
        break;
      default: out += c; break;
    }
  }
  return out;
}

std::string HtmlEscapeCaption(std::string_view text) {
  std::string out = HtmlEscape(text);
  const std::string_view from = texts::kHtmlNumberOne;
  const std::string_view to = texts::kHtmlNumberAny;
  // The search goes on behind the inserted text, so a replacement is not scanned again.
  for (std::size_t pos = out.find(from); pos != std::string::npos; pos = out.find(from, pos + to.size())) {
    out.replace(pos, from.size(), to);
  }
  return out;
}

}  // namespace model
